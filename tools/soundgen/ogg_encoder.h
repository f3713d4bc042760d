#pragma once
// Ogg Vorbis encoding with libvorbisenc, for the tools and the tests that make sound
// files (the engine itself only decodes).
#include <cstdint>
#include <vector>

namespace mirt {

// Encodes channels given as separate planes of equal length, samples in -1..1, at a
// variable bit rate of the given quality (-0.1 to 1.0). Empty when the encoder refuses
// the format.
std::vector<uint8_t> EncodeOggVorbis(uint32_t rate, const std::vector<std::vector<float>>& planes, float quality);

}  // namespace mirt
