#pragma once
// The common shape of every worker thread: one thread per object, started with a
// procedure that receives the object, stopped cooperatively through a stop flag that
// the procedure polls, with a bounded wait. A thread is never forced to end.
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/thread.h"

namespace mirt {

class ThreadObject {
public:
    using Procedure = std::function<uint32_t(ThreadObject&)>;

    ThreadObject() = default;
    explicit ThreadObject(Procedure procedure) : procedure_(std::move(procedure)) {}
    // Sets the stop flag and waits at most 1000 ms for a running thread; a thread that
    // is still running then is left alone. A derived object whose procedure uses its own
    // members must stop the thread in its own destructor.
    virtual ~ThreadObject();
    ThreadObject(const ThreadObject&) = delete;
    ThreadObject& operator=(const ThreadObject&) = delete;

    // Clears the stop flag and starts the stored procedure. False when there is no
    // procedure, when a thread started earlier is still running, or when no thread
    // could be made.
    bool Start();
    // Stores the procedure, then the same as Start.
    bool StartWith(Procedure procedure);
    // Sets the stop flag, wakes the thread (WakeForStop) and waits up to timeout_ms:
    // platform::kWaitSignalled (0) when it ended, kWaitTimeout (258) when it still runs,
    // kWaitNoThread (128) at once when no thread was started.
    uint32_t Stop(uint32_t timeout_ms);

    // Polled by the procedure at least once per pass of its loop.
    bool StopRequested() const { return stop_.load(std::memory_order_relaxed); }
    void RequestStop() { stop_.store(true, std::memory_order_relaxed); }

    bool HasThread() const { return thread_.HasThread(); }
    bool IsRunning() const { return thread_.IsAlive(); }
    uint32_t ThreadId() const { return thread_.Id(); }
    bool SetPriority(platform::ThreadPriority priority) { return thread_.SetPriority(priority); }
    // The object's lock, for derived objects that guard their state with it.
    platform::RecursiveLock& Lock() { return lock_; }

protected:
    // Called by Stop after the stop flag is set: objects that sleep on a wake event
    // signal it here so that the thread sees the flag at once.
    virtual void WakeForStop() {}

private:
    platform::Thread thread_;
    platform::RecursiveLock lock_;
    std::atomic<bool> stop_{false};
    Procedure procedure_;
};

}  // namespace mirt
