// The font table: slot definitions, slot numbers, the System.dat view, the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "graphics/text/font_table.h"
#include "graphics/layers/sprite.h"

namespace mirt {
namespace {

// Drives a FontTable through slot definitions, the stored-record view and rendering. What
// DefineSlot, SetSlot and SetLogFont write is read back through GetSlot, Metrics and slot, while
// MeasureText and the Render calls turn the same slots into sizes and sprite images. Tests that
// need a table make their own, so no slot state passes from one to another. The last test rewrites
// and renders from one table on two threads at once.
std::string Face(const Font& font) { return std::string(font.log_font.face_name.data()); }

TEST(FontTable, SlotsStartAtTheDefaults) {
    FontTable table;
    for (int n = 0; n < kFontSlotCount; ++n) {
        const StoredFontSlot slot = table.GetSlot(n);
        EXPECT_EQ(slot.log_font.height, 24);
        EXPECT_EQ(slot.log_font.char_set, 128);
        EXPECT_EQ(slot.advance, 24);
        EXPECT_EQ(slot.line_height, 24);
        EXPECT_EQ(table.slot(n).factor, 2);
        // A new slot has a font record and metrics but no glyph surface yet; DefineSlot and
        // SetAllFaceNames provide one, as later tests check.
        EXPECT_FALSE(table.slot(n).has_glyph_surface());
    }
}

TEST(FontTable, DefineSlotSetsTheFontAndItsMetrics) {
    FontTable table;
    // Four parameters: advance and line height are the height.
    ASSERT_TRUE(table.DefineSlot(3, FontSlotDefinition{"IPAGothic", 20, 0, 700}));
    EXPECT_EQ(table.Metrics(3).advance, 20);
    EXPECT_EQ(table.Metrics(3).line_height, 20);
    EXPECT_EQ(table.slot(3).log_font.weight, 700);
    EXPECT_EQ(Face(table.slot(3)), "IPAGothic");
    EXPECT_TRUE(table.slot(3).has_glyph_surface());
    // Five parameters with width 12: the line height is the width.
    ASSERT_TRUE(table.DefineSlot(4, FontSlotDefinition{"IPAMincho", 22, 12, 400}));
    EXPECT_EQ(table.Metrics(4).advance, 22);
    EXPECT_EQ(table.Metrics(4).line_height, 12);
    EXPECT_EQ(table.slot(4).log_font.width, 12);
    // Six or seven: explicit advance and line height.
    ASSERT_TRUE(table.DefineSlot(5, FontSlotDefinition{"IPAGothic", 22, 0, 400, true, 26, 34}));
    EXPECT_EQ(table.Metrics(5).advance, 26);
    EXPECT_EQ(table.Metrics(5).line_height, 34);
}

TEST(FontTable, SlotNumbersOutsideTheTable) {
    FontTable table;
    // A new table holds the same values in each slot, so slot 0 serves as the expected value for
    // all of them.
    const StoredFontSlot before = table.GetSlot(0);
    for (int bad : {-1, 10, 1000}) {
        EXPECT_FALSE(table.DefineSlot(bad, FontSlotDefinition{"IPAMincho", 40, 0, 0}));
        table.SetSlot(bad, StoredFontSlot{});
    }
    for (int n = 0; n < kFontSlotCount; ++n) EXPECT_EQ(table.GetSlot(n), before) << n;

    // Measuring and rendering with a number outside 0..9 use slot 0.
    table.DefineSlot(0, FontSlotDefinition{"IPAGothic", 30, 0, 0, true, 30, 31});
    TextSize size;
    ASSERT_TRUE(table.MeasureText(12, "AB", size));
    // Each half-width letter takes half the advance of 30, so "AB" is 15 + 15 wide.
    EXPECT_EQ(size.width, 30);
    EXPECT_EQ(size.height, 31);
    EXPECT_EQ(table.Metrics(-5).line_height, 31);
    Sprite sprite;
    sprite.character[0] = 'A';
    sprite.effect = 1;
    ASSERT_TRUE(table.RenderCharText(99, sprite, TextEffectDefaults{}));
    // The image height comes from the font height of 30, not from the line height of 31 that
    // measuring reports.
    EXPECT_EQ(sprite.height, 30);
}

TEST(FontTable, FaceNamesAreCutAt31BytesOnACharacterBoundary) {
    struct Case {
        std::string face;
        std::string stored;
    };
    const std::string a30(30, 'a');
    // 30 letters and a pair would need 32 bytes, so the whole pair is dropped and no lone lead
    // byte stays behind; 29 letters and a pair are exactly 31 and fit. A zero inside the name ends
    // it early.
    const Case cases[] = {
        {std::string(40, 'x'), std::string(31, 'x')},
        {a30 + "\x88\x9F", a30},                      // the pair would need bytes 30 and 31
        {std::string(29, 'a') + "\x88\x9F", std::string(29, 'a') + "\x88\x9F"},
        {std::string("AB\0CD", 5), "AB"},
        {"", ""},
    };
    for (const Case& c : cases) {
        StoredLogFont log_font;
        // The old bytes are not zero, so the checks pass only if SetFaceName writes the terminator
        // itself, and the array's last byte too, even after a short name.
        log_font.face_name.fill('z');
        SetFaceName(log_font, c.face);
        EXPECT_EQ(std::string(log_font.face_name.data()), c.stored);
        EXPECT_EQ(log_font.face_name.back(), '\0');
    }
}

TEST(FontTable, SetAllFaceNamesRewritesEverySlot) {
    FontTable table;
    table.DefineSlot(2, FontSlotDefinition{"IPAGothic", 18, 0, 0});
    table.SetAllFaceNames("IPAMincho");
    for (int n = 0; n < kFontSlotCount; ++n) {
        EXPECT_EQ(Face(table.slot(n)), "IPAMincho");
        EXPECT_TRUE(table.slot(n).has_glyph_surface());
    }
    // Only the name is replaced; the height given by DefineSlot stays.
    EXPECT_EQ(table.slot(2).log_font.height, 18);
}

TEST(FontTable, StoreViewKeepsTheRecord) {
    FontTable table;
    StoredFontSlot value;
    value.log_font.height = -30;
    value.log_font.width = 10;
    value.log_font.weight = 400;
    value.log_font.italic = 1;
    SetFaceName(value.log_font, "IPAPGothic");
    value.advance = 28;
    value.line_height = 36;
    table.SetSlot(7, value);
    EXPECT_EQ(table.GetSlot(7), value);

    StoredLogFont only_font = value.log_font;
    only_font.height = 26;
    table.SetLogFont(8, only_font);
    EXPECT_EQ(table.GetSlot(8).log_font, only_font);
    EXPECT_EQ(table.GetSlot(8).advance, 24);  // the legacy block keeps the metrics
}

TEST(FontTable, RenderStringAndCharacterSprites) {
    FontTable table;
    table.DefineSlot(1, FontSlotDefinition{"IPAGothic", 24, 0, 0});
    TextEffectDefaults defaults;
    Sprite character;
    character.character[0] = '\x88';
    character.character[1] = '\x9F';
    character.effect = 2;
    ASSERT_TRUE(table.RenderCharText(1, character, defaults));
    ASSERT_NE(character.image, nullptr);
    EXPECT_EQ(character.height, 24);

    Sprite string;
    string.text = std::make_shared<const std::string>("\x88\x9F\x88\x9F");
    string.effect = 2;
    ASSERT_TRUE(table.RenderStringText(1, string, defaults));
    // The tolerance of 1 allows for rounding, since effect 2 measures at four times the size and
    // divides by 4. If one character measured 83, it would be 20 wide, while two would give 166 /
    // 4 = 41 and not 40.
    EXPECT_NEAR(string.width, 2 * character.width, 1);

    Sprite no_text;
    // A sprite without a string counts as success and simply gets no image.
    ASSERT_TRUE(table.RenderStringText(1, no_text, defaults));
    EXPECT_EQ(no_text.image, nullptr);
}

TEST(FontTable, MenuRewritesWhileAnotherThreadRenders) {
    FontTable table;
    std::atomic<bool> stop{false};
    std::thread menu([&] {
        // Ends after 200 rounds, or earlier once the render loop below is done.
        for (int i = 0; i < 200 && !stop.load(); ++i) {
            table.SetAllFaceNames(i % 2 ? "IPAMincho" : "IPAGothic");
            // Walks through the slots with heights from 16 to 23, so the font and its metrics
            // change under the renderer, not just the face name.
            table.DefineSlot(i % kFontSlotCount, FontSlotDefinition{"IPAPGothic", 16 + i % 8, 0, 0});
        }
    });
    TextEffectDefaults defaults;
    for (int i = 0; i < 200; ++i) {
        Sprite sprite;
        sprite.character[0] = 'A' + i % 26;
        // Effects 1 to 4 take turns, so plain and supersampled rendering both run against the
        // changing slots.
        sprite.effect = 1 + i % 4;
        ASSERT_TRUE(table.RenderCharText(i % kFontSlotCount, sprite, defaults));
        ASSERT_NE(sprite.image, nullptr);
        TextSize size;
        ASSERT_TRUE(table.MeasureText(i % kFontSlotCount, "AB", size));
    }
    stop = true;
    // The thread uses table and stop by reference, so it has to finish before they are destroyed.
    menu.join();
}

}  // namespace
}  // namespace mirt
