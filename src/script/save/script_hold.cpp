#include "script/save/script_hold.h"

#include <chrono>

#include "platform/thread.h"
#include "platform/window.h"

namespace mirt {

bool ScriptHold::Hold(platform::Event* run_event, uint32_t timeout_ms) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        holding_ = true;
        holding_seen_.store(true, std::memory_order_release);
        if (run_event != nullptr) run_event->Reset();
    }
    auto parked = [this] {
        std::lock_guard<std::mutex> guard(lock_);
        return ParkedLocked();
    };
    bool stopped = false;
    if (platform::IsWindowThread()) {
        stopped = platform::PumpMessagesUntil(parked, timeout_ms);
    } else {
        std::unique_lock<std::mutex> lock(lock_);
        const auto ready = [this] { return ParkedLocked(); };
        if (timeout_ms == platform::kWaitInfinite) {
            changed_.wait(lock, ready);
            stopped = true;
        } else {
            stopped = changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
        }
    }
    if (!stopped) Release(run_event);
    return stopped;
}

void ScriptHold::Release(platform::Event* run_event) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        holding_ = false;
        holding_seen_.store(false, std::memory_order_release);
        if (run_event != nullptr) run_event->Set();
    }
    changed_.notify_all();
}

bool ScriptHold::IsHeld() const {
    std::lock_guard<std::mutex> guard(lock_);
    return holding_;
}

void ScriptHold::ParkWhileHeldLocked(std::unique_lock<std::mutex>& lock) {
    if (!holding_) return;
    ++parked_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !holding_; });
    --parked_;
}

void ScriptHold::ParkAtStatement(platform::Event* run_event) {
    // A holder only goes on once the thread has parked under the lock, so the quick look
    // of WaitAtStatement can never let one through; it only saves the lock on every
    // statement.
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        if (holding_) {
            ParkWhileHeldLocked(lock);
            continue;
        }
        if (run_event == nullptr || run_event->IsSet()) return;
        // A reset run event stops the statement too, and a holder that comes meanwhile
        // finds the thread parked at it.
        ++parked_;
        changed_.notify_all();
        lock.unlock();
        run_event->Wait(platform::kWaitInfinite);
        lock.lock();
        --parked_;
    }
}

ScriptHold::BlockingWait::BlockingWait(ScriptHold& hold) : hold_(hold) {
    {
        std::lock_guard<std::mutex> guard(hold_.lock_);
        ++hold_.blocking_;
    }
    hold_.changed_.notify_all();
}

ScriptHold::BlockingWait::~BlockingWait() {
    std::unique_lock<std::mutex> lock(hold_.lock_);
    // Still counted as parked until the hold is over, so the holder never sees the thread
    // run between leaving the wait and stopping again.
    hold_.changed_.wait(lock, [this] { return !hold_.holding_; });
    --hold_.blocking_;
}

}  // namespace mirt
