// Prompts never wait for DrawLock: with the game's pop-up menu open, a thread that holds
// DrawLock asks a question and gets its answer, and a transition runs to its end beneath
// the menu.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "effects/transition.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/window/main_window.h"
#include "platform/clock.h"
#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/ui.h"
#include "shell/system_config.h"
#include "ui/in_window_prompts.h"

namespace mirt::test {
namespace {

// Opens the game's menu on the test thread, which stays in the menu's loop while three other
// threads work. The asker takes DrawLock and sends a question to that thread; the driver answers
// it, starts a transition beneath the menu and closes the menu last. Atomics and comparisons of
// the presented picture put the steps in order.
class NoDeadlock : public ::testing::Test {
protected:
    void SetUp() override {
        platform::InitWindowSystem();
        platform::SetPrompts(&prompts);
        config.desktop_depth = 32;
        window.SetConfig(&config);
        ASSERT_TRUE(window.Create());
        handle = window.window.load();
        prompts.SetMainWindow(handle);
        // The lock covers the filling and the first present and is released when SetUp returns;
        // the asker takes it later.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        window.composition_surface.Fill(0x204060);
        window.window_surface.Fill(0x204060);
        window.Present(nullptr);
    }
    void TearDown() override {
        // The order matters: the driver assigns transition, so it is joined before transition is
        // looked at. Joining a thread that is not joinable throws, hence the check.
        for (std::thread* t : {&asker, &driver, &transition})
            if (t->joinable()) t->join();
        window.Destroy();
        platform::SetPrompts(nullptr);
        platform::ShutdownWindowSystem();
    }
    std::vector<uint32_t> Shown() {
        std::vector<uint32_t> pixels;
        platform::ReadPresentedPicture(handle, &pixels, nullptr, nullptr);
        return pixels;
    }
    bool WaitUntil(const std::function<bool()>& ready) {
        const uint32_t start = platform::TickCount();
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps round to
        // zero.
        while (platform::TickCount() - start < 15000) {
            if (ready()) return true;
            platform::SleepMs(2);
        }
        return false;
    }

    ui::InWindowPrompts prompts{ui::InWindowPrompts::Options{true}};
    SystemConfig config;
    MainWindow window;
    platform::WindowHandle handle = platform::kNoWindow;
    // The threads are members so that TearDown can join them when a test stops early; destroying a
    // joinable std::thread ends the program.
    std::thread asker;
    std::thread driver;
    std::thread transition;
};

TEST_F(NoDeadlock, AQuestionFromAThreadHoldingDrawLockIsAnsweredOverAnOpenMenu) {
    const std::vector<uint32_t> before = Shown();
    std::atomic<int> answer{-1};
    std::atomic<bool> transition_done{false};
    std::vector<uint32_t> with_menu;
    std::atomic<bool> menu_seen{false};  // with_menu is written
    asker = std::thread([&] {
        ASSERT_TRUE(WaitUntil([&] { return Shown() != before; }));  // the menu is open
        with_menu = Shown();
        menu_seen = true;
        // Taken only once the menu is open and held until the answer is back, so the window thread
        // has to show the box without this lock.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        answer = static_cast<int>(platform::SendToWindow(handle, kMsgConfirmOkCancel,
                                                         reinterpret_cast<uintptr_t>("Question"),
                                                         reinterpret_cast<intptr_t>("Held DrawLock?")));
    });
    driver = std::thread([&] {
        // menu_seen is tested first: until it is set, the asker may still be writing with_menu.
        ASSERT_TRUE(WaitUntil([&] { return menu_seen.load() && Shown() != with_menu; }));  // the box
        platform::InjectKey(handle, "Return", true);
        platform::InjectKey(handle, "Return", false);
        ASSERT_TRUE(WaitUntil([&] { return answer.load() != -1; }));
        // A transition runs to its end beneath the still open menu.
        transition = std::thread([&] {
            {
                std::lock_guard<DrawLock> guard(TheDrawLock());
                window.layer_manager()->AddDirtyRect(0, 0, window.client_width, window.client_height);
            }
            TransitionRun(window, 1, 10, nullptr);
            transition_done = true;
        });
        // Escape comes only after the transition has ended, so the menu is open throughout it.
        ASSERT_TRUE(WaitUntil([&] { return transition_done.load(); }));
        platform::InjectKey(handle, "Escape", true);
        platform::InjectKey(handle, "Escape", false);
    });
    // The right click opens the menu on this, the window thread.
    platform::SendToWindow(handle, platform::kMsgRightDown, platform::kMouseRight, 40 | (40 << 16));
    driver.join();
    asker.join();
    transition.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_TRUE(transition_done.load());
}

}  // namespace
}  // namespace mirt::test
