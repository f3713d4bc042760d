// Ogg Vorbis from memory: whole decodes into WAVE images and raw PCM, block reads of a
// stream, the memory callbacks, bytes that are no Ogg stream and truncated files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell/byte_io.h"
#include "sound/ogg_vorbis.h"
#include "sound/wave_image.h"
#include "support/sound_files.h"

namespace mirt {
namespace {

using test::OggFile;
using test::Tone;

// Joins two bytes with the low one first, so 0x12 0x00 gives 18. The index is not checked: at + 1
// must lie inside the vector.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(OggVorbisTest, OneSecondOfMonoGivesTheWaveImageOfItsLength) {
    const uint32_t rate = 22050;
    const std::vector<uint8_t> ogg = OggFile(rate, 1, Tone(rate, 1, 440.0, rate));
    ASSERT_FALSE(ogg.empty());
    std::vector<uint8_t> wave;
    // One second of mono at 22050 Hz is 22050 samples of 2 bytes, 44100 bytes, and the header adds
    // 46: 44146 in all.
    ASSERT_EQ(DecodeOggToWave(ogg.data(), ogg.size(), &wave), 2 * rate + 46);
    ASSERT_EQ(wave.size(), 2 * rate + 46);
    EXPECT_EQ(std::memcmp(wave.data(), "RIFF", 4), 0);
    // A RIFF size leaves out the 8 bytes of the tag and the size field itself, so 44146 becomes
    // 44138.
    EXPECT_EQ(ReadU32(wave, 4), 2 * rate + 38);
    EXPECT_EQ(std::memcmp(wave.data() + 8, "WAVEfmt ", 8), 0);
    // The format chunk has 18 bytes, not the 16 of the shortest form. It starts at 20, so the data
    // tag falls at 38, its size at 42 and the samples at 46.
    EXPECT_EQ(ReadU32(wave, 16), 18u);
    EXPECT_EQ(U16(wave, 20), 1);
    EXPECT_EQ(U16(wave, 22), 1);
    EXPECT_EQ(ReadU32(wave, 24), rate);
    EXPECT_EQ(ReadU32(wave, 28), 2 * rate);  // bytes per second
    EXPECT_EQ(U16(wave, 32), 2);            // block align
    EXPECT_EQ(U16(wave, 34), 16);
    EXPECT_EQ(U16(wave, 36), 18);  // the extra-size field holds 18
    EXPECT_EQ(std::memcmp(wave.data() + 38, "data", 4), 0);
    EXPECT_EQ(ReadU32(wave, 42), 2 * rate);

    // The image reads back through the WAVE reader, and raw PCM is the same sound.
    PcmFormat format;
    std::vector<uint8_t> from_wave;
    ASSERT_TRUE(ParseWaveImage(wave.data(), wave.size(), &format, &from_wave));
    std::vector<uint8_t> pcm;
    PcmFormat raw_format;
    // Decodes the same Ogg bytes by the other route, without a header, so a difference between the
    // two decoders shows up in the format or the samples.
    ASSERT_TRUE(OggStream::LoadAllPcm(ogg.data(), ogg.size(), &raw_format, &pcm));
    EXPECT_TRUE(raw_format == format);
    EXPECT_EQ(pcm, from_wave);
}

TEST(OggVorbisTest, StreamReadsBlocksToTheEndAndRewinds) {
    const uint32_t rate = 44100;
    const uint32_t frames = 100000;
    const std::vector<uint8_t> ogg = OggFile(rate, 2, Tone(rate, 2, 330.0, frames));
    OggStream stream;
    ASSERT_TRUE(stream.Open(ogg.data(), ogg.size()));
    PcmFormat format;
    uint64_t length = 0;
    ASSERT_TRUE(stream.GetFormat(&format, &length));
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.block_align, 4);
    EXPECT_EQ(format.bytes_per_second, 4 * rate);
    // The length is counted in bytes, not frames: 100000 frames of 4 bytes make 400000.
    EXPECT_EQ(length, 4u * frames);

    // Larger than half the stream on purpose: the first read fills the block, the second gets only
    // the remaining 80000 bytes and the third finds the end and returns 0.
    std::vector<uint8_t> block(320000);
    EXPECT_EQ(stream.Read(block.data(), block.size()), 320000);
    // Copied now because the second read writes over the start of the block; the copy is what the
    // data after the rewind is compared with.
    const std::vector<uint8_t> first(block.begin(), block.begin() + 1000);
    EXPECT_EQ(stream.Read(block.data(), block.size()), 4 * frames - 320000);  // the rest
    EXPECT_EQ(stream.Read(block.data(), block.size()), 0);
    ASSERT_TRUE(stream.Rewind());
    EXPECT_EQ(stream.Read(block.data(), 1000), 1000);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 1000), first);
}

TEST(OggVorbisTest, BytesThatAreNoOggStreamAreRefused) {
    // Begins with the right OggS mark but is only 16 bytes long, shorter than an Ogg page header,
    // so the mark alone must not be enough to open it.
    const std::vector<uint8_t> junk = {'O', 'g', 'g', 'S', 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<uint8_t> wave = {1};
    testing::internal::CaptureStderr();
    EXPECT_EQ(DecodeOggToWave(junk.data(), junk.size(), &wave), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Input does not appear to be an Ogg bitstream.\n");
    // A failed decode leaves the caller's vector as it was, here the single byte 1.
    EXPECT_EQ(wave, std::vector<uint8_t>{1});
    OggStream stream;
    EXPECT_FALSE(stream.Open(junk.data(), junk.size()));
    PcmFormat format;
    std::vector<uint8_t> pcm;
    EXPECT_FALSE(OggStream::LoadAllPcm(junk.data(), junk.size(), &format, &pcm));
}

TEST(OggVorbisTest, TruncatedFilesDecodeWhatTheyHold) {
    const uint32_t rate = 44100;
    const std::vector<uint8_t> ogg = OggFile(rate, 2, Tone(rate, 2, 500.0, 2 * rate));
    std::vector<uint8_t> whole;
    ASSERT_GT(DecodeOggToWave(ogg.data(), ogg.size(), &whole), 0);
    // Cuts in the middle of the stream, just before its end, and within its first few hundred
    // bytes. The shortest ones may hold no sound at all, so a refusal is accepted and only a
    // successful decode is checked.
    for (const size_t keep : {ogg.size() / 2, ogg.size() - 7, size_t{200}, size_t{30}}) {
        const std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(keep));
        std::vector<uint8_t> wave;
        // Captured only to keep the test's output quiet; which message appears, if any, depends on
        // the cut.
        testing::internal::CaptureStderr();
        const int64_t size = DecodeOggToWave(cut.data(), cut.size(), &wave);
        testing::internal::GetCapturedStderr();
        if (size > 0) {
            EXPECT_EQ(static_cast<size_t>(size), wave.size()) << keep;
            EXPECT_LE(wave.size(), whole.size()) << keep;
            EXPECT_EQ(ReadU32(wave, 42), wave.size() - 46) << keep;  // the header has the real count
        }
        PcmFormat format;
        std::vector<uint8_t> pcm;
        if (OggStream::LoadAllPcm(cut.data(), cut.size(), &format, &pcm)) {
            EXPECT_EQ(pcm.size() % 4, 0u) << keep;  // whole frames only
            // Taking the 46 header bytes off the whole image leaves its sample bytes, the upper
            // limit for raw PCM.
            EXPECT_LE(pcm.size(), whole.size() - 46) << keep;
        }
    }
}

TEST(OggVorbisTest, MemoryStreamStaysInsideTheImage) {
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    MemoryStream s{bytes, 0, 10};
    uint8_t out[16] = {};
    // Two items of 4 bytes would give 2 from fread; this callback gives 8.
    EXPECT_EQ(MemoryStreamRead(out, 4, 2, &s), 8u);  // bytes, not items
    EXPECT_EQ(MemoryStreamRead(out, 1, 16, &s), 2u);  // cut at the end
    EXPECT_EQ(MemoryStreamRead(out, 1, 16, &s), 0u);  // at the end
    EXPECT_EQ(MemoryStreamTell(&s), 10);
    struct Seek {
        int64_t offset;
        int origin;
        long expected;
    };
    // The seeks run in sequence, each from where the last one ended: 3, then 3 + 2 = 5, then 10 -
    // 1 = 9, then 9 - 20, which is held at 0. The offsets of 2^33 and -2^40 would lose their high
    // bits in 32 bits, so they show that the limits are applied to the full value.
    for (const Seek& k : {Seek{3, SEEK_SET, 3}, Seek{2, SEEK_CUR, 5}, Seek{-1, SEEK_END, 9}, Seek{-20, SEEK_CUR, 0},
                          Seek{50, SEEK_SET, 10}, Seek{int64_t{1} << 33, SEEK_SET, 10}, Seek{-(int64_t{1} << 40), SEEK_END, 0}}) {
        // Reports success even when the target was outside the image and the position was held at
        // an end.
        EXPECT_EQ(MemoryStreamSeek(&s, k.offset, k.origin), 0);
        EXPECT_EQ(MemoryStreamTell(&s), k.expected) << k.offset << " " << k.origin;
    }
    EXPECT_EQ(MemoryStreamClose(&s), 0);
}

}  // namespace
}  // namespace mirt
