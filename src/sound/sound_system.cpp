/*
 * Opens the audio device, settles which class of voice gets made, and plays the sounds that no
 * SoundManager holds. SoundSystemStart stores the mode, and NewVoiceOfCurrentMode reads it
 * whenever a voice is made, the one-shot ring's included. The ring is shared under SoundLock,
 * while the one-sound player has a mutex of its own and puts its buffer directly on the mixer. The
 * stream thread object has to be set before DirectSoundStart runs, since only a thread found there
 * is started.
 */
#include "sound/sound_system.h"

#include <array>
#include <atomic>
#include <mutex>

#include "platform/audio_device.h"
#include "platform/files.h"
#include "shell/file_search.h"
#include "sound/direct_sound_voice.h"
#include "sound/play_sound_voice.h"
#include "sound/sound_lock.h"
#include "sound/sound_stream_thread.h"
#include "sound/sound_timer_thread.h"
#include "sound/wave_image.h"

namespace mirt {

namespace {

constexpr uint32_t kThreadStopMs = 1000;

using Guard = std::lock_guard<platform::RecursiveLock>;

std::atomic<int32_t> g_mode{kSoundModePlaySound};
std::atomic<bool> g_direct_sound{false};
std::atomic<FileSearch*> g_file_search{nullptr};
std::atomic<SoundStreamThread*> g_stream_thread{nullptr};

// The one-shot ring (guarded by SoundLock).
std::array<SoundVoice*, kOneShotRingSize> g_ring{};
// Slot of the next call, 0 to 9. DeleteOneShotRing leaves it where it is.
int g_ring_index = 0;

// The one-sound player.
std::mutex g_system_sound_lock;
// Held from CreateBuffer until Release. A sound that has played out keeps its buffer here until
// the next play or stop.
platform::AudioBuffer* g_system_sound = nullptr;

bool OpenDevice(bool dummy) { return platform::OpenAudioDevice(SoundMixer(), dummy); }

}  // namespace

platform::AudioMixer& SoundMixer() {
    // Never destroyed: the audio callback may still run while the process ends.
    static platform::AudioMixer* mixer = new platform::AudioMixer();
    return *mixer;
}

int32_t SoundMode() { return g_mode.load(std::memory_order_relaxed); }

bool DirectSoundRunning() { return g_direct_sound.load(std::memory_order_acquire); }

// The caller owns the voice. A later change of mode does not touch voices already made.
SoundVoice* NewVoiceOfCurrentMode() {
    if (SoundMode() == kSoundModeMixer) return new DirectSoundVoice();
    return new PlaySoundVoice();
}

bool DirectSoundStart(platform::WindowHandle) {
    if (DirectSoundRunning()) return true;
    if (!OpenDevice(false)) return false;
    if (SoundStreamThread* stream = TheSoundStreamThread()) stream->StartThread();
    // Stored last, so a thread that reads true through DirectSoundRunning also sees the device
    // opened and the stream thread started.
    g_direct_sound.store(true, std::memory_order_release);
    return true;
}

void DirectSoundStop() {
    // The refilling thread is asked to stop before the device closes, the reverse of the order in
    // DirectSoundStart.
    if (SoundStreamThread* stream = TheSoundStreamThread()) stream->StopThread(kThreadStopMs);
    g_direct_sound.store(false, std::memory_order_release);
    platform::CloseAudioDevice();
}

bool SoundSystemStart(platform::WindowHandle window, int32_t mode) {
    // Set before any check, so every path that returns false leaves mode 1. Mode 3 passes the
    // range check and fails in the default branch.
    g_mode = kSoundModePlaySound;
    SoundLock();
    if (mode < 0 || mode > kSoundModeThird) return false;
    switch (mode) {
        case kSoundModeAutomatic:
        case kSoundModeMixer:
            if (DirectSoundStart(window)) {
                g_mode = kSoundModeMixer;
                return true;
            }
            // Without an output the one-sound player still runs, silent, so that the game
            // keeps the same timing.
            OpenDevice(true);
            // The mode stays 1 although a dummy device was requested, so SoundSystemStop later
            // takes its other branch and closes the device directly.
            return false;
        case kSoundModePlaySound:
            if (!OpenDevice(false)) OpenDevice(true);
            return true;
        default:
            return false;
    }
}

void SoundSystemStop() {
    // The timer goes first, so that ticks end before the one-sound buffer is released and the
    // device closes.
    if (SoundTimerThread* timer = SoundTimerThread::Global()) timer->Stop(kThreadStopMs);
    SystemSoundStop();
    if (SoundMode() == kSoundModeMixer) {
        DirectSoundStop();
    } else {
        platform::CloseAudioDevice();
    }
}

void SetSoundModeForTesting(int32_t mode, bool mixer_running) {
    g_mode = mode;
    g_direct_sound.store(mixer_running, std::memory_order_release);
}

// ---- the one-shot ring ----------------------------------------------------------------

int32_t SoundPlayOneShot(SoundVoice* voice) {
    Guard guard(SoundLock());
    if (voice == nullptr) return 0;
    // Slots are used in turn and their voices kept: the eleventh call comes back to slot 0 and
    // loads the new file into the voice made by the first. A null voice returns earlier and uses
    // up no slot.
    SoundVoice*& slot = g_ring[static_cast<size_t>(g_ring_index)];
    if (slot == nullptr) slot = NewVoiceOfCurrentMode();
    slot->number = voice->number;
    slot->owner = voice->owner;
    // The file is read again on every call.
    const std::optional<std::string> name = voice->file_name;
    // Load gets a pointer into the local copy, which stays valid even if the voice passed in is
    // this slot's own and its file name changes during the load.
    slot->Load(name ? name->c_str() : "");
    slot->PlayOnce();
    g_ring_index = (g_ring_index + 1) % kOneShotRingSize;
    return 0;
}

void DeleteOneShotRing() {
    Guard guard(SoundLock());
    for (SoundVoice*& slot : g_ring) {
        // Deleting an empty slot does nothing. Clearing the pointer makes the next call on this
        // slot create a voice of the mode then current.
        delete slot;
        slot = nullptr;
    }
}

SoundVoice* OneShotRingVoice(int slot) {
    Guard guard(SoundLock());
    return slot >= 0 && slot < kOneShotRingSize ? g_ring[static_cast<size_t>(slot)] : nullptr;
}

int OneShotRingIndex() {
    Guard guard(SoundLock());
    return g_ring_index;
}

// ---- the one-sound player ---------------------------------------------------------------

void SystemSoundPlay(const std::vector<uint8_t>& wave_image, bool loop) {
    PcmFormat format;
    std::vector<uint8_t> pcm;
    platform::AudioBuffer* fresh = nullptr;
    // Parsing and filling happen before the lock is taken, so other callers wait only for the
    // swap. If any check fails, fresh stays null and the swap below merely ends the old sound.
    if (ImageBeginsWith(wave_image, "RIFF") &&
        ParseWaveImage(wave_image.data(), wave_image.size(), &format, &pcm) && !pcm.empty()) {
        fresh = SoundMixer().CreateBuffer(format, static_cast<uint32_t>(pcm.size()));
        if (fresh != nullptr) fresh->Write(0, pcm.data(), static_cast<uint32_t>(pcm.size()));
    }
    std::lock_guard<std::mutex> guard(g_system_sound_lock);
    SoundMixer().Release(g_system_sound);
    g_system_sound = fresh;
    if (fresh != nullptr) fresh->Play(loop);
}

void SystemSoundStop() {
    std::lock_guard<std::mutex> guard(g_system_sound_lock);
    SoundMixer().Release(g_system_sound);
    // Cleared so that the next play or stop does not release the same buffer twice.
    g_system_sound = nullptr;
}

bool SystemSoundPlaying() {
    std::lock_guard<std::mutex> guard(g_system_sound_lock);
    return g_system_sound != nullptr && g_system_sound->IsPlaying();
}

// ---- files and threads ------------------------------------------------------------------

void SetSoundFileSearch(FileSearch* search) { g_file_search.store(search, std::memory_order_relaxed); }

std::optional<std::vector<uint8_t>> ReadSoundFile(const std::string& name_cp932) {
    if (FileSearch* search = g_file_search.load(std::memory_order_relaxed)) {
        // Any result from the archives wins, even an empty one; the game folder is tried only when
        // they return nullopt.
        if (std::optional<std::vector<uint8_t>> data = search->FindBytes(name_cp932)) return data;
    }
    if (std::optional<std::string> path = platform::ResolveGameFile(name_cp932)) return platform::ReadWholeFile(*path);
    return std::nullopt;
}

SoundStreamThread* TheSoundStreamThread() { return g_stream_thread.load(std::memory_order_acquire); }

// SoundStreamThread sets itself here when the place is empty, and its destructor clears it only if
// it is still the one set.
void SetTheSoundStreamThread(SoundStreamThread* thread) { g_stream_thread.store(thread, std::memory_order_release); }

}  // namespace mirt
