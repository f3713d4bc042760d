// A slot laid out on a layer (GraphicCreateSaveData with the SaveDataDisplay settings),
// and the date formatter it prints with.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "graphics/layers/sprite.h"
#include "parameter_operands.h"
#include "save_fixture.h"
#include "script/commands/save_commands.h"
#include "script/save/date_format.h"

namespace mirt::test {
namespace {

// Values are taken from the list in order, one for each integer conversion, and one more for each
// "*".
TEST(DateFormat, PrintsIntegerConversionsAsPrintfDoes) {
    struct Case {
        const char* format;
        std::vector<int32_t> values;
        const char* expected;
    };
    // In the "*" case the six values go in pairs: width 4 prints 1, width 3 prints 2 left-aligned,
    // precision 3 prints 5 as 005. Conversions copied as text use up no value, so in "%s %n %f %d"
    // the 7 is still there for %d.
    const Case cases[] = {
        {"%4.4d/%2.2d/%2.2d %2.2d:%2.2d", {2024, 3, 5, 14, 7}, "2024/03/05 14:07"},
        {"%d/%d", {2024, 3}, "2024/3"},
        {"%d %d %d", {1}, "1 0 0"},  // missing values are 0
        {"[%5d][%-5d][%05d][%+d][% d]", {42, 42, 42, 42, 42}, "[   42][42   ][00042][+42][ 42]"},
        {"%x %X %#x %o %#o %u", {255, 255, 255, 8, 8, -1}, "ff FF 0xff 10 010 4294967295"},
        {"%c%c%%", {'o', 'k'}, "ok%"},
        {"%s %n %f %d", {7}, "%s %n %f 7"},  // other conversions are text
        {"%*d|%-*d|%.*d", {4, 1, 3, 2, 3, 5}, "   1|2  |005"},
        {"%ld %hd %lld", {1, 2, 3}, "1 2 3"},
        {"%.0d|%.d|%5.3d", {0, 0, 7}, "||  007"},
        {"%d", {INT32_MIN}, "-2147483648"},
        {"end %", {}, "end %"},
        {"%5", {}, "%5"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateText(c.format, c.values), c.expected) << c.format;
    const std::vector<int32_t> one{1};
    // A huge width or a long plain text is cut at the limit, so a format taken from a script
    // cannot make the result grow without bound.
    EXPECT_EQ(FormatDateText("%999999999d", one).size(), kDateTextMax);
    EXPECT_EQ(FormatDateText(std::string(400, 'a'), {}).size(), kDateTextMax);
}

TEST(DateFormat, ItemCodesGiveTheirParts) {
    const platform::LocalDateTime t{2024, 3, 5, 14, 7, 9, 0, 2};
    // Paired by position with the values below. Code 2 is the year without its century (2024 gives
    // 24), and 11 gives the last field of t, the day of the week, where 2 is Tuesday.
    const int32_t codes[] = {1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, -1};
    const int32_t values[] = {2024, 24, 3, 5, 0, 0, 2, 14, 7, 9, 0, 0};
    for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(DateItemValue(codes[i], t), values[i]) << codes[i];
}

class SaveDisplayTest : public SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        // The engine is created after the base fixture is ready and, in TearDown, destroyed before
        // the base is taken down.
        t = std::make_unique<SaveTestEngine>();
    }
    void TearDown() override {
        t.reset();
        SaveFixture::TearDown();
    }

    // Calls a command handler as a script statement would. ops is held by value, so the storage
    // that area() binds to stays alive through the call.
    int32_t Run(std::optional<ScriptValue> (*handler)(EngineState&, int32_t, ParameterArea&), Operands ops) {
        const std::optional<ScriptValue> v = handler(*t->engine, ops.count(), ops.area());
        // A command without a result gives -999, which cannot be mistaken for the 0 and 1 the
        // tests expect.
        return v ? v->number : -999;
    }
    // Slot n saved, its file's time set to 5 March 2024 14:07 local time.
    void SaveAt2024(int n, const std::string& comment = "") {
        // Saving comes first because it writes the file, which would replace a time set earlier.
        ASSERT_TRUE(SaveSlotWithComment(*t->engine, n, comment));
        std::tm tm{};
        // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
        tm.tm_year = 124;
        tm.tm_mon = 2;
        tm.tm_mday = 5;
        tm.tm_hour = 14;
        tm.tm_min = 7;
        // The middle of the minute: the small inaccuracy of the clock conversion below cannot move
        // the printed time to another minute.
        tm.tm_sec = 30;
        // Lets mktime find out whether daylight saving applies; a fixed answer could shift the
        // hour in some time zones.
        tm.tm_isdst = -1;
        const std::time_t when = std::mktime(&tm);
        char name[32];
        std::snprintf(name, sizeof name, "savedata.%03d", n);
        const auto path = game.path() / name;
        const auto now_file = std::filesystem::file_time_type::clock::now();
        const auto now_system = std::chrono::system_clock::now();
        // The file clock and the system clock may count from different starting points, so the
        // distance from now is carried over instead of the absolute time.
        std::filesystem::last_write_time(
            path, now_file + std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
                                 std::chrono::system_clock::from_time_t(when) - now_system));
    }
    GraphicLayer* Layer(int32_t n) { return t->manager().FindLayer(n); }
    // The texts of the visible string sprites of a layer, in slot order.
    std::vector<std::string> Strings(int32_t n) {
        // A missing layer gives an empty list, and empty sprite slots are passed over, so a test
        // can compare the result without checking first.
        std::vector<std::string> out;
        GraphicLayer* layer = Layer(n);
        for (int32_t i = 0; layer != nullptr && i < layer->sprite_count; ++i) {
            const Sprite* s = layer->sprites[static_cast<size_t>(i)];
            if (s != nullptr && s->text && s->visible) out.push_back(*s->text);
        }
        return out;
    }
    // Finds the slot's picture by its sprite kind; null means that there is no such layer or that
    // no picture was laid on it.
    const Sprite* Thumbnail(int32_t n) {
        GraphicLayer* layer = Layer(n);
        for (int32_t i = 0; layer != nullptr && i < layer->sprite_count; ++i) {
            const Sprite* s = layer->sprites[static_cast<size_t>(i)];
            if (s != nullptr && s->kind == kSpriteOwnedImage) return s;
        }
        return nullptr;
    }

    std::unique_ptr<SaveTestEngine> t;
};

TEST_F(SaveDisplayTest, ASlotShowsItsThumbnailDateAndComments) {
    // Set before the slots are saved, because the title is stored with them and comes back as the
    // string after the date.
    t->window->title = "Chapter One";
    SaveAt2024(1, "my comment");
    SaveAt2024(2);
    EXPECT_EQ(Run(CommandGraphicCreateSaveData, Operands().N(40).N(2).N(100).N(200)), 1);
    GraphicLayer* layer = Layer(40);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->visible);
    EXPECT_EQ(layer->x, 100.0);
    EXPECT_EQ(layer->y, 200.0);
    const Sprite* thumbnail = Thumbnail(40);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_TRUE(thumbnail->visible);
    EXPECT_EQ(thumbnail->x, 5);
    EXPECT_EQ(thumbnail->width, 80);
    // Slot 2 was saved with an empty comment, which adds no string.
    EXPECT_EQ(Strings(40), (std::vector<std::string>{"2024/03/05 14:07", "Chapter One"}));

    // Slot 1 has its comment too; the layer is made anew.
    EXPECT_EQ(Run(CommandGraphicCreateSaveData, Operands().N(40).N(1).N(0).N(0)), 1);
    EXPECT_EQ(Strings(40).size(), 3u);
    EXPECT_EQ(Strings(40).back(), "my comment");
}

TEST_F(SaveDisplayTest, WrongCountsAndMissingSlotsBuildNothing) {
    SaveAt2024(1);
    GraphicLayer* existing = t->manager().CreateLayer(40);
    // A mark to recognise the layer by: had the command rebuilt layer 40 before finding the error,
    // this would be lost.
    existing->x = 7;
    // Three operands where four are needed. The next call has the right count but names slot 9,
    // which was not saved.
    EXPECT_EQ(Run(CommandGraphicCreateSaveData, Operands().N(40).N(1).N(0)), 0);
    EXPECT_EQ(Run(CommandGraphicCreateSaveData, Operands().N(40).N(9).N(0).N(0)), 0);
    EXPECT_EQ(Layer(40), existing);
    EXPECT_EQ(existing->x, 7.0);
    EXPECT_EQ(t->config->default_text_effect, 2) << "the default effect is put back";
}

TEST_F(SaveDisplayTest, TheSettingsChooseThePartsAndTheirPlaces) {
    t->engine->index_text = "0123456789";
    SaveAt2024(1);
    // Two date items: only year and month reach the format.
    Run(CommandSaveDataDisplaySetToDate, Operands().N(1).N(2).T("%d-%d-%d").N(1).N(3).N(0).N(4));
    Run(CommandSaveDataDisplaySetToGraphic, Operands().N(9));  // one parameter hides the thumbnail
    t->config->save_data_index_comment_start_length = 4;
    EXPECT_EQ(Run(CommandGraphicCreateSaveData, Operands().N(40).N(1).N(0).N(0)), 1);
    EXPECT_EQ(Thumbnail(40), nullptr);
    // The third %d has no item left and prints 0. The index text loses its first four characters:
    // "0123456789" from position 4 is "456789".
    EXPECT_EQ(Strings(40), (std::vector<std::string>{"2024-3-0", "456789"}));

    Run(CommandSaveDataDisplaySetToGraphic, Operands().N(30).N(31).N(9));  // three: placed, size kept
    t->config->save_data_index_comment_start_length = 10;                    // past the end: no comment 1
    // Without operands comment 1 is switched off; the call with two operands further down switches
    // it on again.
    Run(CommandSaveDataDisplaySetToComment1, Operands());
    EXPECT_EQ(Run(CommandGraphicCreateSaveData, Operands().N(40).N(1).N(0).N(0)), 1);
    // A further call with coordinates brings back the picture hidden before.
    ASSERT_NE(Thumbnail(40), nullptr);
    EXPECT_EQ(Thumbnail(40)->x, 30);
    EXPECT_EQ(Thumbnail(40)->y, 31);
    EXPECT_EQ(Thumbnail(40)->width, 80);
    EXPECT_EQ(Strings(40).size(), 1u);
    t->config->save_data_index_comment_start_length = -3;  // read as 0
    Run(CommandSaveDataDisplaySetToComment1, Operands().N(1).N(1));
    Run(CommandGraphicCreateSaveData, Operands().N(40).N(1).N(0).N(0));
    EXPECT_EQ(Strings(40).back(), "0123456789");
}

TEST_F(SaveDisplayTest, CommentTwoIsTypesetIntoItsRectangle) {
    const std::string a = "\x82\xa0";  // あ
    const std::string maru = "\x81\x42";  // 。
    // Eleven full-width characters, more than two lines of the rectangle hold, with the full stop
    // in fourth place, where the line break would fall.
    SaveAt2024(1, a + a + a + maru + a + a + a + a + a + a + a);
    // The date and comment 1 are switched off, so the text sprites collected below belong to
    // comment 2 alone.
    Run(CommandSaveDataDisplaySetToDate, Operands());
    Run(CommandSaveDataDisplaySetToComment1, Operands());
    // Two lines of 16-pixel text, 64 pixels wide: three full-width characters a line.
    Run(CommandSaveDataDisplaySetToComment2, Operands().N(0).N(0).N(64).N(40));
    EXPECT_EQ(Run(CommandGraphicCreateSaveData, Operands().N(40).N(1).N(0).N(0)), 1);
    std::vector<const Sprite*> chars;
    GraphicLayer* layer = Layer(40);
    for (int32_t i = 0; i < layer->sprite_count; ++i)
        if (layer->sprites[static_cast<size_t>(i)]->kind == kSpriteText) chars.push_back(layer->sprites[static_cast<size_t>(i)]);
    // Guards the fixed index 3 used next.
    ASSERT_GE(chars.size(), 5u);
    // "。" after three characters fits the first line (it would have wrapped otherwise).
    EXPECT_EQ(std::string(chars[3]->character, 2), maru);
    // The same height as the first character means the same line: 64 pixels hold four characters
    // of 16, three letters and the full stop.
    EXPECT_EQ(chars[3]->y, chars[0]->y);
    EXPECT_EQ(std::string(chars.back()->character, 2), "\x81\x63") << "a text that does not fit ends with an ellipsis";
    EXPECT_EQ(layer->text_rect.right, 0) << "the layer's own rectangle is put back";

    // With two parameters comment 2 is one line at (x, y).
    Run(CommandSaveDataDisplaySetToComment2, Operands().N(3).N(4));
    Run(CommandGraphicCreateSaveData, Operands().N(40).N(1).N(0).N(0));
    // Back to a single string sprite, not one sprite per character.
    ASSERT_EQ(Strings(40).size(), 1u);
    // The thumbnail is still on in this test, so the comment is not the layer's first sprite.
    EXPECT_EQ(Layer(40)->sprites[1]->x, 3);
}

}  // namespace
}  // namespace mirt::test
