#pragma once
// Key waits against a window object without a system window: the test thread runs the
// engine (and blocks in its waits) while a player thread, standing in for the window
// thread, hands the window its messages once a wait's hook is in. A watchdog sets the quit
// flag after a bound, so a wait that never ends fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "graphic_layer_commands_fixture.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/window/window_base.h"
#include "platform/window.h"
#include "script/engine_state.h"
#include "shell/system_config.h"

namespace mirt::test {

// Bound of every wait in these tests: only a test that has gone wrong reaches it, so it is
// generous enough for a sanitizer build on a loaded machine.
constexpr int kBoundMs = 30000;

inline bool WaitUntil(const std::function<bool()>& condition, int bound_ms = kBoundMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline intptr_t PointParam(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}

// Sets the quit flag once the bound has passed, unless stopped first.
class Watchdog {
public:
    explicit Watchdog(SystemConfig& config) : thread_([this, &config] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!stop_cv_.wait_for(lock, std::chrono::milliseconds(kBoundMs), [this] { return stopped_; })) {
            fired_ = true;
            config.quit_flag = 1;
        }
    }) {}
    ~Watchdog() { Stop(); }
    // True when it had to end a wait.
    bool Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        stop_cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable stop_cv_;
    bool stopped_ = false;
    bool fired_ = false;
    std::thread thread_;
};

// The window thread's part, played from a thread of the test: messages handed to a
// window object as the platform delivers them, and a bounded run of the engine's wait.
class WindowPlayer {
public:
    void Send(uint32_t msg, uintptr_t wparam = 0, intptr_t lparam = 0) {
        player_window_->HandleMessage(platform::kNoWindow, msg, wparam, lparam);
    }
    void RightClick(int x = 30, int y = 30) {
        Send(platform::kMsgRightDown, 2, PointParam(x, y));
        Send(platform::kMsgRightUp, 0, PointParam(x, y));
    }
    void Key(int code) {
        Send(platform::kMsgKeyDown, static_cast<uintptr_t>(code), 1);
        Send(platform::kMsgKeyUp, static_cast<uintptr_t>(code), static_cast<intptr_t>(0xC0000001u));
    }

    // Runs the player's steps on their own thread (joined by the run or JoinPlayer).
    void Play(std::function<void()> steps) { player_ = std::thread(std::move(steps)); }
    void JoinPlayer() {
        if (player_.joinable()) player_.join();
    }
    // Runs the engine's wait on this thread with the watchdog, then joins the player;
    // false when the watchdog had to end it.
    bool RunBounded(SystemConfig& config, const std::function<void()>& wait) {
        Watchdog watchdog(config);
        wait();
        const bool fired = watchdog.Stop();
        JoinPlayer();
        return !fired;
    }

protected:
    ~WindowPlayer() { JoinPlayer(); }
    void SetPlayerWindow(WindowBase* window) { player_window_ = window; }

private:
    WindowBase* player_window_ = nullptr;
    std::thread player_;
};

class KeyWaitFixture : public LayerScriptFixture, public WindowPlayer {
protected:
    static constexpr int32_t kTextLayer = 10;

    void SetUp() override {
        LayerScriptFixture::SetUp();
        window = &BindWindow();
        window->SetConfig(config.get());
        SetPlayerWindow(window);
        text = manager().CreateLayer(kTextLayer);
        text->text_rect = Rect{0, 0, 60, 40};
        text->SetVisible(true);
        engine->current_text_layer = text;
        engine->current_text_layer_number = kTextLayer;
        config->default_text_window_group[0] = kTextLayer;
        config->default_text_window_group_count = 1;
    }
    void TearDown() override {
        JoinPlayer();
        LayerScriptFixture::TearDown();
    }

public:
    bool HookInstalled() const {
        for (int i = 0; i < kHookSlots; ++i)
            if (window->hook_slot(i) != nullptr) return true;
        return false;
    }

    void Click(int x = 30, int y = 30) {
        Send(platform::kMsgLeftDown, 1, PointParam(x, y));
        Send(platform::kMsgLeftUp, 0, PointParam(x, y));
    }
    // Waits (bounded) for a wait's hook, then runs the action.
    bool WhenWaiting(const std::function<void()>& action) {
        if (!WaitUntil([this] { return HookInstalled(); })) return false;
        action();
        return true;
    }

    // Runs the key wait with the watchdog; false when the watchdog had to end it.
    bool RunKeyWait() {
        return RunBounded(*config, [this] { engine->KeyWaitLoop(); });
    }

    // A visible layer at (x, y) for system areas.
    GraphicLayer* AreaLayer(int32_t number, int32_t x = 0, int32_t y = 0) {
        GraphicLayer* layer = manager().CreateLayer(number);
        layer->x = x;
        layer->y = y;
        layer->SetVisible(true);
        return layer;
    }

    WindowBase* window = nullptr;
    GraphicLayer* text = nullptr;
};

}  // namespace mirt::test
