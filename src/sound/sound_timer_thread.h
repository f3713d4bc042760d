#pragma once
// SoundTimerThread: ticks every registered SoundManager every 10 ms with the time since
// the previous pass began, so that the ticks add up to the real time. Up to ten managers
// can be registered; an eleventh gets no ticks. The one object of the process starts its
// thread when it is made and is stopped by SoundSystemStop or its destructor.
#include <array>
#include <cstdint>

#include "platform/thread.h"
#include "shell/thread_object.h"

namespace mirt {

class SoundManager;

inline constexpr uint32_t kSoundTimerPeriodMs = 10;
inline constexpr int kSoundTimerSlots = 10;

class SoundTimerThread : public ThreadObject {
public:
    // start: begin ticking at once (the process object does; tests may tick by hand).
    explicit SoundTimerThread(bool start = true);
    // Stop flag, at most 1000 ms of waiting.
    ~SoundTimerThread() override;

    // The first free slot gets the manager unless it is in one already; ignored when all
    // ten are used.
    void Register(SoundManager* manager, bool active);
    void Unregister(SoundManager* manager);
    bool IsRegistered(const SoundManager* manager) const;
    // Ticks every active registered manager by elapsed ms (the thread's pass).
    void TickAll(uint32_t elapsed);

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
};

// Registers a manager with the global sound timer (nothing when there is none).
void RegisterSoundManager(SoundManager* manager, bool active);

}  // namespace mirt
