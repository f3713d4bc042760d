/*
 * Runs procedures on system threads and lets threads wait for their end, for events and for a
 * process-wide change counter. A started thread and its Thread object share one State: the thread
 * writes its id, result and end there, and the object reads them under the State's mutex, taken
 * after its own. An Event wakes both plain waiters and the WaitAny calls registered with it. The
 * shared-state signal carries no data, only a version that rises with each notification, so a
 * caller notes the version, looks at its state, then waits on that version.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

namespace mirt::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Waits on cv until ready() or the time-out; true when ready() holds.
template <typename Lock, typename Ready>
bool WaitFor(std::condition_variable& cv, Lock& lock, uint32_t timeout_ms, Ready ready) {
    // The infinite value must not reach wait_for, which would treat it as an ordinary count of
    // milliseconds.
    if (timeout_ms == kWaitInfinite) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
}

int NiceOf(ThreadPriority priority) {
    switch (priority) {
        case ThreadPriority::kLowest: return 10;
        case ThreadPriority::kBelowNormal: return 5;
        case ThreadPriority::kNormal: return 0;
        case ThreadPriority::kAboveNormal: return -5;
        case ThreadPriority::kTimeCritical: return -15;
    }
    return 0;
}

// The lowest nice value this process may set: lowering a thread's priority is only
// done when it can be raised back to normal afterwards.
int NiceFloor() {
    if (geteuid() == 0) return -20;
    rlimit limit{};
    if (getrlimit(RLIMIT_NICE, &limit) != 0) return 0;
    // The limit runs opposite to nice values: 25 gives a floor of 20 - 25 = -5, which admits
    // kAboveNormal (-5) but not kTimeCritical (-15).
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 40) return -20;
    return 20 - static_cast<int>(limit.rlim_cur);
}

bool SetThreadNice(uint32_t tid, ThreadPriority priority) {
    // setpriority takes id 0 as the caller, so an unknown thread must not get through.
    if (tid == 0) return false;
    const int nice = NiceOf(priority);
    const int floor = NiceFloor();
    if (nice > 0 && floor > 0) return false;  // could not get back to normal
    if (nice < floor) return false;
    // On Linux a thread id given to PRIO_PROCESS changes that thread alone, not the whole process.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

}  // namespace

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void SetCurrentThreadName(const char* name) {
    if (name == nullptr) return;
    // Linux takes at most 15 characters and a zero and refuses longer names, so the name is cut;
    // the zeroed array supplies the terminator.
    char cut[16] = {};
    std::strncpy(cut, name, sizeof cut - 1);
    pthread_setname_np(pthread_self(), cut);
}

bool SetCurrentThreadPriority(ThreadPriority priority) { return SetThreadNice(CurrentThreadId(), priority); }

// ---- Thread ---------------------------------------------------------------------

struct Thread::State {
    // Guards the fields below except the std::thread handle, which the Thread object uses under
    // its own mutex.
    std::mutex mutex;
    std::condition_variable changed;
    bool running = true;
    bool id_known = false;
    uint32_t exit_code = 0;
    uint32_t tid = 0;
    std::thread thread;
};

Thread::Thread() = default;

Thread::~Thread() {
    // Gives the thread a second to finish; Close then detaches it if it still runs, and its own
    // reference keeps the State alive.
    Join(1000);
    Close();
}

bool Thread::Start(Procedure procedure) {
    std::lock_guard guard(mutex_);
    if (state_) {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->running) return false;  // the earlier thread is still alive
        }
        // The old thread has already reported its end, so this join waits only for its last steps;
        // a joinable std::thread must not be destroyed.
        if (state_->thread.joinable()) state_->thread.join();
        state_.reset();
    }
    auto state = std::make_shared<State>();
    try {
        // The lambda holds its own reference to the State, so the thread can outlive the Thread
        // object.
        state->thread = std::thread([state, procedure = std::move(procedure)]() mutable {
            {
                std::lock_guard lock(state->mutex);
                state->tid = CurrentThreadId();
                state->id_known = true;
            }
            state->changed.notify_all();
            const uint32_t result = procedure ? procedure() : 0;
            procedure = nullptr;  // release what the procedure holds before reporting the end
            std::lock_guard lock(state->mutex);
            state->exit_code = result;
            state->running = false;
            state->changed.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    {
        std::unique_lock lock(state->mutex);
        // Once Start returns true the id is known, so Id, SetPriority and Join's self-check never
        // see a thread without one.
        state->changed.wait(lock, [&] { return state->id_known; });
    }
    state_ = std::move(state);
    return true;
}

bool Thread::Start(uint32_t (*procedure)(void*), void* argument) {
    if (procedure == nullptr) return false;
    return Start(Procedure([procedure, argument] { return procedure(argument); }));
}

uint32_t Thread::Join(uint32_t timeout_ms) {
    std::shared_ptr<State> state;
    {
        std::lock_guard guard(mutex_);
        // Copying the pointer lets the wait run without mutex_, so other calls, even Close, can go
        // on meanwhile.
        state = state_;
    }
    if (!state) return kWaitNoThread;
    std::unique_lock lock(state->mutex);
    if (state->running && state->tid == CurrentThreadId()) return kWaitTimeout;  // a thread cannot outlive itself
    return WaitFor(state->changed, lock, timeout_ms, [&] { return !state->running; }) ? kWaitSignalled : kWaitTimeout;
}

bool Thread::IsAlive() const {
    std::lock_guard guard(mutex_);
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

bool Thread::HasThread() const {
    std::lock_guard guard(mutex_);
    return state_ != nullptr;
}

void Thread::Close() {
    std::lock_guard guard(mutex_);
    if (!state_) return;
    bool running;
    uint32_t tid;
    {
        std::lock_guard lock(state_->mutex);
        running = state_->running;
        tid = state_->tid;
    }
    if (state_->thread.joinable()) {
        // A running thread would block the join for as long as it runs, and a thread cannot join
        // itself; both cases detach instead.
        if (running || tid == CurrentThreadId()) state_->thread.detach();
        else state_->thread.join();
    }
    state_.reset();
}

bool Thread::SetPriority(ThreadPriority priority) {
    uint32_t tid = 0;
    {
        std::lock_guard guard(mutex_);
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        // The system may give an ended thread's id to another thread, so only a running one is
        // changed.
        if (!state_->running) return false;
        tid = state_->tid;
    }
    return SetThreadNice(tid, priority);
}

uint32_t Thread::Id() const {
    std::lock_guard guard(mutex_);
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->tid;
}

uint32_t Thread::ExitCode() const {
    std::lock_guard guard(mutex_);
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    // Zero also stands for no thread or one still running; IsAlive tells these from a real result
    // of 0.
    return state_->running ? 0 : state_->exit_code;
}

// ---- Event ----------------------------------------------------------------------

// A thread waiting in WaitAny: every event it waits on wakes it through here.
struct Event::Waiter {
    std::mutex mutex;
    std::condition_variable wake;
    bool woken = false;
};

Event::Event(bool manual_reset, bool initially_set) : set_(initially_set), manual_reset_(manual_reset) {}

Event::~Event() = default;

void Event::Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    if (manual_reset_) changed_.notify_all();
    else changed_.notify_one();
    // Every registered WaitAny is woken, even for an auto-reset event: each rescans, and only the
    // one that consumes the flag returns. The lock order is event, then waiter.
    for (Waiter* w : waiters_) {
        std::lock_guard wl(w->mutex);
        w->woken = true;
        w->wake.notify_all();
    }
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

// The caller holds mutex_, so testing and clearing an auto-reset flag is one step and a single
// waiter gets each signal.
bool Event::TryConsumeLocked() {
    if (!set_) return false;
    if (!manual_reset_) set_ = false;
    return true;
}

uint32_t Event::Wait(uint32_t timeout_ms) {
    std::unique_lock lock(mutex_);
    return WaitFor(changed_, lock, timeout_ms, [this] { return set_.load(); }) && TryConsumeLocked() ? kWaitSignalled
                                                                                                : kWaitTimeout;
}

uint32_t WaitAny(std::span<Event* const> events, uint32_t timeout_ms) {
    if (events.empty()) {
        if (timeout_ms != kWaitInfinite) SleepMs(timeout_ms);
        return kWaitTimeout;
    }
    Event::Waiter waiter;
    for (Event* e : events) {
        std::lock_guard lock(e->mutex_);
        // Registering before the first scan means a Set that comes after an event was scanned
        // still leaves woken true, so the wait below returns at once.
        e->waiters_.push_back(&waiter);
    }
    // Fixed once, so wake-ups that find nothing to consume do not lengthen the time-out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms == kWaitInfinite ? 0 : timeout_ms);
    uint32_t result = kWaitTimeout;
    for (;;) {
        bool found = false;
        for (size_t i = 0; i < events.size() && !found; ++i) {
            std::lock_guard lock(events[i]->mutex_);
            if (events[i]->TryConsumeLocked()) {
                // The lowest index wins when several events are set: if events 1 and 2 are, the
                // result is kWaitSignalled + 1 and event 2 stays set.
                result = kWaitSignalled + static_cast<uint32_t>(i);
                found = true;
            }
        }
        if (found) break;
        // No event lock is held here; Set locks event then waiter, and holding them the other way
        // round could deadlock.
        std::unique_lock wl(waiter.mutex);
        if (timeout_ms == kWaitInfinite) {
            waiter.wake.wait(wl, [&] { return waiter.woken; });
        } else if (!waiter.wake.wait_until(wl, deadline, [&] { return waiter.woken; })) {
            break;
        }
        waiter.woken = false;
    }
    for (Event* e : events) {
        // The waiter lives on this stack, so it must leave every list before returning; taking the
        // event's mutex also waits out a Set still using it.
        std::lock_guard lock(e->mutex_);
        auto& list = e->waiters_;
        list.erase(std::remove(list.begin(), list.end(), &waiter), list.end());
    }
    return result;
}

// ---- shared-state signal ---------------------------------------------------------

namespace {

struct SharedStateSignal {
    std::atomic<uint64_t> version{0};
    std::atomic<int> waiters{0};
    std::mutex mutex;
    std::condition_variable changed;
};

SharedStateSignal& TheSharedStateSignal() {
    static SharedStateSignal* signal = new SharedStateSignal();  // never destroyed: threads outlive main
    return *signal;
}

}  // namespace

uint64_t SharedStateVersion() { return TheSharedStateSignal().version.load(); }

const std::atomic<uint64_t>& SharedStateVersionCell() { return TheSharedStateSignal().version; }

void NotifySharedStateChanged() {
    SharedStateSignal& signal = TheSharedStateSignal();
    signal.version.fetch_add(1);
    // A waiter counts itself before it looks at the version (both in one total order), so
    // either it sees the new version or this sees it waiting.
    if (signal.waiters.load() == 0) return;
    { std::lock_guard lock(signal.mutex); }
    signal.changed.notify_all();
}

bool WaitForSharedStateChange(uint64_t seen, uint32_t timeout_ms) {
    SharedStateSignal& signal = TheSharedStateSignal();
    // Must come before the version is read in the wait, or a notifier could see no waiters and
    // skip the wake-up.
    signal.waiters.fetch_add(1);
    bool changed;
    {
        std::unique_lock lock(signal.mutex);
        // A change made before the call counts too: with seen 7 and the version already 8, this
        // returns true without sleeping.
        changed = WaitFor(signal.changed, lock, timeout_ms, [&] { return signal.version.load() != seen; });
    }
    signal.waiters.fetch_sub(1);
    return changed;
}

uint32_t WaitAny(Event& first, Event& second, uint32_t timeout_ms) {
    // The order fixes the result: kWaitSignalled for first, which wins when both are set, and one
    // more for second.
    Event* events[] = {&first, &second};
    return WaitAny(std::span<Event* const>(events), timeout_ms);
}

}  // namespace mirt::platform
