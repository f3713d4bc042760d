// Fuzz target: a CD track's file opened in each of the three formats, its length read
// and its first seconds decoded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/cd_track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using mirt::platform::CdTrackFormat;
    std::vector<float> block(2 * 4096);
    for (const CdTrackFormat format : {CdTrackFormat::kWave, CdTrackFormat::kOggVorbis, CdTrackFormat::kFlac}) {
        auto track = mirt::OpenCdTrackBytes(format, std::vector<uint8_t>(data, data + size));
        if (!track) continue;
        (void)track->DurationMs();
        for (int i = 0; i < 32 && track->Read(block.data(), 4096) > 0; ++i) {
        }
    }
    return 0;
}
