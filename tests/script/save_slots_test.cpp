// Save slots: names, replacing a slot in one step (and what a failed write leaves), copies,
// deletions, comment and thumbnail changes, and what a load does with slot 0.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "graphics/images/surface.h"
#include "platform/files.h"
#include "save_fixture.h"
#include "script/commands/save_commands.h"
#include "script/save/save_file_layout.h"
#include "script/save/slot_file_registry.h"
#include "parameter_operands.h"
#include "shell/byte_io.h"
#include "shell/directories.h"
#include "support/game_images.h"

namespace mirt::test {
namespace {

// Each test drives one or more SaveTestEngine instances over the fixture's game folder and judges
// the result from the files left there, from the engine's flags and from the slot query functions.
// Script commands are called directly through Run, without a script thread.
class SaveSlotsTest : public SaveFixture {
protected:
    void SetUp() override {
        SaveFixture::SetUp();
        // The callback ignores its coordinates, so the 8 by 6 picture is one solid colour. That
        // lets a test check a single pixel after stretching without caring how neighbouring pixels
        // are mixed.
        game.Write("green.bmp", BmpImage(8, 6, [](int, int) { return 0x00FF00u; }));
    }

    // Names of the entries of the game folder that are not the test's own files.
    std::vector<std::string> LeftOvers() const {
        std::vector<std::string> names;
        // The walk does not enter subfolders, and a name counts by containing ".tmp-" anywhere.
        // Saved slots and green.bmp are therefore not reported, and an empty result means no
        // temporary file remains at the top level of the game folder.
        for (const auto& entry : std::filesystem::directory_iterator(game.path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tmp-") != std::string::npos) names.push_back(name);
        }
        return names;
    }

    template <typename Handler>
    int32_t Run(SaveTestEngine& t, Handler handler, Operands ops) {
        // A handler may return no value, which becomes -999 here. That keeps "no result" apart
        // from the 0 and 1 that CommandSaveDataCheck answers with.
        const std::optional<ScriptValue> v = handler(*t.engine, ops.count(), ops.area());
        return v ? v->number : -999;
    }
};

TEST_F(SaveSlotsTest, SlotNamesFollowTheSaveFolder) {
    SystemConfig config;
    EXPECT_EQ(SlotFileName(config, 3), std::optional<std::string>("savedata.003"));
    // The slot number is padded to at least three digits but not cut to three: 3 gives "003" while
    // 1234 keeps its four digits.
    EXPECT_EQ(SlotFileName(config, 1234), std::optional<std::string>("savedata.1234"));
    EXPECT_EQ(NamedFileName(config, kSnapshotFileName), std::optional<std::string>("savedata.---"));
    config.save_data_directory = "save\\";
    config.save_folder_set = 1;
    EXPECT_EQ(SlotFileName(config, 3), std::optional<std::string>("save\\savedata.003"));
    // The folder is 250 letters plus a backslash, 251 bytes, and "savedata.003" adds 12, giving
    // 263, which is over the limit of 259. SlotTime has to report failure for such a slot too.
    config.save_data_directory = std::string(250, 'd') + "\\";
    EXPECT_FALSE(SlotFileName(config, 3).has_value()) << "a name over 259 bytes names no file";
    EXPECT_FALSE(SlotTime(config, 3, nullptr));
}

TEST_F(SaveSlotsTest, ASaveGoesIntoTheSaveFolder) {
    std::filesystem::create_directory(game.path() / "save");
    SaveTestEngine t;
    t.config->save_data_directory = "save\\";
    t.config->save_folder_set = 1;
    ASSERT_TRUE(SaveSlot(*t.engine, 3));
    EXPECT_TRUE(game.Exists("save/savedata.003"));
    // SlotExists looks in the game folder itself, so a false here together with the file found
    // under save/ shows that the slot was not written to both places.
    EXPECT_FALSE(SlotExists(3));
    EXPECT_TRUE(SlotTime(*t.config, 3, nullptr));
}

TEST_F(SaveSlotsTest, AFailedWriteLeavesTheOldSlotAsItWas) {
    SaveTestEngine t;
    t.engine->flags[0] = 1;
    ASSERT_TRUE(SaveSlot(*t.engine, 1));
    // These bytes, saved with flag 0 at 1, are the reference for every failure below. The flag is
    // changed to 2 before the next save, so a slot that was replaced by mistake would differ from
    // them.
    const std::vector<uint8_t> old = Slot(1);
    // An auto-mode icon that is shown while auto mode is on, and must be after the save.
    t.manager().CreateLayer(50)->LoadImage("green.bmp");
    t.manager().CreateLayer(51);
    t.engine->mode_icons[kModeIconAuto] = ModeIcon{51, 0, 0, 50, 0, nullptr};
    t.config->auto_mode = 1;
    t.engine->ShowModeIcon(kModeIconAuto);
    ASSERT_NE(t.engine->mode_icons[kModeIconAuto].sprite, nullptr);

    t.engine->flags[0] = 2;
    struct Case {
        const char* what;
        platform::ReplaceStep step;
        size_t bytes_before;
    };
    // The cases follow the order of a replacement: the new contents are written, synced and
    // closed, then renamed over the old slot. The second case lets half of the old slot's size
    // through before failing, so a partly filled temporary file has to be cleaned up as well.
    const Case cases[] = {
        {"first write", platform::ReplaceStep::kWrite, 0},
        {"a write half way", platform::ReplaceStep::kWrite, old.size() / 2},
        {"fsync", platform::ReplaceStep::kSync, 0},
        {"close", platform::ReplaceStep::kClose, 0},
        {"rename", platform::ReplaceStep::kRename, 0},
    };
    for (const Case& c : cases) {
        // The failure is armed for one step and used up by the save that follows, so each case has
        // to arm it again. The save after the loop meets no failure and must succeed.
        platform::FailNextReplaceStep(c.step, ENOSPC, c.bytes_before);
        EXPECT_FALSE(SaveSlot(*t.engine, 1)) << c.what;
        EXPECT_EQ(Slot(1), old) << c.what;
        EXPECT_TRUE(LeftOvers().empty()) << c.what;
        EXPECT_NE(t.engine->mode_icons[kModeIconAuto].sprite, nullptr) << "the icons come back: " << c.what;
    }
    ASSERT_TRUE(SaveSlot(*t.engine, 1));
    EXPECT_NE(Slot(1), old);
}

// What an interrupted replacement of a save or system file leaves behind goes at the next
// start; the files themselves, other files' temporaries and names that only look alike stay.
TEST_F(SaveSlotsTest, LeftoverTemporaryFilesGoAtStart) {
    struct Case {
        const char* name;
        const char* target;  // null: not a leftover
    };
    // A leftover is a dot, the name of a known save or system file, ".tmp-" and exactly six
    // letters or digits, with nothing after them. Five or seven characters, a dot among them, or
    // an empty slot suffix as in ".savedata..tmp-" disqualify a name. The target keeps its letter
    // case, as "SaveData.1234" shows.
    const Case cases[] = {
        {".savedata.001.tmp-Ab12Cd", "savedata.001"},
        {".SaveData.1234.tmp-000000", "SaveData.1234"},
        {".savedata.---.tmp-zzzzzz", "savedata.---"},
        {"savedata.001", nullptr},
        {"savedata.001.tmp-Ab12Cd", nullptr},
        {".savedata.001.tmp-Ab12C", nullptr},
        {".savedata.001.tmp-Ab12Cd7", nullptr},
        {".savedata.001.tmp-Ab.2Cd", nullptr},
        {".savedata..tmp-Ab12Cd", nullptr},
        {".System.dat.tmp-Ab12Cd", "System.dat"},
        {".System.dat.bak.tmp-qFZfQT", "System.dat.bak"},
        {".already.dat.tmp-abcdef", "already.dat"},
        {"System.dat", nullptr},
        {"System.dat.bak", nullptr},
        {".System.dat.old.tmp-abcdef", nullptr},
        {".mine.txt.tmp-abcdef", nullptr},
        {".savedata.001.tmp-Ab12Cd.bak", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> target = LeftoverTemporaryTarget(c.name);
        EXPECT_EQ(target, c.target ? std::optional<std::string>(c.target) : std::nullopt) << c.name;
    }

    // The first pass uses the game folder as the save folder, the second a subfolder. Both use the
    // same table, so the rules must not depend on where the saves are kept.
    for (const char* folder : {"", "save/"}) {
        SCOPED_TRACE(folder);
        SaveTestEngine t;
        if (*folder != 0) {
            std::filesystem::create_directory(game.path() / "save");
            t.config->save_data_directory = "save\\";
            t.config->save_folder_set = 1;
        }
        const std::string in = folder;
        ASSERT_TRUE(SaveSlot(*t.engine, 1));
        const std::vector<uint8_t> slot = *game.Read(in + "savedata.001");
        for (const Case& c : cases) {
            // savedata.001 is skipped because it holds the real slot saved above. Its bytes are
            // compared after the clean-up, and overwriting it here would defeat that check.
            if (std::string(c.name) != "savedata.001") game.Write(in + c.name, std::string("half a file"));
        }
        // The name matches the leftover pattern but belongs to a directory, which the clean-up
        // must leave in place.
        std::filesystem::create_directory(game.path() / (in + ".savedata.002.tmp-abcdef"));
        // This one goes into the game folder in both passes. In the first pass that is the save
        // folder, so the file is removed; in the second it lies outside and stays.
        game.Write(".savedata.003.tmp-abcdef", std::string("another folder's"));

        RemoveLeftoverTemporaryFiles(*t.config);
        for (const Case& c : cases) EXPECT_EQ(game.Exists(in + c.name), c.target == nullptr) << c.name;
        EXPECT_EQ(game.Read(in + "savedata.001"), slot);
        EXPECT_TRUE(std::filesystem::is_directory(game.path() / (in + ".savedata.002.tmp-abcdef")));
        EXPECT_EQ(game.Exists(".savedata.003.tmp-abcdef"), *folder != 0) << "only the save folder is cleaned";
        std::filesystem::remove_all(game.path() / (in + ".savedata.002.tmp-abcdef"));
    }
}

// A temporary file whose save file is being replaced in the process right now is its own.
TEST_F(SaveSlotsTest, ATemporaryFileOfAWriteUnderWayStays) {
    SaveTestEngine t;
    game.Write(".savedata.005.tmp-Ab12Cd", std::string("being written"));
    {
        // The lease is taken on savedata.005, the name the temporary file stands for, and needs no
        // such file to exist. It ends with this block, after which the same temporary file counts
        // as abandoned and the second clean-up removes it.
        std::optional<SlotFileLease> writing =
            OpenSlotFile(*GameNameToHostPath("savedata.005", true), SlotShare::kReplace);
        ASSERT_TRUE(writing.has_value());
        RemoveLeftoverTemporaryFiles(*t.config);
        EXPECT_TRUE(game.Exists(".savedata.005.tmp-Ab12Cd"));
    }
    RemoveLeftoverTemporaryFiles(*t.config);
    EXPECT_FALSE(game.Exists(".savedata.005.tmp-Ab12Cd"));
}

TEST_F(SaveSlotsTest, CopyKeepsTheTimeAndDeleteRemoves) {
    SaveTestEngine t;
    ASSERT_TRUE(SaveSlot(*t.engine, 1));
    // The source is dated 50 hours back so that a copy stamped with the present time could not
    // pass the comparison.
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
    std::filesystem::last_write_time(game.path() / "savedata.001", old_time);
    Run(t, CommandSaveDataCopy, Operands().N(1).N(2));
    ASSERT_TRUE(SlotExists(2));
    EXPECT_EQ(Slot(2), Slot(1));
    EXPECT_EQ(std::filesystem::last_write_time(game.path() / "savedata.002"), old_time);

    Run(t, CommandSaveDataCopy, Operands().N(7).N(3));
    EXPECT_FALSE(SlotExists(3)) << "a missing slot copies nothing";
    // With a source but no destination the command has nowhere to copy to, and slot 2 from the
    // earlier copy must still be there.
    Run(t, CommandSaveDataCopy, Operands().N(1));
    EXPECT_EQ(Run(t, CommandSaveDataCheck, Operands().N(2)), 1);
    Run(t, CommandSaveDataDelete, Operands().N(2));
    EXPECT_EQ(Run(t, CommandSaveDataCheck, Operands().N(2)), 0);
    Run(t, CommandSaveDataDelete, Operands().N(2));  // a missing slot: nothing
    EXPECT_EQ(Run(t, CommandSaveDataCheck, Operands()), 0) << "no parameter tests slot 0";
    ASSERT_TRUE(SaveSlot(*t.engine, 0));
    EXPECT_EQ(Run(t, CommandSaveDataCheck, Operands()), 1);
}

TEST_F(SaveSlotsTest, ACommentChangeAppendsAndRepointsTheHeader) {
    SaveTestEngine t;
    ASSERT_TRUE(SaveSlotWithComment(*t.engine, 1, "first"));
    const std::vector<uint8_t> before = Slot(1);
    std::string comment;
    ASSERT_TRUE(SlotComment(*t.config, 1, comment));
    EXPECT_EQ(comment, "first");

    Run(t, CommandSaveDataCommentChange, Operands().N(1).T("second, a rather long comment"));
    const std::vector<uint8_t> after = Slot(1);
    // The new text has 29 characters and is stored with a terminating zero, so the file grows by
    // 30 bytes. The text goes to the old end of the file, and the header fields at 16 and 20 take
    // its offset and length. The earlier text stays in the file unreferenced, which is why the
    // bytes from 72 on, past the header, compare equal.
    ASSERT_EQ(after.size(), before.size() + 30);
    EXPECT_TRUE(std::equal(before.begin() + 72, before.end(), after.begin() + 72)) << "the old bytes stay";
    EXPECT_EQ(ReadU32(after, 16), before.size());
    EXPECT_EQ(ReadU32(after, 20), 30u);
    ASSERT_TRUE(SlotComment(*t.config, 1, comment));
    EXPECT_EQ(comment, "second, a rather long comment");

    // Nothing without a text; a slot without a file is tried again and again, then given up.
    Run(t, CommandSaveDataCommentChange, Operands().N(1));
    Run(t, CommandSaveDataCommentChange, Operands().N(1).T(""));
    EXPECT_EQ(Slot(1), after);
    EXPECT_FALSE(ChangeSlotComment(*t.config, 5, "x"));
    EXPECT_FALSE(SlotExists(5));
    // A file that is no save file is left alone.
    game.Write("savedata.006", std::string(100, 'z'));
    EXPECT_FALSE(ChangeSlotComment(*t.config, 6, "x"));
    EXPECT_EQ(game.Read("savedata.006")->size(), 100u);
}

TEST_F(SaveSlotsTest, AChangeInPlaceWaitsForTheFileToBeFree) {
    SaveTestEngine t;
    ASSERT_TRUE(SaveSlot(*t.engine, 1));
    // The retries must last longer than the 100 milliseconds for which the reader below keeps the
    // file, or the comment change would give up too early.
    SlotChangeRetry() = InPlaceChangeRetry{1001, 10};
    const std::string path = (game.path() / "savedata.001").string();
    std::optional<SlotFileLease> reader = OpenSlotFile(path, SlotShare::kRead);
    ASSERT_TRUE(reader.has_value());
    // The leases opened in these three checks are temporaries and end with their statements. Just
    // the reader's lease is still held when the comment change starts.
    EXPECT_FALSE(OpenSlotFile(path, SlotShare::kExclusive).has_value());
    EXPECT_TRUE(OpenSlotFile(path, SlotShare::kRead).has_value()) << "readers share";
    EXPECT_TRUE(OpenSlotFile(path, SlotShare::kReplace).has_value()) << "a replacement leaves readers their file";
    // The reader is given up on another thread because ChangeSlotComment blocks this one while it
    // retries. The main thread must not touch the reader again before the join.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reader.reset();
    });
    EXPECT_TRUE(ChangeSlotComment(*t.config, 1, "later"));
    release.join();
    std::string comment;
    SlotComment(*t.config, 1, comment);
    EXPECT_EQ(comment, "later");
    // With the reader gone the exclusive lease can be had, and while it is held even asking for
    // the slot's time fails.
    std::optional<SlotFileLease> changing = OpenSlotFile(path, SlotShare::kExclusive);
    EXPECT_FALSE(SlotTime(*t.config, 1, nullptr)) << "a file changed in place is not shared";
}

TEST_F(SaveSlotsTest, AThumbnailChangeStretchesTheImageToTheDisplaySize) {
    SaveTestEngine t;
    ASSERT_TRUE(SaveSlot(*t.engine, 1));
    Run(t, CommandSaveDataThumbnailChange, Operands().N(1).T("green.bmp"));
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(SlotThumbnail(*t.config, 1, bmp));
    Surface picture;
    ASSERT_TRUE(picture.LoadFromMemory(bmp.data(), bmp.size()));
    // The 8 by 6 source is enlarged ten times in both directions to 80 by 60. The pixel tested is
    // the centre, and the mask drops the top byte, which is not part of the colour.
    EXPECT_EQ(picture.width(), 80);
    EXPECT_EQ(picture.height(), 60);
    EXPECT_EQ(picture.Pixel(40, 30) & 0xFFFFFF, 0x00FF00u);

    // A missing image changes nothing (after its box); a file without the tag neither.
    const std::vector<uint8_t> before = Slot(1);
    // The answers are queued before the command runs, since the box for the missing image is
    // answered from this queue.
    for (int i = 0; i < 4; ++i) prompts.QueueAnswer(platform::kAnswerIgnore);
    Run(t, CommandSaveDataThumbnailChange, Operands().N(1).T("missing.bmp"));
    EXPECT_EQ(Slot(1), before);
    game.Write("savedata.002", std::string(100, 'z'));
    Run(t, CommandSaveDataThumbnailChange, Operands().N(2).T("green.bmp"));
    EXPECT_EQ(game.Read("savedata.002")->size(), 100u);
}

TEST_F(SaveSlotsTest, TheThumbnailIsTheGameScreenAtTheDisplaySize) {
    SaveTestEngine t;
    t.window->composition_surface.Fill(0x123456);
    // The size must be set before the save, because the thumbnail is made from the composition
    // surface while the slot is written. The surface is one colour, so scaling to 16 by 12 cannot
    // alter the pixel checked.
    SaveDisplay().thumbnail_width = 16;
    SaveDisplay().thumbnail_height = 12;
    ASSERT_TRUE(SaveSlot(*t.engine, 1));
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(SlotThumbnail(*t.config, 1, bmp));
    Surface picture;
    ASSERT_TRUE(picture.LoadFromMemory(bmp.data(), bmp.size()));
    EXPECT_EQ(picture.width(), 16);
    EXPECT_EQ(picture.height(), 12);
    EXPECT_EQ(picture.Pixel(8, 6) & 0xFFFFFF, 0x123456u);
}

TEST_F(SaveSlotsTest, SlotZeroIsKeptInsideEveryFileAndPutBackByALoad) {
    SaveTestEngine t;
    t.config->select_point_save_data_enable = 1;
    t.engine->flags[0] = 10;
    ASSERT_TRUE(SaveSlot(*t.engine, 0));
    // Slot 0's own file holds a copy of size 0 at the end of its history block.
    const std::vector<uint8_t> zero = Slot(0);
    // The fields at 40 and 44 are the offset and size of the history block, those at 56 and 60 the
    // offset and size of the slot 0 copy. An empty copy still gets an offset, the end of the
    // history block.
    EXPECT_EQ(ReadU32(zero, 56), ReadU32(zero, 40) + ReadU32(zero, 44));
    EXPECT_EQ(ReadU32(zero, 60), 0u);

    t.engine->flags[0] = 20;
    ASSERT_TRUE(SaveSlot(*t.engine, 1));
    const std::vector<uint8_t> one = Slot(1);
    // The copy is slot 0's entire file, header included, not just its flags. That is what lets a
    // load of slot 1 write it back byte for byte.
    ASSERT_EQ(ReadU32(one, 60), zero.size());
    EXPECT_TRUE(std::equal(zero.begin(), zero.end(), one.begin() + ReadU32(one, 56)));

    t.engine->flags[0] = 30;
    ASSERT_TRUE(SaveSlot(*t.engine, 0));  // a newer choice
    // Slot 1 was saved with flag 20 and carries the slot 0 file with flag 10. Loading it sets the
    // flag to 20 and overwrites the newer slot 0, whose 30 is lost; loading slot 0 afterwards
    // gives 10.
    ASSERT_TRUE(LoadSlot(*t.engine, 1));
    EXPECT_EQ(t.engine->flags[0], 20);
    EXPECT_EQ(Slot(0), zero) << "slot 0 as it was when slot 1 was saved";

    ASSERT_TRUE(LoadSlot(*t.engine, 0));
    EXPECT_EQ(t.engine->flags[0], 10);
    EXPECT_FALSE(SlotExists(0)) << "loading slot 0 itself deletes it";

    // With the setting off no copy is kept.
    t.config->select_point_save_data_enable = 0;
    ASSERT_TRUE(SaveSlot(*t.engine, 2));
    // Slot 0 no longer exists here, so a size of 0 alone would not prove that the setting had an
    // effect. The offset does: it is 0 now, whereas an empty copy made with the setting on has a
    // real offset.
    EXPECT_EQ(ReadU32(Slot(2), 56), 0u);
    EXPECT_EQ(ReadU32(Slot(2), 60), 0u);
}

TEST_F(SaveSlotsTest, ALoadIsAskedForOnlyForASlotThatLoads) {
    SaveTestEngine t;
    t.manager().CreateLayer(50)->LoadImage("green.bmp");
    t.manager().CreateLayer(51);
    t.engine->mode_icons[kModeIconSkip] = ModeIcon{51, 0, 0, 50, 0, nullptr};
    t.engine->ShowModeIcon(kModeIconSkip);
    Run(t, CommandSaveDataLoad, Operands().N(4));
    EXPECT_EQ(t.config->load_request.load(), 0);
    EXPECT_EQ(t.engine->mode_icons[kModeIconSkip].sprite, nullptr) << "a missing slot still removes the icons";

    game.Write("savedata.004", std::string(200, 'z'));
    Run(t, CommandSaveDataLoad, Operands().N(4));
    EXPECT_EQ(t.config->load_request.load(), 0) << "a damaged slot is not loaded";
    Run(t, CommandSaveDataLoad, Operands().N(-1));
    EXPECT_EQ(t.config->load_request.load(), 0);

    ASSERT_TRUE(SaveSlot(*t.engine, 4));
    Run(t, CommandSaveDataLoad, Operands().N(4));
    // The command records a request and the slot number in the configuration. The calls to load()
    // on these fields are atomic reads, not loads of a slot.
    EXPECT_EQ(t.config->load_request.load(), 1);
    EXPECT_EQ(t.config->load_slot.load(), 4);
}

TEST_F(SaveSlotsTest, ASaveDuringAChoiceTakesTheSnapshotFromBeforeIt) {
    SaveTestEngine t;
    t.engine->flags[0] = 1;
    ASSERT_TRUE(SaveNamed(*t.engine, kSnapshotFileName, std::nullopt));
    const std::vector<uint8_t> snapshot = *game.Read("savedata.---");
    t.engine->flags[0] = 2;
    // A nonzero selection_kind marks a choice in progress, and the save command then builds the
    // slot from savedata.--- instead of the live state. The flag is 1 in the snapshot and 2 in the
    // engine, so the later load tells which was used.
    t.engine->selection_kind = 1;
    Run(t, CommandSaveDataSave, Operands().N(3).T("during"));
    t.engine->selection_kind = 0;
    const std::vector<uint8_t> slot = Slot(3);
    // The comparison skips the 72-byte header, which has to differ because it points to the
    // comment "during" given to this slot.
    EXPECT_TRUE(std::equal(snapshot.begin() + 72, snapshot.end(), slot.begin() + 72));
    std::string comment;
    SlotComment(*t.config, 3, comment);
    EXPECT_EQ(comment, "during");
    ASSERT_TRUE(LoadSlot(*t.engine, 3));
    EXPECT_EQ(t.engine->flags[0], 1);

    Run(t, CommandSaveDataSave, Operands().N(3).T("now"));
    ASSERT_TRUE(LoadSlot(*t.engine, 3));
    SlotComment(*t.config, 3, comment);
    EXPECT_EQ(comment, "now");
}

TEST_F(SaveSlotsTest, IndexTextIsTheSecondTextOfTheSlot) {
    SaveTestEngine t;
    // The window title is the second text as long as no index text is set. The choice is made when
    // a slot is saved, so slot 1 has to be saved again before "Index" shows up in it.
    t.window->title = "Title";
    ASSERT_TRUE(SaveSlot(*t.engine, 1));
    std::string comment, second;
    ASSERT_TRUE(SlotComments(*t.config, 1, comment, second));
    EXPECT_EQ(second, "Title");
    Run(t, CommandIndex, Operands().T("Index"));
    ASSERT_TRUE(SaveSlot(*t.engine, 1));
    ASSERT_TRUE(SlotComments(*t.config, 1, comment, second));
    EXPECT_EQ(second, "Index");
    // Calling the command without a text clears the index text rather than setting an empty one.
    Run(t, CommandIndex, Operands());
    EXPECT_FALSE(t.engine->index_text.has_value());
}

}  // namespace
}  // namespace mirt::test
