#pragma once
// The sound system: the sound mode chosen once at start-up, the mixer and its audio
// device, the one-sound player that stands for the system's PlaySound, the ring of ten
// one-shot voices that plays click sounds, and how voices read their files.
//
// Modes: 1 PlaySound only (voice number 0 sounds, one sound at a time; the value before
// and after a failed start), 2 the mixer (every voice a buffer of its own; voice 0 is
// silent). A third back end the engine never asks for is not built: asking for mode 3
// fails, and mode 0 (automatic) tries mode 2.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/window_handle.h"

namespace mirt {

class FileSearch;
class SoundManager;
class SoundVoice;
class SoundStreamThread;

inline constexpr int32_t kSoundModeAutomatic = 0;
inline constexpr int32_t kSoundModePlaySound = 1;
inline constexpr int32_t kSoundModeMixer = 2;
inline constexpr int32_t kSoundModeThird = 3;

// Starts the sound system in the requested mode for the window; false when that mode
// cannot run (the mode is then 1).
bool SoundSystemStart(platform::WindowHandle window, int32_t mode);
// Stops the sound timer thread (at most 1000 ms), then the back end of the mode.
void SoundSystemStop();
int32_t SoundMode();

// A new voice of the class of the current mode (mode 2 a DirectSoundVoice, any other a
// PlaySoundVoice).
SoundVoice* NewVoiceOfCurrentMode();

// The mixer every buffer belongs to (process-wide, never destroyed).
platform::AudioMixer& SoundMixer();

// The mixer back end: opens the audio device and starts the sound stream thread; false
// when no device opens. DirectSoundStop ends both.
bool DirectSoundStart(platform::WindowHandle window);
void DirectSoundStop();
bool DirectSoundRunning();

// Plays the given voice's file once on the next voice of the one-shot ring (which takes
// the voice's number and manager); returns 0.
int32_t SoundPlayOneShot(SoundVoice* voice);
// Destroys the ring's voices and empties its slots (SoundManager::DeleteAll).
void DeleteOneShotRing();
// The ring voice of slot i (0..9) or null, and the slot the next call uses (for tests).
SoundVoice* OneShotRingVoice(int slot);
int OneShotRingIndex();
inline constexpr int kOneShotRingSize = 10;

// The one-sound player that stands for the system's PlaySound: a WAVE image plays on
// one buffer of the mixer, replacing what played before; an empty or unreadable image
// only stops it. Works in both modes while an audio device is open.
void SystemSoundPlay(const std::vector<uint8_t>& wave_image, bool loop);
void SystemSoundStop();
bool SystemSoundPlaying();

// The archives voices read their files from first; null reads plain files only.
void SetSoundFileSearch(FileSearch* search);
// The bytes of a sound file: the archives first, then the game folder; nullopt when
// neither has it.
std::optional<std::vector<uint8_t>> ReadSoundFile(const std::string& name_cp932);

// The stream thread the mixer back end runs (set by the one SoundStreamThread object).
SoundStreamThread* TheSoundStreamThread();
void SetTheSoundStreamThread(SoundStreamThread* thread);

// For tests: the mode as if SoundSystemStart had chosen it, without a device.
void SetSoundModeForTesting(int32_t mode, bool mixer_running);

}  // namespace mirt
