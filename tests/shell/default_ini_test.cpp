/*
 * Feeds ini text to the parser and checks what lands in SystemConfig, in the volume name of
 * FileSearch and in the boxes that ScriptedPrompts records. Most tests hand the text straight to
 * ApplyIniText, while the last two go through ReadIni and real files in a temporary folder.
 * Settings add up over the calls within one test, so a test that needs the defaults again has to
 * reset the configuration itself. Answers for a box must be queued before the call that opens it.
 */
#include "shell/default_ini.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "shell/archive_builder.h"
#include "shell/in_game_folder.h"
#include "shell/file_search.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

class DefaultIni : public ::testing::Test {
protected:
    // Passes the text directly to the parser, so these tests need no ini file. Config, files and
    // prompts are shared by successive calls, which lets a test check what a later text overrides
    // or leaves alone.
    void Apply(const std::string& text) { ApplyIniText(text, *config, files, prompts); }

    // Must stay the first member: members are built in order and destroyed in reverse, so the
    // temporary folder is already current when the search is built and is left after the search is
    // gone.
    test::InGameFolder folder;
    std::unique_ptr<SystemConfig> config = std::make_unique<SystemConfig>();
    FileSearch files;
    platform::ScriptedPrompts prompts;
};

TEST_F(DefaultIni, LinesAndWords) {
    const struct {
        const char* text;
        int width, height;
    } cases[] = {
        {"WindowSize = 800 , 600", 800, 600},
        {"WindowSize=800,600", 800, 600},
        {"WindowSize\t=\t0x320\t0x258", 800, 600},
        {"WindowSize 800,600", 640, 480},          // no "=": no values
        {"WindowSize = 800", 640, 480},            // one value of two
        {"Window Size = 800,600", 640, 480},       // two words before "="
        {"windowsize = 800,600", 640, 480},        // letter case differs
        {"WindowSize = 800,600 // 1024,768", 800, 600},
        {"// WindowSize = 800,600", 640, 480},
        {"\r\n\r\nWindowSize = 1,2\r\n", 1, 2},
        {"WindowSize = 1,2\rWindowSize = 3,4", 3, 4},  // later lines override
        {"WindowSize = 010, 0x10", 8, 16},             // octal and hexadecimal
        {"WindowSize = abc, 5", 0, 5},                  // no digits give 0
    };
    for (const auto& c : cases) {
        // Without the reset, a refused line would show the size of the row before. After it, 640
        // by 480 means that the line had no effect.
        config->Reset();
        Apply(c.text);
        EXPECT_EQ(config->window_width, c.width) << c.text;
        EXPECT_EQ(config->window_height, c.height) << c.text;
    }
}

TEST_F(DefaultIni, EveryKeyType) {
    Apply(
        "HistoryRowsMargin = 010\n"
        "SkipDrawSmooth = 0x10\n"
        "SelectIDAutoSet\n"
        "SaveDataIntoHistoryData = 0\n"
        "SaveDataIntoSelectPointData = 1\n"
        "HistorySoundIconPositionSet = 3, -4\n"
        "HistorySoundIconPositionType = 2\n"
        "TransitionWaitType = 3\n"
        "SaveDataIndexCommentStartLength = 12\n"
        "FileWriteFalseContinue = 1\n"
        "HistoryStringVisibleCompleteOnly = 1\n"
        "PopmenuDisableHistoryMode = 1\n"
        "PopmenuDisableViewMode = 2\n"
        "SoundVolumeType = 1\n"
        "FontShadowThickSize = 3\n"
        "FontBorderThickSize = 4\n"
        "SaveDataIntoKeyWaitIconNumber = 1\n"
        "SaveDataIntoMouseCursor = 1\n"
        "SaveDataWithoutScriptData = 1\n"
        "DebugMode_SaveDataWithoutScriptData = 1\n"
        "SaveDataWithoutGraphicLayer = 1, 2\n"
        "SaveDataWithoutGraphicLayer = 3\n"
        "SaveDataWithoutGraphicTransmittance = 7\n"
        "SpriteWithoutGraphicAttribute = 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n"
        "FileSearchVolumeName = Game_Disc\n"
        "HistoryRowsMargin = 40 // 50\n");
    // The key occurs twice in the text: 010 first gives 8, then the last line gives 40, and the 50
    // after the slashes is comment text.
    EXPECT_EQ(config->history_rows_margin, 40);
    // The text gives 0x10, which is 16, but the field holds a plain on/off flag, so a nonzero
    // value is stored as 1. PopmenuDisableViewMode = 2 below ends as 1 in the same way.
    EXPECT_EQ(config->skip_draw_smooth, 1);
    EXPECT_EQ(config->select_id_auto_set, 0);
    EXPECT_EQ(config->save_data_into_history_data, 0);
    EXPECT_EQ(config->select_point_save_data_enable, 1);
    EXPECT_EQ(config->history_sound_icon_position_x, 3);
    EXPECT_EQ(config->history_sound_icon_position_y, -4);
    EXPECT_EQ(config->history_sound_icon_position_type, 2);
    EXPECT_EQ(config->transition_wait_type, 3);
    EXPECT_EQ(config->save_data_index_comment_start_length, 12);
    EXPECT_EQ(config->file_write_false_continue, 1);
    EXPECT_EQ(config->history_string_visible_complete_only, 1);
    EXPECT_EQ(config->popmenu_disable_history_mode, 1);
    EXPECT_EQ(config->popmenu_disable_view_mode, 1);
    // The single key SoundVolumeType sets both the voice and the movie scale.
    EXPECT_EQ(config->voice_volume_log_scale, 1);
    EXPECT_EQ(config->movie_volume_log_scale, 1);
    EXPECT_EQ(config->font_shadow_thick_size, 3);
    EXPECT_EQ(config->font_border_thick_size, 4);
    EXPECT_EQ(config->save_data_into_key_wait_icon_number, 1);
    EXPECT_EQ(config->save_data_into_mouse_cursor, 1);
    EXPECT_EQ(config->save_data_without_script_data, 1);
    // List keys add to what earlier lines gave: "1, 2" and then "3" leave three values, where a
    // repeated number key would keep just the last.
    EXPECT_EQ(config->save_data_without_graphic_layer, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(config->save_data_without_graphic_transmittance, (std::vector<int32_t>{7}));
    EXPECT_EQ(config->sprite_without_graphic_attribute.size(), 16u);  // at most 16 values
    EXPECT_EQ(files.VolumeName(), std::optional<std::string>("Game_Disc"));
    Apply("FileSearchVolumeName\n");
    // A key without a value still sets the volume name, to an empty text that differs from having
    // no name at all.
    EXPECT_EQ(files.VolumeName(), std::optional<std::string>(""));
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(DefaultIni, DoubleByteCharactersAndALoneLeadByteAtTheEnd) {
    // The trail byte of the first character is an LF: it does not end the line.
    Apply("FileSearchVolumeName = \x83\x0A" "x\nHistoryRowsMargin = 5");
    // The value keeps three bytes: the lead byte 0x83, its trail byte 0x0A and the x. The line
    // ends at the next LF, which stands alone, so the margin line after it is read as well.
    EXPECT_EQ(files.VolumeName(), std::optional<std::string>("\x83\x0A" "x"));
    EXPECT_EQ(config->history_rows_margin, 5);
    // A slash that is a trail byte does not start a comment with the slash after it.
    Apply("FileSearchVolumeName = \x81//x");
    // The lead byte 0x81 takes the first slash as its trail byte. One slash is left, and one slash
    // starts no comment.
    EXPECT_EQ(files.VolumeName(), std::optional<std::string>("\x81//x"));
    // The lead byte is the last byte of the text and has no trail byte to take. It must stay in
    // the value without the parser stepping past the end.
    Apply("HistoryRowsMargin = 6\nFileSearchVolumeName = a\x82");
    EXPECT_EQ(config->history_rows_margin, 6);
    EXPECT_EQ(files.VolumeName(), std::optional<std::string>("a\x82"));
}

TEST_F(DefaultIni, OverlongLineIsRefusedWhole) {
    // The first line is 1122 characters long: 22 for the setting and 1100 for the filler. Its
    // valid start must not be applied, so the margin keeps its default of 30, and reading goes on
    // with the next line.
    Apply("HistoryRowsMargin = 7 " + std::string(1100, 'x') + "\nTransitionWaitType = 2");
    EXPECT_EQ(config->history_rows_margin, 30);
    EXPECT_EQ(config->transition_wait_type, 2);
}

TEST_F(DefaultIni, SaveFolderAsksBeforeCreating) {
    prompts.QueueAnswer(platform::kAnswerCancel);
    Apply("SaveDataDirectory = save");
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    // The question names the folder with a closing backslash, although the ini value "save" has
    // none. The CP932 literal is split before the B because that letter would otherwise be read as
    // another hexadecimal digit of the escape.
    EXPECT_EQ(prompts.Boxes()[0].text_cp932,
              "save\\\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81" "B\x83t\x83H\x83\x8B\x83_\x82"
              "\xF0\x8D\xEC\x90\xAC\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81H");
    EXPECT_EQ(prompts.Boxes()[0].caption_cp932, "\x8Am\x94" "F");
    EXPECT_EQ(prompts.Boxes()[0].style, 0x41u);
    // Cancel stops the folder from being created but not the setting from being stored.
    EXPECT_EQ(config->save_data_directory, "save\\");
    EXPECT_EQ(config->save_folder_set, 1);
    EXPECT_FALSE(folder.game.Exists("save"));

    // Clears the recorded boxes so that the counts below start from zero.
    prompts.Clear();
    prompts.QueueAnswer(platform::kAnswerOk);
    Apply("SaveDataDirectory = data\\save\\");
    EXPECT_EQ(config->save_data_directory, "data\\save\\");
    // Both levels are missing beforehand, so one OK creates the parent folder as well as the one
    // inside it.
    EXPECT_TRUE(folder.game.Exists("data/save"));
    Apply("SaveDataDirectory = data\\save\\");  // it exists now: no box
    EXPECT_EQ(prompts.Boxes().size(), 1u);
    Apply("SaveDataDirectory");  // a line without a value is ignored
    EXPECT_EQ(config->save_data_directory, "data\\save\\");

    // A folder that cannot be made: the error box, and the setting stays.
    folder.game.Write("blocked", "a file");
    prompts.Clear();
    prompts.QueueAnswer(platform::kAnswerOk);
    Apply("SaveDataDirectory = blocked\\sub");
    // The first box is the question answered with OK, the second reports the failure.
    ASSERT_EQ(prompts.Boxes().size(), 2u);
    EXPECT_EQ(prompts.Boxes()[1].text_cp932, "Directory Create Error [blocked\\sub\\]");
    EXPECT_EQ(prompts.Boxes()[1].caption_cp932, "Error");
    EXPECT_EQ(prompts.Boxes()[1].style, 0x10u);
    EXPECT_EQ(config->save_data_directory, "blocked\\sub\\");
}

TEST_F(DefaultIni, ReadsFromTheArchiveFirst) {
    folder.game.Write("default.ini", "HistoryRowsMargin = 1");
    // Both sources set the same key, so the value 2 shows that the archive entry was used. Its
    // upper-case name also has to match the lower-case file name.
    folder.game.Write("RP01.dat", test::BuildArchive({{"DEFAULT.INI", "HistoryRowsMargin = 2"}}));
    EXPECT_TRUE(ReadIni(*config, files, prompts));
    EXPECT_EQ(config->history_rows_margin, 2);
}

TEST_F(DefaultIni, MissingFileChangesNothing) {
    EXPECT_FALSE(ReadIni(*config, files, prompts));
    EXPECT_EQ(config->window_width, 640);
    folder.game.Write("default.ini", "");
    // The result tells whether a file was found, not whether it set something: an empty file gives
    // true.
    EXPECT_TRUE(ReadIni(*config, files, prompts));
}

}  // namespace
}  // namespace mirt
