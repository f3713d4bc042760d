#pragma once
// Bring-up of the audio output: one SDL audio device, signed 16-bit samples. When the
// default device cannot be opened, SDL's "dummy" driver is used instead (the game then
// runs with a silent but working output).
#include <cstdint>

namespace mirt::platform {

// Fills len bytes of interleaved signed 16-bit samples (called on SDL's audio thread).
using AudioFillCallback = void (*)(void* user, uint8_t* stream, int len);

struct AudioOutputRequest {
    int frequency = 44100;
    int channels = 2;
    int samples = 1024;  // frames per callback
    AudioFillCallback fill = nullptr;
    void* user = nullptr;
};

struct AudioOutput {
    uint32_t device = 0;   // 0 when not open
    int frequency = 0;     // what the device really runs at
    int channels = 0;
    int samples = 0;
    bool fallback_dummy = false;  // true when the dummy driver had to be used
};

// Initialises SDL audio and opens the output (paused); false when neither the default
// driver nor the dummy driver can open one.
bool StartAudio(const AudioOutputRequest& request, AudioOutput* out);
// Starts or pauses the callback.
void PauseAudio(const AudioOutput& output, bool paused);
// Lock/unlock against the callback (SDL's device lock).
void LockAudio(const AudioOutput& output);
void UnlockAudio(const AudioOutput& output);
// Closes the device and shuts SDL audio down.
void StopAudio(AudioOutput* output);
// The name of the audio driver in use, or "" when none.
const char* AudioDriverName();

}  // namespace mirt::platform
