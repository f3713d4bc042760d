/*
 * Writes and reads System.dat in a temporary game folder and checks both the values that come back
 * and the exact byte layout. A Read has to run before Write does anything, even when there is no
 * file yet. A second configuration and reader stand for the next run of the game and show what
 * really passed through the file. The other tests patch, cut or forge the bytes, or replace the
 * file writer, to cover older layouts, failures and the backup copy.
 */
#include "shell/system_data.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "shell/in_game_folder.h"
#include "platform/clock.h"
#include "shell/byte_io.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

class SystemDataTest : public ::testing::Test {
protected:
    // Two attempts per round keep the failure test short; FailedWriteKeepsThePreviousFile counts
    // on this number.
    SystemDataTest() { data.SetRetry({2, 1}); }

    // A fresh configuration, fonts and reader, as in a new run.
    struct Run {
        std::unique_ptr<SystemConfig> config = std::make_unique<SystemConfig>();
        StoredFontTable fonts;
        platform::ScriptedPrompts prompts;
        SystemData data{*config, fonts, prompts};
    };

    // Call this after a successful write, since the file has to exist.
    std::vector<uint8_t> FileBytes() { return *folder.game.Read("System.dat"); }

    test::InGameFolder folder;
    std::unique_ptr<SystemConfig> config = std::make_unique<SystemConfig>();
    StoredFontTable fonts;
    platform::ScriptedPrompts prompts;
    // Declared after config, fonts and prompts because its initializer uses them, and members are
    // built in the order of declaration.
    SystemData data{*config, fonts, prompts};
};

TEST_F(SystemDataTest, WriteIsRefusedUntilARead) {
    // Reports success although nothing is written. A run that has not loaded the file yet thus
    // cannot replace it with blank values.
    EXPECT_TRUE(data.Write());
    EXPECT_FALSE(folder.game.Exists("System.dat"));
    config->global_flag[5] = 9;
    EXPECT_FALSE(data.Read());  // missing: no error, flags zeroed
    EXPECT_EQ(config->global_flag[5], 0);
    // A missing file counts as a completed read; otherwise the first run of a game could not save.
    EXPECT_TRUE(data.ReadRan());
}

TEST_F(SystemDataTest, RoundTripAndLayout) {
    data.Read();
    config->global_flag[0] = -1;
    config->global_flag[9999] = 77;
    config->global_string[3] = "\x82\xA0";  // a two-byte text
    config->hero_name = "Taro";
    config->text_speed = 12;
    config->transition_mode = 1;
    config->start_in_full_screen = 1;
    config->stored_value1 = 5;
    config->stored_value2 = -6;
    config->select_flag1 = 1;
    config->keep_voices_on_click = 1;
    config->draw_mode = 1;
    config->keep_resolution = 1;
    config->wait_vertical_blank = 1;
    config->play_time_total = 100;
    // The half second is slack: 10.5 seconds count as 10 full ones, and the total stays at 110 as
    // long as the lines up to the write take less than 500 ms.
    config->play_time_start = platform::TickCount() - 10500;  // ten and a half seconds of play
    fonts.slots[2].log_font.height = 0;  // written as 76 zero bytes
    fonts.slots[1].advance = 31;
    fonts.slots[1].log_font.face_name = {'M', 'S'};
    ASSERT_TRUE(data.Write());
    // The backup copy exists during the write and is removed once it has succeeded.
    EXPECT_FALSE(folder.game.Exists("System.dat.bak"));

    const std::vector<uint8_t> b = FileBytes();
    // The layout in numbers: a header of 104 bytes, 10000 flags of 4 bytes up to 40104, 4 bytes of
    // text, then from 40108 a table of 10000 entries of 8 bytes. The font block starts at 120108
    // with a 4-byte record size and ten records of 76 bytes, so the hero name begins at 120872.
    const size_t strings = 104 + 40000;
    const size_t table = strings + 4;  // one text of two bytes, its zero and one more zero
    const size_t font_block = table + 80000;
    const size_t hero = font_block + 764;
    ASSERT_EQ(b.size(), hero + 5);
    EXPECT_EQ(ReadU32(b, 16), 104u);
    EXPECT_EQ(ReadU32(b, 24), 104u);
    EXPECT_EQ(ReadU32(b, 28), 40000u);
    EXPECT_EQ(ReadU32(b, 32), font_block);
    EXPECT_EQ(ReadU32(b, 36), 764u);
    EXPECT_EQ(ReadU32(b, 68), hero);
    EXPECT_EQ(ReadU32(b, 72), 5u);
    EXPECT_EQ(ReadU32(b, 80), table);
    EXPECT_EQ(ReadU32(b, 84), 80000u);
    // A table entry is an offset followed by a length. Entry 3 points at the text, while entry 2
    // has offset 0 because its string was not set.
    EXPECT_EQ(ReadU32(b, table + 3 * 8), strings);
    EXPECT_EQ(ReadU32(b, table + 3 * 8 + 4), 4u);
    EXPECT_EQ(ReadU32(b, table + 2 * 8), 0u);
    EXPECT_EQ(ReadU32(b, font_block), 76u);
    for (size_t i = 0; i < 76; ++i) ASSERT_EQ(b[font_block + 4 + 2 * 76 + i], 0) << i;
    EXPECT_EQ(ReadU32(b, 88), 110u);

    Run next;
    // A marker value: it can survive the read just if the empty slot 2 is skipped.
    next.fonts.slots[2].advance = 99;
    ASSERT_TRUE(next.data.Read());
    EXPECT_EQ(next.config->global_flag[0], -1);
    EXPECT_EQ(next.config->global_flag[9999], 77);
    EXPECT_EQ(next.config->global_string[3], std::optional<std::string>("\x82\xA0"));
    EXPECT_FALSE(next.config->global_string[4].has_value());
    EXPECT_EQ(next.config->hero_name, "Taro");
    EXPECT_EQ(next.config->text_speed, 12);
    EXPECT_EQ(next.config->transition_mode, 1);
    EXPECT_EQ(next.config->start_in_full_screen, 1);
    EXPECT_EQ(next.config->stored_value1, 5);
    EXPECT_EQ(next.config->stored_value2, -6);
    EXPECT_EQ(next.config->select_flag1, 1);
    EXPECT_EQ(next.config->select_flag2, 0);
    EXPECT_EQ(next.config->keep_voices_on_click, 1);
    EXPECT_EQ(next.config->draw_mode, 1);
    EXPECT_EQ(next.config->keep_resolution, 1);
    EXPECT_EQ(next.config->wait_vertical_blank, 1);
    EXPECT_EQ(next.config->play_time_total, 110u);
    EXPECT_EQ(next.fonts.slots[1], fonts.slots[1]);
    EXPECT_EQ(next.fonts.slots[2].advance, 99);  // a slot of height 0 is left as it was
}

TEST_F(SystemDataTest, StoredHeaderOf64Bytes) {
    data.Read();
    config->hero_name = "Hanako";
    config->play_time_total = 50;
    config->draw_mode = 1;
    config->wait_vertical_blank = 1;
    ASSERT_TRUE(data.Write());
    std::vector<uint8_t> b = FileBytes();
    // Patches the low byte of the stored header size, from 104 to 64. The bytes beyond stay in the
    // file, but the reader must treat them as not part of the header.
    b[16] = 64;
    folder.game.Write("System.dat", b);

    Run next;
    next.config->hero_name = "default";
    next.config->draw_mode = 1;
    ASSERT_TRUE(next.data.Read());
    // The fields for the hero name (68 and 72) and the play time (88) lie past byte 64. The name
    // keeps its value from before the read, while draw mode is cleared to 0 although it was set to
    // 1.
    EXPECT_EQ(next.config->hero_name, "default");
    EXPECT_EQ(next.config->play_time_total, 0u);
    EXPECT_EQ(next.config->draw_mode, 0);
    EXPECT_EQ(next.config->wait_vertical_blank, 0);
}

TEST_F(SystemDataTest, LegacyFontBlockRestoresOnlyTheLogicalFonts) {
    data.Read();
    fonts.slots[0].log_font.height = 30;
    fonts.slots[0].advance = 40;
    ASSERT_TRUE(data.Write());
    std::vector<uint8_t> b = FileBytes();
    // Replace the font block by ten bare 60-byte records.
    const size_t font_block = ReadU32(b, 32);
    // Ten records of 60 bytes without the leading record size. Each is the front part of a 76-byte
    // record, so the advance is lost.
    std::vector<uint8_t> legacy(600, 0);
    for (int slot = 0; slot < 10; ++slot)
        std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(font_block + 4 + slot * 76), 60, legacy.begin() + slot * 60);
    legacy[60 * 3] = 0;  // slot 3 of height 0 stays as it is
    legacy[60 * 3 + 1] = 0;
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(font_block), b.begin() + static_cast<std::ptrdiff_t>(font_block + 764));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(font_block), legacy.begin(), legacy.end());
    // The font block shrinks from 764 to 600 bytes, so the hero name behind it moves forward by
    // 164. What lies before the block keeps its offsets.
    const uint32_t hero = ReadU32(b, 68) - 164;
    PutU32(b, 36, 600);
    PutU32(b, 68, hero);
    folder.game.Write("System.dat", b);

    Run next;
    next.fonts.slots[3].log_font.height = 17;
    ASSERT_TRUE(next.data.Read());
    EXPECT_EQ(next.fonts.slots[0].log_font.height, 30);
    // The advance of 40 from the first run is not in the file, so the new run keeps its own
    // starting value of 24.
    EXPECT_EQ(next.fonts.slots[0].advance, 24);  // advances are not in the legacy block
    EXPECT_EQ(next.fonts.slots[3].log_font.height, 17);
}

TEST_F(SystemDataTest, FailedWriteKeepsThePreviousFile) {
    data.Read();
    config->global_flag[1] = 1;
    ASSERT_TRUE(data.Write());
    const std::vector<uint8_t> before = FileBytes();

    config->global_flag[1] = 2;
    int attempts = 0;
    // The replaced writer counts its calls and fails them, so the real file is not touched.
    data.SetFileWriter([&](const std::string&, const std::vector<uint8_t>&) {
        ++attempts;
        return false;  // as a full disk would
    });
    prompts.QueueAnswer(platform::kAnswerCancel);
    EXPECT_FALSE(data.Write());
    // Both attempts of the round fail before the player is asked, and Cancel then ends the write.
    EXPECT_EQ(attempts, 2);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].caption_cp932, "File Access Error");
    EXPECT_EQ(prompts.Boxes()[0].style, 0x35u);
    // Compares just the start of the text, because the error code after it can vary.
    EXPECT_EQ(prompts.Boxes()[0].text_cp932.rfind("filename:System.dat\nerrorcode:", 0), 0u);
    EXPECT_EQ(FileBytes(), before);
    // After a failed write the copy stays; a successful write, as at the end of this test, removes
    // it.
    EXPECT_TRUE(folder.game.Exists("System.dat.bak"));

    // With FileWriteFalseContinue on, the first failure gives up without a box.
    config->file_write_false_continue = 1;
    attempts = 0;
    EXPECT_FALSE(data.Write());
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(prompts.Boxes().size(), 1u);

    // Retry tries again; a writer that then succeeds ends the write.
    config->file_write_false_continue = 0;
    attempts = 0;
    data.SetFileWriter([&](const std::string& path, const std::vector<uint8_t>& bytes) {
        // Calls 1 and 2 fail and use up the first round, the box is answered with Retry, and call
        // 3 writes the file for real.
        return ++attempts > 2 && platform::ReplaceFileAtomically(path, bytes);
    });
    prompts.QueueAnswer(platform::kAnswerRetry);
    EXPECT_TRUE(data.Write());
    EXPECT_EQ(attempts, 3);
    EXPECT_FALSE(folder.game.Exists("System.dat.bak"));
}

TEST_F(SystemDataTest, DamagedFileFallsBackToTheCopy) {
    data.Read();
    config->global_flag[7] = 70;
    config->global_string[0] = "kept";
    ASSERT_TRUE(data.Write());
    std::vector<uint8_t> good = FileBytes();
    folder.game.Write("System.dat.bak", good);

    // Cut in the middle of the string table: the copy is read instead.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 60000);
    folder.game.Write("System.dat", cut);
    Run next;
    ASSERT_TRUE(next.data.Read());
    EXPECT_EQ(next.config->global_flag[7], 70);
    EXPECT_EQ(next.config->global_string[0], std::optional<std::string>("kept"));

    // Without a copy only what lies inside the bytes is read.
    std::filesystem::remove(folder.game / "System.dat.bak");
    Run alone;
    ASSERT_TRUE(alone.data.Read());
    // Flag 7 lies at 104 + 7 * 4 = 132, well inside the cut file. The hero name was stored behind
    // the font block, so it is gone and stays empty.
    EXPECT_EQ(alone.config->global_flag[7], 70);
    EXPECT_EQ(alone.config->hero_name, "");
}

TEST_F(SystemDataTest, FileShorterThanItsHeaderReadsAsMissing) {
    data.Read();
    config->global_flag[7] = 70;
    ASSERT_TRUE(data.Write());
    const std::vector<uint8_t> good = FileBytes();
    // Each length is below the 104 bytes of the header; 103 misses it by a single byte.
    for (size_t length : {size_t{0}, size_t{20}, size_t{31}, size_t{50}, size_t{103}}) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        folder.game.Write("System.dat", cut);
        Run next;
        // Marker values that show which fields a refused read leaves alone. The flag is the
        // exception: it is zeroed, just as with a missing file.
        next.config->text_speed = 3;
        next.config->transition_mode = 1;
        next.config->play_time_total = 900;
        next.config->global_flag[7] = 5;
        EXPECT_FALSE(next.data.Read());
        EXPECT_EQ(next.config->text_speed, 3);
        EXPECT_EQ(next.config->transition_mode, 1);
        EXPECT_EQ(next.config->play_time_total, 900u);
        EXPECT_EQ(next.config->global_flag[7], 0);
    }
}

TEST_F(SystemDataTest, HostileOffsetsReadNothingOutside) {
    // The file is a complete header and nothing more, so it is accepted, and each block it points
    // to has to be refused separately.
    std::vector<uint8_t> b(104, 0);
    const auto put = [&](size_t at, uint32_t v) { PutU32(b, at, v); };
    put(16, 104);
    put(24, 0xFFFFFFF0);
    put(28, 40000);
    put(32, 100);
    put(36, 0xFFFFFFFF);
    // Offset 90 plus length 0xFFFFFFFF wraps to 89 in 32 bits, which would look like an end inside
    // the file. The hero name must keep its old value instead.
    put(68, 90);
    put(72, 0xFFFFFFFF);
    put(80, 96);
    put(84, 80000);
    put(96, 1);   // table entry 0 at offset 96 would be {1, 0xFFFFFFFF}... within the header
    put(100, 0xFFFFFFFF);
    folder.game.Write("System.dat", b);
    config->hero_name = "same";
    ASSERT_TRUE(data.Read());
    EXPECT_EQ(config->hero_name, "same");
    EXPECT_FALSE(config->global_string[0].has_value());
    EXPECT_EQ(config->global_flag[0], 0);
}

TEST_F(SystemDataTest, SaveFolderHoldsTheFile) {
    // The folder is called "Save" on disk and "save\" in the setting, so the path has to be
    // matched without regard to letter case and with the backslash taken as a separator.
    std::filesystem::create_directories(folder.game / "Save");
    config->save_data_directory = "save\\";
    config->save_folder_set = 1;
    // There is no file to load yet, but this call is what permits the write below.
    data.Read();
    ASSERT_TRUE(data.Write());
    EXPECT_TRUE(folder.game.Exists("Save/System.dat"));
}

}  // namespace
}  // namespace mirt
