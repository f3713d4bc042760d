// The settings and system commands: the tables of values and parameter counts, the
// requests they send to the game window, the date and play time, and extracting archive
// entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "graphics/window/main_window.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "parameter_operands.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/window.h"
#include "script/commands/settings_commands.h"
#include "script_run_fixture.h"
#include "shell/archive_builder.h"
#include "shell/file_search.h"

namespace mirt::test {
namespace {

// A window object standing in for the game window: it records what it is sent and
// answers confirmation boxes with `answer`.
class SettingsCommands : public ScriptRunFixture {
protected:
    // The base class makes the engine that holds the window handle, and the window system must be
    // up before a window can be created. TearDown undoes this in reverse.
    void SetUp() override {
        ScriptRunFixture::SetUp();
        platform::InitWindowSystem();
        engine->game_window = platform::CreateWindowObject(
            [this](platform::WindowHandle, uint32_t msg, uintptr_t wparam, intptr_t lparam) -> intptr_t {
                // Creation is answered without being recorded, so `sent` holds only what arrives
                // after it and a test can check its exact size.
                if (msg == platform::kMsgCreate) return 0;
                sent.push_back({msg, wparam, lparam});
                if (msg == kMsgConfirmOkCancel || msg == kMsgConfirmOk || msg == kMsgConfirmYesNo) {
                    // The parameters carry pointers to the sender's strings. They are copied here
                    // because the tests look at them after the command has returned.
                    captions.push_back(reinterpret_cast<const char*>(wparam));
                    texts.push_back(reinterpret_cast<const char*>(lparam));
                    return answer;
                }
                if (msg == kMsgSaveFileDialog) {
                    auto* request = reinterpret_cast<platform::SaveFileRequest*>(wparam);
                    // The request is copied before the answer is written into it, so a test sees
                    // the suggested name and not the chosen one.
                    requests.push_back(*request);
                    // An empty `chosen` plays the part of a player who cancels the dialog.
                    if (!chosen) return 0;
                    request->file_name_cp932 = *chosen;
                    return 1;
                }
                return 0;
            });
    }
    void TearDown() override {
        // The window goes first, since its handler captures this fixture and writes to its
        // members.
        platform::DestroyWindowObject(engine->game_window);
        platform::ShutdownWindowSystem();
        engine->file_search = nullptr;
        ScriptRunFixture::TearDown();
    }
    std::optional<ScriptValue> Run(std::optional<ScriptValue> (*command)(EngineState&, int32_t, ParameterArea&),
                                   Operands operands = Operands{}) {
        // The operands are held by value, so the area handed to the command lives until it
        // returns. Left out, they stand for a call without parameters.
        return command(*engine, operands.count(), operands.area());
    }
    static int32_t NumberOf(const std::optional<ScriptValue>& value) {
        EXPECT_TRUE(value.has_value() && value->IsNumber());
        // A missing or non-numeric result fails the expectation above and then gives a number no
        // test expects, so the empty optional is never read.
        return value && value->IsNumber() ? value->number : -9999;
    }
    void UseArchive(const std::vector<ArchiveEntrySpec>& entries) {
        game_.Write("RP01.dat", BuildArchive(entries));
        search = std::make_unique<FileSearch>();
        // The engine gets a plain pointer; `search` keeps the object alive until TearDown has
        // cleared it.
        engine->file_search = search.get();
    }
    std::string ReadGameFile(const std::string& name) {
        // Binary mode keeps zero bytes and line ends as they are. A file that cannot be opened
        // reads as an empty string.
        std::ifstream in(game_.path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // For confirmation boxes and dialogs, wparam and lparam are pointers that may no longer be
    // valid after the call. Tests of those use captions, texts and requests instead.
    struct Sent {
        uint32_t msg;
        uintptr_t wparam;
        intptr_t lparam;
    };
    std::vector<Sent> sent;
    std::vector<std::string> captions;
    std::vector<std::string> texts;
    std::vector<platform::SaveFileRequest> requests;
    std::optional<std::string> chosen;
    intptr_t answer = 1;
    std::unique_ptr<FileSearch> search;
};

// The script's value is held to -2 to 1 and stored one higher: -5 counts as -2 and is stored as
// -1, and 5 counts as 1 and is stored as 2. Reading takes the one off again. The pace is 2 for a
// stored value of 0 or less, 1 for 1 and 0 for 2.
TEST_F(SettingsCommands, TransitionModeMapsScriptValuesAndSetsTheParticlePace) {
    struct Case {
        int32_t script_value;
        int32_t stored;
        int32_t read_back;
        int32_t step_skip;
    } cases[] = {{-5, -1, -2, 2}, {-2, -1, -2, 2}, {-1, 0, -1, 2}, {0, 1, 0, 1}, {1, 2, 1, 0}, {5, 2, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script_value);
        Run(CommandTransitionModeSet, Operands().N(c.script_value));
        EXPECT_EQ(config->transition_mode.load(), c.stored);
        EXPECT_EQ(NumberOf(Run(CommandTransitionModeGet)), c.read_back);
        EXPECT_EQ(Particles().step_skip, c.step_skip);
    }
    // Another count stores nothing, and the pace still follows the stored value.
    Particles().step_skip = 7;
    // The last row left 2 stored. Two parameters must not change that, but the pace set to 7 above
    // still goes back to 0, the one that belongs to 2.
    Run(CommandTransitionModeSet, Operands().N(0).N(0));
    EXPECT_EQ(config->transition_mode.load(), 2);
    EXPECT_EQ(Particles().step_skip, 0);
}

TEST_F(SettingsCommands, SettersTakeExactlyOneParameter) {
    Run(CommandTextSpeedSet, Operands().N(12));
    EXPECT_EQ(NumberOf(Run(CommandTextSpeedGet)), 12);
    Run(CommandTextSpeedSet, Operands().N(40).N(1));  // two: nothing
    Run(CommandTextSpeedSet);                          // none: nothing
    EXPECT_EQ(config->text_speed.load(), 12);
    Run(CommandAutoSpeedSet, Operands().N(2500));
    EXPECT_EQ(NumberOf(Run(CommandAutoSpeedGet)), 2500);
    // Any value but 0 is kept as 1, so 7 reads back as 1.
    Run(CommandTransitionSkipSet, Operands().N(7));
    EXPECT_EQ(config->transition_skip.load(), 1);
    EXPECT_EQ(NumberOf(Run(CommandTransitionSkipGet)), 1);
    // Two zeros would switch the setting off if the command took its first parameter without
    // looking at the count.
    Run(CommandTransitionSkipSet, Operands().N(0).N(0));
    EXPECT_EQ(config->transition_skip.load(), 1);
    Run(CommandTransitionSkipSet, Operands().N(0));
    EXPECT_EQ(NumberOf(Run(CommandTransitionSkipGet)), 0);
    EXPECT_EQ(NumberOf(Run(CommandDebugModeCheck)), 0);
    // This command both sets and reads: with a parameter it gives back the new value, without one
    // the value in force.
    EXPECT_EQ(NumberOf(Run(CommandCursorAutoHide, Operands().N(3000))), 3000);
    EXPECT_EQ(NumberOf(Run(CommandCursorAutoHide)), 3000);
}

TEST_F(SettingsCommands, FullScreenModeSendsTheSwitchOnlyWhenTheModeChanges) {
    struct Case {
        uint8_t full;
        int32_t value;
        uintptr_t command;  // 0: nothing sent
    } cases[] = {{0, 1, kCommandFullScreen}, {1, 1, 0}, {1, 0, kCommandWindowMode}, {0, 0, 0}, {0, 5, kCommandFullScreen}};
    for (const Case& c : cases) {
        sent.clear();
        config->start_in_full_screen = c.full;
        Run(CommandFullScreenModeSet, Operands().N(c.value));
        if (c.command == 0) {
            EXPECT_TRUE(sent.empty()) << c.value;
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].msg, platform::kMsgCommand);
            EXPECT_EQ(sent[0].wparam, c.command);
        }
        // The command only asks the window to switch. The recording window does nothing about it,
        // so the mode read back is still the one set at the top of the loop.
        EXPECT_EQ(NumberOf(Run(CommandFullScreenModeGet)), c.full);
    }
}

// Without a kind, or with kind 0, the box offers OK and Cancel; 1 gives OK alone and 2 Yes and No.
// For kind 3 or no parameters the result is 0 although the window would have answered 1, because
// it is not asked.
TEST_F(SettingsCommands, ConfirmationKindsTable) {
    struct Case {
        Operands operands;
        intptr_t answer;
        uint32_t msg;  // 0: no box
        int32_t result;
    } cases[] = {
        {Operands().T("Go on?"), 1, kMsgConfirmOkCancel, 1},
        {Operands().T("Go on?"), 0, kMsgConfirmOkCancel, 0},
        {Operands().T("Title").T("Text"), 1, kMsgConfirmOkCancel, 1},
        {Operands().T("Title").T("Text").N(0), 1, kMsgConfirmOkCancel, 1},
        {Operands().T("Title").T("Text").N(1), 1, kMsgConfirmOk, 1},
        {Operands().T("Title").T("Text").N(2), 0, kMsgConfirmYesNo, 0},
        {Operands().T("Title").T("Text").N(2), 1, kMsgConfirmYesNo, 1},
        {Operands().T("Title").T("Text").N(3), 1, 0, 0},
        {Operands(), 1, 0, 0},
    };
    for (Case& c : cases) {
        // Only `sent` is emptied for each row. The captions and texts pile up, and as the first
        // seven rows each show a box, their index is the row's number.
        sent.clear();
        answer = c.answer;
        EXPECT_EQ(NumberOf(Run(CommandConfirmation, c.operands)), c.result);
        if (c.msg == 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].msg, c.msg);
    }
    // The literal is split because F is a hexadecimal digit and would otherwise be read as part of
    // the escape before it.
    EXPECT_EQ(captions[0], "\x8Am\x94" "F");  // one parameter: the caption 確認
    EXPECT_EQ(texts[0], "Go on?");
    EXPECT_EQ(captions[2], "Title");
    EXPECT_EQ(texts[2], "Text");
}

TEST_F(SettingsCommands, PopMenusOpenAtTheirPointOrAtTheTopRightCorner) {
    config->window_width = 640;
    Run(CommandSavePopMenu, Operands().N(30).N(40));
    Run(CommandLoadPopMenu);
    Run(CommandFontPopMenu, Operands().N(5));  // one parameter: as without
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].msg, kMsgSavePopupMenu);
    EXPECT_EQ(sent[0].wparam, 0u);
    // The point travels in one number, x in the low 16 bits and y above them: 40 * 65536 + 30 =
    // 2621470.
    EXPECT_EQ(sent[0].lparam, 30 | (40 << 16));
    EXPECT_EQ(sent[1].msg, kMsgLoadPopupMenu);
    EXPECT_EQ(sent[1].wparam, platform::kPopupAlignRight);
    // Without a full point, x is the window's width and y is 0. The right alignment makes the menu
    // open to the left from there, inside the window.
    EXPECT_EQ(sent[1].lparam, 640);
    EXPECT_EQ(sent[2].msg, kMsgFontPopupMenu);
    EXPECT_EQ(sent[2].wparam, platform::kPopupAlignRight);
}

TEST_F(SettingsCommands, CursorCommandsNameTheCursorsAndAskTheWindow) {
    // Names are set beforehand so that both a reset to the empty name and a refused change can be
    // told from a field never touched.
    config->current_normal_cursor_name = "old.cur";
    config->current_select_cursor_name = "old_select.cur";
    Run(CommandCursorLoad, Operands().N(0));  // back to the configured normal cursor
    EXPECT_EQ(config->current_normal_cursor_name, "");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().msg, platform::kMsgSetCursor);
    EXPECT_EQ(sent.back().wparam, 0u);
    EXPECT_EQ(sent.back().lparam, 1);
    sent.clear();
    Run(CommandCursorLoad, Operands().N(1).T("hand.cur"));
    EXPECT_EQ(config->current_select_cursor_name, "hand.cur");
    EXPECT_TRUE(sent.empty());  // the select cursor shows when a region asks for it
    // A name its field cannot hold is refused.
    Run(CommandCursorLoad, Operands().N(1).T(std::string(260, 'a').c_str()));
    EXPECT_EQ(config->current_select_cursor_name, "hand.cur");
    Run(CommandCursorShow);
    Run(CommandCursorHide);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].msg, kMsgCursorShow);
    EXPECT_EQ(sent[1].msg, kMsgCursorHide);
}

TEST_F(SettingsCommands, PlayTimeCountsUnsignedMillisecondsAcrossTheTimerWrap) {
    Run(CommandPlayTimeReset);
    EXPECT_EQ(config->play_time_total, 0u);
    // The time is given in whole seconds, so right after the reset it is still 0.
    EXPECT_EQ(NumberOf(Run(CommandPlayTime)), 0);
    config->play_time_total = 100;
    // The start lies 4096 ms before now, on the far side of the timer's wrap.
    config->play_time_start = platform::TickCount() + 0xFFFFF000u;
    EXPECT_EQ(NumberOf(Run(CommandPlayTime)), 104);
}

TEST_F(SettingsCommands, DateFieldsAreInTheirRanges) {
    const int32_t year = NumberOf(Run(CommandYear));
    EXPECT_GE(year, 2024);
    struct Case {
        std::optional<ScriptValue> (*command)(EngineState&, int32_t, ParameterArea&);
        int32_t low;
        int32_t high;
    } cases[] = {{CommandMonth, 1, 12},  {CommandDay, 1, 31},    {CommandHour, 0, 23},        {CommandMinute, 0, 59},
                 {CommandSecond, 0, 60}, {CommandWeek, 0, 6}, {CommandMillisecond, 0, 999}};
    for (const Case& c : cases) {
        const int32_t v = NumberOf(Run(c.command));
        EXPECT_GE(v, c.low);
        EXPECT_LE(v, c.high);
    }
}

TEST_F(SettingsCommands, FileExtractWritesTheEntryInsideTheGameFolderOnly) {
    // The length is given for the second entry because a plain C string would end at its first
    // zero byte.
    UseArchive({{"Data\\Manual.TXT", "manual text"}, {"plain.bin", std::string("\0\1\2", 3)}});
    // One parameter: the entry's own name; found whatever the case.
    std::filesystem::create_directories(game_.path() / "data");
    EXPECT_EQ(NumberOf(Run(CommandFileExtract, Operands().T("data\\manual.txt"))), 1);
    // The name is asked for in lower case. Where the file system tells case apart, the file must
    // therefore be spelled as in the parameter, not as in the archive.
    EXPECT_EQ(ReadGameFile("data/manual.txt"), "manual text");
    EXPECT_EQ(NumberOf(Run(CommandFileExtract, Operands().T("plain.bin").T("copy.bin"))), 1);
    EXPECT_EQ(ReadGameFile("copy.bin"), std::string("\0\1\2", 3));
    // Outside the game folder: refused.
    for (const char* outside : {"..\\escaped.bin", "/tmp/escaped.bin", "nofolder\\x.bin"}) {
        EXPECT_EQ(NumberOf(Run(CommandFileExtract, Operands().T("plain.bin").T(outside))), 0) << outside;
    }
    EXPECT_FALSE(std::filesystem::exists(game_.path().parent_path() / "escaped.bin"));
    // A destination name its buffer could not hold.
    EXPECT_EQ(NumberOf(Run(CommandFileExtract, Operands().T("plain.bin").T(std::string(2048, 'n').c_str()))), 0);
    // A missing entry: the box, and nothing written (a loose file of that name is no entry).
    game_.Write("loose.txt", "loose");
    EXPECT_EQ(NumberOf(Run(CommandFileExtract, Operands().T("loose.txt").T("got.txt"))), 0);
    // Exactly one box also means that the refusals above were silent; only the missing entry is
    // reported.
    ASSERT_EQ(RuntimeBoxes().size(), 1u);
    EXPECT_EQ(RuntimeBoxes()[0].caption_cp932, "ComponentFile Access Error");
    EXPECT_EQ(RuntimeBoxes()[0].text_cp932, "filename:loose.txt\n");
    EXPECT_EQ(RuntimeBoxes()[0].style & platform::kBoxIconMask, platform::kBoxIconExclamation);
    EXPECT_FALSE(std::filesystem::exists(game_.path() / "got.txt"));
    EXPECT_EQ(NumberOf(Run(CommandFileExtract)), 0);
}

TEST_F(SettingsCommands, AFailingWriteKeepsTheOldFileAndGivesZero) {
    UseArchive({{"new.bin", "new contents"}});
    game_.Write("keep.bin", "old contents");
    // Stands in for the writer and reports failure without touching the disk, so the old contents
    // must come through a failed extraction unchanged.
    const auto failing = [](const std::string&, const std::vector<uint8_t>&) { return false; };
    EXPECT_FALSE(ExtractComponentFile(*engine, "new.bin", "keep.bin", false, failing));
    EXPECT_EQ(ReadGameFile("keep.bin"), "old contents");
    // The real writer: a rename over a folder fails, and no temporary file stays.
    std::filesystem::create_directories(game_.path() / "folder.bin" / "inner");
    EXPECT_EQ(NumberOf(Run(CommandFileExtract, Operands().T("new.bin").T("folder.bin"))), 0);
    EXPECT_TRUE(std::filesystem::is_directory(game_.path() / "folder.bin" / "inner"));
    for (const auto& entry : std::filesystem::directory_iterator(game_.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(SettingsCommands, FileExtractDialogWritesWhereThePlayerChose) {
    UseArchive({{"save.bin", "bytes"}});
    // The folder lies in the temporary game folder, but its path is absolute. CommandFileExtract
    // refuses such a path as a parameter, while one chosen in the dialog is accepted.
    const std::filesystem::path elsewhere = game_.path() / "chosen";
    std::filesystem::create_directories(elsewhere);
    chosen = (elsewhere / "out.bin").string();
    EXPECT_EQ(NumberOf(Run(CommandFileExtractDialog, Operands().T("save.bin").T("suggested.bin"))), 1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title_cp932, "\x83t\x83@\x83" "C\x83\x8B\x8Fo\x97\xCD\x90\xE6\x82\xCC\x91I\x91\xF0");
    EXPECT_EQ(requests[0].file_name_cp932, "suggested.bin");
    EXPECT_EQ(requests[0].buffer_size, 2049u);
    EXPECT_EQ(requests[0].flags, platform::kSaveOverwritePrompt | platform::kSaveNoChangeDir |
                                     platform::kSavePathMustExist);
    EXPECT_EQ(ReadGameFile("chosen/out.bin"), "bytes");
    // Cancelled, or a path of 256 bytes or more: 0.
    chosen.reset();
    EXPECT_EQ(NumberOf(Run(CommandFileExtractDialog, Operands().T("save.bin"))), 0);
    // The slash and 255 letters make 256 bytes, the shortest length that is refused.
    chosen = "/" + std::string(255, 'p');
    EXPECT_EQ(NumberOf(Run(CommandFileExtractDialog, Operands().T("save.bin"))), 0);
}

TEST_F(SettingsCommands, FileExistCheckLooksInsideTheGameFolderOnly) {
    game_.Write("here.txt", "x");
    std::filesystem::create_directories(game_.path() / "sub");
    EXPECT_EQ(NumberOf(Run(CommandFileExistCheck, Operands().T("HERE.TXT"))), 1);
    // Wildcards are matched as well, so a pattern counts as present when a file fits it.
    EXPECT_EQ(NumberOf(Run(CommandFileExistCheck, Operands().T("h*.txt"))), 1);
    EXPECT_EQ(NumberOf(Run(CommandFileExistCheck, Operands().T("sub"))), 0);  // a folder
    EXPECT_EQ(NumberOf(Run(CommandFileExistCheck, Operands().T("missing.txt"))), 0);
    // This is the very file found above, so the 0 comes from the absolute form of the path and not
    // from a missing file.
    const std::string outside = (game_.path() / "here.txt").string();
    EXPECT_EQ(NumberOf(Run(CommandFileExistCheck, Operands().T(outside.c_str()))), 0);
    // The path leads back into the game folder and to an existing file, yet a name with a parent
    // step in it is refused.
    EXPECT_EQ(NumberOf(Run(CommandFileExistCheck, Operands().T("sub\\..\\here.txt"))), 0);
    EXPECT_EQ(NumberOf(Run(CommandFileExistCheck)), 0);
}

}  // namespace
}  // namespace mirt::test
