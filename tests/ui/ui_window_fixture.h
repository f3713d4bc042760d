#pragma once
// A game window under SDL's dummy driver with a patterned picture presented, the
// in-window prompts installed, and a driver thread that plays the player: it injects SDL
// events while the test thread runs a prompt's modal loop, and reads the picture back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "ui/in_window_prompts.h"

namespace mirt::test {

struct RecordedMessage {
    uint32_t msg;
    uintptr_t wparam;
    intptr_t lparam;
};

class UiWindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    static uint32_t PatternColour(int x, int y) {
        return static_cast<uint32_t>(((x * 7) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x + y) & 0xFF));
    }

    void SetUp() override {
        platform::InitWindowSystem();
        platform::GameWindowOptions options;
        options.client_width = kWidth;
        options.client_height = kHeight;
        window = platform::CreateGameWindow(options, [this](platform::WindowHandle w, uint32_t msg, uintptr_t wp,
                                                            intptr_t lp) -> intptr_t {
            {
                std::lock_guard lock(messages_mutex);
                messages.push_back({msg, wp, lp});
            }
            if (handler) {
                intptr_t result = 0;
                if (handler(msg, wp, lp, &result)) return result;
            }
            return platform::DefaultWindowProc(w, msg, wp, lp);
        });
        ASSERT_NE(window, platform::kNoWindow);
        picture.resize(static_cast<size_t>(kWidth) * kHeight);
        PresentPattern(0);
        prompts.SetMainWindow(window);
        platform::SetPrompts(&prompts);
        platform::PumpMessagesUntil([] { return false; }, 20);
        base = Shown();
    }

    void TearDown() override {
        JoinDriver();
        platform::SetPrompts(nullptr);
        handler = nullptr;
        platform::DestroyWindowObject(window);
        platform::ShutdownWindowSystem();
    }

    // Presents the pattern shifted by `shift` (rows bottom-up, as the engine keeps them).
    void PresentPattern(int shift) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                picture[static_cast<size_t>(kHeight - 1 - y) * kWidth + x] = PatternColour(x + shift, y);
        platform::PresentToWindow(window, platform::PresentImage{picture.data(), kWidth, kHeight}, nullptr);
    }

    // The picture the window shows (top-down), from any thread.
    std::vector<uint32_t> Shown() const {
        std::vector<uint32_t> pixels;
        int w = 0;
        int h = 0;
        platform::ReadPresentedPicture(window, &pixels, &w, &h);
        return pixels;
    }
    uint32_t ShownAt(int x, int y) const { return Shown()[static_cast<size_t>(y) * kWidth + x]; }

    // With MIRT_UI_SNAPSHOTS naming a folder, the shown picture is written there as a PPM
    // image (for looking at the toolkit while working on it).
    void Snapshot(const std::string& name) const {
        const char* folder = std::getenv("MIRT_UI_SNAPSHOTS");
        if (folder == nullptr || folder[0] == '\0') return;
        const std::vector<uint32_t> pixels = Shown();
        if (pixels.size() != static_cast<size_t>(kWidth) * kHeight) return;
        FILE* file = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
        if (file == nullptr) return;
        std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
        for (const uint32_t p : pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, file);
        }
        std::fclose(file);
    }

    // The bounding box of the pixels that differ between two pictures (empty: none).
    struct Box {
        int left = kWidth, top = kHeight, right = 0, bottom = 0;
        bool empty() const { return right <= left || bottom <= top; }
        int CentreX() const { return (left + right) / 2; }
        int CentreY() const { return (top + bottom) / 2; }
    };
    static Box Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        Box box;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const size_t i = static_cast<size_t>(y) * kWidth + x;
                if (a.size() > i && b.size() > i && a[i] != b[i]) {
                    box.left = std::min(box.left, x);
                    box.top = std::min(box.top, y);
                    box.right = std::max(box.right, x + 1);
                    box.bottom = std::max(box.bottom, y + 1);
                }
            }
        return box;
    }

    // Driver-thread helpers: wait (generously) until the shown picture satisfies `ready`.
    bool WaitForPicture(const std::function<bool(const std::vector<uint32_t>&)>& ready, uint32_t timeout_ms = 10000) {
        const uint32_t start = platform::TickCount();
        while (platform::TickCount() - start < timeout_ms) {
            if (ready(Shown())) return true;
            platform::SleepMs(2);
        }
        return false;
    }
    bool WaitForChange(const std::vector<uint32_t>& from) {
        return WaitForPicture([&](const std::vector<uint32_t>& now) { return now != from; });
    }
    bool WaitForOverlay() {
        return WaitForPicture([&](const std::vector<uint32_t>& now) { return now != base; });
    }
    void Key(const char* name) {
        platform::InjectKey(window, name, true);
        platform::InjectKey(window, name, false);
    }
    void Click(int x, int y, int button = 1) {
        platform::InjectMouseMotion(window, x, y);
        platform::InjectMouseButton(window, button, true, x, y);
        platform::InjectMouseButton(window, button, false, x, y);
    }
    // Runs the player's part on the driver thread. When a step fails fatally, the driver
    // keeps pressing Escape until the test thread joins it, so no prompt is left open.
    void Drive(std::function<void()> steps) {
        driver_joining = false;
        driver = std::thread([this, steps = std::move(steps)] {
            steps();
            while (::testing::Test::HasFatalFailure() && !driver_joining.load()) {
                Key("Escape");
                platform::SleepMs(50);
            }
        });
    }
    void JoinDriver() {
        driver_joining = true;
        if (driver.joinable()) driver.join();
    }

    std::vector<RecordedMessage> Messages() {
        std::lock_guard lock(messages_mutex);
        return messages;
    }
    std::vector<RecordedMessage> MessagesOf(uint32_t msg) {
        std::vector<RecordedMessage> out;
        for (const RecordedMessage& m : Messages())
            if (m.msg == msg) out.push_back(m);
        return out;
    }

    platform::WindowHandle window = platform::kNoWindow;
    std::vector<uint32_t> picture;
    std::vector<uint32_t> base;
    ui::InWindowPrompts prompts{ui::InWindowPrompts::Options{true}};
    std::thread driver;
    std::atomic<bool> driver_joining{false};
    std::mutex messages_mutex;
    std::vector<RecordedMessage> messages;
    // Extra handling of the window's messages (window thread): true when it answered.
    std::function<bool(uint32_t, uintptr_t, intptr_t, intptr_t*)> handler;
};

}  // namespace mirt::test
