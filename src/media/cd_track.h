#pragma once
// Opening a CD track's file: Ogg Vorbis through the sound subsystem's decoder, WAVE
// through its RIFF reader, FLAC through the platform's decoder; all converted to the
// mixer's frames.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cd_audio.h"

namespace mirt {

// The decoded track n of the game folder; null when it has no file or the file cannot
// be decoded.
std::unique_ptr<platform::AudioTrack> OpenCdTrack(int32_t track);
// The same from a file's bytes in the given format.
std::unique_ptr<platform::AudioTrack> OpenCdTrackBytes(platform::CdTrackFormat format, std::vector<uint8_t> bytes);

}  // namespace mirt
