#pragma once
// DirectSoundVoice: the voice of sound mode 2, a buffer of the mixer. A whole sound holds
// the PCM of a WAVE file, of an Ogg file decoded whole, or of several such files (a
// TAB-separated list) joined. A streamed voice decodes a list of Ogg files block by block
// into a ring of two 320000-byte blocks that the sound stream thread keeps refilling;
// looped, it goes on from the list's last file to its loop-back field.
//
// Voice number 0 is silent here: its Load, Play and SetVolume succeed and do nothing, and
// its stop paths only stop the one-sound player.
#include <cstdint>

#include "platform/audio_mixer.h"
#include "sound/ogg_vorbis.h"
#include "sound/sound_voice.h"

namespace mirt {

inline constexpr uint32_t kStreamBlockBytes = 320000;
inline constexpr uint32_t kStreamRingBytes = 2 * kStreamBlockBytes;

// The volume in hundredths of a decibel for an effective volume (clamped to 0..1000):
// -10000 for 0, else log10(e) x 3333.333 - 10000 on the logarithmic scale, or e x 10 -
// 10000 on the linear one, truncated toward zero.
int32_t AttenuationOf(int32_t effective_volume, bool logarithmic);

class DirectSoundVoice : public SoundVoice {
public:
    ~DirectSoundVoice() override;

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
    bool Refill() override;
    bool LoadStream(const char* names, int32_t loop_back) override;
    int32_t LoopBackField() const override { return loop_back; }

    // Builds the whole-sound buffer from the file name (under SoundLock); true when a
    // buffer was made.
    bool CreateBuffer();
    // Writes bytes into the buffer at offset (wrapping); false without a buffer.
    bool WriteData(uint32_t offset, const void* bytes, uint32_t size);

    // True once after a refill found the unlooped stream run out and stopped the voice;
    // the stream thread then drops it from its table.
    bool TakeRunOut();

    platform::AudioBuffer* buffer() const { return buffer_; }
    int32_t loop_back = 0;       // the field a looped stream goes back to
    int32_t current_field = 0;   // the list field being decoded
    int32_t silent_blocks = 0;   // all-silent blocks written since the stream ran out
    uint32_t write_offset = 0;
    uint32_t last_block_offset = 0;

private:
    int32_t Attenuation(int32_t volume) const;
    // Stops the buffer and leaves the stream thread (SoundLock held).
    void StopBuffer();
    // Reads the list field into the file image and opens it as a stream.
    bool OpenField(int32_t field);
    // The next field of a looped stream that opens, or false.
    bool AdvanceField();
    void ReleaseBuffer();

    platform::AudioBuffer* buffer_ = nullptr;
    bool ogg_open_ = false;
    OggStream ogg_;
    std::atomic<bool> refilling_{false};
    std::atomic<bool> run_out_{false};
};

}  // namespace mirt
