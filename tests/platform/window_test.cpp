#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/thread.h"

namespace mirt::platform {
namespace {

constexpr uint32_t kMsgTest = kMsgApp + 1;
constexpr uint32_t kMsgNested = kMsgApp + 2;

// The test thread is the window thread; a watchdog ends a loop that would hang.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitWindowSystem();
        ASSERT_TRUE(watchdog_.Start([this] {
            if (stop_watchdog_.Wait(20000) == kWaitTimeout) PostQuit(-1);
            return 0u;
        }));
    }
    void TearDown() override {
        stop_watchdog_.Set();
        watchdog_.Join(5000);
        ShutdownWindowSystem();
    }

    Event stop_watchdog_{true};
    Thread watchdog_;
};

TEST_F(WindowTest, SendFromAnotherThreadReturnsTheHandlersResult) {
    std::atomic<bool> ran_on_window_thread{false};
    std::vector<uint32_t> created;
    const WindowHandle window = CreateWindowObject([&](WindowHandle, uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
        if (msg == kMsgCreate) created.push_back(msg);
        if (msg == kMsgTest) {
            ran_on_window_thread = IsWindowThread();
            return static_cast<intptr_t>(w) + l;
        }
        return 0;
    });
    ASSERT_NE(window, kNoWindow);
    EXPECT_EQ(created.size(), 1u);
    EXPECT_EQ(SendToWindow(window, kMsgTest, 2, 3), 5);  // on the window thread: direct

    intptr_t result = 0;
    Thread sender;
    ASSERT_TRUE(sender.Start([&] {
        result = SendToWindow(window, kMsgTest, 40, 2);
        PostQuit(9);
        return 0u;
    }));
    EXPECT_EQ(RunMessageLoop(), 9);
    EXPECT_EQ(sender.Join(5000), kWaitSignalled);
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(ran_on_window_thread.load());
}

TEST_F(WindowTest, PostsArriveInOrderAndQuitComesAfterThem) {
    std::vector<uintptr_t> order;
    const WindowHandle window = CreateWindowObject([&](WindowHandle, uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
        if (msg == kMsgTest) order.push_back(w);
        return 0;
    });
    Thread poster;
    ASSERT_TRUE(poster.Start([&] {
        for (uintptr_t i = 1; i <= 5; ++i) PostToWindow(window, kMsgTest, i, 0);
        PostQuit(0);
        return 0u;
    }));
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_EQ(order, (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
    poster.Join(5000);
}

TEST_F(WindowTest, SendToADestroyedWindowReturnsZeroAtOnce) {
    std::vector<uint32_t> seen;
    const WindowHandle window = CreateWindowObject([&](WindowHandle h, uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
        seen.push_back(msg);
        if (msg == kMsgTest) return 1;
        return DefaultWindowProc(h, msg, w, l);
    });
    SendToWindow(window, kMsgClose, 0, 0);  // the default handling destroys it
    EXPECT_FALSE(IsWindowObject(window));
    EXPECT_EQ(seen.back(), kMsgDestroy);
    EXPECT_EQ(SendToWindow(window, kMsgTest, 0, 0), 0);
    EXPECT_FALSE(PostToWindow(window, kMsgTest, 0, 0));
    EXPECT_FALSE(DestroyWindowObject(window));

    intptr_t result = -1;
    Thread sender;
    ASSERT_TRUE(sender.Start([&] {
        result = SendToWindow(window, kMsgTest, 0, 0);  // no loop runs: must not wait
        return 0u;
    }));
    EXPECT_EQ(sender.Join(5000), kWaitSignalled);
    EXPECT_EQ(result, 0);
}

TEST_F(WindowTest, SendAfterTheLoopEndedReturnsZeroAtOnce) {
    const WindowHandle window = CreateWindowObject([](WindowHandle, uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
        return msg == kMsgTest ? 7 : 0;
    });
    PostQuit(3);
    EXPECT_EQ(RunMessageLoop(), 3);
    intptr_t result = -1;
    Thread sender;
    ASSERT_TRUE(sender.Start([&] {
        result = SendToWindow(window, kMsgTest, 0, 0);
        return 0u;
    }));
    EXPECT_EQ(sender.Join(5000), kWaitSignalled);
    EXPECT_EQ(result, 0);
}

TEST_F(WindowTest, SendIsServedInsideANestedModalLoop) {
    bool answered = false;
    bool nested_done = false;
    const WindowHandle window = CreateWindowObject([&](WindowHandle, uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
        if (msg == kMsgNested) {
            nested_done = PumpMessagesUntil([&] { return answered; }, 10000);
            PostQuit(0);
        }
        if (msg == kMsgTest) {
            answered = true;
            return 11;
        }
        return 0;
    });
    PostToWindow(window, kMsgNested, 0, 0);
    intptr_t result = 0;
    Thread sender;
    ASSERT_TRUE(sender.Start([&] {
        SleepMs(20);
        result = SendToWindow(window, kMsgTest, 0, 0);
        return 0u;
    }));
    RunMessageLoop();
    EXPECT_EQ(sender.Join(5000), kWaitSignalled);
    EXPECT_TRUE(nested_done);
    EXPECT_EQ(result, 11);
}

TEST_F(WindowTest, TimerMessagesCarryTheirId) {
    int ticks = 0;
    WindowHandle window = kNoWindow;
    window = CreateWindowObject([&](WindowHandle h, uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
        if (msg == kMsgTimer && w == 5 && ++ticks == 3) {
            KillWindowTimer(h, 5);
            PostQuit(0);
        }
        return 0;
    });
    ASSERT_TRUE(SetWindowTimer(window, 5, 5));
    RunMessageLoop();
    EXPECT_EQ(ticks, 3);
}

TEST_F(WindowTest, DestroyFromAnotherThreadRunsOnTheWindowThread) {
    std::atomic<bool> destroyed_on_window_thread{false};
    const WindowHandle window = CreateWindowObject([&](WindowHandle, uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
        if (msg == kMsgDestroy) {
            destroyed_on_window_thread = IsWindowThread();
            PostQuit(0);
        }
        return 0;
    });
    bool destroyed = false;
    Thread other;
    ASSERT_TRUE(other.Start([&] {
        destroyed = DestroyWindowObject(window);
        return 0u;
    }));
    RunMessageLoop();
    EXPECT_EQ(other.Join(5000), kWaitSignalled);
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(destroyed_on_window_thread.load());
}

}  // namespace
}  // namespace mirt::platform
