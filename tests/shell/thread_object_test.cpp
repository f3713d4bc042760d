/*
 * Drives a thread object through starting, stopping and restarting, with a worker that polls
 * StopRequested between 1 ms sleeps. Setting the worker's stubborn flag makes it ignore the
 * request, which is how a stop is made to time out. The remaining cases cover a refused second
 * start, a thread asleep on an event, and an object without a procedure.
 */
#include "shell/thread_object.h"

#include <atomic>

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace mirt {
namespace {

// A procedure that runs until asked to stop, or ignores the request while `stubborn`.
struct Worker {
    std::atomic<bool> stubborn{false};
    std::atomic<int> runs{0};
    ThreadObject::Procedure Procedure() {
        return [this](ThreadObject& self) -> uint32_t {
            // Counted on entry, so a refused start leaves no trace here.
            ++runs;
            while (!self.StopRequested() || stubborn.load()) platform::SleepMs(1);
            return 0;
        };
    }
};

TEST(ThreadObject, StopWithoutThreadReturnsNoThread) {
    ThreadObject object;
    EXPECT_EQ(object.Stop(1000), platform::kWaitNoThread);
}

TEST(ThreadObject, StopEndedAndTimedOut) {
    Worker worker;
    ThreadObject object(worker.Procedure());
    ASSERT_TRUE(object.Start());
    EXPECT_EQ(object.Stop(5000), platform::kWaitSignalled);

    worker.stubborn = true;
    ASSERT_TRUE(object.Start());
    EXPECT_EQ(object.Stop(50), platform::kWaitTimeout);
    EXPECT_TRUE(object.IsRunning());  // never forced to end
    // Must be cleared before the next Stop, or the loop would outlast that wait as well.
    worker.stubborn = false;
    EXPECT_EQ(object.Stop(5000), platform::kWaitSignalled);
}

TEST(ThreadObject, StartIsRefusedWhileAliveAndWorksAgainAfterStop) {
    Worker worker;
    ThreadObject object(worker.Procedure());
    ASSERT_TRUE(object.Start());
    EXPECT_FALSE(object.Start());
    EXPECT_FALSE(object.StartWith(worker.Procedure()));
    ASSERT_EQ(object.Stop(5000), platform::kWaitSignalled);
    // The stop flag left at 1 is cleared by the next start.
    ASSERT_TRUE(object.Start());
    EXPECT_FALSE(object.StopRequested());
    EXPECT_EQ(object.Stop(5000), platform::kWaitSignalled);
    // Four starts were tried and two were refused.
    EXPECT_EQ(worker.runs.load(), 2);
}

TEST(ThreadObject, StopWakesTheDerivedObject) {
    struct Sleeper : ThreadObject {
        platform::Event wake{false};
        Sleeper() {
            StartWith([this](ThreadObject& self) -> uint32_t {
                while (!self.StopRequested()) wake.Wait(platform::kWaitInfinite);
                return 0;
            });
        }
        // Stop has to run here: once the base destructor runs, WakeForStop no longer reaches this
        // override and the infinite wait would not end.
        ~Sleeper() override { Stop(1000); }
        void WakeForStop() override { wake.Set(); }
    } sleeper;
    EXPECT_EQ(sleeper.Stop(5000), platform::kWaitSignalled);
}

TEST(ThreadObject, StartWithoutProcedureFails) {
    ThreadObject object;
    EXPECT_FALSE(object.Start());
}

}  // namespace
}  // namespace mirt
