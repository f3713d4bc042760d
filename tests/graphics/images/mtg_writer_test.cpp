// MTG files written by the writer read back through the engine's own decoding: the
// pictures, the mask, the colour-key flag, the character table, and what it refuses.
#include <gtest/gtest.h>

#include <cstring>

#include "shell/byte_io.h"
#include "graphics/images/mtg_writer.h"
#include "graphics/images/surface.h"
#include "image_test_util.h"
#include "support/game_images.h"

namespace mirt {
namespace {

using Bytes = std::vector<uint8_t>;

// Gives each position its own colour, so a shifted or flipped picture fails: Picture(2, 1) is 80,
// 50, 7 or 0x503207. Red fits its byte up to x = 6 and green up to y = 5, which limits the sizes
// usable here.
uint32_t Picture(int x, int y) { return static_cast<uint32_t>(x * 40) << 16 | static_cast<uint32_t>(y * 50) << 8 | 7; }
uint32_t Grey(int x, int y) { return (x + y) % 2 == 0 ? 0x000000u : 0xFFFFFFu; }

// Reads the file as the engine does: decoding by magic on a copy of the bytes.
bool ReadBack(const Bytes& file, Surface& surface) {
    // Decoding gets a private buffer, so the caller's file bytes stay as written whatever happens
    // to it.
    Bytes copy = file;
    return surface.LoadFromMemory(copy.data(), copy.size());
}

// An RGBA PNG whose alpha steps across the picture.
Bytes AlphaPng(int width, int height) {
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = Picture(x, y);
            // Alpha wraps in its byte: 0, 60, 120, 180, 240, then 300 becomes 44 and 360 becomes
            // 104. Colours are stored unmultiplied, so they can be compared without regard to
            // alpha.
            row.insert(row.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                   static_cast<uint8_t>(c), static_cast<uint8_t>(x * 60)});
        }
        rows.push_back(row);
    }
    return test::WritePng(width, height, 6, 8, false, rows);
}

// The top byte is dropped because mask pixels can carry alpha there. A failed ASSERT leaves only
// this helper, so the calling test goes on after it.
void ExpectPicture(const Surface& s, int width, int height, uint32_t (*colour)(int, int), bool mask = false) {
    ASSERT_EQ(s.width(), width);
    ASSERT_EQ(s.height(), height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ((mask ? s.MaskPixel(x, y) : s.Pixel(x, y)) & 0xFFFFFFu, colour(x, y)) << x << "," << y;
}

TEST(MtgWriter, HeaderPointsAtThePartsInOrder) {
    MtgContents contents;
    contents.colour = test::BmpImage(5, 3, Picture);
    contents.mask = test::BmpImage(5, 3, Grey);
    contents.frames = {CharacterFrame{1, 2, 3, 4, 5, 0, 0, 0}, CharacterFrame{}};
    Bytes file;
    ASSERT_TRUE(WriteMtg(contents, file));
    // The header takes 64 bytes, and the two frames take 32 each, which makes the last 64.
    ASSERT_EQ(file.size(), 64 + contents.colour.size() + contents.mask.size() + 64);
    EXPECT_EQ(std::memcmp(file.data(), "MTG", 3), 0);
    EXPECT_EQ(ReadU16(&file[6]), 0);
    EXPECT_EQ(ReadU32(&file[8]), 64u);
    // From byte 40 the header holds three pairs of offset and size, for colour, mask and frames.
    // Each offset is the previous one plus the previous size, with no gap between the parts.
    EXPECT_EQ(ReadU32(&file[40]), 64u);
    EXPECT_EQ(ReadU32(&file[44]), contents.colour.size());
    EXPECT_EQ(ReadU32(&file[48]), 64u + contents.colour.size());
    EXPECT_EQ(ReadU32(&file[52]), contents.mask.size());
    EXPECT_EQ(ReadU32(&file[56]), 64u + contents.colour.size() + contents.mask.size());
    EXPECT_EQ(ReadU32(&file[60]), 64u);
    // The frame fields, little-endian in their order.
    const size_t frames = ReadU32(&file[56]);
    // Only the first frame's five leading fields are set, to 1 through 5, so two swapped fields
    // would show.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadI32(&file[frames + 4 * static_cast<size_t>(i)]), i + 1);
}

TEST(MtgWriter, PicturesReadBackWithTheirTypes) {
    struct Case {
        const char* name;
        Bytes colour;
        Bytes mask;
        bool colour_key;
        int32_t type;
    };
    // The last two rows use the same PNG: its alpha makes it type 2, but the colour-key flag takes
    // precedence and makes it type 3.
    const Case cases[] = {
        {"bmp", test::BmpImage(7, 4, Picture), {}, false, 1},
        {"bmp colour key", test::BmpImage(7, 4, Picture), {}, true, 3},
        {"bmp with bmp mask", test::BmpImage(7, 4, Picture), test::BmpImage(7, 4, Grey), false, 2},
        {"png with alpha", AlphaPng(7, 4), {}, false, 2},
        {"png with alpha, colour key", AlphaPng(7, 4), {}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MtgContents contents;
        contents.colour = c.colour;
        contents.mask = c.mask;
        contents.colour_key = c.colour_key;
        Bytes file;
        ASSERT_TRUE(WriteMtg(contents, file));
        Surface s;
        ASSERT_TRUE(ReadBack(file, s));
        EXPECT_EQ(s.type(), c.type);
        ExpectPicture(s, 7, 4, Picture);
        // Only a separate mask file has known mask values here. For the PNG cases the type alone
        // shows that alpha was used.
        if (!c.mask.empty()) ExpectPicture(s, 7, 4, Grey, true);
        EXPECT_EQ(s.characters().character_count(), 0);
    }
}

TEST(MtgWriter, ReversedPngLettersAreKeptAndRead) {
    MtgContents contents;
    contents.colour = AlphaPng(3, 2);
    // Bytes 1 to 3 of the signature normally read "PNG". The writer has to accept the reversed
    // letters and store them unchanged, and the reader has to decode them.
    std::memcpy(contents.colour.data() + 1, "GNP", 3);
    Bytes file;
    ASSERT_TRUE(WriteMtg(contents, file));
    EXPECT_EQ(std::memcmp(file.data() + 64 + 1, "GNP", 3), 0);
    Surface s;
    ASSERT_TRUE(ReadBack(file, s));
    ExpectPicture(s, 3, 2, Picture);
}

TEST(MtgWriter, FramesBecomeTheCharacterTable) {
    MtgContents contents;
    contents.colour = test::BmpImage(4, 4, Picture);
    const CharacterFrame p{0, 0, 2, 2, 100, 0, 0, 0};
    const CharacterFrame q{2, 0, 2, 2, 100, 1, 0, 0};
    const CharacterFrame r{0, 2, 4, 2, 50, 0, 0, 0};
    // An all-zero frame ends a character. The five entries therefore give two characters: p and q
    // starting at 0, and r starting at 3, while the terminators still count among the table's
    // frames.
    contents.frames = {p, q, CharacterFrame{}, r, CharacterFrame{}};
    Bytes file;
    ASSERT_TRUE(WriteMtg(contents, file));
    Surface s;
    ASSERT_TRUE(ReadBack(file, s));
    const CharacterTable& table = s.characters();
    ASSERT_EQ(table.character_count(), 2);
    ASSERT_EQ(table.frames().size(), 5u);
    EXPECT_EQ(table.frames()[1].loop_mode, 1);
    EXPECT_EQ(table.frames()[3].width, 4);
    EXPECT_EQ(table.start(0), 0);
    EXPECT_EQ(table.count(0), 2);
    EXPECT_EQ(table.start(1), 3);
    EXPECT_EQ(table.count(1), 1);
}

TEST(MtgWriter, RefusesWhatTheReaderCouldNotUse) {
    const Bytes bmp = test::BmpImage(2, 2, Picture);
    // Starts with a GIF signature and then zeros, so it is recognisable data but not a picture the
    // writer takes.
    const Bytes text = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    struct Case {
        const char* name;
        Bytes colour;
        Bytes mask;
    };
    const Case cases[] = {
        {"colour is no image", text, {}},
        {"mask is no image", bmp, text},
        {"mask without colour", {}, bmp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MtgContents contents;
        contents.colour = c.colour;
        contents.mask = c.mask;
        // Filled beforehand, so the check below proves that a refusal clears old output instead of
        // leaving it alone.
        Bytes file = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(WriteMtg(contents, file, &error));
        EXPECT_TRUE(file.empty());
        EXPECT_FALSE(error.empty());
    }
}

TEST(MtgWriter, SystemImageOfTheTestGamesDecodes) {
    Surface s;
    ASSERT_TRUE(ReadBack(test::SystemImageMtg(), s));
    EXPECT_EQ(s.type(), 1);
    ExpectPicture(s, test::kSystemImageWidth, test::kSystemImageHeight, test::SystemImageColour);
}

}  // namespace
}  // namespace mirt
