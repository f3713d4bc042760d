#pragma once
// The frame thread: at most every period (16 ms), or at once when woken, it takes
// DrawLock, advances the game window's layers by the real elapsed time and redraws them
// (in normal mode only when something changed), then signals that a frame is done.
// When nothing is dirty and nothing moves it sleeps until something changes or the next
// sprite animation step is due: every thread that leaves DrawLock wakes it to look again.
// DrawLock is the one lock that serialises every change to layers, sprites and the
// Surfaces being drawn with every composition and redraw.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/thread.h"

namespace mirt {

class WindowBase;

// The recursive drawing lock. It counts how deep the calling thread holds it, so that
// work which must not run under the lock (an error box) can be deferred until the
// thread has left it completely.
class DrawLock {
public:
    DrawLock() = default;
    DrawLock(const DrawLock&) = delete;
    DrawLock& operator=(const DrawLock&) = delete;

    void lock();
    void unlock();
    bool try_lock();
    // Takes the lock like lock(); on the window thread it keeps serving messages while
    // it waits, because a thread that holds the lock may be waiting for that thread.
    void LockServingMessages();

    // True when the calling thread holds the lock (at any depth).
    bool HeldByThisThread() const;
    // Runs `work` as soon as the calling thread has left the lock completely: at once
    // when it does not hold it.
    void RunWhenUnlocked(std::function<void()> work);

private:
    platform::RecursiveLock lock_;
};

// The process-wide drawing lock. It is created on first use and never destroyed, so a
// thread still running at exit never sees it torn down.
DrawLock& TheDrawLock();

// Wakes a frame thread that sleeps because nothing was due, so that it looks again. A
// thread leaving DrawLock does it by itself; a change made without the lock (an atomic
// request) calls it.
void NotifyDrawingChanged();

class FrameThread {
public:
    using ClockFunction = uint32_t (*)();
    static constexpr uint32_t kDefaultPeriodMs = 16;

    // `clock` gives the wrapping millisecond tick (tests may give their own).
    explicit FrameThread(ClockFunction clock = nullptr);
    ~FrameThread();
    FrameThread(const FrameThread&) = delete;
    FrameThread& operator=(const FrameThread&) = delete;

    // Starts the loop; true when the thread runs.
    bool Start();
    // Asks the loop to end and waits at most 1000 ms; the thread is never forced.
    bool Stop();
    bool IsRunning() const { return thread_.IsAlive(); }

    // Starts a frame at once and waits until it is done, at most one period; then
    // passes DrawLock once, so the caller's change has been drawn or is being drawn.
    void WaitFrame();

    // The window the loop updates and redraws (null: none; the loop only ticks time). Set
    // under DrawLock, so the loop sees everything made for the window before.
    void SetWindow(WindowBase* window);
    WindowBase* window() const { return window_.load(std::memory_order_relaxed); }
    // In Direct3D mode the window is redrawn on every tick.
    void SetRedrawEveryTick(std::function<bool()> predicate);
    // The display device's work on this thread (set before Start): `before_tick` runs
    // under DrawLock at the start of every tick (device requests, loss), `after_unlock`
    // each time the loop has left DrawLock (the swap of the frame just drawn).
    void SetDeviceHooks(std::function<void()> before_tick, std::function<void()> after_unlock);
    // Starts a tick at once without waiting for it.
    void Wake() {
        tick_requested_.store(true);
        wake_event_.Set();
    }
    // True on a frame thread's own loop.
    static bool OnFrameThread();

    uint32_t period() const { return period_.load(std::memory_order_relaxed); }
    void SetPeriod(uint32_t ms) { period_.store(ms, std::memory_order_relaxed); }
    uint32_t frame_count() const { return frame_count_.load(std::memory_order_relaxed); }
    DrawLock& draw_lock() { return TheDrawLock(); }

private:
    friend void NotifyDrawingChanged();
    uint32_t Run();
    uint32_t Now() const { return clock_(); }
    // Milliseconds after the last tick when the next one is needed (under DrawLock);
    // platform::kWaitInfinite when nothing is due.
    uint32_t NextTickDueMs() const;
    // Whether the loop may sleep past a change unless woken.
    void SetSleeping(bool sleeping);
    void WakeIfSleeping();

    ClockFunction clock_;
    platform::Thread thread_;
    std::atomic<bool> stop_{false};
    platform::Event wake_event_{false};  // a tick request, a change to look at, the stop
    platform::Event done_event_{false};
    std::atomic<bool> tick_requested_{false};
    std::atomic<bool> sleeping_{false};
    // The time of the first change that woke the loop from a sleep (bit 32 set), 0 none.
    std::atomic<uint64_t> change_note_{0};
    std::atomic<uint32_t> frame_count_{0};
    std::atomic<uint32_t> period_{kDefaultPeriodMs};
    std::atomic<WindowBase*> window_{nullptr};
    std::function<bool()> redraw_every_tick_;
    std::function<void()> before_tick_;
    std::function<void()> after_unlock_;
};

}  // namespace mirt
