#pragma once
// Sound files made by the tests: tones as 16-bit PCM, written as WAVE files or encoded as
// Ogg Vorbis with libvorbisenc.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"

namespace mirt::test {

// A sine tone of `frames` frames (the same on every channel), interleaved.
std::vector<int16_t> Tone(uint32_t rate, uint16_t channels, double frequency, uint32_t frames,
                          double amplitude = 10000.0);

// A WAVE file: "RIFF", "WAVE", a "fmt " chunk of fmt_size bytes (16 or 18), "data".
std::vector<uint8_t> WaveFile(const platform::PcmFormat& format, const std::vector<uint8_t>& pcm,
                              uint32_t fmt_size = 16);
std::vector<uint8_t> WaveFile(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples);

// An Ogg Vorbis file of the samples (quality 0.4).
std::vector<uint8_t> OggFile(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples);

// The bytes of 16-bit samples.
std::vector<uint8_t> BytesOf(const std::vector<int16_t>& samples);
std::vector<int16_t> SamplesOf(const std::vector<uint8_t>& bytes);

}  // namespace mirt::test
