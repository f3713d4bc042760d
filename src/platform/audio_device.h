#pragma once
// The audio output: one SDL audio device at 44100 Hz, 16-bit signed samples of the
// system's byte order, stereo, 1024 frames per callback, without format changes (SDL
// converts for the hardware). Its callback runs the mixer. The device plays from the
// moment it is open until it is closed; it gives silence when nothing is mixed.
#include "platform/audio_mixer.h"

namespace mirt::platform {

inline constexpr int kAudioDeviceFrames = 1024;

// Opens the output on the driver SDL chooses (SDL_AUDIODRIVER names one) and starts it
// with the mixer as its source. False when no device opens; nothing is then left open.
// With `dummy_driver` the output is opened on SDL's silent dummy driver instead.
bool OpenAudioDevice(AudioMixer& mixer, bool dummy_driver);
// Stops the callback and closes the output; nothing mixes afterwards.
void CloseAudioDevice();
bool AudioDeviceOpen();
// The name of the audio driver in use, or "" when none.
const char* AudioDriverName();

}  // namespace mirt::platform
