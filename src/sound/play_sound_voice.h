#pragma once
// PlaySoundVoice: the voice of sound mode 1. Like the system's PlaySound it plays one
// sound at a time, and only voice number 0 loads and plays: its whole file is kept in
// memory as a WAVE image (an Ogg file decoded to one) and handed to the one-sound player,
// which replaces whatever played before. Its status is always 0 (stopped).
#include "sound/sound_voice.h"

namespace mirt {

class PlaySoundVoice : public SoundVoice {
public:
    ~PlaySoundVoice() override;

    void Unload() override;
    bool Load(const char* file) override;
    bool SetName(const char* file) override;
    bool Play(bool loop) override;
    bool Stop() override;
    bool FadeOut(int32_t ms) override;
    bool Suspend() override;
    bool Halt() override;
    int32_t GetStatus() override;
    bool SetVolume(int32_t volume) override;
};

// The memory WAVE image of a sound file: a RIFF file as it is, an Ogg file decoded, any
// other bytes as read.
std::vector<uint8_t> WaveImageOfFile(std::vector<uint8_t> bytes);

}  // namespace mirt
