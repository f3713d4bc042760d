// The WAVE reader over a table of images: the format chunk's sizes, other formats, the
// order of the chunks, padding, truncation, sizes past the end and 8-bit sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/wave_image.h"
#include "support/sound_files.h"

namespace mirt {
namespace {

using platform::LinearPcmFormat;
using test::WaveFile;

// Overwrites four bytes in place, lowest first, as RIFF sizes are stored: 100000 (0x000186A0)
// becomes A0 86 01 00. The vector must already reach at + 4.
void Put32At(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A chunk of any id and body, padded to an even size.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(id, id + 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    // The padding byte is not counted in the size field: a body of 3 bytes stores size 3 but takes
    // 8 + 3 + 1 = 12 bytes.
    if (body.size() & 1) out.push_back(0);
    return out;
}

std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    // The size can be filled in only once the chunks are in place. It leaves out the first 8
    // bytes, so an image of 36 bytes stores 28.
    Put32At(out, 4, static_cast<uint32_t>(out.size() - 8));
    return out;
}

std::vector<uint8_t> FormatBody(const platform::PcmFormat& f, size_t size) {
    std::vector<uint8_t> fmt = WaveFile(f, {}, static_cast<uint32_t>(size));
    // The body starts at byte 20, after the 12-byte RIFF header and the 8-byte header of the
    // format chunk.
    return std::vector<uint8_t>(fmt.begin() + 20, fmt.begin() + 20 + static_cast<std::ptrdiff_t>(size));
}

TEST(WaveImageTest, ReadsTheTableOfImages) {
    const platform::PcmFormat stereo = LinearPcmFormat(2, 44100, 16);
    const platform::PcmFormat bytes8 = LinearPcmFormat(1, 22050, 8);
    const std::vector<uint8_t> pcm = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<uint8_t> odd = {10, 20, 30};
    platform::PcmFormat adpcm = LinearPcmFormat(1, 22050, 16);
    // Only the tag differs from a format the reader takes, so the refusal can come from nothing
    // else.
    adpcm.format_tag = 2;

    std::vector<uint8_t> past_end = WaveFile(stereo, pcm);
    // With a 16-byte format body the data chunk starts at 12 + 8 + 16 = 36, and its size field is
    // at 40.
    Put32At(past_end, 40, 9);  // the data chunk claims one byte more than there is
    std::vector<uint8_t> riff_size_too_large = WaveFile(stereo, pcm);
    // Unlike the data size, a RIFF size past the end is accepted, so the case expects the whole
    // sound.
    Put32At(riff_size_too_large, 4, 100000);
    const std::vector<uint8_t> whole = WaveFile(stereo, pcm);
    std::vector<uint8_t> short_format = FormatBody(stereo, 16);
    // 14 bytes end just before the bits-per-sample field, which a PCM format needs.
    short_format.resize(14);

    struct Case {
        std::string name;
        std::vector<uint8_t> image;
        bool ok;
        platform::PcmFormat format;
        std::vector<uint8_t> pcm;
    };
    // Damaged data is refused, not shortened: cutting 3 of the 8 sound bytes fails the whole
    // image. The 30-byte image ends inside the format body, which covers bytes 20 to 35.
    const std::vector<Case> cases = {
        {"fmt of 16 bytes", WaveFile(stereo, pcm, 16), true, stereo, pcm},
        {"fmt of 18 bytes", WaveFile(stereo, pcm, 18), true, stereo, pcm},
        {"fmt of 40 bytes", WaveFile(stereo, pcm, 40), true, stereo, pcm},
        {"fmt of 14 bytes", Riff({Chunk("fmt ", short_format), Chunk("data", pcm)}), false, {}, {}},
        {"format tag 2", WaveFile(adpcm, pcm), false, {}, {}},
        {"data before fmt", Riff({Chunk("data", pcm), Chunk("fmt ", FormatBody(stereo, 16))}), false, {}, {}},
        {"odd chunk padded", Riff({Chunk("LIST", odd), Chunk("fmt ", FormatBody(stereo, 16)), Chunk("data", pcm)}), true, stereo, pcm},
        {"odd data", Riff({Chunk("fmt ", FormatBody(bytes8, 16)), Chunk("data", odd)}), true, bytes8, odd},
        {"8-bit", WaveFile(bytes8, pcm), true, bytes8, pcm},
        {"truncated data", std::vector<uint8_t>(whole.begin(), whole.end() - 3), false, {}, {}},
        {"truncated header", std::vector<uint8_t>(whole.begin(), whole.begin() + 30), false, {}, {}},
        {"data size past the end", past_end, false, {}, {}},
        {"RIFF size past the end", riff_size_too_large, true, stereo, pcm},
        {"no data chunk", Riff({Chunk("fmt ", FormatBody(stereo, 16))}), false, {}, {}},
        {"not WAVE", std::vector<uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, false, {}, {}},
        {"empty", {}, false, {}, {}},
    };
    for (const Case& c : cases) {
        platform::PcmFormat format;
        // 77 channels and the single byte 42 occur in no case, so a write to either output on
        // failure shows up. On success they also prove that old contents are replaced, not added
        // to.
        format.channels = 77;
        std::vector<uint8_t> out = {42};
        const bool ok = ParseWaveImage(c.image.data(), c.image.size(), &format, &out);
        EXPECT_EQ(ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_TRUE(format == c.format) << c.name;
            EXPECT_EQ(out, c.pcm) << c.name;
        } else {
            EXPECT_EQ(format.channels, 77) << c.name;  // the outputs stay untouched
            EXPECT_EQ(out, std::vector<uint8_t>{42}) << c.name;
        }
    }
}

}  // namespace
}  // namespace mirt
