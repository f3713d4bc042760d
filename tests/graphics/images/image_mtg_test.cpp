// The MTG container: parts, the colour-key flag, reversed PNG letters, the character
// table, and files whose offsets or sizes lie.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/byte_io.h"
#include "graphics/images/character_table.h"
#include "graphics/images/mtg_container.h"
#include "graphics/images/surface.h"
#include "image_test_util.h"

namespace mirt {
namespace {

using Bytes = std::vector<uint8_t>;

// An MTG file: 64-byte header, then the parts in order.
Bytes MakeMtg(uint16_t flag, const Bytes& colour, const Bytes& mask = {}, const Bytes& characters = {},
              uint32_t header_size = 64) {
    Bytes f(64, 0);
    std::memcpy(f.data(), "MTG", 3);
    WriteU16(&f[6], flag);
    WriteU32(&f[8], header_size);
    uint32_t at = 64;
    const Bytes* parts[3] = {&colour, &mask, &characters};
    for (int i = 0; i < 3; ++i) {
        if (parts[i]->empty()) continue;
        WriteU32(&f[40 + 8 * static_cast<size_t>(i)], at);
        WriteU32(&f[44 + 8 * static_cast<size_t>(i)], static_cast<uint32_t>(parts[i]->size()));
        f.insert(f.end(), parts[i]->begin(), parts[i]->end());
        at += static_cast<uint32_t>(parts[i]->size());
    }
    return f;
}

Bytes Record(int32_t x, int32_t y = 0, int32_t w = 0, int32_t h = 0, int32_t time = 0, int32_t op = 0) {
    Bytes r(32, 0);
    WriteU32(&r[0], static_cast<uint32_t>(x));
    WriteU32(&r[4], static_cast<uint32_t>(y));
    WriteU32(&r[8], static_cast<uint32_t>(w));
    WriteU32(&r[12], static_cast<uint32_t>(h));
    WriteU32(&r[16], static_cast<uint32_t>(time));
    WriteU32(&r[28], static_cast<uint32_t>(op));
    return r;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const Bytes kZero(32, 0);

bool Load(Bytes& f, Surface& s) { return s.LoadFromMemory(f.data(), f.size()); }

TEST(Mtg, ColourPartOnlyGivesOpaqueOrColourKeyByFlag) {
    Bytes bmp = test::Fixture("p16_24.bmp");
    Surface s;
    Bytes plain = MakeMtg(0, bmp);
    ASSERT_TRUE(Load(plain, s));
    EXPECT_EQ(s.type(), kSurfaceOpaque);
    EXPECT_EQ(s.characters().frame_count(), 0);
    EXPECT_EQ(s.Pixel(5, 3), test::FixtureColour(16, 5, 3));

    Bytes keyed = MakeMtg(kMtgFlagColourKey, bmp);
    ASSERT_TRUE(Load(keyed, s));
    EXPECT_EQ(s.type(), kSurfaceColourKey);
    EXPECT_EQ(s.pixels()[0] & 0xFFFFFF, test::FixtureColour(16, 0, test::kFixtureHeight - 1));
}

TEST(Mtg, ReversedPngLettersDecodeLikePngAndAreRewritten) {
    Bytes png = test::Fixture("p24_rgb.png");
    Bytes normal = MakeMtg(0, png);
    Bytes reversed = normal;
    std::memcpy(&reversed[64 + 1], "GNP", 3);
    Surface a, b;
    ASSERT_TRUE(Load(normal, a));
    ASSERT_TRUE(Load(reversed, b));
    EXPECT_EQ(test::PlaneFromTop(a), test::PlaneFromTop(b));
    EXPECT_EQ(std::memcmp(&reversed[64 + 1], "PNG", 3), 0);
}

TEST(Mtg, AlphaPngColourPartGivesMaskUnlessKeyed) {
    std::vector<std::vector<uint8_t>> rows = {{10, 20, 30, 0, 40, 50, 60, 255}};
    Bytes png = test::WritePng(2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, rows);
    Surface s;
    Bytes f = MakeMtg(0, png);
    ASSERT_TRUE(Load(f, s));
    EXPECT_EQ(s.type(), kSurfaceMasked);
    EXPECT_EQ(s.MaskPixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(s.MaskPixel(1, 0) & 0xFFFFFF, 0u);
    Bytes keyed = MakeMtg(kMtgFlagColourKey, png);
    ASSERT_TRUE(Load(keyed, s));
    EXPECT_EQ(s.type(), kSurfaceColourKey);
}

TEST(Mtg, MaskPartNeedsAColourPlane) {
    Bytes bmp = test::Fixture("p2_1.bmp");
    Surface s;
    Bytes with_mask = MakeMtg(0, test::Fixture("p16_24.bmp"), bmp);
    ASSERT_TRUE(Load(with_mask, s));
    EXPECT_EQ(s.type(), kSurfaceMasked);
    EXPECT_EQ(s.MaskPixel(1, 0), test::FixtureColour(2, 1, 0));

    Bytes mask_only = MakeMtg(0, {}, bmp);
    EXPECT_FALSE(Load(mask_only, s));
    EXPECT_EQ(s.type(), kSurfaceEmpty);
    // An unknown colour part is skipped, so the mask then has nothing to go into.
    Bytes unknown_colour = MakeMtg(0, Bytes(20, 'x'), bmp);
    EXPECT_FALSE(Load(unknown_colour, s));
    // An unknown colour part alone is not an error.
    Bytes unknown_only = MakeMtg(0, Bytes(20, 'x'));
    EXPECT_TRUE(Load(unknown_only, s));
    EXPECT_EQ(s.type(), kSurfaceEmpty);
}

TEST(Mtg, HeaderSizeLimitsTheFieldsThatCount) {
    Bytes bmp = test::Fixture("p16_24.bmp");
    Surface s;
    // Header size 40: no part at all; the read succeeds and the Surface stays empty,
    // also with the colour-key flag.
    for (uint16_t flag : {uint16_t{0}, kMtgFlagColourKey}) {
        Bytes f = MakeMtg(flag, bmp, test::Fixture("p2_1.bmp"), Concat({Record(1), kZero}), 40);
        ASSERT_TRUE(Load(f, s));
        EXPECT_EQ(s.type(), kSurfaceEmpty);
        EXPECT_FALSE(s.has_colour_plane());
    }
    // Header size 48: the colour part counts, the mask part does not.
    Bytes f48 = MakeMtg(0, bmp, test::Fixture("p2_1.bmp"), {}, 48);
    ASSERT_TRUE(Load(f48, s));
    EXPECT_EQ(s.type(), kSurfaceOpaque);
    EXPECT_FALSE(s.has_mask_plane());
}

TEST(Mtg, PartsOutsideTheFileAreAFailedRead) {
    Bytes good = MakeMtg(0, test::Fixture("p16_24.bmp"), {}, Concat({Record(1), kZero}));
    Surface s;
    ASSERT_TRUE(Load(good, s));
    struct Damage {
        const char* what;
        size_t field;
        uint32_t value;
    };
    const Damage damages[] = {
        {"colour offset past the end", 40, 0xFFFFFF00u},
        {"colour size past the end", 44, 0x7FFFFFFFu},
        {"colour offset + size wraps", 40, 0xFFFFFFFFu},
        {"mask part past the end", 52, 100000},
        {"character part past the end", 60, 0xFFFFFFFFu},
        {"character offset past the end", 56, 0x80000000u},
        {"header size beyond the file", 8, 64},  // with the file cut below
    };
    for (const Damage& d : damages) {
        Bytes f = good;
        WriteU32(&f[d.field], d.value);
        if (d.field == 8) f.resize(50);
        EXPECT_FALSE(Load(f, s)) << d.what;
    }
    // A colour part that is cut short inside the file fails in its decoder.
    Bytes cut = good;
    WriteU32(&cut[44], ReadU32(&cut[44]) - 10);
    EXPECT_FALSE(Load(cut, s));
    // Every prefix of the file is refused or read safely.
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes f(good.begin(), good.begin() + static_cast<long>(n));
        Load(f, s);
    }
}

TEST(CharacterTable, WellFormedTables) {
    const Bytes p = Record(1, 2, 3, 4, 5), q = Record(6), r = Record(7);
    CharacterTable t;
    // P Q Z R Z: two characters.
    Bytes five = Concat({p, q, kZero, r, kZero});
    ASSERT_TRUE(t.Read(five.data(), five.size()));
    EXPECT_EQ(t.frame_count(), 5);
    ASSERT_EQ(t.character_count(), 2);
    EXPECT_EQ(t.start(0), 0);
    EXPECT_EQ(t.count(0), 2);
    EXPECT_EQ(t.start(1), 3);
    EXPECT_EQ(t.count(1), 1);
    EXPECT_EQ(t.frames()[0].time, 5);
    EXPECT_EQ(t.frames()[0].height, 4);

    // P Q R without an end record: records kept, no character.
    Bytes open = Concat({p, q, r});
    t.Read(open.data(), open.size());
    EXPECT_EQ(t.frame_count(), 3);
    EXPECT_EQ(t.character_count(), 0);

    // Size 70: two records, the last 6 bytes ignored.
    Bytes seventy = Concat({p, kZero, Bytes(6, 0xEE)});
    t.Read(seventy.data(), seventy.size());
    EXPECT_EQ(t.frame_count(), 2);
    EXPECT_EQ(t.character_count(), 1);

    t.Clear();
    EXPECT_EQ(t.frame_count(), 0);
    EXPECT_EQ(t.character_count(), 0);
}

TEST(CharacterTable, EmptyCharactersStayInsideTheRecords) {
    const Bytes p = Record(1), q = Record(2);
    CharacterTable t;
    // Z P Z Z Q Z: characters "", "P", "", "Q".
    Bytes f = Concat({kZero, p, kZero, kZero, q, kZero});
    t.Read(f.data(), f.size());
    ASSERT_EQ(t.character_count(), 4);
    const int expected_count[4] = {0, 1, 0, 1};
    const int expected_start[4] = {0, 1, 3, 4};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(t.count(c), expected_count[c]) << c;
        EXPECT_EQ(t.start(c), expected_start[c]) << c;
        EXPECT_LE(t.start(c) + t.count(c), t.frame_count());
    }
    EXPECT_EQ(t.frames()[static_cast<size_t>(t.start(3))].x, 2);
}

TEST(Mtg, CharacterPartIsReadIntoTheSurface) {
    Bytes f = MakeMtg(0, test::Fixture("p16_24.bmp"), {}, Concat({Record(1), Record(2), kZero, Record(3), kZero}));
    Surface s;
    ASSERT_TRUE(Load(f, s));
    EXPECT_EQ(s.characters().character_count(), 2);
    // Release keeps the table.
    s.Release();
    EXPECT_EQ(s.characters().character_count(), 2);
}

}  // namespace
}  // namespace mirt
