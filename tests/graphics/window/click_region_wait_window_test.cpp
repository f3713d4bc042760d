// A click-region wait on a real game window (SDL's dummy driver): the test thread is the
// window thread and pumps the injected input, the wait blocks a second thread as it
// blocks the script thread, and the hook comes out through a real cross-thread send.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "graphics/window/click_region_wait.h"
#include "graphics/window/click_region_wait_test_util.h"
#include "graphics/window/window_base.h"
#include "platform/game_window.h"
#include "platform/window.h"

namespace mirt {
namespace {

using namespace click_wait_test;

class ClickRegionWaitWindow : public ::testing::Test {
protected:
    void SetUp() override {
        platform::InitWindowSystem();
        window = std::make_unique<WindowBase>();
        window->client_width = 320;
        window->client_height = 200;
        ASSERT_TRUE(window->Create());
        handle = window->window.load();
        ASSERT_TRUE(platform::IsGameWindow(handle));
    }
    void TearDown() override {
        window.reset();
        platform::ShutdownWindowSystem();
    }

    // Starts the wait on its own thread; true once its hook is in.
    bool StartWait(ClickRegionWait& wait) {
        waiter = std::thread([this, &wait] {
            result = wait.Wait(kWaitBoundMs);
            done = true;
        });
        return platform::PumpMessagesUntil([this] { return window->hook_slot(0) != nullptr; }, kWaitBoundMs);
    }
    // Serves the window until the wait has returned.
    bool FinishWait() {
        const bool finished = platform::PumpMessagesUntil([this] { return done.load(); }, kWaitBoundMs);
        if (waiter.joinable()) waiter.join();
        return finished;
    }

    std::unique_ptr<WindowBase> window;
    platform::WindowHandle handle = platform::kNoWindow;
    std::thread waiter;
    std::atomic<bool> done{false};
    std::atomic<int32_t> result{-100};
};

TEST_F(ClickRegionWaitWindow, InjectedClickEndsTheWaitWithTheRegionUnderIt) {
    ClickRegionWait wait(window.get());
    wait.AddRegion(1)->SetRect(0, 0, 99, 99);
    wait.AddRegion(2)->SetRect(100, 0, 199, 99);
    NotePointerPosition(-1, -1);
    ASSERT_TRUE(StartWait(wait));
    ASSERT_TRUE(platform::InjectMouseMotion(handle, 150, 50));
    ASSERT_TRUE(platform::InjectMouseButton(handle, 1, true, 150, 50));
    ASSERT_TRUE(platform::InjectMouseButton(handle, 1, false, 150, 50));
    ASSERT_TRUE(FinishWait());
    EXPECT_EQ(result.load(), 2);
    EXPECT_EQ(wait.wait_result(), platform::kWaitSignalled);
    EXPECT_EQ(window->hook_slot(0), nullptr);
}

TEST_F(ClickRegionWaitWindow, HeldReturnTriggersOnceOnlyOnItsFirstPress) {
    ClickRegionWait wait(window.get());
    wait.AddRegion(1)->SetRect(0, 0, 99, 99);
    NotePointerPosition(50, 50);
    ASSERT_TRUE(StartWait(wait));
    // The auto-repeats of a held key alone end nothing: this thread served them, so the
    // wait has recorded no trigger...
    ASSERT_TRUE(platform::InjectKey(handle, "Return", true, true));
    platform::PumpPendingMessages();
    EXPECT_EQ(wait.triggered(), nullptr);
    EXPECT_EQ(wait.trigger_message(), 0u);
    // ...a fresh press does.
    ASSERT_TRUE(platform::InjectKey(handle, "Return", false));
    ASSERT_TRUE(platform::InjectKey(handle, "Return", true));
    ASSERT_TRUE(FinishWait());
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(wait.trigger_message(), platform::kMsgKeyDown);
}

TEST_F(ClickRegionWaitWindow, WheelUsesTheSameGameCoordinatesAsClicks) {
    ClickRegionWait wait(window.get());
    ClickRegion* wheel = wait.AddRegion(4);
    wheel->SetMouseButton(kRegionWheelForward);
    wheel->SetRect(100, 0, 199, 99);
    wheel->kind = kRegionMouseButton;
    NotePointerPosition(-1, -1);
    ASSERT_TRUE(StartWait(wait));
    ASSERT_TRUE(platform::InjectMouseMotion(handle, 20, 20));
    ASSERT_TRUE(platform::InjectWheel(handle, 1.0f));  // outside the region
    platform::PumpPendingMessages();
    EXPECT_EQ(wait.trigger_message(), 0u);  // served here: no trigger recorded
    ASSERT_TRUE(platform::InjectMouseMotion(handle, 150, 50));
    ASSERT_TRUE(platform::InjectWheel(handle, 1.0f));
    ASSERT_TRUE(FinishWait());
    EXPECT_EQ(result.load(), 4);
}

}  // namespace
}  // namespace mirt
