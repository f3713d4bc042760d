// The save-menu watcher: a change in the save folder brings each slot's new text into the
// save and load pop-ups (set on the window thread), a new comment within the same minute
// included, and a stop ends it at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "graphics/window/main_window_save_watcher.h"
#include "main_window_fixture.h"
#include "platform/clock.h"
#include "support/temp_game.h"

namespace mirt::test {
namespace {

class SaveWatcherTest : public MainWindowTest {
protected:
    void SetUp() override {
        services.folder = saves.path().string();
        MainWindowTest::SetUp();
    }
    // Something changes in the save folder.
    void Touch(const std::string& name) { std::ofstream(saves.path() / name) << platform::TickCount(); }
    bool WaitForText(uint32_t id, const std::string& text) {
        return platform::PumpMessagesUntil(
            [&] {
                const auto item = platform::FindMenuItem(id >= kLoadItemBase ? window->load_menu : window->save_menu, id);
                return item && item->text_cp932 == text;
            },
            10000);
    }
    TempGame saves;
};

SlotMenuInfo Slot(int minute, const std::string& comment) {
    SlotMenuInfo info;
    info.exists = true;
    info.has_time = true;
    info.year = 2026;
    info.month = 12;
    info.day = 19;
    info.hour = 7;
    info.minute = minute;
    info.comment_cp932 = comment;
    return info;
}

TEST_F(SaveWatcherTest, ANewSlotAndASameMinuteCommentReachTheMenus) {
    ASSERT_NE(window->watcher(), nullptr);
    EXPECT_TRUE(platform::FindMenuItem(window->load_menu, 49003)->greyed == false);
    // Every slot is empty at first: the watcher's first look greys the load items.
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return platform::FindMenuItem(window->load_menu, 49003)->greyed; }, 10000));
    services.SetSlot(3, Slot(5, "first"));
    Touch("savedata.003");
    const std::string first = "03:[ 2026/12/19 07:05 ]    first";
    ASSERT_TRUE(WaitForText(48003, first));
    EXPECT_TRUE(WaitForText(49003, first));
    EXPECT_FALSE(platform::FindMenuItem(window->load_menu, 49003)->greyed);
    // A new comment in the same minute changes more than the first 32 bytes show.
    services.SetSlot(3, Slot(5, "second"));
    Touch("savedata.003");
    EXPECT_TRUE(WaitForText(48003, "03:[ 2026/12/19 07:05 ]    second"));
    // A slot whose time cannot be read shows its number and comment only.
    SlotMenuInfo untimed;
    untimed.exists = true;
    untimed.comment_cp932 = "c";
    services.SetSlot(4, untimed);
    Touch("other.txt");
    EXPECT_TRUE(WaitForText(48004, "04: c"));
    EXPECT_EQ(platform::FindMenuItem(window->save_menu, 48001)->text_cp932, "01: ---------------------------------------- ");
}

TEST_F(SaveWatcherTest, AStopEndsTheWatcherAtOnce) {
    SaveMenuWatcher* watcher = window->watcher();
    ASSERT_NE(watcher, nullptr);
    ASSERT_TRUE(platform::PumpMessagesUntil([&] { return watcher->IsRunning(); }, 5000));
    const uint32_t start = platform::TickCount();
    // Nothing changes in the folder: the stop alone wakes it.
    EXPECT_EQ(watcher->Stop(1000), platform::kWaitSignalled);
    EXPECT_LT(platform::TickCount() - start, 900u);
    EXPECT_FALSE(watcher->IsRunning());
}

}  // namespace
}  // namespace mirt::test
