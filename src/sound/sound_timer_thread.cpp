#include "sound/sound_timer_thread.h"

#include <atomic>
#include <mutex>

#include "platform/clock.h"
#include "sound/sound_lock.h"
#include "sound/sound_manager.h"

namespace mirt {

namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

std::atomic<SoundTimerThread*> g_timer{nullptr};

}  // namespace

SoundTimerThread::SoundTimerThread(bool start) {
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

void SoundTimerThread::TickAll(uint32_t elapsed) {
    Guard guard(SoundLock());
    for (const Slot& slot : slots_)
        if (slot.manager != nullptr && slot.active) slot.manager->Tick(elapsed);
}

uint32_t SoundTimerThread::Procedure() {
    uint32_t last = platform::TickCount();
    platform::SetCurrentThreadPriority(platform::ThreadPriority::kAboveNormal);
    while (!StopRequested()) {
        const uint32_t now = platform::TickCount();
        const uint32_t elapsed = now - last;
        // Measured before the wait: each tick reports the time since the previous pass
        // began, so the ticks add up to the real time.
        if (elapsed < kSoundTimerPeriodMs) {
            event_.Reset();
            event_.Wait(kSoundTimerPeriodMs - elapsed);
        } else {
            platform::SleepMs(0);
        }
        if (StopRequested()) break;
        TickAll(elapsed);
        last = now;
    }
    return 0;
}

void RegisterSoundManager(SoundManager* manager, bool active) {
    if (SoundTimerThread* timer = SoundTimerThread::Global()) timer->Register(manager, active);
}

}  // namespace mirt
