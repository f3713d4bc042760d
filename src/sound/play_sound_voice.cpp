/*
 * Keeps one sound in memory as a WAVE image and hands it to the one-sound player when Play is
 * called. Load and SetName both start with Unload, so the old sound is gone even if the new one
 * cannot be read. Methods that change the voice hold SoundLock, which is recursive and so lets
 * them call each other.
 */
#include "sound/play_sound_voice.h"

#include <mutex>

#include "sound/ogg_vorbis.h"
#include "sound/sound_lock.h"
#include "sound/sound_system.h"
#include "sound/wave_image.h"

namespace mirt {

namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

}  // namespace

// An Ogg image that cannot be decoded gives an empty result.
std::vector<uint8_t> WaveImageOfFile(std::vector<uint8_t> bytes) {
    if (ImageBeginsWith(bytes, "Ogg")) {
        std::vector<uint8_t> wave;
        if (DecodeOggToWave(bytes.data(), bytes.size(), &wave) < 0) return {};
        return wave;
    }
    return bytes;
}

PlaySoundVoice::~PlaySoundVoice() { Unload(); }

void PlaySoundVoice::Unload() {
    Guard guard(SoundLock());
    file_name.reset();
    sound_data.clear();
    sound_data.shrink_to_fit();
    loop = 0;
}

bool PlaySoundVoice::Load(const char* file) {
    Guard guard(SoundLock());
    Unload();
    file_name = file != nullptr ? file : "";
    if (number != 0) return false;
    // A missing file leaves the voice without sound; that is no failure here.
    if (std::optional<std::vector<uint8_t>> bytes = ReadSoundFile(*file_name))
        sound_data = WaveImageOfFile(std::move(*bytes));
    return true;
}

// Reads no file, so a Play right after it hands over empty sound data.
bool PlaySoundVoice::SetName(const char* file) {
    Guard guard(SoundLock());
    Unload();
    file_name = file != nullptr ? file : "";
    return true;
}

// The flags are set before the number is tested, so another voice counts as playing although the
// call returns false.
bool PlaySoundVoice::Play(bool looped) {
    Guard guard(SoundLock());
    loop = looped ? 1 : 0;
    playing = 1;
    if (number != 0) return false;
    SystemSoundPlay(sound_data, looped);
    return true;
}

bool PlaySoundVoice::Stop() {
    Guard guard(SoundLock());
    const bool zero = number == 0;
    if (zero) SystemSoundStop();
    playing = 0;
    return zero;
}

bool PlaySoundVoice::FadeOut(int32_t) { return Stop(); }

bool PlaySoundVoice::Suspend() { return true; }

bool PlaySoundVoice::Halt() { return true; }

int32_t PlaySoundVoice::GetStatus() { return kVoiceStopped; }

bool PlaySoundVoice::SetVolume(int32_t v) {
    Guard guard(SoundLock());
    volume = v;
    return true;
}

}  // namespace mirt
