// What the game window's menu does with the save slots: a save from the menu writes the
// moment, or inside an area script the snapshot taken before it, or during a choice slot
// 0; a slot loads only when it parses; the watcher's time and comment of a slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/game_menu_services.h"
#include "script/save_fixture.h"

namespace mirt::test {
namespace {

class MenuSaveServices : public SaveFixture {
protected:
    // Slot n as a fresh engine loads it: the Flag[0] it holds, -1 when it does not load.
    int32_t FlagZeroOfSlot(int32_t n) {
        SaveTestEngine other;
        if (!LoadSlot(*other.engine, n)) return -1;
        return other.engine->flags[0];
    }
    SaveTestEngine t;
    AppMenuServices services{*t.engine};
};

TEST_F(MenuSaveServices, TheMenuSavesTheMomentTheAreaSnapshotOrTheChoice) {
    t.engine->flags[0] = 5;
    ASSERT_TRUE(SaveSlot(*t.engine, 0));  // the state at the last choice
    t.engine->flags[0] = 7;
    ASSERT_TRUE(SaveNamed(*t.engine, kSnapshotFileName, std::nullopt));  // before an area script
    t.engine->flags[0] = 9;

    EXPECT_TRUE(services.SaveFromMenu(3, "now"));
    ScriptFrame* frame = t.engine->PushFrame();
    frame->area_script = 1;
    t.engine->selection_kind = 1;  // a choice inside the area script
    EXPECT_TRUE(services.SaveFromMenu(4, "in an area script"));
    t.engine->PopFrame(frame);
    EXPECT_TRUE(services.SaveFromMenu(5, "at a choice"));
    t.engine->selection_kind = 0;
    // Nothing to copy: the slot keeps its save and its comment.
    ASSERT_TRUE(std::filesystem::remove(game.path() / std::string(kSnapshotFileName)));
    frame = t.engine->PushFrame();
    frame->area_script = 1;
    EXPECT_FALSE(services.SaveFromMenu(3, "lost"));
    t.engine->PopFrame(frame);
    // (A load rewrites slot 0, so the slots are looked at after every save.)
    EXPECT_EQ(FlagZeroOfSlot(3), 9);
    EXPECT_EQ(FlagZeroOfSlot(4), 7);
    EXPECT_EQ(FlagZeroOfSlot(5), 5);

    // The comments are the menu's, and the watcher reads them with the slot's time.
    const SlotMenuInfo info = services.SlotInfo(4);
    EXPECT_TRUE(info.exists);
    EXPECT_EQ(services.SlotInfo(3).comment_cp932, "now");
    EXPECT_TRUE(info.has_time);
    EXPECT_GE(info.year, 2024);
    EXPECT_EQ(info.comment_cp932, "in an area script");
    EXPECT_FALSE(services.SlotInfo(8).exists);
}

TEST_F(MenuSaveServices, OnlyASlotThatParsesIsAskedForALoad) {
    ASSERT_TRUE(SaveSlot(*t.engine, 2));
    EXPECT_FALSE(services.RequestLoad(6));  // no file
    // A damaged file: the first half of a save.
    const auto bytes = game.Read("savedata.002");
    ASSERT_TRUE(bytes.has_value());
    game.Write("savedata.007", std::vector<uint8_t>(bytes->begin(), bytes->begin() + bytes->size() / 2));
    EXPECT_FALSE(services.RequestLoad(7));
    EXPECT_TRUE(services.SlotInfo(7).exists);  // still a file: the menu shows its date
    EXPECT_EQ(t.config->load_request.load(), 0);
    EXPECT_TRUE(services.RequestLoad(2));
    EXPECT_EQ(t.config->load_request.load(), 1);
    EXPECT_EQ(t.config->load_slot.load(), 2);
}

}  // namespace
}  // namespace mirt::test
