// The platform fonts: the alias table, metrics and drawing on the IPA fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/text.h"

namespace mirt::platform {
namespace {

// Exercises the platform fonts from name lookup to pixels. Face names are converted from UTF-8 to
// CP932 and resolved to an IPA family, and the resulting LogicalFont is measured and drawn into
// plain vectors of 32-bit pixels. FamilyOf turns a failed creation into "(none)", so a bad table
// row shows up as a readable mismatch. The expected names and widths need the IPA fonts to be
// installed.
std::string FamilyOf(const std::string& face_utf8) {
    FontDescription description;
    description.height = 24;
    description.face = Utf8ToCp932(face_utf8);
    const auto font = LogicalFont::Create(description);
    return font != nullptr ? font->family() : std::string("(none)");
}

TEST(FontAliasTable, WindowsJapaneseNamesMapToIpaFamilies) {
    struct Case {
        const char* face;
        const char* family;
    };
    // The rows cover full-width and ASCII spellings, letter case and a left-out space. An empty or
    // unknown face still gives a font, IPAGothic, and not a failure.
    const Case cases[] = {
        {"ＭＳ ゴシック", "IPAGothic"},   {"MS Gothic", "IPAGothic"},     {"ms gothic", "IPAGothic"},
        {"MSGothic", "IPAGothic"},
        {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS PGothic", "IPAPGothic"},   {"MS UI Gothic", "IPAPGothic"},
        {"ＭＳ 明朝", "IPAMincho"},       {"MS Mincho", "IPAMincho"},     {"ＭＳ Ｐ明朝", "IPAPMincho"},
        {"MS PMincho", "IPAPMincho"},     {"IPAMincho", "IPAMincho"},     {"IPAPGothic", "IPAPGothic"},
        {"", "IPAGothic"},                {"No Such Face", "IPAGothic"},  {"メイリオ", "IPAPGothic"},
    };
    for (const Case& c : cases) EXPECT_EQ(FamilyOf(c.face), c.family) << c.face;
}

TEST(FontAliasTable, ResolvesToTheFileOfTheIpaFamily) {
    const std::string gothic = ResolveFontFile(Utf8ToCp932("ＭＳ ゴシック"), 400);
    const std::string mincho = ResolveFontFile(Utf8ToCp932("ＭＳ 明朝"), 400);
    ASSERT_FALSE(gothic.empty());
    ASSERT_FALSE(mincho.empty());
    EXPECT_NE(gothic, mincho);
    // Bold asks for the same file: the IPA fonts have no bold, so it is emboldened.
    EXPECT_EQ(ResolveFontFile("MS Gothic", 700), gothic);
    FontDescription bold{24, 0, 700, "MS Gothic"};
    EXPECT_TRUE(LogicalFont::Create(bold)->synthetic_bold());
    FontDescription regular{24, 0, 400, "MS Gothic"};
    EXPECT_FALSE(LogicalFont::Create(regular)->synthetic_bold());
}

TEST(FontAliasTable, EnumeratesJapaneseFamiliesInCp932) {
    const std::vector<std::string> families = EnumerateFontFamilies();
    for (const char* name : {"IPAGothic", "IPAPGothic", "IPAMincho", "IPAPMincho"}) {
        EXPECT_NE(std::find(families.begin(), families.end(), name), families.end()) << name;
    }
    // The order is that of std::string's operator<, which compares bytes and knows no language's
    // sorting rules.
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
}

TEST(FontMetrics, PositiveHeightIsTheCellAndNegativeTheEm) {
    FontDescription cell{24, 0, 400, "IPAGothic"};
    const auto font = LogicalFont::Create(cell);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->cell_height(), 24);
    // Empty text still reports the full cell height.
    EXPECT_EQ(font->Measure("").height, 24);
    const TextExtent ab = font->Measure("AB");
    const TextExtent kanji = font->Measure("\x88\x9F");  // one double-byte character
    EXPECT_EQ(ab.height, 24);
    // IPAGothic is fixed-pitch: two half-width letters take one full-width cell.
    EXPECT_EQ(ab.width, kanji.width);
    // With a height of 24 the cell includes the space around the em, so a full-width glyph may be
    // narrower than 24. With -24 below, the em itself is 24: the glyph is exactly that wide and
    // the cell grows beyond it.
    EXPECT_GT(kanji.width, 18);
    EXPECT_LE(kanji.width, 24);

    FontDescription em{-24, 0, 400, "IPAGothic"};
    const auto em_font = LogicalFont::Create(em);
    EXPECT_EQ(em_font->Measure("\x88\x9F").width, 24);
    EXPECT_GT(em_font->cell_height(), 24);

    // A width of w makes a full-width glyph 2w wide.
    FontDescription narrow{-24, 6, 400, "IPAGothic"};
    // Width 6 gives glyphs 12 wide, and two of them make 24.
    EXPECT_EQ(LogicalFont::Create(narrow)->Measure("\x88\x9F\x88\x9F").width, 24);
}

TEST(FontMetrics, MeasureStopsAtZeroAndAfterALoneLeadByte) {
    FontDescription cell{-20, 0, 400, "IPAGothic"};
    const auto font = LogicalFont::Create(cell);
    // The explicit length keeps the zero and "CD" in the string; without it the constructor would
    // stop at the zero and there would be nothing to cut.
    const std::string with_zero("AB\0CD", 5);
    EXPECT_EQ(font->Measure(with_zero).width, font->Measure("AB").width);
    // The zero after the lead byte must not be swallowed as its trail byte, or measuring would run
    // on into "Z". The lone byte still adds some width of its own, which the bounds below leave
    // open because it depends on the font.
    const std::string lone_lead("A\x88\0Z", 4);
    const int32_t lone = font->Measure(lone_lead).width;
    EXPECT_EQ(lone, font->Measure(std::string_view("A\x88", 2)).width);
    EXPECT_GT(lone, font->Measure("A").width);
    EXPECT_LT(lone, font->Measure("A").width + 2 * font->cell_height());
}

TEST(FontDrawing, MonochromeDrawsOnlyTheTwoColours) {
    FontDescription cell{24, 0, 400, "IPAGothic"};
    const auto font = LogicalFont::Create(cell);
    // The fill is neither the text nor the background colour, so pixels that Draw never touched
    // can be told from drawn ones.
    std::vector<uint32_t> pixels(48 * 24, 0x123456);
    // The fields are the address of the top row, the width, the height and the step in pixels from
    // one row to the next.
    const PixelTarget target{pixels.data(), 48, 24, 48};
    TextDrawStyle style;
    style.text_colour = 0x000000;
    style.background_colour = 0xFFFFFF;
    font->Draw(target, 0, 0, "\x88\x9F", style);  // one full-width glyph
    const int32_t cell_width = font->Measure("\x88\x9F").width;
    int black = 0;
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 48; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * 48 + x];
            if (x >= cell_width) {
                EXPECT_EQ(p, 0x123456u) << x << "," << y;  // outside the opaque cell
            } else {
                EXPECT_TRUE(p == 0 || p == 0xFFFFFF) << std::hex << p;
                black += p == 0;
            }
        }
    }
    // A loose lower bound: it shows that a glyph was drawn and not just its background, without
    // tying the test to exact outlines.
    EXPECT_GT(black, 20);
}

TEST(FontDrawing, AntialiasedBlendsAndBoldCoversMore) {
    // Counts the pixels that are no longer white, so gray edges count as much as solid black. The
    // flag is set but never cleared here, so each call gets a fresh one.
    auto count_covered = [](int32_t weight, GlyphRendering rendering, bool* saw_gray) {
        FontDescription d{48, 0, weight, "IPAGothic"};
        const auto font = LogicalFont::Create(d);
        std::vector<uint32_t> pixels(64 * 48, 0xFFFFFF);
        TextDrawStyle style{0x000000, 0xFFFFFF, false, rendering};
        font->Draw(PixelTarget{pixels.data(), 64, 48, 64}, 0, 0, "\x88\x9F", style);
        int covered = 0;
        for (uint32_t p : pixels) {
            covered += p != 0xFFFFFF;
            if (p != 0 && p != 0xFFFFFF) *saw_gray = true;
        }
        return covered;
    };
    bool gray = false;
    const int regular = count_covered(400, GlyphRendering::kAntialiased, &gray);
    EXPECT_TRUE(gray);
    bool ignored = false;
    EXPECT_GT(count_covered(700, GlyphRendering::kAntialiased, &ignored), regular);
    bool mono_gray = false;
    count_covered(400, GlyphRendering::kMonochrome, &mono_gray);
    EXPECT_FALSE(mono_gray);
}

TEST(FontDrawing, BottomUpTargetsAndClipping) {
    FontDescription d{24, 0, 400, "IPAGothic"};
    const auto font = LogicalFont::Create(d);
    // A bottom-up image 30 rows high: the top row is the last in memory.
    std::vector<uint32_t> up(16 * 30, 0x777777);
    const PixelTarget target{up.data() + 29 * 16, 16, 30, -16};
    // Both positions lie wholly outside the image, one before it and one beyond it. Neither the
    // glyphs nor their opaque background may reach a pixel.
    font->Draw(target, -100, -100, "\x88\x9F", TextDrawStyle{});
    font->Draw(target, 4000, 4000, "AAAA", TextDrawStyle{});
    EXPECT_TRUE(std::all_of(up.begin(), up.end(), [](uint32_t p) { return p == 0x777777; }));
    // The opaque cell of a space at (0, 0) covers the top 24 rows: the last in memory.
    font->Draw(target, 0, 0, " ", TextDrawStyle{});
    // With a step of -16, row y starts at (29 - y) * 16. Row 0 is at 29 * 16, and row 23, the last
    // of the cell, at 6 * 16. Row 24, at 5 * 16, is the first one left alone.
    EXPECT_EQ(up[29 * 16], 0xFFFFFFu);
    EXPECT_EQ(up[6 * 16], 0xFFFFFFu);
    EXPECT_EQ(up[5 * 16], 0x777777u);
    EXPECT_EQ(up[0], 0x777777u);
}

}  // namespace
}  // namespace mirt::platform
