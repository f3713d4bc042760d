/*
 * Turns a numbered CD track into a stream the mixer can play: the file is found and read whole,
 * then its format picks the decoder. Ogg and WAVE tracks hand the platform a PCM format, a length
 * in frames and a read callback that keeps its data alive. A failure on the way gives null.
 */
#include "media/cd_track.h"

#include <cstring>

#include "platform/files.h"
#include "sound/ogg_vorbis.h"
#include "sound/wave_image.h"

namespace mirt {

namespace {

std::unique_ptr<platform::AudioTrack> OpenOggTrack(std::vector<uint8_t> bytes) {
    // The decoder reads the image in place: both live as long as the track.
    struct Source {
        // Declared before the stream and so destroyed after it: the stream never outlives the
        // bytes it points into.
        std::vector<uint8_t> bytes;
        OggStream stream;
    };
    auto source = std::make_shared<Source>();
    source->bytes = std::move(bytes);
    if (!source->stream.Open(source->bytes.data(), source->bytes.size())) return nullptr;
    PcmFormat format;
    uint64_t pcm_length = 0;
    // A zero block_align would divide by zero below. There the byte length becomes frames: 176400
    // bytes at 4 per frame are 44100.
    if (!source->stream.GetFormat(&format, &pcm_length) || format.block_align == 0) return nullptr;
    return platform::OpenPcmTrack(format, pcm_length / format.block_align,
                                  [source](uint8_t* out, size_t n) { return source->stream.Read(out, n); });
}

std::unique_ptr<platform::AudioTrack> OpenWaveTrack(const std::vector<uint8_t>& bytes) {
    PcmFormat format;
    auto pcm = std::make_shared<std::vector<uint8_t>>();
    if (!ParseWaveImage(bytes.data(), bytes.size(), &format, pcm.get()) || format.block_align == 0) return nullptr;
    // Shared, so that copies of the callback go on from one position.
    auto position = std::make_shared<size_t>(0);
    return platform::OpenPcmTrack(format, pcm->size() / format.block_align, [pcm, position](uint8_t* out, size_t n) {
        const size_t left = pcm->size() - *position;
        // The last read is short: with 10 bytes left and 4096 asked it copies 10, and later reads
        // return 0.
        const size_t take = std::min(left, n);
        if (take > 0) std::memcpy(out, pcm->data() + *position, take);  // data() of no samples may be null
        *position += take;
        return static_cast<int64_t>(take);
    });
}

}  // namespace

std::unique_ptr<platform::AudioTrack> OpenCdTrackBytes(platform::CdTrackFormat format, std::vector<uint8_t> bytes) {
    switch (format) {
        case platform::CdTrackFormat::kOggVorbis:
            return OpenOggTrack(std::move(bytes));
        case platform::CdTrackFormat::kWave:
            return OpenWaveTrack(bytes);
        case platform::CdTrackFormat::kFlac:
            return platform::OpenCompressedTrack(std::move(bytes));
    }
    return nullptr;
}

std::unique_ptr<platform::AudioTrack> OpenCdTrack(int32_t track) {
    const std::optional<platform::CdTrackFile> file = platform::FindCdTrackFile(track);
    if (!file) return nullptr;
    std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(file->path);
    if (!bytes) return nullptr;
    return OpenCdTrackBytes(file->format, std::move(*bytes));
}

}  // namespace mirt
