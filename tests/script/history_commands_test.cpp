// The history commands as scripts call them: the page feed with and without layers,
// recording listed layers, the colours, the history window, the replay voice number, the
// voice icon, closing past the newest page, the page size and emptying the history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/history_ring.h"
#include "shell/system_config.h"
#include "text_output_fixture.h"

namespace mirt::test {
namespace {

class HistoryCommands : public TextOutputFixture {
protected:
    void SetUp() override {
        TextOutputFixture::SetUp();
        second = engine->layer_manager->CreateLayer(12);
        second->text_rect = Rect{0, 0, 240, 48};
        second->HomeTextCursor();
    }
    const HistoryEntry& Page(int32_t i) const { return out->history.slot(i); }
    // Reduces a page to the layer number of each record, in record order; a typed character gives
    // one record, so "ab" on layer 10 reads as {10, 10}.
    static std::vector<int32_t> LayersOf(const HistoryEntry& page) {
        std::vector<int32_t> layers;
        for (const HistoryCharRecord& r : page.records) layers.push_back(r.layer);
        return layers;
    }
    GraphicLayer* second = nullptr;
};

TEST_F(HistoryCommands, PFRecordsTheGroupAndClearsEveryLayerOrTheListedOnes) {
    // The listed numbers choose which layers are cleared, not which are recorded. No layer 99 is
    // created here, and naming it must do no harm.
    ASSERT_TRUE(RunStart("StrOutNW(10, \"ab\", 12, \"cd\")\nPF(12, 99)\n"));
    EXPECT_EQ(out->history.size(), 1);
    EXPECT_EQ(LayersOf(Page(0)), (std::vector<int32_t>{10, 10}));  // the group is layer 10
    EXPECT_EQ(Characters(second).size(), 0u);
    EXPECT_EQ(Characters().size(), 2u);  // not listed: kept, but already recorded
    // Without parameters each layer is cleared, including layer 10, whose text the first call left
    // standing.
    ASSERT_TRUE(RunStart("PF()\n"));
    EXPECT_EQ(out->history.size(), 1);  // nothing new to record
    EXPECT_EQ(Characters().size(), 0u);
    ASSERT_TRUE(RunStart("StrOutNW(12, \"ef\")\nPF()\n"));
    EXPECT_EQ(Characters(second).size(), 0u);
    EXPECT_EQ(out->history.size(), 1);  // layer 12 is not a text window of the group
}

TEST_F(HistoryCommands, HistoryRecordTakesTheListedLayersInOrderAndAtMostSixteen) {
    // Records follow the parameter list, not the typing order: "c" of layer 12 comes before "ab"
    // of layer 10. The missing 99 is passed over, and a call naming only 99 adds no page.
    ASSERT_TRUE(RunStart("StrOutNW(10, \"ab\", 12, \"c\")\nHistoryRecord(12, 99, 10)\nHistoryRecord(99)\n"));
    ASSERT_EQ(out->history.size(), 1);
    EXPECT_EQ(LayersOf(Page(0)), (std::vector<int32_t>{12, 10, 10}));

    std::string source;
    std::string list;
    // 30 to 46 makes seventeen layers, one over the limit. Each holds a single character, so the
    // number of records equals the number of layers taken.
    for (int32_t n = 30; n <= 46; ++n) {
        GraphicLayer* l = engine->layer_manager->CreateLayer(n);
        l->text_rect = Rect{0, 0, 100, 30};
        l->HomeTextCursor();
        source += "StrOutNW(" + std::to_string(n) + ", \"x\")\n";
        list += (list.empty() ? "" : ", ") + std::to_string(n);
    }
    // All the texts are typed first, then one call lists every layer, so the limit is tested
    // within a single page.
    ASSERT_TRUE(RunStart(source + "HistoryRecord(" + list + ")\n"));
    ASSERT_EQ(out->history.size(), 2);
    const std::vector<int32_t> layers = LayersOf(Page(1));
    ASSERT_EQ(layers.size(), 16u);
    EXPECT_EQ(layers.front(), 30);
    EXPECT_EQ(layers.back(), 45);  // the seventeenth layer is left out
}

TEST_F(HistoryCommands, ColoursWindowVoiceNumberIconAndReturnedSettings) {
    // HistoryExitToNext returns the value in force after the call: 0 at the start, then 1 for the
    // parameter 5, since any nonzero value counts as 1 here, and still 1 when asked again. The
    // page size is returned the same way, but -1 is kept as given.
    ASSERT_TRUE(RunStart(
        "HistoryTextColor(1193046)\n"
        "Flag[1] = HistoryExitToNext()\nFlag[2] = HistoryExitToNext(5)\nFlag[3] = HistoryExitToNext()\n"
        "Flag[4] = AreaSetHistoryPageSize()\nFlag[5] = AreaSetHistoryPageSize(-1)\n"
        "HistorySoundNumberSet(7)\nHistorySoundIconSet(21, 3)\n"));
    EXPECT_EQ(engine->history_text_colour_set, 1);
    EXPECT_EQ(engine->history_text_colour, 1193046);
    EXPECT_EQ(engine->history_text_colour_already, 0);  // colour 2 counts as 0 until set
    EXPECT_EQ(engine->flags[1], 0);
    EXPECT_EQ(engine->flags[2], 1);
    EXPECT_EQ(engine->flags[3], 1);
    EXPECT_EQ(engine->flags[4], 2);
    EXPECT_EQ(engine->flags[5], -1);
    EXPECT_EQ(engine->history_page_size, -1);
    EXPECT_EQ(config->history_sound_number_set, 1);
    EXPECT_EQ(config->history_sound_number, 7);
    EXPECT_EQ(engine->history_voice_icon_set, 0);  // three parameters are needed

    // The same engine and config carry over, so this run must overwrite the earlier values: a
    // second colour fills the other field, 0 takes back the stored 1, and an empty
    // HistorySoundNumberSet clears the flag that 7 had set.
    ASSERT_TRUE(RunStart("HistoryTextColor(1, 2)\nHistoryExitToNext(0)\nHistorySoundNumberSet()\n"
                         "HistorySoundIconSet(21, 3, 4)\n"));
    EXPECT_EQ(engine->history_text_colour, 1);
    EXPECT_EQ(engine->history_text_colour_already, 2);
    EXPECT_EQ(config->history_exit_to_next, 0);
    EXPECT_EQ(config->history_sound_number_set, 0);
    EXPECT_EQ(engine->history_voice_icon_set, 1);
    EXPECT_EQ(engine->history_voice_icon_layer, 21);
    EXPECT_EQ(engine->history_voice_icon_x, 3);
    EXPECT_EQ(engine->history_voice_icon_y, 4);
}

TEST_F(HistoryCommands, HistoryWindowSetShapes) {
    GraphicLayer* window_layer = engine->layer_manager->CreateLayer(20);
    // The cursor position differs from the corner (1, 2) given later, so a command that moved the
    // cursor to the new rectangle would be noticed.
    window_layer->cursor_x = 5;
    window_layer->cursor_y = 6;
    // With the layer number alone the window is set, but the layer's text rectangle is left empty.
    ASSERT_TRUE(RunStart("HistoryWindowSet(20)\n"));
    EXPECT_EQ(engine->history_window_set, 1);
    EXPECT_EQ(engine->history_window_layer, 20);
    EXPECT_TRUE(window_layer->text_rect_empty());
    ASSERT_TRUE(RunStart("HistoryWindowSet(20, 1, 2, 300, 400)\n"));
    EXPECT_EQ(window_layer->text_rect.right, 300);
    EXPECT_EQ(window_layer->text_rect.bottom, 400);
    EXPECT_EQ(window_layer->cursor_x, 5);  // the cursor stays
    EXPECT_EQ(window_layer->cursor_y, 6);
    // No layer 77 is created here; its number is stored all the same, so the setting does not
    // depend on the layer existing.
    ASSERT_TRUE(RunStart("HistoryWindowSet(77, 1, 2, 3, 4)\n"));
    EXPECT_EQ(engine->history_window_layer, 77);
    // No parameters switch the history window off.
    ASSERT_TRUE(RunStart("HistoryWindowSet()\n"));
    EXPECT_EQ(engine->history_window_set, 0);
}

TEST_F(HistoryCommands, HistoryResetEmptiesTheRingAndTheModeReturnsAtOnceWhenEmpty) {
    // Filled by hand before the run, so that the check below can tell an emptied value from one
    // that was never there.
    engine->pending_voice_names = std::string("a.ogg");
    // The flag is set after HistoryMode, so it becomes 1 only if the mode returned without waiting
    // for input. PF stores a page first, which gives HistoryReset something to remove.
    ASSERT_TRUE(RunStart("StrOutNW(\"ab\")\nPF()\nHistoryReset()\nHistoryMode()\nFlag[1] = 1\n"));
    EXPECT_TRUE(out->history.empty());
    EXPECT_FALSE(engine->pending_voice_names.has_value());
    EXPECT_EQ(engine->flags[1], 1);
}

}  // namespace
}  // namespace mirt::test
