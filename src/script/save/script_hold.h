#pragma once
// Holding the script thread while another thread reads the engine (the game menu's save on
// the window thread). Resetting the engine's run event alone stops the script thread only
// before its next statement; the holder must not read the engine before the script thread
// has really stopped. So the script thread acknowledges: it parks at the run event before
// a statement, or it is inside a blocking wait (a key wait, a choice) that it marks, and
// it does not leave that wait while the hold lasts.
//
//   holder (window thread)            script thread
//   hold.Hold(run event, timeout)     ... WaitAtStatement: parks while held
//   read the engine, write the slot       or BlockingWait: parked inside a wait
//   hold.Release(run event)           goes on
//
// One holder at a time.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/thread.h"

namespace mirt {

class ScriptHold {
public:
    ScriptHold() = default;
    ScriptHold(const ScriptHold&) = delete;
    ScriptHold& operator=(const ScriptHold&) = delete;

    // Resets the run event and waits until the script thread is parked; on the window
    // thread the window's messages are served meanwhile (the script thread may be waiting
    // for one). False, with the hold released again, when it did not park in time.
    bool Hold(platform::Event* run_event, uint32_t timeout_ms);
    // Ends the hold: sets the run event and lets a parked script thread go on.
    void Release(platform::Event* run_event);
    bool IsHeld() const;

    // Script thread, before every statement: parks while held, then waits on the run event.
    // Without a hold and with the event set it returns at once, without taking the lock
    // (or making a call: it runs before every statement).
    void WaitAtStatement(platform::Event* run_event) {
        if (!holding_seen_.load(std::memory_order_acquire) && (run_event == nullptr || run_event->IsSet())) return;
        ParkAtStatement(run_event);
    }

    // Script thread: while one lives the thread is inside a blocking wait and counts as
    // parked; when it ends during a hold the thread waits for the release.
    class BlockingWait {
    public:
        explicit BlockingWait(ScriptHold& hold);
        ~BlockingWait();
        BlockingWait(const BlockingWait&) = delete;
        BlockingWait& operator=(const BlockingWait&) = delete;

    private:
        ScriptHold& hold_;
    };

private:
    void ParkAtStatement(platform::Event* run_event);
    bool ParkedLocked() const { return parked_ > 0 || blocking_ > 0; }
    void ParkWhileHeldLocked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool holding_ = false;
    // holding_ as the statement's quick look sees it; the lock decides.
    std::atomic<bool> holding_seen_{false};
    int parked_ = 0;    // at a statement
    int blocking_ = 0;  // inside marked waits
};

}  // namespace mirt
