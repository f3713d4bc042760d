/*
 * Turns Ogg Vorbis images held in memory into 16-bit little-endian PCM through libvorbisfile,
 * which reads them through callbacks that move a cursor over the image. DecodeOggToWave and
 * LoadAllPcm decode a whole image: both take the announced length as the limit and let
 * DecodeAppending grow the output. OggStream instead keeps a decoder open between calls, so that
 * Read can deliver the sound block by block. Open has to succeed before Read, GetFormat or Rewind
 * give anything, and the image has to outlive the open decoder, which holds only a pointer to it.
 */
#include "sound/ogg_vorbis.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace mirt {

namespace {

constexpr int kLittleEndian = 0;
constexpr int kWordBytes = 2;
constexpr int kSigned = 1;
constexpr int kEndOfRoom = OV_EINVAL;  // ov_read's answer when no whole sample fits

// The lambda gives the seek callback the exact signature the library asks for, since ogg_int64_t
// and int64_t need not be the same type.
const ov_callbacks kMemoryCallbacks = {
    MemoryStreamRead,
    [](void* stream, ogg_int64_t offset, int origin) { return MemoryStreamSeek(stream, offset, origin); },
    MemoryStreamClose,
    MemoryStreamTell,
};

// Writes the low byte first whatever the byte order of the machine: 0x1234 becomes 34 12.
void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32At(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

PcmFormat FormatOf(const vorbis_info& info) {
    return platform::LinearPcmFormat(static_cast<uint16_t>(info.channels), static_cast<uint32_t>(info.rate), 16);
}

// The decoded length a stream announces, in bytes: the exact sample count when the
// stream knows it, else its duration; 0 when it announces nothing usable or more than
// a whole decode may hold.
uint64_t AnnouncedBytes(OggVorbis_File* vf, const vorbis_info& info) {
    // One frame is a 16-bit sample for each channel, so 4 bytes for stereo.
    const uint64_t frame = static_cast<uint64_t>(info.channels) * 2u;
    const ogg_int64_t samples = ov_pcm_total(vf, -1);
    uint64_t bytes = 0;
    if (samples > 0) {
        bytes = static_cast<uint64_t>(samples) * frame;
    } else {
        const double seconds = ov_time_total(vf, -1);
        // For 1.5 seconds of stereo at 44100 Hz this is 2 x 1.5 x 2 x 44100 = 264600 bytes.
        const double total = 2.0 * seconds * info.channels * static_cast<double>(info.rate);
        // The negated comparison refuses a NaN as well as zero and the library's negative error
        // value. The upper bound has to be tested before the cast, because converting a double
        // that is out of range is undefined.
        if (!(total > 0.0) || total > static_cast<double>(kMaxDecodedBytes)) return 0;
        bytes = static_cast<uint64_t>(total);
    }
    return bytes <= kMaxDecodedBytes ? bytes : 0;
}

// The rate bound keeps the byte rate inside 31 bits: 255 channels take 510 bytes a frame, and
// 4194303 x 510 is still below 2^31. The channel bound also lets the block size fit its 16-bit
// field.
bool UsableInfo(const vorbis_info* info) {
    return info != nullptr && info->channels >= 1 && info->channels <= 255 && info->rate > 0 &&
           info->rate <= 0x7FFFFFFF / 512;
}

// Decodes up to `limit` bytes, appending to out a megabyte at a time (the announced
// length is only a limit: a file that claims more than it holds costs no more memory
// than it decodes to). Stops at the end of the stream or when no whole sample fits any
// more; false on a decoder error.
bool DecodeAppending(OggVorbis_File* vf, uint64_t limit, std::vector<uint8_t>& out) {
    constexpr uint64_t kStep = uint64_t{1} << 20;
    // The output may already hold bytes, such as the WAVE header, and these do not count toward
    // the limit.
    const size_t base = out.size();
    int section = 0;
    for (;;) {
        const uint64_t have = out.size() - base;
        if (have >= limit) return true;
        const size_t room = static_cast<size_t>(std::min(kStep, limit - have));
        const size_t at = out.size();
        try {
            out.resize(at + room);
        } catch (const std::bad_alloc&) {
            out.resize(at);
            return false;
        }
        size_t filled = 0;
        // ov_read usually returns far less than it is asked for, so the block is filled over
        // several calls.
        while (filled < room) {
            const int want = static_cast<int>(room - filled);
            const long got = ov_read(vf, reinterpret_cast<char*>(out.data() + at + filled), want, kLittleEndian,
                                     kWordBytes, kSigned, &section);
            if (got == 0 || got == kEndOfRoom) {
                out.resize(at + filled);
                return true;
            }
            // Any other negative code, a gap in the data included, fails the decode; both callers
            // then drop what was decoded so far.
            if (got < 0) {
                out.resize(at + filled);
                return false;
            }
            filled += static_cast<size_t>(got);
        }
    }
}

}  // namespace

size_t MemoryStreamRead(void* buffer, size_t size, size_t count, void* stream) {
    auto* s = static_cast<MemoryStream*>(stream);
    if (s == nullptr || buffer == nullptr || s->position >= s->size) return 0;
    // Cuts count so that the product below cannot wrap around.
    if (size != 0 && count > SIZE_MAX / size) count = SIZE_MAX / size;
    size_t n = size * count;
    n = std::min<size_t>(n, s->size - s->position);
    std::memcpy(buffer, s->data + s->position, n);
    s->position += static_cast<uint32_t>(n);
    return n;
}

int MemoryStreamSeek(void* stream, int64_t offset, int origin) {
    auto* s = static_cast<MemoryStream*>(stream);
    if (s == nullptr) return -1;
    int64_t base = 0;
    if (origin == SEEK_CUR) base = s->position;
    if (origin == SEEK_END) base = s->size;
    // Clamping the offset first keeps the addition from overflowing, and the outer clamp keeps the
    // cursor inside the image. With size 100 and position 40, an offset of -50 from the current
    // position lands at 0. Position 100, the end, is allowed: a read there returns 0.
    const int64_t wanted = std::clamp<int64_t>(base + std::clamp<int64_t>(offset, -(int64_t{1} << 40), int64_t{1} << 40),
                                               0, s->size);
    s->position = static_cast<uint32_t>(wanted);
    return 0;
}

int MemoryStreamClose(void*) { return 0; }

long MemoryStreamTell(void* stream) {
    const auto* s = static_cast<const MemoryStream*>(stream);
    return s != nullptr ? static_cast<long>(s->position) : -1;
}

int64_t DecodeOggToWave(const uint8_t* image, size_t size, std::vector<uint8_t>* out) {
    // The cursor and the size of a MemoryStream are 32 bits wide, so a larger image cannot be
    // represented.
    if (image == nullptr || out == nullptr || size > UINT32_MAX) return -1;
    MemoryStream stream{image, 0, static_cast<uint32_t>(size)};
    OggVorbis_File vf;
    if (ov_open_callbacks(&stream, &vf, nullptr, 0, kMemoryCallbacks) < 0) {
        std::fputs("Input does not appear to be an Ogg bitstream.\n", stderr);
        return -1;
    }
    const vorbis_info* info = ov_info(&vf, -1);
    // From here on the decoder is open, so each way out has to pass through ov_clear.
    if (!UsableInfo(info)) {
        ov_clear(&vf);
        return -1;
    }
    const uint64_t capacity = AnnouncedBytes(&vf, *info);
    if (capacity == 0) {
        ov_clear(&vf);
        return -1;
    }
    // Room for the header is left in front, so the samples are decoded straight into their final
    // place.
    std::vector<uint8_t> wave(kWaveHeaderSize, 0);
    const bool decoded = DecodeAppending(&vf, capacity, wave);
    // The format is taken before ov_clear, because info points into the decoder's own memory.
    const PcmFormat format = FormatOf(*info);
    ov_clear(&vf);
    if (!decoded) return -1;
    const uint32_t count = static_cast<uint32_t>(wave.size() - kWaveHeaderSize);
    uint8_t* h = wave.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field: 46 - 8 = 38 bytes of header plus the
    // samples, so 1000 bytes of PCM give 1038.
    PutU32At(h + 4, count + 38);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32At(h + 16, 18);
    PutU16(h + 20, 1);
    PutU16(h + 22, format.channels);
    PutU32At(h + 24, format.samples_per_second);
    PutU32At(h + 28, format.bytes_per_second);
    PutU16(h + 32, format.block_align);
    PutU16(h + 34, 16);
    PutU16(h + 36, 18);
    std::memcpy(h + 38, "data", 4);
    PutU32At(h + 42, count);
    *out = std::move(wave);
    return static_cast<int64_t>(kWaveHeaderSize) + count;
}

// ---- OggStream --------------------------------------------------------------------------

struct OggStream::Decoder {
    OggVorbis_File file;
    // Points into file, so it is valid only until ov_clear.
    const vorbis_info* info = nullptr;
};

OggStream::OggStream() = default;

OggStream::~OggStream() { Close(); }

// Closes an earlier decoder first, so a failed Open leaves the stream closed. The new decoder is
// stored only after its format has passed the check, which is why the other methods need to test
// nothing but decoder_.
bool OggStream::Open(const uint8_t* image, size_t size) {
    Close();
    if (image == nullptr || size > UINT32_MAX) return false;
    // The source is a member because the decoder keeps its address for later reads.
    stream_ = MemoryStream{image, 0, static_cast<uint32_t>(size)};
    auto decoder = std::make_unique<Decoder>();
    if (ov_open_callbacks(&stream_, &decoder->file, nullptr, 0, kMemoryCallbacks) < 0) return false;
    decoder->info = ov_info(&decoder->file, -1);
    if (!UsableInfo(decoder->info)) {
        ov_clear(&decoder->file);
        return false;
    }
    decoder_ = std::move(decoder);
    return true;
}

void OggStream::Close() {
    if (!decoder_) return;
    ov_clear(&decoder_->file);
    decoder_.reset();
}

bool OggStream::IsOpen() const { return decoder_ != nullptr; }

bool OggStream::GetFormat(PcmFormat* format, uint64_t* pcm_length) const {
    if (!decoder_) return false;
    if (format != nullptr) *format = FormatOf(*decoder_->info);
    if (pcm_length != nullptr) *pcm_length = AnnouncedBytes(&decoder_->file, *decoder_->info);
    return true;
}

// Fills the buffer over as many decoder calls as it takes. With stereo and n = 10, two frames (8
// bytes) fit, the 2 bytes left hold no frame, and 8 is returned. An error that comes after some
// bytes is not reported by this call; the bytes already read are returned instead.
int64_t OggStream::Read(void* buffer, size_t n) {
    if (!decoder_ || buffer == nullptr) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t total = 0;
    int section = 0;
    while (total < n) {
        const int want = static_cast<int>(std::min<size_t>(n - total, 1u << 20));
        const long got = ov_read(&decoder_->file, reinterpret_cast<char*>(out + total), want, kLittleEndian,
                                 kWordBytes, kSigned, &section);
        if (got == 0 || got == kEndOfRoom) break;
        if (got < 0) return total > 0 ? static_cast<int64_t>(total) : got;
        total += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(total);
}

bool OggStream::Rewind() { return decoder_ && ov_raw_seek(&decoder_->file, 0) == 0; }

// Uses a stream of its own, which the destructor closes on each return. The two outputs are
// written only on success.
bool OggStream::LoadAllPcm(const uint8_t* image, size_t size, PcmFormat* format, std::vector<uint8_t>* pcm) {
    OggStream stream;
    if (!stream.Open(image, size)) return false;
    PcmFormat f;
    uint64_t length = 0;
    stream.GetFormat(&f, &length);
    if (length == 0) return false;
    std::vector<uint8_t> bytes;
    if (!DecodeAppending(&stream.decoder_->file, length, bytes) || bytes.empty()) return false;
    // Drops a partial frame at the end, so the length is a multiple of the block size.
    bytes.resize(bytes.size() - bytes.size() % f.block_align);
    *format = f;
    *pcm = std::move(bytes);
    return true;
}

}  // namespace mirt
