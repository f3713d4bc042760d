#pragma once
// Reading the PCM sound of a WAVE file held in memory: a RIFF image of form "WAVE" with
// a "fmt " chunk (16 bytes or more, PCM) before its "data" chunk. Every chunk is checked
// against the bytes at hand; odd chunk sizes are followed by a pad byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio_mixer.h"

namespace mirt {

using platform::PcmFormat;

// The format and a copy of the sound bytes of a WAVE image. Only when the whole image
// holds together (RIFF and WAVE tags, a PCM "fmt " chunk, then a "data" chunk that lies
// wholly inside the image) are the outputs filled; false otherwise, with both left
// untouched.
bool ParseWaveImage(const uint8_t* image, size_t size, PcmFormat* format, std::vector<uint8_t>* pcm);

// True when bytes begin with the given tag ("RIFF", "Ogg").
bool ImageBeginsWith(const std::vector<uint8_t>& bytes, const char* tag);

}  // namespace mirt
