// Fuzz target: the WAVE reader, and the mixer buffer made from what it reads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio_mixer.h"
#include "sound/wave_image.h"

// Parses the input as a WAVE image, writes its PCM into a mixer buffer, starts it and mixes one
// block of 512.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mirt::PcmFormat format;
    std::vector<uint8_t> pcm;
    // PCM of exactly 4194304 bytes still passes; the cap keeps the uint32_t casts below lossless.
    if (!mirt::ParseWaveImage(data, size, &format, &pcm) || pcm.empty() || pcm.size() > (1u << 22)) return 0;
    static mirt::platform::AudioMixer mixer;
    mirt::platform::AudioBuffer* buffer = mixer.CreateBuffer(format, static_cast<uint32_t>(pcm.size()));
    if (buffer != nullptr) {
        buffer->Write(0, pcm.data(), static_cast<uint32_t>(pcm.size()));
        buffer->Play(true, -600);
        std::vector<int16_t> out(2 * 512);
        mixer.Mix(out.data(), 512);
        // The mixer is static and outlives this call, so each input gives back its buffer.
        mixer.Release(buffer);
    }
    return 0;
}
