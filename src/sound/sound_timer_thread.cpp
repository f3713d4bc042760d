#include "sound/sound_timer_thread.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "platform/clock.h"
#include "sound/sound_lock.h"
#include "sound/sound_manager.h"

namespace mirt {

namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

std::atomic<SoundTimerThread*> g_timer{nullptr};

}  // namespace

SoundTimerThread::SoundTimerThread(bool start, PassObserver observer) : observer_(std::move(observer)) {
    SoundTimerThread* none = nullptr;
    g_timer.compare_exchange_strong(none, this);
    if (start) StartWith([this](ThreadObject&) { return Procedure(); });
}

SoundTimerThread::~SoundTimerThread() {
    Stop(1000);
    SoundTimerThread* self = this;
    g_timer.compare_exchange_strong(self, nullptr);
}

SoundTimerThread* SoundTimerThread::Global() { return g_timer.load(); }

void SoundTimerThread::Register(SoundManager* manager, bool active) {
    Guard guard(SoundLock());
    for (const Slot& slot : slots_)
        if (slot.manager == manager) return;
    for (Slot& slot : slots_) {
        if (slot.manager == nullptr) {
            slot.manager = manager;
            slot.active = active;
            return;
        }
    }
}

void SoundTimerThread::Unregister(SoundManager* manager) {
    Guard guard(SoundLock());
    for (Slot& slot : slots_) {
        if (slot.manager == manager) slot = Slot{};
    }
}

bool SoundTimerThread::IsRegistered(const SoundManager* manager) const {
    Guard guard(SoundLock());
    for (const Slot& slot : slots_)
        if (slot.manager == manager) return true;
    return false;
}

bool SoundTimerThread::TickAll(uint32_t elapsed) {
    // Before the state is looked at: whoever changes it after the look finds the flag set.
    idle_.store(true);
    Guard guard(SoundLock());
    if (observer_) observer_(elapsed);
    bool due = false;
    for (const Slot& slot : slots_) {
        if (slot.manager == nullptr || !slot.active) continue;
        slot.manager->Tick(elapsed);
        due = slot.manager->TicksDue() || due;
    }
    if (due) idle_.store(false);
    return due;
}

void SoundTimerThread::Wake() {
    if (idle_.load()) event_.Set();
}

uint32_t SoundTimerThread::Procedure() {
    uint32_t last = platform::TickCount();
    platform::SetCurrentThreadPriority(platform::ThreadPriority::kAboveNormal);
    bool due = true;  // the first pass looks whether there is work
    while (!StopRequested()) {
        uint32_t now = platform::TickCount();
        uint32_t elapsed = now - last;
        if (!due) {
            // Nothing to tick: sleep until a change or the stop wakes the thread. A wake
            // that came after the last tick looked is still pending and ends it at once.
            sleeping_.store(true);
            event_.Wait(platform::kWaitInfinite);
            sleeping_.store(false);
            // The sleep was no pass: the first tick after it starts counting now.
            now = platform::TickCount();
            elapsed = 0;
        } else if (elapsed < kSoundTimerPeriodMs) {
            // Measured before the wait: each tick reports the time since the previous
            // pass began, so the ticks add up to the real time.
            event_.Reset();
            event_.Wait(kSoundTimerPeriodMs - elapsed);
        } else {
            platform::SleepMs(0);
        }
        if (StopRequested()) break;
        due = TickAll(elapsed);
        last = now;
    }
    return 0;
}

void RegisterSoundManager(SoundManager* manager, bool active) {
    if (SoundTimerThread* timer = SoundTimerThread::Global()) timer->Register(manager, active);
}

void WakeSoundTimer() {
    if (SoundTimerThread* timer = SoundTimerThread::Global()) timer->Wake();
}

}  // namespace mirt
