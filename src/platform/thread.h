#pragma once
// Threads, events and recursive locks with the semantics the engine relies on:
// a time-bounded join (0 ended, 258 time-out, 128 no thread), never a forced end;
// manual- and auto-reset events; best-effort priorities.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/clock.h"

namespace mirt::platform {

// Wait results.
constexpr uint32_t kWaitSignalled = 0;   // the thread ended / the (first) event was set
constexpr uint32_t kWaitNoThread = 128;  // there was no thread to wait for
constexpr uint32_t kWaitTimeout = 258;   // the time-out elapsed first

enum class ThreadPriority { kLowest, kBelowNormal, kNormal, kAboveNormal, kTimeCritical };

// The id of the calling thread (the kernel thread id, non-zero).
uint32_t CurrentThreadId();

// Names the calling thread for the system's tools (at most 15 characters are kept).
void SetCurrentThreadName(const char* name);

// Sets the calling thread's priority, best effort: returns false when the system
// refused (the caller may ignore it). A lowering that could not be undone later
// without privileges is not applied.
bool SetCurrentThreadPriority(ThreadPriority priority);

// One thread of execution. The procedure runs once per Start; the object can be
// started again after the thread has ended. Threads are never killed: the destructor
// waits at most 1000 ms and then leaves a still-running thread detached.
class Thread {
public:
    using Procedure = std::function<uint32_t()>;

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts a new thread running procedure. False (and nothing started) when a
    // thread started earlier is still alive, or when the system cannot create one.
    bool Start(Procedure procedure);
    // The same with a plain function and its argument.
    bool Start(uint32_t (*procedure)(void*), void* argument);

    // Waits up to timeout_ms (kWaitInfinite: no limit) for the thread to end:
    // kWaitSignalled when it has ended, kWaitTimeout when it still runs,
    // kWaitNoThread when no thread was ever started (or it was closed).
    uint32_t Join(uint32_t timeout_ms);

    // True while the started thread has not yet returned from its procedure.
    bool IsAlive() const;
    // True when a thread was started and not closed since (alive or ended).
    bool HasThread() const;
    // Forgets the thread: an ended thread is reaped, a running one is left detached.
    // Afterwards HasThread() is false and Join returns kWaitNoThread.
    void Close();

    // Best-effort priority of the running thread; false when not applied.
    bool SetPriority(ThreadPriority priority);

    // Kernel thread id of the current or last thread (0 before the first start).
    uint32_t Id() const;
    // Result of the procedure once the thread has ended (0 before).
    uint32_t ExitCode() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    mutable std::mutex mutex_;
};

// An event: set or not set. A manual-reset event stays set until Reset and releases
// every waiter; an auto-reset event releases one waiter and resets itself.
class Event {
public:
    explicit Event(bool manual_reset, bool initially_set = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when set (does not consume an auto-reset event). Takes no lock, so a thread may
    // test it before each piece of work and wait only when it is not set.
    bool IsSet() const { return set_.load(std::memory_order_acquire); }
    // Waits up to timeout_ms (kWaitInfinite: no limit): kWaitSignalled or kWaitTimeout.
    uint32_t Wait(uint32_t timeout_ms);

private:
    friend uint32_t WaitAny(std::span<Event* const> events, uint32_t timeout_ms);
    struct Waiter;
    bool TryConsumeLocked();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> set_;  // changed under mutex_ only
    const bool manual_reset_;
    std::vector<Waiter*> waiters_;
};

// Waits until one of the events is set: kWaitSignalled + index of the first set event
// (an auto-reset one is consumed), or kWaitTimeout. An empty list times out.
uint32_t WaitAny(std::span<Event* const> events, uint32_t timeout_ms);
uint32_t WaitAny(Event& first, Event& second, uint32_t timeout_ms);

// A process-wide signal that state shared between threads changed: a request flag of the
// configuration, an input counter, a window's end, a frame drawn. A wait that ends on
// such state takes the version, looks at its state and, when it has to wait, sleeps
// until the version moves or its time runs out, so nothing polls on a period.
uint64_t SharedStateVersion();
// The version itself, for a loop that looks at it before every step (the statement loop):
// an acquire load of it is SharedStateVersion() without the call.
const std::atomic<uint64_t>& SharedStateVersionCell();
// Moves the version and wakes the waiting threads (cheap when none waits).
void NotifySharedStateChanged();
// Sleeps until the version differs from `seen` or timeout_ms passed (kWaitInfinite: no
// limit); true when it changed.
bool WaitForSharedStateChange(uint64_t seen, uint32_t timeout_ms);

// A recursive lock; usable with std::lock_guard / std::unique_lock.
class RecursiveLock {
public:
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    bool TryLock() { return mutex_.try_lock(); }

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace mirt::platform
