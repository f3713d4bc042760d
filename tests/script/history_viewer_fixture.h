#pragma once
// The history viewer against a window object without a system window: the test thread
// types and records pages, then runs the viewer (or a key wait) and blocks in its waits,
// while a player thread, standing in for the window thread, hands the window its keys,
// clicks and wheel notches and reads back what the layers show. A watchdog ends a wait
// that would never end.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/sprite.h"
#include "key_wait_fixture.h"
#include "script/history_viewer.h"
#include "script/text_output.h"
#include "text_output_fixture.h"

namespace mirt::test {

inline constexpr int32_t kKeyLeft = 37;
inline constexpr int32_t kKeyUp = 38;
inline constexpr int32_t kKeyRight = 39;
inline constexpr int32_t kKeyDown = 40;
inline constexpr int32_t kKeyPageUp = 33;
inline constexpr int32_t kKeyPageDown = 34;
inline constexpr int32_t kKeySpace = 32;
inline constexpr int32_t kKeyReturn = 13;

// Counts the waits that end: every hook sees kMsgHookRemoved when one goes.
class WaitEndCounter : public WindowMessageHook {
public:
    WaitEndCounter() : WindowMessageHook(kKindOfCounter) {}
    void HandleMessage(platform::WindowHandle, uint32_t msg, uintptr_t, intptr_t) override {
        if (msg == kMsgHookRemoved) ended.fetch_add(1);
    }
    static constexpr int32_t kKindOfCounter = 99;
    std::atomic<int> ended{0};
};

class HistoryViewerFixture : public TextOutputFixture, public WindowPlayer {
protected:
    void SetUp() override {
        TextOutputFixture::SetUp();
        window->SetConfig(config.get());
        SetPlayerWindow(window.get());
        window->AddHook(&wait_ends_);
        // A picture under the text window, so that a changed pixel shows.
        backdrop = engine->layer_manager->CreateLayer(0);
        backdrop->surface.Create(640, 480, 32);
        backdrop->surface.Fill(0x204060);
        backdrop->SetVisible(true);
        layer->SetVisible(true);
        // The page numbers of PagePrev and PageNext sit in the key settings already; the
        // window-erase key is Space.
    }
    void TearDown() override {
        JoinPlayer();
        window->RemoveHook(&wait_ends_);
        TextOutputFixture::TearDown();
    }

public:
    // Types the text on the current text window and feeds the page into the history.
    void RecordPage(const std::string& text, GraphicLayer* on = nullptr) {
        Type(on != nullptr ? on : layer, text);
        FeedTextPage(*out, {}, true);
    }

    // The characters of the visible text sprites of a layer, in slot order.
    std::string Shown(const GraphicLayer* l) const {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        std::string text;
        for (int32_t i = 0; i < l->sprite_count; ++i) {
            const Sprite* s = l->sprites[static_cast<size_t>(i)];
            if (s != nullptr && s->visible && s->kind == kSpriteText) text += CharOf(s);
        }
        return text;
    }
    std::string Shown() const { return Shown(layer); }
    bool IsVisible(const GraphicLayer* l) const {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        return l->visible;
    }

    // Whether a wait is installed (the fixture's own counter aside).
    bool HookInstalled() const {
        for (int i = 0; i < kHookSlots; ++i) {
            const WindowMessageHook* hook = window->hook_slot(i);
            if (hook != nullptr && hook != &wait_ends_) return true;
        }
        return false;
    }
    // Runs an input that ends the running wait without changing what is shown, and waits
    // until the next wait runs, so that the next input is not sent between the two.
    bool ThenWaitingAgain(const std::function<void()>& input) {
        const int before = wait_ends_.ended.load();
        input();
        if (!WaitUntil([&] { return wait_ends_.ended.load() != before; })) return false;
        // The ended wait leaves its slot right after announcing it.
        WaitUntil([&] { return !HookInstalled(); }, 50);
        return WaitUntil([&] { return HookInstalled(); });
    }
    // Waits (bounded) until a wait is installed and the condition holds.
    bool WaitingWith(const std::function<bool()>& condition) {
        return WaitUntil([&] { return HookInstalled() && condition(); });
    }
    // Waits until the layer shows exactly the text while a wait runs.
    bool Showing(const std::string& text, const GraphicLayer* on = nullptr) {
        const GraphicLayer* l = on != nullptr ? on : layer;
        return WaitingWith([&] { return Shown(l) == text; });
    }

    void Click(int x = 600, int y = 400) {
        Send(platform::kMsgMouseMove, 0, PointParam(x, y));
        Send(platform::kMsgLeftDown, 1, PointParam(x, y));
        Send(platform::kMsgLeftUp, 0, PointParam(x, y));
    }
    // One notch forward (up) or backward (down).
    void Wheel(bool up) {
        const uintptr_t delta = static_cast<uint16_t>(static_cast<int16_t>(up ? 120 : -120));
        Send(platform::kMsgWheel, delta << 16, PointParam(100, 100));
    }

    bool RunViewer() { return RunBounded(*config, [this] { engine->HistoryLoop(); }); }
    bool RunKeyWait() { return RunBounded(*config, [this] { engine->KeyWaitLoop(); }); }

    // The window picture (rows as the window surface keeps them).
    std::vector<uint32_t> Picture() const {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        const Surface& s = window->window_surface;
        return std::vector<uint32_t>(s.pixels(), s.pixels() + static_cast<size_t>(s.width()) * s.height());
    }
    void Redraw() {
        engine->layer_manager->MarkAllDirty();
        window->RedrawLocked();
    }

    GraphicLayer* backdrop = nullptr;

private:
    WaitEndCounter wait_ends_;
};

}  // namespace mirt::test
