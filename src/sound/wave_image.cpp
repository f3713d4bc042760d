#include "sound/wave_image.h"

#include <cstring>

#include "shell/byte_io.h"

namespace mirt {

namespace {

constexpr size_t kChunkHeader = 8;
constexpr uint32_t kMinimumFormatSize = 16;

uint16_t ReadU16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool TagAt(const uint8_t* image, size_t size, size_t offset, const char* tag) {
    return RangeInside(offset, 4, size) && std::memcmp(image + offset, tag, 4) == 0;
}

}  // namespace

bool ImageBeginsWith(const std::vector<uint8_t>& bytes, const char* tag) {
    const size_t n = std::strlen(tag);
    return bytes.size() >= n && std::memcmp(bytes.data(), tag, n) == 0;
}

bool ParseWaveImage(const uint8_t* image, size_t size, PcmFormat* format, std::vector<uint8_t>* pcm) {
    if (image == nullptr || !TagAt(image, size, 0, "RIFF") || !TagAt(image, size, 8, "WAVE")) return false;
    // The RIFF chunk's own size is often written wrong: its sub-chunks are read up to the
    // smaller of it and the bytes at hand, each of them checked on its own.
    const uint64_t riff_end = std::min<uint64_t>(size, uint64_t{8} + ReadU32(image, size, 4));
    PcmFormat found{};
    bool have_format = false;
    uint64_t at = 12;
    while (at + kChunkHeader <= riff_end) {
        const uint32_t chunk_size = ReadU32(image, size, at + 4);
        const uint64_t body = at + kChunkHeader;
        if (!RangeInside(body, chunk_size, riff_end)) return false;
        const uint8_t* p = image + body;
        if (TagAt(image, size, at, "fmt ")) {
            if (chunk_size < kMinimumFormatSize) return false;
            found.format_tag = ReadU16At(p);
            found.channels = ReadU16At(p + 2);
            found.samples_per_second = ReadU32(p, chunk_size, 4);
            found.bytes_per_second = ReadU32(p, chunk_size, 8);
            found.block_align = ReadU16At(p + 12);
            found.bits_per_sample = ReadU16At(p + 14);
            if (found.format_tag != 1) return false;
            have_format = true;
        } else if (TagAt(image, size, at, "data")) {
            // The sound must be described before it comes.
            if (!have_format) return false;
            *format = found;
            pcm->assign(p, p + chunk_size);
            return true;
        }
        at = body + chunk_size + (chunk_size & 1u);
    }
    return false;
}

}  // namespace mirt
