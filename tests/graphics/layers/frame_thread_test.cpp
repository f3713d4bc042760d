// The frame thread: it redraws only what changed, hands the real elapsed time to the
// animations and lets a caller wait for a frame.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>

#include "graphics/layers/frame_thread.h"
#include "graphics/window/window_base.h"
#include "platform/clock.h"

namespace mirt {
namespace {

std::atomic<uint32_t> g_fake_now{1000};
uint32_t FakeClock() { return g_fake_now.load(); }

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake_now = 1000;
        ASSERT_TRUE(window.CreateSurfaces());
        layer = window.layer_manager()->CreateLayer(1);
        layer->visible = true;
        layer->surface.Create(16, 16, 32);
        layer->surface.Fill(0x804020);
        window.layer_manager()->TakeDirty();
        frames.SetWindow(&window);
    }
    void TearDown() override {
        frames.Stop();
        frames.SetWindow(nullptr);
    }
    uint64_t Compositions() {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        return window.layer_manager()->composition_count();
    }
    // One frame after the fake clock moved on by `ms`.
    void Step(uint32_t ms) {
        g_fake_now += ms;
        frames.WaitFrame();
    }
    // A frame may end on an earlier tick's signal; wait (bounded) until the thread has
    // caught up with the clock.
    bool SettleUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<DrawLock> guard(TheDrawLock());
                if (done()) return true;
            }
            frames.WaitFrame();
        }
        return false;
    }
    WindowBase window;
    GraphicLayer* layer = nullptr;
    FrameThread frames{&FakeClock};
};

TEST_F(FrameFixture, StaticScreenIsNeverRecomposed) {
    ASSERT_TRUE(frames.Start());
    for (int i = 0; i < 20; ++i) Step(16);
    EXPECT_EQ(Compositions(), 0u);
    EXPECT_GE(frames.frame_count(), 1u);
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        window.layer_manager()->AddDirtyRect(0, 0, 4, 4);
    }
    EXPECT_TRUE(SettleUntil([&] { return window.layer_manager()->composition_count() == 1; }));
    for (int i = 0; i < 10; ++i) Step(16);
    EXPECT_EQ(Compositions(), 1u);
}

TEST_F(FrameFixture, FadingLayerIsRecomposedOnlyWhenItsLevelChanges) {
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        layer->fade_rate = 0.1;  // per millisecond: a level step about every 39 ms
        layer->fade_target = 1000.0;
    }
    ASSERT_TRUE(frames.Start());
    // The loop reads its start time first; the clock moves on only after that.
    ASSERT_TRUE(SettleUntil([&] { return frames.frame_count() > 0; }));
    for (int i = 0; i < 200; ++i) Step(1);
    EXPECT_TRUE(SettleUntil([&] { return std::fabs(layer->transmittance - 20.0) < 1e-9; }));
    std::lock_guard<DrawLock> guard(TheDrawLock());
    const double transmittance = layer->transmittance;
    EXPECT_NEAR(transmittance, 20.0, 1e-9);  // 200 ms at 0.1 per ms
    const int level = static_cast<int>(transmittance * 0.255);  // 5
    EXPECT_EQ(window.layer_manager()->composition_count(), static_cast<uint64_t>(level));
    EXPECT_EQ(layer->transmittance_level, level);
}

TEST_F(FrameFixture, LateTickHandsTheWholeElapsedTimeToTheAnimations) {
    ASSERT_TRUE(frames.Start());
    ASSERT_TRUE(SettleUntil([&] { return frames.frame_count() > 0; }));
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        layer->fade_rate = 1.0;
        layer->fade_target = 1000.0;
        layer->transmittance = 0.0;
    }
    Step(40);
    EXPECT_TRUE(SettleUntil([&] { return layer->transmittance != 0.0; }));
    std::lock_guard<DrawLock> guard(TheDrawLock());
    EXPECT_EQ(layer->transmittance, 40.0);  // one tick of 40 ms, not 16
}

TEST_F(FrameFixture, AStillScreenLetsTheThreadSleepUntilAChangeUnderTheLock) {
    ASSERT_TRUE(frames.Start());
    ASSERT_TRUE(SettleUntil([&] { return frames.frame_count() > 0; }));
    // Nothing is dirty and nothing moves: no tick comes, however long it is left alone.
    const uint32_t ticks = frames.frame_count();
    platform::SleepMs(200);
    EXPECT_EQ(frames.frame_count(), ticks);
    EXPECT_EQ(Compositions(), 0u);
    // A change made under DrawLock wakes it, without anyone asking for a frame.
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        window.layer_manager()->AddDirtyRect(0, 0, 4, 4);
    }
    for (int i = 0; i < 1000 && Compositions() == 0; ++i) platform::SleepMs(5);
    EXPECT_EQ(Compositions(), 1u);
    // A whole-window redraw asked for without the lock wakes it too.
    window.RequestFullRedraw();
    for (int i = 0; i < 1000 && Compositions() == 1; ++i) platform::SleepMs(5);
    EXPECT_EQ(Compositions(), 2u);
}

TEST(FrameThread, WaitFrameWithTheThreadStoppedReturnsAfterAboutOnePeriod) {
    FrameThread frames;
    const auto start = std::chrono::steady_clock::now();
    frames.WaitFrame();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), 10);
    EXPECT_LT(waited.count(), 1000);
}

TEST(FrameThread, ErrorWorkWaitsUntilTheLockIsLeft) {
    DrawLock& lock = TheDrawLock();
    int runs = 0;
    lock.lock();
    lock.lock();
    lock.RunWhenUnlocked([&] { ++runs; });
    lock.unlock();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(lock.HeldByThisThread());
    lock.unlock();
    EXPECT_EQ(runs, 1);
    lock.RunWhenUnlocked([&] { ++runs; });
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace mirt
