// A click-region wait blocking the calling thread while another thread, standing in for
// the window thread, feeds the window's messages: triggers, time-outs, the window's end
// and the game's end; the hook is in only while the wait blocks.
#include <gtest/gtest.h>

#include <memory>

#include "graphics/window/click_region_wait_test_util.h"
#include "graphics/window/click_region_wait.h"
#include "graphics/window/window_base.h"
#include "platform/keys.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

using namespace click_wait_test;

bool NoHookInstalled(const WindowBase& window) {
    for (int i = 0; i < kHookSlots; ++i)
        if (window.hook_slot(i) != nullptr) return false;
    return true;
}

// Sees every message the window passes to its hooks.
class CountingHook : public WindowMessageHook {
public:
    CountingHook() : WindowMessageHook(kHookMoviePlayer) {}
    void HandleMessage(platform::WindowHandle, uint32_t, uintptr_t, intptr_t) override { ++seen; }
    int seen = 0;
};

TEST(ClickRegionWaitBlocking, NoRegionsReturnsMinusOneWithoutInstallingAHook) {
    WindowBase window;
    CountingHook watcher;
    ASSERT_TRUE(window.AddHook(&watcher));
    ClickRegionWait wait(&window);
    EXPECT_EQ(wait.Wait(kWaitBoundMs), -1);
    EXPECT_EQ(watcher.seen, 0);  // an installed wait would have announced its removal
    window.RemoveHook(&watcher);
}

TEST(ClickRegionWaitBlocking, TimeOutReturnsTheFocusedIdAndTheTimeOutResult) {
    WindowBase window;
    ClickRegionWait wait(&window);
    wait.AddRegion(3)->SetRect(0, 0, 100, 100);
    wait.AddRegion(4)->SetRect(200, 0, 300, 100);
    NotePointerPosition(50, 50);  // the wait starts focused on the region under the mouse
    EXPECT_EQ(wait.Wait(20), 3);
    EXPECT_EQ(wait.wait_result(), platform::kWaitTimeout);
    EXPECT_EQ(wait.triggered(), nullptr);
    EXPECT_TRUE(NoHookInstalled(window));

    // The mouse outside every region: a time-out with nothing focused gives -1.
    ClickRegionWait empty_handed(&window);
    empty_handed.AddRegion(3)->SetRect(0, 0, 100, 100);
    NotePointerPosition(-1, -1);
    EXPECT_EQ(empty_handed.Wait(0), -1);
    EXPECT_EQ(empty_handed.wait_result(), platform::kWaitTimeout);
}

TEST(ClickRegionWaitBlocking, ClickOnADisabledRegionLetsTheWaitGoOn) {
    WindowBase window;
    ClickRegionWait wait(&window);
    wait.AddRegion(0)->SetRect(kPlaneMin, kPlaneMin, kPlaneMax, kPlaneMax);
    ClickRegion* off = wait.AddRegion(1);
    off->SetRect(10, 10, 20, 20);
    off->disabled = 1;
    NotePointerPosition(15, 15);
    int32_t result = -100;
    {
        InputThread input(window, {LeftDown(15, 15), LeftDown(15, 15), LeftDown(100, 100)});
        result = wait.Wait(kWaitBoundMs);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(wait.wait_result(), platform::kWaitSignalled);
    EXPECT_EQ(wait.trigger_lparam(), Point(100, 100));  // the clicks on the disabled region did not end it
    EXPECT_TRUE(NoHookInstalled(window));
}

TEST(ClickRegionWaitBlocking, KeysThroughTheWindowFocusAndTrigger) {
    WindowBase window;
    ClickRegionWait wait(&window);
    wait.AddRegion(1)->SetRect(0, 0, 9, 9);
    wait.AddRegion(2)->SetRect(0, 20, 9, 29);
    NotePointerPosition(-1, -1);
    int32_t result = -100;
    {
        InputThread input(window, {KeyDown(platform::kVkReturn), KeyDown(platform::kVkDown),
                                   KeyDown(platform::kVkDown), KeyDown(platform::kVkReturn, true),
                                   KeyDown(platform::kVkReturn)});
        result = wait.Wait(kWaitBoundMs);
    }
    EXPECT_EQ(result, 2);
    EXPECT_EQ(wait.wait_result(), platform::kWaitSignalled);
    EXPECT_EQ(wait.trigger_message(), platform::kMsgKeyDown);
    EXPECT_EQ(wait.trigger_lparam() & kRepeatBit, 0);
}

TEST(ClickRegionWaitBlocking, WindowDestroyedEndsTheWaitWithNothingTriggered) {
    WindowBase window;
    ClickRegionWait wait(&window);
    wait.AddRegion(0)->SetRect(kPlaneMin, kPlaneMin, kPlaneMax, kPlaneMax);
    NotePointerPosition(5, 5);
    int32_t result = -100;
    {
        InputThread input(window, {{platform::kMsgDestroy, 0, 0}});
        result = wait.Wait(kWaitBoundMs);
    }
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(wait.ended());
    EXPECT_EQ(wait.wait_result(), platform::kWaitSignalled);
    EXPECT_TRUE(NoHookInstalled(window));
    // A later wait on the gone window does not block.
    EXPECT_EQ(wait.WaitForever(), 0);
}

TEST(ClickRegionWaitBlocking, QuitAndHostDestroyedEndAWaitWithoutTimeLimit) {
    for (bool quit : {true, false}) {
        auto config = std::make_unique<SystemConfig>();
        WindowBase window;
        window.SetConfig(config.get());
        ClickRegionWait wait(&window);
        wait.AddRegion(0)->SetRect(kPlaneMin, kPlaneMin, kPlaneMax, kPlaneMax);
        int32_t result = -100;
        {
            InputThread input(window, {}, [&] {
                if (quit) config->quit_flag = 1;
                else config->host_destroyed = 1;
                // Should the flag be missed, the window's end still releases the test.
                const uint32_t start = platform::TickCount();
                while (!NoHookInstalled(window) && platform::TickCount() - start < kWaitBoundMs)
                    platform::SleepMs(1);
                if (!NoHookInstalled(window))
                    window.HandleMessage(platform::kNoWindow, platform::kMsgDestroy, 0, 0);
            });
            result = wait.WaitForever();
        }
        EXPECT_EQ(result, -1) << quit;
        EXPECT_TRUE(wait.ended()) << quit;
        EXPECT_EQ(window.destroyed.load(), 0) << "ended by the flag, not by the window's end";
    }
}

}  // namespace
}  // namespace mirt
