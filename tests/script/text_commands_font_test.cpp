// The text and font commands: the current text window, colours, font slots and their
// definitions, the text window group, the ruby slot and StrIn; and the history ring.
#include <gtest/gtest.h>

#include <string>

#include "graphics/text/font_set_images.h"
#include "script/commands/font_commands.h"
#include "script/history_ring.h"
#include "script/parameter_area.h"
#include "text_output_fixture.h"

namespace mirt::test {
namespace {

using TextCommandsFont = TextOutputFixture;

// One script runs all ten statements, so a rejected one must neither stop the run nor undo its
// neighbours. With one parameter a colour goes to the current text window, layer 10 from the
// fixture; with two, the first number names the layer.
TEST_F(TextCommandsFont, ColoursAreStoredOrBecomeNone) {
    GraphicLayer* other = engine->layer_manager->CreateLayer(12);
    EXPECT_TRUE(RunStart(
        "TextColor(-1)\n"
        "TextBorderColor(16777216)\n"
        "TextShadowColor(12, 255)\n"
        "TextColor(12, 16777215)\n"
        "TextColor(12, 1, 2)\n"        // a count the command does not take
        "TextColor(99, 5)\n"           // no such layer
        "DefaultTextShadowColor(-5)\n"
        "DefaultTextBorderColor(65280)\n"
        "DefaultFontEffect(0)\n"
        "TextAlreadyColor(7)\n"));
    // The field is compared as unsigned, so the -1 from the script reads back with all bits set.
    // The border colour below ends as a signed -1 because 16777216 is 0x1000000, one above the
    // largest 24-bit colour.
    EXPECT_EQ(layer->text_color, 0xFFFFFFFFu);
    EXPECT_EQ(layer->border_color, -1);
    EXPECT_EQ(other->shadow_color, 255);
    // 16777215 is 0xFFFFFF. Finding it here also shows that the later three-parameter call did not
    // store 1 or 2.
    EXPECT_EQ(other->text_color, 0xFFFFFFu);
    EXPECT_EQ(config->default_shadow_colour, -1);
    EXPECT_EQ(config->default_border_colour, 65280);
    // The script passed 0, yet 1 is stored: the effect number is not kept as given.
    EXPECT_EQ(config->default_text_effect, 1);
    EXPECT_EQ(config->text_already_colour, 7);
    // Without a parameter the command resets the 7 stored by the first script to -1.
    EXPECT_TRUE(RunStart("TextAlreadyColor()\n"));
    EXPECT_EQ(config->text_already_colour, -1);
}

TEST_F(TextCommandsFont, TextWindowSetSelectsTheLayerAndItsRectangle) {
    GraphicLayer* other = engine->layer_manager->CreateLayer(12);
    EXPECT_TRUE(RunStart("TextWindowSet(55)\n"));
    // The number is stored before any layer has to exist, so number and pointer can name different
    // layers.
    EXPECT_EQ(engine->current_text_layer_number, 55);
    EXPECT_EQ(engine->current_text_layer, layer);  // a missing layer keeps the old pointer
    EXPECT_TRUE(RunStart("TextWindowSet(12, 10, 20, 200, 100)\nFontSet(12, 3)\n"));
    EXPECT_EQ(engine->current_text_layer, other);
    EXPECT_EQ(other->text_rect.left, 10);
    // The last two parameters are edges, not a size: bottom is 100, where a height counted from
    // top 20 would give 120.
    EXPECT_EQ(other->text_rect.bottom, 100);
    // Setting the rectangle also moves the cursor to its top-left corner, (10, 20).
    EXPECT_EQ(other->cursor_x, 10);
    EXPECT_EQ(other->cursor_y, 20);
    EXPECT_EQ(other->font_slot, 3);
    // Six parameters are no form of the command: nothing changes.
    EXPECT_TRUE(RunStart("TextWindowSet(55, 0, 0, 9, 9, 1)\nTextWindowSet(12, 1, 2, 3, 4, 5)\n"));
    // Had the first call been accepted, the number would be 55; had the second, left would be 1.
    EXPECT_EQ(engine->current_text_layer_number, 12);
    EXPECT_EQ(other->text_rect.left, 10);
    EXPECT_EQ(other->cursor_y, 20);
    // The current text layer is only used while it still exists.
    engine->layer_manager->DeleteLayer(12);
    // The lookup answers null once layer 12 is gone, and the StrOut that follows still lets the
    // script finish normally. The pointer in other must not be used after the deletion.
    EXPECT_EQ(CurrentTextLayer(*engine), nullptr);
    EXPECT_TRUE(RunStart("StrOut(\"abc\")\n"));
}

TEST_F(TextCommandsFont, DefaultFontSetTakesFourToSevenParameters) {
    // The parameter count decides what each number means. Four are slot, face, height and weight;
    // five insert a width before the weight; six add advance and line height after the weight;
    // seven have both.
    EXPECT_TRUE(RunStart(
        "DefaultFontSet(2, \"IPAGothic\", 20, 400)\n"
        "DefaultFontSet(3, \"IPAGothic\", 20, 12, 400)\n"
        "DefaultFontSet(4, \"IPAGothic\", 20, 400, 22, 30)\n"
        "DefaultFontSet(5, \"IPAGothic\", 20, 10, 700, 18, 26)\n"
        "DefaultFontSet(6, \"IPAGothic\", 20)\n"                 // too few: nothing
        "DefaultFontSet(12, \"IPAGothic\", 20, 400)\n"           // no such slot: nothing
        "DefaultFontSet(7, \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\", 16, 400)\n"));
    auto metrics = [&](int32_t slot) { return fonts->Metrics(slot); };
    EXPECT_EQ(metrics(2).advance, 20);
    EXPECT_EQ(metrics(2).line_height, 20);
    EXPECT_EQ(metrics(3).advance, 20);
    // With no explicit metrics, slot 3 advances by its height of 20, while its line height follows
    // the width of 12.
    EXPECT_EQ(metrics(3).line_height, 12);
    EXPECT_EQ(fonts->slot(3).log_font.width, 12);
    EXPECT_EQ(metrics(4).advance, 22);
    EXPECT_EQ(metrics(4).line_height, 30);
    EXPECT_EQ(metrics(5).advance, 18);
    EXPECT_EQ(metrics(5).line_height, 26);
    EXPECT_EQ(fonts->slot(5).log_font.weight, 700);
    // The fixture defines slots 0 and 1, so 24 is what a new font table already holds for slot 6.
    EXPECT_EQ(metrics(6).advance, 24);  // untouched
    // The 36-character name is cut to 31, the 26 letters and five digits, and still ends in a zero
    // byte, which building the string from data() relies on.
    EXPECT_EQ(std::string(fonts->slot(7).log_font.face_name.data()), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
}

TEST_F(TextCommandsFont, TheTextWindowGroupKeepsSixteenLayers) {
    // Eighteen numbers are given and the first sixteen kept, so the last index, 15, holds 16.
    EXPECT_TRUE(RunStart("DefaultTextWindowGroup(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18)\n"));
    EXPECT_EQ(config->default_text_window_group_count, 16);
    EXPECT_EQ(config->default_text_window_group[15], 16);
    AppendToTextWindowGroup(*config, 10);  // a full group drops the new number
    EXPECT_EQ(config->default_text_window_group_count, 16);
    // A second call replaces the group instead of extending it; the append further down then
    // writes at index 2, the old count.
    EXPECT_TRUE(RunStart("DefaultTextWindowGroup(10, 11)\n"));
    EXPECT_EQ(config->default_text_window_group_count, 2);
    EXPECT_EQ(config->default_text_window_group[1], 11);
    AppendToTextWindowGroup(*config, 12);
    EXPECT_EQ(config->default_text_window_group_count, 3);
    EXPECT_EQ(config->default_text_window_group[2], 12);
}

TEST_F(TextCommandsFont, RubyFontSetSetsAndAnswersTheRubySlot) {
    // The setting form returns the new slot, and the form without a parameter returns the current
    // one unchanged.
    EXPECT_TRUE(RunStart("Flag[0] = RubyFontSet(3)\nFlag[1] = RubyFontSet()\n"));
    EXPECT_EQ(engine->flags[0], 3);
    EXPECT_EQ(engine->flags[1], 3);
    EXPECT_EQ(out->ruby_font_slot, 3);
}

TEST_F(TextCommandsFont, StrInReadsTheTextBackWithBitmapFontMarkup) {
    Type("XY");
    // This piece is built by hand without an image. StrIn needs its kind and the number in
    // font_slot, which becomes the 7 in "@o(7)". The layer takes the raw pointer, and the test
    // does not delete it.
    auto* original = new Sprite();
    original->kind = kSpriteOriginalFont;
    original->font_slot = 7;
    layer->AddSprite(original);
    Type(std::string(kA) + "Z");
    layer->NewLine(24);  // markers add nothing
    GraphicLayer* empty = engine->layer_manager->CreateLayer(12);
    (void)empty;
    EXPECT_TRUE(RunStart("String[0] = StrIn(10)\nString[1] = StrIn(12)\nString[2] = StrIn(99)\n"));
    ASSERT_TRUE(engine->strings[0].has_value());
    EXPECT_EQ(*engine->strings[0], std::string("XY@o(7)") + kA + "Z");
    ASSERT_TRUE(engine->strings[1].has_value());
    EXPECT_EQ(*engine->strings[1], "");
    EXPECT_EQ(*engine->strings[2], "");
    ParameterArea none;
    // Called directly with no parameters, the handler returns a value that is itself empty, unlike
    // the empty text that an empty or missing layer gives.
    const std::optional<ScriptValue> value = CommandStrIn(*engine, 0, none);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->IsEmpty());
}

TEST_F(TextCommandsFont, OriginalFontCharactersRoundTripThroughStrIn) {
    // An original-font image with one 8 x 8 character.
    Surface& image = OriginalFontSetImage();
    image.Create(8, 8, 32);
    ByteWriter frames;
    for (int32_t v : {0, 0, 8, 8, 100, 0, 0, 0}) frames.I32(v);
    frames.Zeros(kCharacterFrameBytes);
    image.characters().Read(frames.Buffer().data(), frames.Buffer().size());
    layer->text_color = 0x00FF00;
    // Original-font characters arrive both by command and as markup inside StrOut; both must
    // produce the same kind of piece and read back as the same markup.
    EXPECT_TRUE(RunStart(
        "StrOut(\"a\")\nOriginalFont(0)\nOriginalFont(5)\nStrOut(\"b@o(0)c\")\nString[0] = StrIn(10)\n"));
    std::vector<const Sprite*> pieces;
    for (int32_t i = 0; i < layer->sprite_count; ++i) pieces.push_back(layer->sprites[static_cast<size_t>(i)]);
    ASSERT_EQ(pieces.size(), 6u);
    EXPECT_EQ(pieces[1]->kind, kSpriteOriginalFont);
    // Half-width letters advance 12 and original-font cells 24, whatever the 8-pixel image size:
    // 0, 12, 36, 60, 72, 96 for the six pieces.
    EXPECT_EQ(pieces[1]->x, 12);
    EXPECT_EQ(pieces[1]->color, 0x00FF00u);
    // Character 5 does not exist: an empty cell, the font's advance wide like the others.
    EXPECT_EQ(pieces[2]->kind, kSpriteOriginalFont);
    EXPECT_EQ(pieces[2]->image, nullptr);
    EXPECT_EQ(pieces[2]->x, 36);
    EXPECT_EQ(pieces[3]->x, 60);
    EXPECT_EQ(pieces[4]->kind, kSpriteOriginalFont);
    EXPECT_EQ(pieces[4]->x, 72);
    EXPECT_EQ(pieces[5]->x, 96);
    ASSERT_TRUE(engine->strings[0].has_value());
    EXPECT_EQ(*engine->strings[0], "a@o(0)@o(5)b@o(0)c");
    // The image is reached through a free function rather than the fixture, so TearDown does not
    // release it and the test has to.
    image.Release();
    image.characters().Clear();
}

TEST_F(TextCommandsFont, HistorySoundIconPositionByType) {
    struct Case {
        int32_t type;
        int32_t x;
        int32_t y;
    };
    // Rectangle (0, 0, 300, 130), margin 30, icon 20 x 10: middle = 50 - 5, low = 90.
    const Case cases[] = {{0, 0, 0},   {1, 0, 45},    {2, 0, 90},   {3, 300, 0},   {4, 300, 45},
                          {5, 300, 90}, {6, 150, 0},   {7, 170, 90}, {8, -20, 0},   {9, -20, 45},
                          {10, -20, 90}, {11, 0, 0}};
    config->history_rows_margin = 30;
    config->history_sound_icon_position_x = 5;
    config->history_sound_icon_position_y = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        config->history_sound_icon_position_type = c.type;
        Sprite icon;
        icon.width = 20;
        icon.height = 10;
        // The last two arguments are the x positions used by types 6 and 7. Low is 130 - 30 - 10 =
        // 90, and types 8 to 10 put the icon its own width, 20, left of the rectangle.
        HistorySoundIconPosition(*config, icon, Rect{0, 0, 300, 130}, 150, 170);
        // The configured offset is added for every type, including the out-of-range 11: type 4
        // ends at (305, 52).
        EXPECT_EQ(icon.x, 5 + c.x);
        EXPECT_EQ(icon.y, 7 + c.y);
    }
}

TEST(TextHistoryRing, WrapsAfterTheThousandthPage) {
    int32_t head = 0;
    int32_t tail = 0;
    // The ring works on the caller's head and tail, so the test can follow them directly. Head is
    // the next slot to write, tail the oldest page.
    HistoryRing ring(head, tail);
    auto page = [](int32_t n) {
        HistoryCharRecord r;
        r.x = n;
        return std::vector<HistoryCharRecord>{r};
    };
    for (int32_t i = 0; i < 999; ++i) ring.Push(page(i), std::nullopt);
    EXPECT_EQ(head, 999);
    EXPECT_EQ(tail, 0);
    EXPECT_EQ(ring.size(), 999);
    // This page fills slot 999 and head wraps to 0, where tail stands. Equal indices mean an empty
    // ring, so tail moves on, and 1000 slots hold at most 999 pages.
    ring.Push(page(999), std::string("last"));
    EXPECT_EQ(head, 0);
    EXPECT_EQ(tail, 1);  // the page in slot 0 has left the ring
    EXPECT_EQ(ring.size(), 999);
    ring.Push(page(1000), std::nullopt);
    EXPECT_EQ(head, 1);
    EXPECT_EQ(tail, 2);
    EXPECT_EQ(ring.slot(0).records[0].x, 1000);
    // These 998 pushes take head from 1 to 999 and tail from 2 past the end to 0, so tail wraps as
    // well.
    for (int32_t i = 1001; i < 1999; ++i) ring.Push(page(i), std::nullopt);
    EXPECT_EQ(head, 999);
    EXPECT_EQ(tail, 0);
    ring.Push(page(1999), std::nullopt);
    EXPECT_EQ(head, 0);
    EXPECT_EQ(tail, 1);
    ring.Clear();
    EXPECT_EQ(head, 0);
    EXPECT_EQ(tail, 0);
    EXPECT_TRUE(ring.empty());
    // Slot 999 held page 1999, so Clear empties the stored pages as well as resetting the indices.
    EXPECT_EQ(ring.slot(999).count(), 0);
}

TEST(TextHistoryRing, CharRecordsAreTwentyEightLittleEndianBytes) {
    HistoryCharRecord r;
    r.layer = 10;
    r.kind = 3;
    r.x = -2;
    r.y = 48;
    r.character[0] = '\x82';
    r.character[1] = '\xa0';
    r.font_slot = 1;
    r.colour = 0x123456;
    ByteWriter w;
    r.Write(w);
    const std::vector<uint8_t>& b = w.Buffer();
    ASSERT_EQ(b.size(), kHistoryCharRecordBytes);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[4], 3);
    // -2 is stored as FE FF FF FF, lowest byte first, so the checks cover both the byte order and
    // the sign.
    EXPECT_EQ(b[8], 0xFE);
    EXPECT_EQ(b[11], 0xFF);
    EXPECT_EQ(b[16], 0x82);
    EXPECT_EQ(b[17], 0xA0);
    // The character field takes four bytes; a two-byte character leaves the other two zero.
    EXPECT_EQ(b[18], 0);
    EXPECT_EQ(b[19], 0);
    EXPECT_EQ(b[24], 0x56);
    EXPECT_EQ(b[26], 0x12);
    HistoryCharRecord back;
    ASSERT_TRUE(back.Read(b.data(), b.size()));
    EXPECT_EQ(back.x, -2);
    EXPECT_EQ(back.colour, 0x123456);
    EXPECT_EQ(back.character[1], '\xa0');
    // One byte short of a full record is refused.
    EXPECT_FALSE(back.Read(b.data(), 27));
}

}  // namespace
}  // namespace mirt::test
