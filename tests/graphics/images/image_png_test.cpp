// PNG decoding: every colour type, bit depth and interlacing decodes like libpng's own
// reference decode; alpha becomes the mask; damaged files are a failed decode.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>

#include "graphics/images/png_decoder.h"
#include "graphics/images/surface.h"
#include "image_test_util.h"

namespace mirt {
namespace {

// Builds PNG files in memory, decodes them through Surface::LoadFromMemory and compares size,
// type, colour and mask with a plain libpng decode of the same bytes. A case runs from AllCases
// through MakeEdgePng, which packs pseudo-random rows in that format, into the table test. The
// later tests use hand-written rows with known results, then damage a fixture file by cutting it
// and changing bytes, and patch a header to claim a huge size. A refused file must leave the
// Surface empty, even when it held a picture before.
struct PngCase {
    int colour_type;
    int bit_depth;
    bool interlaced;
};

// GoogleTest needs parameter names that are unique and made of letters, digits and underscores.
// Type 3 at depth 4, interlaced, becomes "type3_depth4_interlaced".
std::string CaseName(const PngCase& c) {
    return "type" + std::to_string(c.colour_type) + "_depth" + std::to_string(c.bit_depth) +
           (c.interlaced ? "_interlaced" : "");
}

// Needs four readable bytes. They are widened before the shift because a byte promotes to int,
// where a first byte of 0x80 or more would reach the sign bit. Bytes 0, 0, 0, 13 give 13.
size_t ReadBigEndian(const uint8_t* p) {
    return (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
}

int Channels(int colour_type) {
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_PALETTE: return 1;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 4;
    }
}

// An image of odd size (so that interlace passes and packed rows have partial bytes)
// with pseudo-random samples.
std::vector<uint8_t> MakeEdgePng(const PngCase& c, int width = 11, int height = 9) {
    // The seed leaves out interlacing, so both forms of a format hold the same samples, and a
    // failing case repeats with the same bytes on the next run.
    std::mt19937 random(static_cast<uint32_t>(c.colour_type * 100 + c.bit_depth));
    const int channels = Channels(c.colour_type);
    // Rows are rounded up to whole bytes: 11 one-bit pixels need (11 + 7) / 8 = 2 bytes, and 11
    // RGB pixels at 16 bits need 66.
    const size_t row_bytes = (static_cast<size_t>(width) * channels * c.bit_depth + 7) / 8;
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(height), std::vector<uint8_t>(row_bytes));
    for (auto& row : rows)
        for (auto& b : row) b = static_cast<uint8_t>(random());
    // Stays empty for the other colour types, which makes WritePng leave out the palette chunk.
    std::vector<png_color> palette;
    if (c.colour_type == PNG_COLOR_TYPE_PALETTE) {
        // A full palette, so that every index the random bytes make exists.
        for (int i = 0; i < (1 << c.bit_depth); ++i)
            palette.push_back(png_color{static_cast<png_byte>(random()), static_cast<png_byte>(random()),
                                        static_cast<png_byte>(random())});
    }
    return test::WritePng(width, height, c.colour_type, c.bit_depth, c.interlaced, rows, palette);
}

class PngReferenceTable : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngReferenceTable, MatchesLibpngReferenceDecode) {
    const PngCase& c = GetParam();
    std::vector<uint8_t> file = MakeEdgePng(c);
    ASSERT_FALSE(file.empty());
    int width = 0, height = 0;
    const std::vector<uint32_t> reference = test::ReferenceDecode(file, &width, &height);
    ASSERT_EQ(reference.size(), static_cast<size_t>(width * height));

    Surface s;
    ASSERT_TRUE(s.LoadFromMemory(file.data(), file.size()));
    ASSERT_EQ(s.width(), width);
    ASSERT_EQ(s.height(), height);
    const bool alpha = (c.colour_type & PNG_COLOR_MASK_ALPHA) != 0;
    EXPECT_EQ(s.type(), alpha ? kSurfaceMasked : kSurfaceOpaque);
    EXPECT_EQ(s.has_mask_plane(), alpha);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t ref = reference[static_cast<size_t>(y * width + x)];
            // The top byte of the reference is its alpha, or the 0xFF filler, and is cut off. The
            // Surface pixel is not masked, so its own top byte has to be zero.
            ASSERT_EQ(s.Pixel(x, y), ref & 0xFFFFFFu) << x << "," << y;
            if (alpha) {
                const uint32_t a = ref >> 24;
                const uint32_t m = 255 - a;
                // The mask keeps alpha in the top byte and its inverse in the three channels:
                // alpha 64 gives m = 191 and the word 0x40BFBFBF.
                ASSERT_EQ(s.MaskPixel(x, y), (a << 24) | (m << 16) | (m << 8) | m) << x << "," << y;
            }
        }
    }
}

// Lists the depths PNG permits for each colour type, plain and interlaced: 2 * (5 + 4 + 2 * 3) =
// 30 cases.
std::vector<PngCase> AllCases() {
    std::vector<PngCase> cases;
    for (bool interlaced : {false, true}) {
        for (int depth : {1, 2, 4, 8, 16}) cases.push_back({PNG_COLOR_TYPE_GRAY, depth, interlaced});
        for (int depth : {1, 2, 4, 8}) cases.push_back({PNG_COLOR_TYPE_PALETTE, depth, interlaced});
        for (int depth : {8, 16}) {
            cases.push_back({PNG_COLOR_TYPE_RGB, depth, interlaced});
            cases.push_back({PNG_COLOR_TYPE_GRAY_ALPHA, depth, interlaced});
            cases.push_back({PNG_COLOR_TYPE_RGB_ALPHA, depth, interlaced});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EdgeImages, PngReferenceTable, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return CaseName(info.param); });

TEST(PngDecode, GreyLevelsEqualTheSamples) {
    std::vector<std::vector<uint8_t>> rows = {{0, 1, 127, 128, 254, 255}};
    std::vector<uint8_t> file = test::WritePng(6, 1, PNG_COLOR_TYPE_GRAY, 8, false, rows);
    Surface s;
    ASSERT_TRUE(s.LoadFromMemory(file.data(), file.size()));
    for (int x = 0; x < 6; ++x) {
        const uint32_t g = rows[0][static_cast<size_t>(x)];
        EXPECT_EQ(s.Pixel(x, 0), (g << 16) | (g << 8) | g);
    }
}

TEST(PngDecode, SixteenBitGivesTheSamePictureAsItsEightBitForm) {
    std::vector<std::vector<uint8_t>> rows8 = {{10, 20, 30, 200, 100, 0}, {1, 2, 3, 4, 5, 6}};
    std::vector<std::vector<uint8_t>> rows16;
    for (const auto& r : rows8) {
        std::vector<uint8_t> wide;
        for (uint8_t v : r) {
            // High byte first, as PNG stores it. The low byte tells truncation from rounding: 10
            // becomes 0x0A9C = 2716, which stripping turns back into 10 while scaling by 255 /
            // 65535 would give 11.
            wide.push_back(v);
            wide.push_back(0x9C);  // low byte: stripped
        }
        rows16.push_back(wide);
    }
    std::vector<uint8_t> f8 = test::WritePng(2, 2, PNG_COLOR_TYPE_RGB, 8, false, rows8);
    std::vector<uint8_t> f16 = test::WritePng(2, 2, PNG_COLOR_TYPE_RGB, 16, false, rows16);
    Surface a, b;
    ASSERT_TRUE(a.LoadFromMemory(f8.data(), f8.size()));
    ASSERT_TRUE(b.LoadFromMemory(f16.data(), f16.size()));
    EXPECT_EQ(test::PlaneFromTop(a), test::PlaneFromTop(b));
    EXPECT_EQ(a.Pixel(0, 0), 0x0A141Eu);  // red 10, green 20, blue 30
}

TEST(PngDecode, DamagedFilesFailWithoutCrashing) {
    std::vector<uint8_t> good = test::Fixture("p16_rgb.png");
    ASSERT_FALSE(good.empty());
    Surface s;
    ASSERT_TRUE(s.LoadFromMemory(good.data(), good.size()));
    // Every truncation before the image data ends fails (libpng's error path, not a
    // crash); chunks after the image data are never read.
    size_t data_end = 8;
    // Steps over whole chunks from the end of the 8-byte signature: 4 bytes of length, 4 of type,
    // the data and 4 of CRC, hence 12 plus the length.
    while (data_end + 8 <= good.size() && std::memcmp(&good[data_end + 4], "IEND", 4) != 0) {
        const bool image_data = std::memcmp(&good[data_end + 4], "IDAT", 4) == 0;
        const size_t next = data_end + 12 + ReadBigEndian(&good[data_end]);
        // Stops at a chunk that follows the last IDAT. Offsets up to 33 are passed over, since the
        // signature and IHDR fill bytes 0 to 32 and a chunk at 33 may still come before the image
        // data.
        if (!image_data && data_end > 33 && next > data_end) {
            bool later_data = false;
            for (size_t p = next; p + 8 <= good.size(); p += 12 + ReadBigEndian(&good[p]))
                later_data |= std::memcmp(&good[p + 4], "IDAT", 4) == 0;
            if (!later_data) break;
        }
        data_end = next;
    }
    ASSERT_GT(data_end, 33u);
    // Prefix 0 is tried too, where an empty vector may hand over a null pointer with size 0.
    for (size_t n = 0; n < data_end; ++n) {
        std::vector<uint8_t> f(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_FALSE(s.LoadFromMemory(f.data(), f.size())) << "prefix " << n;
        EXPECT_EQ(s.type(), kSurfaceEmpty);
    }
    // A flipped byte in every position: a failure or a picture, never a crash.
    for (size_t i = 0; i < good.size(); ++i) {
        // A fresh copy for each position keeps the damage to one byte. Some changes may still
        // decode, so only a refused file has a result to check.
        std::vector<uint8_t> f = good;
        f[i] ^= 0x5A;
        if (!s.LoadFromMemory(f.data(), f.size())) {
            EXPECT_EQ(s.type(), kSurfaceEmpty);
        }
    }
    // Bytes 1 to 3 "PNG" but not the whole signature.
    std::vector<uint8_t> sig = good;
    sig[0] = 0;
    EXPECT_FALSE(s.LoadFromMemory(sig.data(), sig.size()));
}

TEST(PngDecode, RefusesSizesBeyondTheLimit) {
    // 20000 x 20000 is allowed by libpng but beyond the engine's plane limit.
    std::vector<uint8_t> f = test::WritePng(1, 1, PNG_COLOR_TYPE_GRAY, 8, false, {{0}});
    ASSERT_GT(f.size(), 24u);
    // Patch width and height in IHDR and fix its CRC.
    for (size_t off : {16u, 20u}) {
        f[off] = 0;
        f[off + 1] = 0;
        f[off + 2] = 0x4E;
        f[off + 3] = 0x20;
    }
    // The CRC covers the chunk type and the 13 header bytes, 17 in total from offset 12, and is
    // stored at 29. With a stale CRC the file would be refused for that and the size limit would
    // go untested.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, f.data() + 12, 17));
    f[29] = static_cast<uint8_t>(crc >> 24);
    f[30] = static_cast<uint8_t>(crc >> 16);
    f[31] = static_cast<uint8_t>(crc >> 8);
    f[32] = static_cast<uint8_t>(crc);
    DecodedImage out;
    EXPECT_FALSE(DecodePng(f.data(), f.size(), out));
    EXPECT_EQ(out.pixels, nullptr);
}

}  // namespace
}  // namespace mirt
