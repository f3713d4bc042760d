// The typesetter on a text window: wrapping, hanging punctuation, ruby, no-break groups,
// the page-full feed and the history pages it records, with IPAGothic through the font
// table onto layer sprites.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "graphics/text/text_placement.h"
#include "text_output_fixture.h"

namespace mirt::test {
namespace {

struct Placed {
    int index;  // character sprite index; negative counts from the end
    const char* character;
    int32_t x;
    int32_t y;
};

struct TypesettingCase {
    const char* name;
    std::string text;
    size_t characters;  // character sprites drawn
    std::vector<Placed> placed;
};

using TextOutputTypesetting = TextOutputFixture;

TEST_F(TextOutputTypesetting, LineBreakingTable) {
    const std::vector<TypesettingCase> cases = {
        {"wrap at the right edge", Repeat(kA, 10), 10, {{8, kA, 192, 24}, {9, kA, 0, 48}}},
        {"a full stop after a wrap hangs", Repeat(kA, 9) + kMaru + kI, 11, {{9, kMaru, 216, 24}, {10, kI, 0, 48}}},
        {"a closing bracket before a full stop begins the line", Repeat(kA, 9) + kClose + kMaru, 11,
         {{9, kClose, 0, 48}, {10, kMaru, 24, 48}}},
        {"a hanging comma drops the ideographic spaces after it",
         Repeat(kA, 9) + kTen + kSpace + kSpace + kI, 11, {{9, kTen, 216, 24}, {10, kI, 0, 48}}},
        {"a no-break group that does not fit wraps first", Repeat(kA, 7) + "@m(4)" + kA + kI + kU + kE, 11,
         {{6, kA, 144, 24}, {7, kA, 0, 48}, {10, kE, 72, 48}}},
        {"a no-break group that fits stays", std::string("@m(4)") + kA + kI + kU + kE, 4,
         {{0, kA, 0, 24}, {3, kE, 72, 24}}},
        {"@r without a parenthesis is typed", "@rx", 3, {{0, "@", 0, 24}, {1, "r", 12, 24}, {2, "x", 24, 24}}},
        {"a hanging comma at the end of the text", Repeat(kA, 9) + kTen, 10, {{9, kTen, 216, 24}}},
    };
    for (const TypesettingCase& c : cases) {
        SCOPED_TRACE(c.name);
        layer->ClearText();
        Type(c.text);
        const std::vector<const Sprite*> chars = Characters();
        ASSERT_EQ(chars.size(), c.characters);
        for (const Placed& p : c.placed) {
            const Sprite* s = chars[static_cast<size_t>(p.index)];
            EXPECT_EQ(CharOf(s), p.character) << "character " << p.index;
            EXPECT_EQ(s->x, p.x) << "character " << p.index;
            EXPECT_EQ(s->y, p.y) << "character " << p.index;
        }
        EXPECT_FALSE(layer->page_full);
    }
}

TEST_F(TextOutputTypesetting, RubyIsCentredOverThePreviousCharactersInTheRubyFont) {
    out->ruby_font_slot = 1;  // 12 pixels: the two ruby characters are 24 wide
    Type(std::string(kKan) + kJi + "@r(2," + kKa + kN + ")" + kA);
    const std::vector<const Sprite*> chars = Characters();
    ASSERT_EQ(chars.size(), 5u);
    // Over the 48 pixels of the two characters, right above them.
    EXPECT_EQ(CharOf(chars[2]), kKa);
    EXPECT_EQ(chars[2]->x, 12);
    EXPECT_EQ(chars[2]->y, 12);
    EXPECT_EQ(chars[2]->font_slot, 1);
    EXPECT_EQ(CharOf(chars[3]), kN);
    EXPECT_EQ(chars[3]->x, 24);
    EXPECT_EQ(chars[3]->font_slot, 1);
    // The cursor is where it was: the text goes on after the base characters.
    EXPECT_EQ(CharOf(chars[4]), kA);
    EXPECT_EQ(chars[4]->x, 48);
    EXPECT_EQ(chars[4]->y, 24);
    EXPECT_EQ(chars[4]->font_slot, 0);
    // The ruby glyphs are smaller than the base glyphs.
    EXPECT_LT(chars[2]->height, chars[0]->height);
}

TEST_F(TextOutputTypesetting, MarkupItemsConsumeTheirWholeExtent) {
    struct Case {
        std::string text;
        int32_t consumed;
    };
    const Case cases[] = {
        {"@r(2,ab)cd", 8},
        {"@r(2,ab", 7},         // no ")" before the end
        {"@r(2,ab\ncd", 7},     // a line break ends it
        {"@m(3)abc", 5},
        {"@m()abc", 4},         // count 0
        {"@r(1)x", 5},          // no comma: no ruby text, nothing drawn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        layer->ClearText();
        EXPECT_EQ(OutputChar(*out, layer, c.text.c_str()), c.consumed);
        EXPECT_EQ(layer->cursor_x, 0);
    }
    // Markup longer than its limit is still consumed whole.
    const std::string long_ruby = "@r(1," + std::string(400, 'a') + ")";
    EXPECT_EQ(OutputChar(*out, layer, long_ruby.c_str()), static_cast<int32_t>(long_ruby.size()));
    EXPECT_EQ(OutputChar(*out, nullptr, "abc"), 3);  // no layer: all of it, nothing drawn
    EXPECT_EQ(OutputChar(*out, layer, ""), 0);
    EXPECT_EQ(OutputChar(*out, layer, nullptr), 0);
}

TEST_F(TextOutputTypesetting, AFullPageIsFedIntoTheHistoryBeforeTheNextCharacter) {
    NoGameWindow();  // the player's key wait then returns at once
    engine->pending_voice_names = "voice01.ogg";
    // Four lines of nine: the wrap onto the fifth line fills the page.
    Type(Repeat(kA, 36));
    EXPECT_TRUE(layer->page_full);
    EXPECT_TRUE(out->history.empty());
    Type(kI);
    EXPECT_FALSE(layer->page_full);
    ASSERT_EQ(out->history.size(), 1);
    const HistoryEntry& page = out->history.slot(0);
    ASSERT_EQ(page.count(), 36);
    EXPECT_EQ(page.records[9].x, 0);
    EXPECT_EQ(page.records[9].y, 24);  // relative to the text rectangle
    EXPECT_EQ(page.records[35].x, 192);
    EXPECT_EQ(page.records[35].y, 72);
    EXPECT_EQ(page.records[0].layer, 10);
    EXPECT_EQ(page.records[0].kind, kSpriteText);
    EXPECT_EQ(std::string(page.records[0].character, 2), kA);
    EXPECT_EQ(page.records[0].colour, 0xFFFFFF);
    ASSERT_TRUE(page.voice_names.has_value());
    EXPECT_EQ(*page.voice_names, "voice01.ogg");
    EXPECT_EQ(page.voice_names_length(), 12);
    // The voice of a text that runs over the page belongs to the next page too.
    ASSERT_TRUE(engine->pending_voice_names.has_value());
    EXPECT_EQ(*engine->pending_voice_names, "voice01.ogg");
    // The new page starts at the top-left of the text rectangle.
    const std::vector<const Sprite*> chars = Characters();
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(CharOf(chars[0]), kI);
    EXPECT_EQ(chars[0]->x, 0);
    EXPECT_EQ(chars[0]->y, 24);
}

TEST_F(TextOutputTypesetting, AFullStopHangsOnTheLastLineOfAFullPage) {
    NoGameWindow();
    Type(Repeat(kA, 36) + kMaru);
    const std::vector<const Sprite*> chars = Characters();
    ASSERT_EQ(chars.size(), 37u);
    EXPECT_EQ(chars[36]->x, 216);
    EXPECT_EQ(chars[36]->y, 96);
    EXPECT_TRUE(layer->page_full);
    Type(kI);
    ASSERT_EQ(out->history.size(), 1);
    EXPECT_EQ(out->history.slot(0).count(), 37);
}

TEST_F(TextOutputTypesetting, CharactersAreRenderedByTheLayersFontSlot) {
    layer->text_color = 0x00FF00;
    layer->font_effect = 1;  // plain: the mask is the glyph itself
    Type(kA);
    const std::vector<const Sprite*> chars = Characters();
    ASSERT_EQ(chars.size(), 1u);
    const Sprite* s = chars[0];
    ASSERT_NE(s->image, nullptr);
    EXPECT_TRUE(s->visible);
    EXPECT_EQ(s->color, 0x00FF00u);
    // The same glyph as the font slot renders on its own.
    TextStyle style{0x00FF00, 1, -1, -1};
    std::unique_ptr<Surface> expected =
        fonts->RenderTextImage(0, kA, style, TextEffectDefaultsFrom(*config));
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(s->width, expected->width());
    ASSERT_EQ(s->height, expected->height());
    int drawn = 0;
    for (int32_t y = 0; y < s->height; ++y) {
        for (int32_t x = 0; x < s->width; ++x) {
            const uint32_t mask = s->image->MaskPixel(x, y) & 0xFFFFFF;
            EXPECT_EQ(mask, expected->MaskPixel(x, y) & 0xFFFFFF);
            if (mask != 0xFFFFFF) {
                ++drawn;
                EXPECT_EQ(s->image->Pixel(x, y) & 0xFFFFFF, 0x00FF00u);
            }
        }
    }
    // A 24-pixel hiragana covers a good part of its cell.
    EXPECT_GT(drawn, 40);
}

TEST_F(TextOutputTypesetting, RecordHistoryTakesEachPageOnce) {
    GraphicLayer* other = engine->layer_manager->CreateLayer(12);
    Type(kA);
    layer->NewLine(24);
    Type(other, "b");
    // Layer 10 is named twice (a group that had it appended again): its text is taken once.
    const int32_t layers[] = {10, 12, 10, 99};
    EXPECT_TRUE(RecordHistory(*out, layers));
    ASSERT_EQ(out->history.size(), 1);
    const HistoryEntry& page = out->history.slot(0);
    ASSERT_EQ(page.count(), 3);
    EXPECT_EQ(page.records[1].kind, kSpriteLineMarker);
    EXPECT_EQ(page.records[1].y, 24);
    EXPECT_EQ(page.records[2].layer, 12);
    EXPECT_EQ(std::string(page.records[2].character, 2), std::string("b\0", 2));
    EXPECT_FALSE(page.voice_names.has_value());
    EXPECT_EQ(page.voice_names_length(), 0);
    // Recorded layers are not recorded again until their text is cleared.
    EXPECT_TRUE(RecordHistory(*out, layers));
    EXPECT_EQ(out->history.size(), 1);
    layer->ClearText();
    Type(kI);
    EXPECT_TRUE(RecordHistory(*out, layers));
    EXPECT_EQ(out->history.size(), 2);
    engine->pending_voice_names = "v.ogg";
    ClearHistory(*engine);
    EXPECT_TRUE(out->history.empty());
    EXPECT_EQ(engine->history_head, 0);
    EXPECT_FALSE(engine->pending_voice_names.has_value());
}

TEST_F(TextOutputTypesetting, APieceThatCannotBeShownStillTakesItsCell) {
    struct Case {
        const char* name;
        bool layer_full;
        std::function<void()> put;
        int32_t advance;
        int32_t pieces_added;
    };
    const Case cases[] = {
        {"a character on a full layer", true, [&] { Type("a"); }, 12, 0},
        {"a full-width character on a full layer", true, [&] { Type(kA); }, 24, 0},
        {"a graphic-font character on a full layer", true, [&] { PutGraphicFontChar(*layer, *fonts, 0); }, 24, 0},
        {"a graphic-font character the image lacks", false, [&] { PutGraphicFontChar(*layer, *fonts, 7); }, 24, 1},
        {"an original-font character the image lacks", false,
         [&] { PutOriginalFontCharDefault(*layer, *fonts, 7); }, 24, 1},
    };
    const int32_t window_number = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layer->DeleteAllSprites();
        layer->ClearText();
        if (c.layer_full) {
            for (int32_t i = 0; i < kMaxSpritesPerLayer; ++i) ASSERT_TRUE(layer->AddSprite(new Sprite()));
        }
        const int32_t before = layer->sprite_count;
        c.put();
        EXPECT_EQ(layer->cursor_x, c.advance);
        EXPECT_EQ(layer->last_x, c.advance);
        ASSERT_EQ(layer->sprite_count - before, c.pieces_added);
        if (c.pieces_added == 0) continue;
        // An empty cell: nothing to draw, but a piece of the page all the same.
        const Sprite* piece = layer->sprites[static_cast<size_t>(before)];
        EXPECT_EQ(piece->image, nullptr);
        EXPECT_EQ(piece->x, 0);
        EXPECT_EQ(piece->y, kTextRect.top);
        const int32_t pages = out->history.size();
        EXPECT_TRUE(RecordHistory(*out, std::span<const int32_t>(&window_number, 1)));
        ASSERT_EQ(out->history.size(), pages + 1);
        EXPECT_EQ(out->history.slot(pages).count(), 1);
    }
}

TEST_F(TextOutputTypesetting, APageFeedRedrawsUnlessTextIsSkipped) {
    struct Case {
        bool skipping;
        uint8_t skip_draw_smooth;
        bool redrawn;
    };
    const Case cases[] = {
        {false, 0, true},
        {false, 1, true},
        {true, 0, false},
        {true, 1, false},
    };
    WriteScript("start.mts", "\n");
    engine->RunScriptFile("start.mts");
    ASSERT_NE(engine->top_frame, nullptr);
    engine->top_frame->skip_mode = 1;
    const int32_t window_number = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "skipping " << c.skipping << " smooth " << int{c.skip_draw_smooth});
        config->skip_mode = c.skipping ? 1 : 0;
        config->skip_draw_smooth = c.skip_draw_smooth;
        Type(kA);
        engine->layer_manager->MarkAllDirty();
        FeedTextPage(*out, std::span<const int32_t>(&window_number, 1), false);
        EXPECT_TRUE(Characters().empty());
        // A redraw takes the dirty rectangle; without one it waits for the frame thread.
        EXPECT_EQ(engine->layer_manager->HasDirty(), !c.redrawn);
    }
}

}  // namespace
}  // namespace mirt::test
