// BMP decoding: every depth and layout gives the same 32-bit bottom-up picture, and
// headers that lie about offsets or sizes are refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/images/bmp_decoder.h"
#include "shell/byte_io.h"
#include "graphics/images/surface.h"
#include "image_test_util.h"

namespace mirt {
namespace {

using test::Fixture;
using test::FixtureColour;

struct FixtureCase {
    const char* file;
    int picture;
};

class BmpFixtureTable : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(BmpFixtureTable, DecodesToTheSamePicture) {
    std::vector<uint8_t> bytes = Fixture(GetParam().file);
    ASSERT_FALSE(bytes.empty());
    Surface s;
    ASSERT_TRUE(s.LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(s.type(), kSurfaceOpaque);
    EXPECT_FALSE(s.has_mask_plane());
    ASSERT_EQ(s.width(), test::kFixtureWidth);
    ASSERT_EQ(s.height(), test::kFixtureHeight);
    EXPECT_EQ(s.depth(), 32);
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            ASSERT_EQ(s.Pixel(x, y), FixtureColour(GetParam().picture, x, y)) << "at " << x << "," << y;
}

// Files made with ImageMagick from the same pictures; the PNG forms of each picture are
// in the same table so that both decoders are held to one result.
INSTANTIATE_TEST_SUITE_P(
    Depths, BmpFixtureTable,
    ::testing::Values(FixtureCase{"p16_24.bmp", 16}, FixtureCase{"p16_32bf.bmp", 16}, FixtureCase{"p16_4.bmp", 16},
                      FixtureCase{"p16_os2_4.bmp", 16}, FixtureCase{"p16_v5_24.bmp", 16},
                      FixtureCase{"p24_8.bmp", 24}, FixtureCase{"p24_rle8.bmp", 24},
                      FixtureCase{"p24_os2_8.bmp", 24}, FixtureCase{"p2_1.bmp", 2}, FixtureCase{"p16_rgb.png", 16},
                      FixtureCase{"p16_pal.png", 16}, FixtureCase{"p16_rgb16.png", 16},
                      FixtureCase{"p24_rgb.png", 24}, FixtureCase{"p24_pal.png", 24},
                      FixtureCase{"p2_grey1.png", 2}),
    [](const auto& info) {
        std::string name = info.param.file;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// A BMP file image built field by field: 40-byte header, optional colour table or bit
// fields, then the pixel rows as given.
std::vector<uint8_t> MakeBmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                             const std::vector<uint8_t>& table, const std::vector<uint8_t>& pixels,
                             uint32_t colours_used = 0) {
    std::vector<uint8_t> f(54 + table.size());
    f[0] = 'B';
    f[1] = 'M';
    WriteU32(&f[10], static_cast<uint32_t>(54 + table.size()));
    WriteU32(&f[14], 40);
    WriteU32(&f[18], static_cast<uint32_t>(width));
    WriteU32(&f[22], static_cast<uint32_t>(height));
    WriteU16(&f[26], 1);
    WriteU16(&f[28], bits);
    WriteU32(&f[30], compression);
    WriteU32(&f[46], colours_used);
    std::copy(table.begin(), table.end(), f.begin() + 54);
    f.insert(f.end(), pixels.begin(), pixels.end());
    WriteU32(&f[2], static_cast<uint32_t>(f.size()));
    return f;
}

std::vector<uint8_t> Masks(uint32_t r, uint32_t g, uint32_t b) {
    std::vector<uint8_t> m(12);
    WriteU32(&m[0], r);
    WriteU32(&m[4], g);
    WriteU32(&m[8], b);
    return m;
}

bool Decode(std::vector<uint8_t> f, Surface& s) { return s.LoadFromMemory(f.data(), f.size()); }

TEST(BmpDecode, SixteenBitLayoutsWidenChannelsByRepeatingBits) {
    Surface s;
    // 555: pixel 0x7C1F is red 31, green 0, blue 31; 0x0200 is green 16 (-> 0x84).
    ASSERT_TRUE(Decode(MakeBmp(2, 1, 16, 0, {}, {0x1F, 0x7C, 0x00, 0x02}), s));
    EXPECT_EQ(s.Pixel(0, 0), 0xFF00FFu);
    EXPECT_EQ(s.Pixel(1, 0), 0x008400u);
    // 565 bit fields: 0x07E0 is full green, 0x0821 is red 1 -> 0x08, green 1 -> 0x04, blue 1 -> 0x08.
    ASSERT_TRUE(Decode(MakeBmp(2, 1, 16, 3, Masks(0xF800, 0x07E0, 0x001F), {0xE0, 0x07, 0x21, 0x08}), s));
    EXPECT_EQ(s.Pixel(0, 0), 0x00FF00u);
    EXPECT_EQ(s.Pixel(1, 0), 0x080408u);
}

TEST(BmpDecode, ThirtyTwoBitIgnoresTheFourthByteAndHonoursBitFields) {
    Surface s;
    ASSERT_TRUE(Decode(MakeBmp(1, 1, 32, 0, {}, {0x33, 0x22, 0x11, 0xEE}), s));
    EXPECT_EQ(s.Pixel(0, 0), 0x112233u);
    // Bit fields in another order: red in the low byte.
    ASSERT_TRUE(Decode(MakeBmp(1, 1, 32, 3, Masks(0xFF, 0xFF00, 0xFF0000), {0x33, 0x22, 0x11, 0xEE}), s));
    EXPECT_EQ(s.Pixel(0, 0), 0x332211u);
}

TEST(BmpDecode, TopDownFilesAreStoredBottomUp) {
    // Two rows of one 24-bit pixel each (rows padded to 4 bytes): first row in the file is red.
    const std::vector<uint8_t> rows = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    Surface up, down;
    ASSERT_TRUE(Decode(MakeBmp(1, 2, 24, 0, {}, rows), up));
    ASSERT_TRUE(Decode(MakeBmp(1, -2, 24, 0, {}, rows), down));
    EXPECT_EQ(up.Pixel(0, 1), 0xFF0000u);  // bottom-up file: first row is the bottom
    EXPECT_EQ(down.Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(down.Pixel(0, 1), 0x0000FFu);
    EXPECT_EQ(down.pixels()[0], 0x0000FFu);  // memory still starts with the bottom row
}

TEST(BmpDecode, RunLengthFourAndEightWithMovesAndLiterals) {
    std::vector<uint8_t> table(16 * 4, 0);
    for (int i = 0; i < 16; ++i) table[static_cast<size_t>(i) * 4 + 2] = static_cast<uint8_t>(i * 16);  // red = 16i
    // RLE4, 6 x 2: bottom row "run of 3 alternating 1,2" then literal 3,4,5; top row moved
    // right by 2 then a run of 2 of colour 7; pixels skipped stay black.
    const std::vector<uint8_t> rle4 = {3, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 2, 0, 2, 0x77, 0, 1};
    Surface s;
    ASSERT_TRUE(Decode(MakeBmp(6, 2, 4, 2, table, rle4), s));
    const uint32_t bottom[6] = {0x10 << 16, 0x20 << 16, 0x10 << 16, 0x30 << 16, 0x40 << 16, 0x50 << 16};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(s.Pixel(x, 1), bottom[x]) << x;
    const uint32_t top[6] = {0, 0, 0x70 << 16, 0x70 << 16, 0, 0};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(s.Pixel(x, 0), top[x]) << x;

    // RLE8 whose runs overflow the row: the extra pixels are cut, nothing is written outside.
    std::vector<uint8_t> table8(256 * 4, 0);
    table8[9 * 4] = 0xAB;
    ASSERT_TRUE(Decode(MakeBmp(3, 1, 8, 1, table8, {200, 9, 0, 1}), s));
    for (int x = 0; x < 3; ++x) EXPECT_EQ(s.Pixel(x, 0), 0xABu);
}

TEST(BmpDecode, PaletteIndicesBeyondTheTableAreBlack) {
    // Two table entries declared; index 5 has none.
    Surface s;
    const std::vector<uint8_t> table = {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0};
    ASSERT_TRUE(Decode(MakeBmp(2, 1, 8, 0, table, {1, 5, 0, 0}, 2), s));
    EXPECT_EQ(s.Pixel(0, 0), 0x605040u);
    EXPECT_EQ(s.Pixel(1, 0), 0u);
}

TEST(BmpDecode, RefusesHeadersThatDoNotFitTheBuffer) {
    const std::vector<uint8_t> good = MakeBmp(4, 4, 24, 0, {}, std::vector<uint8_t>(48, 0x7F));
    Surface s;
    ASSERT_TRUE(Decode(good, s));

    struct Damage {
        const char* what;
        size_t offset;
        uint32_t value;
        bool u16;
    };
    const Damage damages[] = {
        {"pixel offset past the end", 10, 0xFFFFFFF0u, false},
        {"pixel offset near the end", 10, 60, false},
        {"header size past the end", 14, 0x7FFFFFFFu, false},
        {"unknown header size", 14, 13, false},
        {"huge width", 18, 0x7FFFFFFFu, false},
        {"zero width", 18, 0, false},
        {"negative width", 18, 0xFFFFFFFCu, false},
        {"huge height", 22, 0x40000000u, false},
        {"lowest height", 22, 0x80000000u, false},
        {"zero height", 22, 0, false},
        {"bit count 2", 28, 2, true},
        {"bit count 0", 28, 0, true},
        {"JPEG compression", 30, 4, false},
        {"RLE8 on 24 bits", 30, 1, false},
    };
    for (const Damage& d : damages) {
        std::vector<uint8_t> f = good;
        if (d.u16) WriteU16(&f[d.offset], static_cast<uint16_t>(d.value));
        else WriteU32(&f[d.offset], d.value);
        EXPECT_FALSE(Decode(f, s)) << d.what;
        EXPECT_EQ(s.type(), kSurfaceEmpty) << d.what;
        EXPECT_FALSE(s.has_colour_plane()) << d.what;
    }
    // Truncations: every prefix of the file is refused.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> f(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_FALSE(Decode(f, s)) << "prefix " << n;
    }
    // A size whose pixel count is beyond the limit, though each side is allowed.
    std::vector<uint8_t> big = good;
    WriteU32(&big[18], 20000);
    WriteU32(&big[22], 20000);
    EXPECT_FALSE(Decode(big, s));
    // Bit fields after a 40-byte header that run past the end.
    std::vector<uint8_t> fields = MakeBmp(1, 1, 32, 3, {}, {});
    EXPECT_FALSE(Decode(fields, s));
}

TEST(BmpDecode, MagicBmWinsOverOtherMagic) {
    // "BMPNG..." is a BMP by its first two bytes (and a broken one here).
    std::vector<uint8_t> f = {'B', 'M', 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Surface s;
    EXPECT_FALSE(s.LoadFromMemory(f.data(), f.size()));
    std::vector<uint8_t> good = MakeBmp(1, 1, 24, 0, {}, {1, 2, 3, 0});
    good[2] = 'P';
    good[3] = 'N';
    good[4] = 'G';  // inside the unused file-size field
    EXPECT_TRUE(s.LoadFromMemory(good.data(), good.size()));
    EXPECT_EQ(s.Pixel(0, 0), 0x030201u);
}

}  // namespace
}  // namespace mirt
