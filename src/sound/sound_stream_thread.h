#pragma once
// SoundStreamThread: keeps the streamed voices fed. Every registered voice is refilled
// (DirectSoundVoice::Refill) whenever the thread wakes: when the mixer reports that a
// stream's cursor entered a new block, when a voice is added or removed, and at least
// every 100 ms while any voice is registered; with none it sleeps until one is added.
// A voice whose unlooped stream has run out stops itself inside its refill and leaves
// the table in the same pass, so the thread never needs SoundLock.
//
// Lock order: SoundLock, then this thread's lock, then the mixer's. Add and Remove may be
// called under SoundLock; after Remove returns the voice is no longer refilled.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio_mixer.h"
#include "shell/thread_object.h"

namespace mirt {

class DirectSoundVoice;

class SoundStreamThread : public ThreadObject {
public:
    // Makes the thread object (not started) and makes it the one the mixer back end
    // uses when none is set yet.
    SoundStreamThread();
    ~SoundStreamThread() override;

    // Starts the thread (DirectSoundStart); false when it cannot be started.
    bool StartThread();
    // Stop flag, wake, and at most timeout_ms of waiting.
    uint32_t StopThread(uint32_t timeout_ms);

    // Registers a voice (it joins the table at the next pass) and wakes the thread.
    void Add(DirectSoundVoice* voice);
    // Takes every entry of the voice out of the table and the pending list; wakes the
    // thread. Waits for a refill of the voice that is under way.
    void Remove(DirectSoundVoice* voice);
    // What the mixer posts when a stream's cursor enters a block.
    platform::AudioSignal& wake() { return wake_; }

    // One pass: every registered voice refilled, the run-out ones taken out, the pending
    // ones added. The thread's own loop runs it; tests may call it instead.
    void RunPass();
    size_t RegisteredCount();

protected:
    void WakeForStop() override { wake_.Post(); }

private:
    uint32_t Procedure();

    std::mutex lock_;
    std::vector<DirectSoundVoice*> table_;
    std::vector<DirectSoundVoice*> pending_;
    platform::AudioSignal wake_;
};

}  // namespace mirt
