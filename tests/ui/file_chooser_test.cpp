// The save-file chooser: its listing and what OK with a name gives, then the chooser drawn
// in the game window and worked with keys and clicks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/keys.h"
#include "support/temp_game.h"
#include "ui/file_chooser_model.h"
#include "ui/file_chooser_view.h"
#include "ui/line_editor.h"
#include "ui/modal_loop.h"
#include "ui/overlay.h"
#include "ui_window_fixture.h"

namespace mirt::test {
namespace {

using Outcome = ui::FileChooserModel::Outcome;

// The folder goes in as the path's own string, the name as CP932 bytes. The buffer size matters
// only to the test that makes it too small on purpose.
platform::SaveFileRequest Request(const std::filesystem::path& folder, const std::string& name = "",
                                  size_t buffer = 2049) {
    platform::SaveFileRequest request;
    request.title_cp932 = "Choose";
    request.file_name_cp932 = name;
    request.buffer_size = buffer;
    request.flags = platform::kSaveOverwritePrompt | platform::kSaveNoChangeDir | platform::kSavePathMustExist;
    request.initial_folder = folder.string();
    return request;
}

// A folder with nested subfolders, names differing in case, one name that needs CP932 conversion
// and one that cannot be converted. These tests use the model or the view directly, without a
// window.
class ChooserFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder.path() / "sub" / "deeper");
        std::ofstream(folder.path() / "b.bin") << "b";
        std::ofstream(folder.path() / "a.txt") << "a";
        std::ofstream(folder.path() / "B.txt") << "B";
        std::ofstream(folder.path() / "\xE6\x97\xA5\xE8\xA8\x98.txt") << "diary";  // 日記.txt
        std::ofstream(folder.path() / "\xF0\x9F\x98\x80.txt") << "no CP932 form";
        cwd = platform::CurrentDirectory();
    }
    // Opening folders in the chooser must leave the process's current directory alone, as
    // kSaveNoChangeDir in the request asks; this checks it after each test of the fixture.
    void TearDown() override { EXPECT_EQ(platform::CurrentDirectory(), cwd); }
    TempGame folder;
    std::string cwd;
};

TEST_F(ChooserFolder, ListsParentFoldersThenFilesAndLeavesOutNamesWithoutACp932Form) {
    ui::FileChooserModel model(Request(folder.path()));
    // Names come back converted: the two characters of the diary file are six UTF-8 bytes on disk
    // and four CP932 bytes here, the last of which is the letter L.
    std::vector<std::string> names;
    for (const ui::ChooserEntry& e : model.entries()) names.push_back(e.name_cp932);
    // Sorted as read: upper and lower case together.
    EXPECT_EQ(names, (std::vector<std::string>{"..", "sub", "a.txt", "b.bin", "B.txt", "\x93\xFA\x8BL.txt"}));
    EXPECT_TRUE(model.entries()[0].parent);
    EXPECT_TRUE(model.entries()[1].folder);
    ASSERT_TRUE(model.OpenFolder((folder.path() / "sub").string()));
    EXPECT_EQ(model.entries().size(), 2u);  // "..", "deeper"
    ASSERT_TRUE(model.OpenParent());
    EXPECT_EQ(model.folder(), folder.path().string());
    // A folder that is not there leaves the chooser where it was.
    EXPECT_FALSE(model.OpenFolder((folder.path() / "nowhere").string()));
    EXPECT_EQ(model.folder(), folder.path().string());
}

// Each row gives a typed name, whether overwriting was already confirmed, and the outcome.
// Backslashes count as separators, ".." is resolved in the chosen path, and an absolute path is
// not put under the current folder. An existing file such as a.txt yields kAskOverwrite first and
// kChosen only when confirmed.
TEST_F(ChooserFolder, AcceptTable) {
    const std::string here = folder.path().string();
    struct Case {
        std::string name;
        bool confirmed;
        Outcome outcome;
        std::string chosen;  // for kChosen
    } cases[] = {
        {"", false, Outcome::kNothing, ""},
        {"new.bin", false, Outcome::kChosen, here + "/new.bin"},
        {"a.txt", false, Outcome::kAskOverwrite, ""},
        {"a.txt", true, Outcome::kChosen, here + "/a.txt"},
        {"sub\\deeper\\x.bin", false, Outcome::kChosen, here + "/sub/deeper/x.bin"},
        {"missing\\x.bin", false, Outcome::kMissingFolder, ""},
        {"sub\\..\\b.bin", true, Outcome::kChosen, here + "/b.bin"},
        {here + "/sub/y.bin", false, Outcome::kChosen, here + "/sub/y.bin"},
        {"\x93\xFA\x8BL2.txt", false, Outcome::kChosen, here + "/\x93\xFA\x8BL2.txt"},  // 日記2.txt, CP932 kept
        {"bad\x82", false, Outcome::kInvalidName, ""},  // a lone lead byte names nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each row, so no row inherits a folder or a chosen path from the one
        // before.
        ui::FileChooserModel model(Request(folder.path()));
        EXPECT_EQ(model.Accept(c.name, c.confirmed), c.outcome);
        if (c.outcome == Outcome::kChosen) {
            EXPECT_EQ(model.chosen_cp932(), c.chosen);
        }
    }
    // A folder's name opens it.
    ui::FileChooserModel model(Request(folder.path()));
    EXPECT_EQ(model.Accept("sub", false), Outcome::kOpenedFolder);
    EXPECT_EQ(model.folder(), here + "/sub");
    // A path that does not fit the caller's buffer.
    ui::FileChooserModel small(Request(folder.path(), "", here.size() + 4));
    EXPECT_EQ(small.Accept("long_name.bin", false), Outcome::kTooLong);
}

// ---- in the window ---------------------------------------------------------------------

class ChooserInWindow : public UiWindowTest {
protected:
    // The listing in these tests has three rows: "..", "sub" and "a.txt", numbered from 0. The key
    // counts and RowRect(1) below rely on this order.
    void SetUp() override {
        UiWindowTest::SetUp();
        std::filesystem::create_directories(folder.path() / "sub");
        std::ofstream(folder.path() / "a.txt") << "a";
    }
    // Returns only when the chooser has closed, so each test hands its input to Drive beforehand
    // and calls JoinDriver before looking at the results.
    bool Run(platform::SaveFileRequest& request) { return platform::Prompts().SaveFileDialog(window, request); }
    // Sends one text event per byte, which suits ASCII only; a multi-byte UTF-8 character would be
    // torn apart.
    void Type(const char* text) {
        for (const char* p = text; *p != '\0'; ++p) platform::InjectTextInput(window, std::string(1, *p).c_str());
    }
    TempGame folder;
};

TEST_F(ChooserInWindow, TypingANameAndReturnChoosesItAndClosingRestoresThePicture) {
    platform::SaveFileRequest request = Request(folder.path(), "suggested.bin");
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        Snapshot("file_chooser");
        // "suggested.bin" has 13 characters, and the caret starts at its end, so this empties the
        // field.
        for (int i = 0; i < 13; ++i) Key("Backspace");  // the suggested name goes
        Type("mine.dat");
        Key("Return");
    });
    ASSERT_TRUE(Run(request));
    JoinDriver();
    EXPECT_EQ(request.file_name_cp932, folder.path().string() + "/mine.dat");
    // The window must show exactly the picture it had before the chooser was drawn over it.
    EXPECT_EQ(Shown(), base);
}

TEST_F(ChooserInWindow, TheListOpensFoldersAndAnExistingFileIsReplacedOnlyAfterYes) {
    platform::SaveFileRequest request = Request(folder.path(), "x.bin");
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        // Back from the name field into the list: "..", "sub", "a.txt". a.txt puts its
        // name into the field.
        platform::InjectKey(window, "Left Shift", true);
        Key("Tab");
        platform::InjectKey(window, "Left Shift", false);
        // With three rows, the Downs end on the last one, a.txt; Return then accepts its name, and
        // since the file exists the question appears.
        for (const char* key : {"Down", "Down", "Down", "Return"}) Key(key);
        // The overwrite question: No keeps the chooser open, the second time Yes.
        Key("N");
        // The name is still in the field after No, so Return alone raises the question again.
        Key("Return");
        Key("Y");
    });
    ASSERT_TRUE(Run(request));
    JoinDriver();
    EXPECT_EQ(request.file_name_cp932, folder.path().string() + "/a.txt");
}

TEST_F(ChooserInWindow, DoubleClickingAFolderOpensItAndEscapeCancels) {
    platform::SaveFileRequest request = Request(folder.path(), "x.bin");
    // This second view is never run; it only tells where the rows are. It needs the same request
    // and size as the real chooser for its layout to match.
    ui::FileChooserView layout(window, request, kWidth, kHeight);
    const Rect sub = layout.RowRect(1);
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        const std::vector<uint32_t> before = Shown();
        const int x = sub.left + 30;
        const int y = (sub.top + sub.bottom) / 2;
        // Two clicks at the same point in quick succession make the double click.
        Click(x, y);
        Click(x, y);
        // The picture has to change before Escape is sent, which shows that the folder was opened
        // rather than the chooser just closed.
        EXPECT_TRUE(WaitForChange(before));
        Key("Escape");
    });
    EXPECT_FALSE(Run(request));
    JoinDriver();
    EXPECT_EQ(request.file_name_cp932, "x.bin");  // untouched when cancelled
}

TEST_F(ChooserInWindow, AMissingFolderIsRefusedWithABox) {
    platform::SaveFileRequest request = Request(folder.path(), "nowhere\\x.bin");
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        // Kept to recognise the chooser again: once the box is gone, the picture must equal this
        // one pixel for pixel.
        const std::vector<uint32_t> chooser = Shown();
        Key("Return");
        EXPECT_TRUE(WaitForChange(chooser));  // the box
        Key("Return");                        // its OK; the chooser stays
        // Waiting here makes sure that Escape goes to the chooser and not to the box.
        EXPECT_TRUE(WaitForPicture([&](const std::vector<uint32_t>& now) { return now == chooser; }));
        Key("Escape");
    });
    EXPECT_FALSE(Run(request));
    JoinDriver();
}

// The name goes from "x.bin" to "myx.bin", then "myx.dat" when the selected "bin" is typed over,
// then "myx.da" once the caret steps back and Delete takes the "t". The committed text is added at
// the end.
TEST_F(ChooserInWindow, TheNameIsEditedWithCaretSelectionAndTheInputMethod) {
    platform::SaveFileRequest request = Request(folder.path(), "x.bin");
    ui::FileChooserView layout(window, request, kWidth, kHeight);
    const Rect name = layout.NameRect();
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        Click(name.left + 4, (name.top + name.bottom) / 2);  // the caret before "x.bin"
        Type("my");
        Key("End");
        platform::InjectKey(window, "Left Shift", true);
        for (int i = 0; i < 3; ++i) Key("Left");  // "bin" selected
        platform::InjectKey(window, "Left Shift", false);
        Type("dat");
        Key("Left");
        Key("Delete");  // "myx.da"
        // A composition is not part of the name until committed.
        platform::InjectTextEditing(window, "\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93", 3);  // にほん
        // The committed text differs from the composition, so the final name shows which of the
        // two was inserted.
        platform::InjectTextInput(window, "\xE6\x97\xA5\xE6\x9C\xAC");                    // 日本
        platform::InjectTextEditing(window, "", 0);
        Key("Return");
    });
    ASSERT_TRUE(Run(request));
    JoinDriver();
    EXPECT_EQ(request.file_name_cp932, folder.path().string() + "/myx.da\x93\xfa\x96\x7b");
}

// Builds and runs the view itself instead of calling Run, because the editor's state has to be
// read after the chooser has closed.
TEST_F(ChooserInWindow, ALongCompositionIsHeldWholeAtTheCaret) {
    platform::SaveFileRequest request = Request(folder.path(), "x.bin");
    ui::FileChooserView view(window, request, kWidth, kHeight);
    std::string utf8;
    std::string cp932;
    // Twelve characters of 3 bytes in UTF-8 and 2 in CP932 make 36 and 24 bytes.
    for (int i = 0; i < 12; ++i) {
        utf8 += "\xE3\x81\xAB";  // に
        cp932 += "\x82\xc9";
    }
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        EXPECT_TRUE(platform::IsGameWindowTextInputActive(window));  // the field has the keyboard
        platform::InjectTextEditing(window, utf8.c_str(), 12);
        Key("Escape");
    });
    // The order matters: the view is put on the overlay before the modal loop runs, and taken off
    // while the local object still exists.
    view.Open(ui::Overlay::For(window));
    ui::RunModal(window, view);
    ui::Overlay::For(window)->Remove(&view);
    JoinDriver();
    EXPECT_FALSE(view.chosen());
    EXPECT_EQ(view.name_editor().composition(), cp932);  // 36 bytes of UTF-8 in one piece
    // The caret was given as 12 characters and is held as a byte offset into the CP932 text, 24.
    EXPECT_EQ(view.name_editor().composition_caret(), cp932.size());
    // An uncommitted composition leaves the name untouched.
    EXPECT_EQ(view.name(), "x.bin");
}

// Feeds events straight to a view without a window. The limit counts CP932 bytes, and text that
// would exceed it is refused as a whole, not cut in the middle of a character.
TEST_F(ChooserFolder, TheNameKeepsTheFieldsByteLimitAndNeverSplitsACharacter) {
    platform::SaveFileRequest request = Request(folder.path(), std::string(kEditTextByteLimit + 10, 'a'));
    ui::FileChooserView view(platform::kNoWindow, request, 320, 240);
    EXPECT_EQ(view.name().size(), kEditTextByteLimit);  // the initial name is cut
    // Shift is passed as a modifier on the event itself, so no separate press and release is
    // needed.
    auto input = [&](platform::UiInput::Kind kind, int vk, const char* utf8, uint32_t modifiers = 0) {
        platform::UiInput in;
        in.kind = kind;
        in.vk = vk;
        in.modifiers = modifiers;
        in.text_utf8 = utf8;
        view.OnInput(in);
    };
    using Kind = platform::UiInput::Kind;
    // Backspace frees a single byte: the double-byte character is refused, "b" fills the gap, and
    // "c" finds the field full again.
    input(Kind::kKeyDown, platform::kVkBack, "");
    input(Kind::kText, 0, "\xE6\x97\xA5");  // 日: two bytes do not fit in one
    EXPECT_EQ(view.name(), std::string(kEditTextByteLimit - 1, 'a'));
    input(Kind::kText, 0, "b");
    input(Kind::kText, 0, "c");
    EXPECT_EQ(view.name(), std::string(kEditTextByteLimit - 1, 'a') + "b");
    // Two characters selected make room for a double-byte one.
    input(Kind::kKeyDown, platform::kVkLeft, "", platform::kUiShift);
    // The selection now covers the last "a" and the "b"; replacing these two bytes with one
    // double-byte character brings the name back to exactly the limit.
    input(Kind::kKeyDown, platform::kVkLeft, "", platform::kUiShift);
    input(Kind::kText, 0, "\xE6\x97\xA5");
    EXPECT_EQ(view.name(), std::string(kEditTextByteLimit - 2, 'a') + "\x93\xfa");
    // The caret counts bytes too, so after the insertion it stands at the limit, behind both bytes
    // of the character.
    EXPECT_EQ(view.name_editor().caret(), kEditTextByteLimit);
}

}  // namespace
}  // namespace mirt::test
