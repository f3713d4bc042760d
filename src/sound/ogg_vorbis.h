#pragma once
// Ogg Vorbis sound held in memory, decoded through libvorbisfile into 16-bit signed
// little-endian PCM: all at once into a memory WAVE image or into raw PCM, or block by
// block for a streamed voice. Callers recognise an Ogg image by its first bytes "Ogg".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_mixer.h"

namespace mirt {

using platform::PcmFormat;

// The source the decoder reads: a view of the file image (not owned).
struct MemoryStream {
    const uint8_t* data = nullptr;
    uint32_t position = 0;
    uint32_t size = 0;
};

// The decoder's callbacks over a MemoryStream. Read copies up to size x count bytes,
// cut at the end of the image, and returns the bytes copied; Seek (origin 0 start, 1
// current, 2 end) keeps the position inside 0..size and returns 0; Close frees nothing.
size_t MemoryStreamRead(void* buffer, size_t size, size_t count, void* stream);
int MemoryStreamSeek(void* stream, int64_t offset, int origin);
int MemoryStreamClose(void* stream);
long MemoryStreamTell(void* stream);

// The most PCM bytes a whole-file decode hands out (1 GiB): a file that claims more is
// refused rather than trusted.
inline constexpr uint64_t kMaxDecodedBytes = uint64_t{1} << 30;
inline constexpr size_t kWaveHeaderSize = 46;

// Decodes a whole Ogg image into a memory WAVE image: the 46-byte header (a PCM "fmt "
// chunk of 18 bytes whose extra-size field holds 18) and the samples. Returns the image's
// size, or -1 (an image that is no Ogg stream also writes a line to standard error).
int64_t DecodeOggToWave(const uint8_t* image, size_t size, std::vector<uint8_t>* out);

// An open decoder over a file image that the caller keeps alive while the stream is open.
class OggStream {
public:
    OggStream();
    ~OggStream();
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;

    // Opens the decoder; false when the image is no Vorbis stream.
    bool Open(const uint8_t* image, size_t size);
    void Close();
    bool IsOpen() const;
    // The PCM format (16-bit) and, when asked for, the decoded length in bytes that the
    // stream announces.
    bool GetFormat(PcmFormat* format, uint64_t* pcm_length) const;
    // Reads up to n decoded bytes (whole sample frames) into buffer: the bytes read, 0 at
    // the end of the stream, or the decoder's (negative) error when nothing was read.
    int64_t Read(void* buffer, size_t n);
    // Back to the first sample; false when the decoder cannot seek.
    bool Rewind();

    // Decodes a whole image into raw PCM: the format and the frames actually decoded.
    // False when the image does not open or announces no length or more than
    // kMaxDecodedBytes.
    static bool LoadAllPcm(const uint8_t* image, size_t size, PcmFormat* format, std::vector<uint8_t>* pcm);

private:
    struct Decoder;
    MemoryStream stream_;
    std::unique_ptr<Decoder> decoder_;
};

}  // namespace mirt
