// Fuzz target: Ogg Vorbis from memory, decoded whole into a WAVE image and into raw PCM,
// and read block by block as a stream with a rewind.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/ogg_vorbis.h"
#include "sound/wave_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> wave;
    if (mirt::DecodeOggToWave(data, size, &wave) > 0) {
        mirt::PcmFormat format;
        std::vector<uint8_t> pcm;
        mirt::ParseWaveImage(wave.data(), wave.size(), &format, &pcm);
    }
    mirt::PcmFormat format;
    std::vector<uint8_t> pcm;
    mirt::OggStream::LoadAllPcm(data, size, &format, &pcm);
    mirt::OggStream stream;
    if (stream.Open(data, size)) {
        std::vector<uint8_t> block(65536);
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < 64 && stream.Read(block.data(), block.size()) > 0; ++i) {
            }
            stream.Rewind();
        }
    }
    return 0;
}
