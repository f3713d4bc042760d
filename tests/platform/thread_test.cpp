/*
 * Exercises the thread wrapper, events, the recursive lock and the clock with real threads and
 * short waits. A test usually starts a thread whose procedure waits on or sets an Event, then
 * joins it and checks the wait result and exit code. Procedures capture the test's locals by
 * reference, so each thread has to be joined before those locals go out of scope. Waits that
 * should succeed have a limit of 10000, so a failure ends the test instead of hanging it, while
 * waits that should time out are kept short.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/clock.h"

namespace mirt::platform {
namespace {

TEST(ThreadTest, JoinReportsNoThreadTimeOutAndEnd) {
    Thread thread;
    EXPECT_EQ(thread.Join(0), kWaitNoThread);
    EXPECT_FALSE(thread.IsAlive());

    // Manual reset. The thread stays blocked on it, so the test decides when the thread ends and
    // can look at it alive first.
    Event release(true);
    ASSERT_TRUE(thread.Start([&] {
        release.Wait(10000);
        return 7u;
    }));
    EXPECT_NE(thread.Id(), 0u);
    EXPECT_TRUE(thread.IsAlive());
    EXPECT_EQ(thread.Join(30), kWaitTimeout);
    EXPECT_TRUE(thread.IsAlive());  // a time-out never ends the thread

    release.Set();
    EXPECT_EQ(thread.Join(10000), kWaitSignalled);
    EXPECT_FALSE(thread.IsAlive());
    // An ended thread keeps its handle and exit code until Close; after that, Join reports no
    // thread again.
    EXPECT_TRUE(thread.HasThread());
    EXPECT_EQ(thread.ExitCode(), 7u);
    thread.Close();
    EXPECT_EQ(thread.Join(0), kWaitNoThread);
}

TEST(ThreadTest, StartWhileAliveStartsNoSecondThreadAndRestartAfterEndWorks) {
    Thread thread;
    Event release(true);
    std::atomic<int> runs{0};
    auto procedure = [&] {
        ++runs;
        release.Wait(10000);
        return 0u;
    };
    ASSERT_TRUE(thread.Start(procedure));
    // The first thread is still blocked on the unset event, so this start is refused. The count of
    // 1 after the join shows that the refused procedure never ran.
    EXPECT_FALSE(thread.Start(procedure));
    release.Set();
    ASSERT_EQ(thread.Join(10000), kWaitSignalled);
    EXPECT_EQ(runs.load(), 1);

    // Started again once the first has ended, without an explicit Close.
    ASSERT_TRUE(thread.Start([&] { return static_cast<uint32_t>(++runs); }));
    ASSERT_EQ(thread.Join(10000), kWaitSignalled);
    EXPECT_EQ(runs.load(), 2);
    // The new procedure returns the raised counter, so 2 is the second thread's exit code; the
    // first one returned 0.
    EXPECT_EQ(thread.ExitCode(), 2u);
}

uint32_t PlainProcedure(void* argument) {
    *static_cast<int*>(argument) = 5;
    return 3;
}

TEST(ThreadTest, PlainFunctionWithArgumentAndPrioritiesAreBestEffort) {
    Thread thread;
    int value = 0;
    ASSERT_TRUE(thread.Start(PlainProcedure, &value));
    thread.SetPriority(ThreadPriority::kAboveNormal);  // may be refused; must not fail the thread
    ASSERT_EQ(thread.Join(10000), kWaitSignalled);
    // Reading the plain int is free of a race because the join has already seen the thread end.
    EXPECT_EQ(value, 5);
    EXPECT_EQ(thread.ExitCode(), 3u);
    EXPECT_FALSE(thread.SetPriority(ThreadPriority::kNormal));  // no running thread
}

TEST(ThreadTest, DestroyingAnObjectWithAnEndedThreadIsQuiet) {
    // Held by pointer so that reset() runs the destructor at a chosen point, with the thread ended
    // but Close not called.
    auto thread = std::make_unique<Thread>();
    ASSERT_TRUE(thread->Start([] { return 0u; }));
    ASSERT_EQ(thread->Join(10000), kWaitSignalled);
    thread.reset();
}

TEST(EventTest, ManualResetStaysSetAutoResetReleasesOne) {
    Event manual(true);
    EXPECT_EQ(manual.Wait(0), kWaitTimeout);
    manual.Set();
    EXPECT_EQ(manual.Wait(0), kWaitSignalled);
    EXPECT_EQ(manual.Wait(0), kWaitSignalled);
    manual.Reset();
    EXPECT_EQ(manual.Wait(10), kWaitTimeout);

    // Auto reset and set from the start: the first wait succeeds and clears it, so the second
    // times out.
    Event automatic(false, true);
    EXPECT_EQ(automatic.Wait(0), kWaitSignalled);
    EXPECT_EQ(automatic.Wait(10), kWaitTimeout);
}

TEST(EventTest, WaitWakesWhenAnotherThreadSets) {
    Event event(false);
    Thread setter;
    ASSERT_TRUE(setter.Start([&] {
        // The pause makes it likely that the main thread is already waiting. If it is not, the
        // event stays set and the wait still succeeds.
        SleepMs(20);
        event.Set();
        return 0u;
    }));
    EXPECT_EQ(event.Wait(10000), kWaitSignalled);
    EXPECT_FALSE(event.IsSet());  // consumed
    EXPECT_EQ(setter.Join(10000), kWaitSignalled);
}

TEST(EventTest, WaitAnyReturnsIndexOfTheSetEvent) {
    Event stop(true), wake(false);
    EXPECT_EQ(WaitAny(stop, wake, 10), kWaitTimeout);
    wake.Set();
    // The result is kWaitSignalled plus the position of the event: 0 for stop, 1 for wake. The
    // wait also clears wake, which resets automatically.
    EXPECT_EQ(WaitAny(stop, wake, 0), kWaitSignalled + 1);
    EXPECT_FALSE(wake.IsSet());

    Thread setter;
    ASSERT_TRUE(setter.Start([&] {
        SleepMs(20);
        stop.Set();
        return 0u;
    }));
    EXPECT_EQ(WaitAny(stop, wake, 10000), kWaitSignalled);
    EXPECT_TRUE(stop.IsSet());  // manual reset stays set
    EXPECT_EQ(setter.Join(10000), kWaitSignalled);
}

TEST(RecursiveLockTest, SameThreadReentersOtherThreadWaits) {
    RecursiveLock lock;
    std::lock_guard outer(lock);
    std::lock_guard inner(lock);
    // Starts as true, so only a refused TryLock on the other thread can make it false. The try
    // needs its own thread, since the owner would simply enter again.
    std::atomic<bool> other_got_it{true};
    Thread other;
    ASSERT_TRUE(other.Start([&] {
        other_got_it = lock.TryLock();
        if (other_got_it) lock.Unlock();
        return 0u;
    }));
    ASSERT_EQ(other.Join(10000), kWaitSignalled);
    EXPECT_FALSE(other_got_it.load());
}

TEST(ClockTest, TickCountAdvancesWithSleep) {
    const uint32_t start = TickCount();
    SleepMs(30);
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x0000000E it
    // gives 30.
    const uint32_t elapsed = TickCount() - start;
    EXPECT_GE(elapsed, 29u);
    EXPECT_LT(elapsed, 5000u);
    LocalDateTime now;
    ASSERT_TRUE(CurrentLocalDateTime(&now));
    EXPECT_GE(now.year, 2000);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.weekday, 6);
}

}  // namespace
}  // namespace mirt::platform
