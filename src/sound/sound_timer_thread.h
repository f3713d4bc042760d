#pragma once
// SoundTimerThread: ticks every registered SoundManager every 10 ms with the time since
// the previous pass began, so that the ticks add up to the real time. Up to ten managers
// can be registered; an eleventh gets no ticks. The one object of the process starts its
// thread when it is made and is stopped by SoundSystemStop or its destructor.
//
// It ticks only while a tick has something to do (a fade, a group fade, a voice waiting to
// start, a restrain to watch: SoundManager::TicksDue); otherwise it sleeps without a time
// limit until WakeSoundTimer says the sound state changed. Whoever starts such work calls
// it after the change (under SoundLock or after it: the wake takes no lock of the sound
// system). The first tick after the sleep counts from the wake.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/thread.h"
#include "shell/thread_object.h"

namespace mirt {

class SoundManager;

inline constexpr uint32_t kSoundTimerPeriodMs = 10;
inline constexpr int kSoundTimerSlots = 10;

class SoundTimerThread : public ThreadObject {
public:
    // Sees the elapsed time of every pass of the thread, under SoundLock (for the tests).
    using PassObserver = std::function<void(uint32_t elapsed)>;

    // start: begin ticking at once (the process object does; tests may tick by hand).
    explicit SoundTimerThread(bool start = true, PassObserver observer = {});
    // Stop flag, at most 1000 ms of waiting.
    ~SoundTimerThread() override;

    // The first free slot gets the manager unless it is in one already; ignored when all
    // ten are used.
    void Register(SoundManager* manager, bool active);
    void Unregister(SoundManager* manager);
    bool IsRegistered(const SoundManager* manager) const;
    // Ticks every active registered manager by elapsed ms (the thread's pass); true when
    // one of them has more to do.
    bool TickAll(uint32_t elapsed);
    // Ends the sleep of a thread that has nothing to tick; nothing while it ticks.
    void Wake();
    // True while the thread sleeps until a wake (for the tests).
    bool SleepingUntilWoken() const { return sleeping_.load(); }

    // The object managers register with: the first one made (null when there is none).
    static SoundTimerThread* Global();

protected:
    void WakeForStop() override { event_.Set(); }

private:
    uint32_t Procedure();

    struct Slot {
        SoundManager* manager = nullptr;
        bool active = false;
    };
    std::array<Slot, kSoundTimerSlots> slots_{};  // guarded by SoundLock
    platform::Event event_{/*manual_reset=*/false};
    const PassObserver observer_;
    // Set before each tick looks at the sound state, cleared when it found work: a change
    // made after the look sees it set and wakes the thread.
    std::atomic<bool> idle_{true};
    std::atomic<bool> sleeping_{false};
};

// Registers a manager with the global sound timer (nothing when there is none).
void RegisterSoundManager(SoundManager* manager, bool active);
// Tells the global sound timer that a fade or another piece of its work may have started.
void WakeSoundTimer();

}  // namespace mirt
