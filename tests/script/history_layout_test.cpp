// Laying a recorded page out again: where each piece goes in list and one-page mode (the
// line offset taken after a line break and, in list mode, at the page's start and at a
// change of layer, which also moves the rest below), the page's rectangle and line ends,
// moving a page that is laid out already, and releasing it; the list's start index and
// the voice a page replays.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/layers/graphic_layer_manager.h"
#include "script/history_ring.h"
#include "script/history_viewer.h"
#include "shell/system_config.h"
#include "text_output_fixture.h"

namespace mirt::test {
namespace {

HistoryCharRecord Piece(int32_t layer, int32_t kind, int32_t x, int32_t y, char c = 0) {
    HistoryCharRecord r;
    r.layer = layer;
    r.kind = kind;
    r.x = x;
    r.y = y;
    r.character[0] = c;
    return r;
}

class HistoryLayout : public TextOutputFixture {
protected:
    void SetUp() override {
        TextOutputFixture::SetUp();
        other = engine->layer_manager->CreateLayer(11);
        other->text_rect = Rect{300, 200, 500, 300};
        viewing = engine->layer_manager->CreateLayer(20);
        viewing->text_rect = Rect{10, 20, 400, 400};
        config->history_rows_margin = 7;
        entry.records = {Piece(10, kSpriteText, 50, 0, 'A'), Piece(10, kSpriteText, 62, 0, 'B'),
                         Piece(10, kSpriteLineMarker, 0, 24), Piece(10, kSpriteText, 30, 24, 'C'),
                         Piece(11, kSpriteText, 5, 0, 'D')};
        view.entry = &entry;
        context.manager = engine->layer_manager;
        context.fonts = fonts.get();
        context.config = config.get();
        context.viewing_layer = viewing;
        context.group = group;
        context.group_holds_text = &holds;
    }
    void TearDown() override {
        ReleaseHistoryView(view, nullptr);
        TextOutputFixture::TearDown();
    }
    const Sprite* SpriteOf(size_t i) const { return view.sprites[i]; }

    GraphicLayer* other = nullptr;
    GraphicLayer* viewing = nullptr;
    HistoryEntry entry;
    HistoryEntryView view;
    HistoryLayoutContext context;
    std::vector<int32_t> group{10, 11};
    std::vector<uint8_t> holds{0, 0};
};

TEST_F(HistoryLayout, ListModeStartsEachLineAndEachLayerAtTheLeftEdgeOneBelowTheOther) {
    context.list_mode = true;
    LayoutHistoryPage(view, 100, context, 10000, true);
    ASSERT_TRUE(view.active);
    ASSERT_EQ(view.sprites.size(), 5u);
    const int32_t w = SpriteOf(0)->width;
    const int32_t h = SpriteOf(0)->height;
    EXPECT_EQ(SpriteOf(0)->x, 10);       // 50 - 50
    EXPECT_EQ(SpriteOf(1)->x, 10 + 12);  // 62 - 50
    EXPECT_EQ(SpriteOf(0)->y, 20 + 100);
    EXPECT_EQ(SpriteOf(3)->x, 10);  // after the line break: 30 - 30
    EXPECT_EQ(SpriteOf(3)->y, 20 + 100 + 24);
    const int32_t below = 24 + h;   // the page so far
    EXPECT_EQ(SpriteOf(4)->x, 10);  // another layer: 5 - 5, below what is there
    EXPECT_EQ(SpriteOf(4)->y, 20 + 100 + below);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(SpriteOf(i)->layer, viewing);
    // The rectangle is in record coordinates (no line offset, no vertical offset).
    EXPECT_EQ(view.page.left, 5);
    EXPECT_EQ(view.page.top, 0);
    EXPECT_EQ(view.page.right, 62 + SpriteOf(1)->width);
    EXPECT_EQ(view.page.bottom, below + h + 7);
    EXPECT_EQ(view.first_line_end, 62 + SpriteOf(1)->width);
    EXPECT_EQ(view.text_end, 5 + SpriteOf(4)->width);
    EXPECT_GT(w, 0);

    // Laid out again: the same sprites, moved.
    const std::vector<Sprite*> sprites = view.sprites;
    LayoutHistoryPage(view, 0, context, 10000, false);
    EXPECT_EQ(view.sprites, sprites);
    EXPECT_EQ(SpriteOf(0)->y, 20);
    EXPECT_FALSE(SpriteOf(0)->visible);
    EXPECT_EQ(viewing->sprite_count, 5);
    ReleaseHistoryView(view, nullptr);
    EXPECT_FALSE(view.active);
    EXPECT_EQ(viewing->sprite_count, 0);
}

TEST_F(HistoryLayout, OnePageModePutsEachPieceOnItsOwnTextWindow) {
    LayoutHistoryPage(view, 0, context, 10000, true);
    EXPECT_EQ(SpriteOf(0)->layer, layer);
    EXPECT_EQ(SpriteOf(0)->x, kTextRect.left + 50);  // no line offset before a line break
    EXPECT_EQ(SpriteOf(3)->x, kTextRect.left);
    EXPECT_EQ(SpriteOf(4)->layer, other);
    EXPECT_EQ(SpriteOf(4)->x, 300 + 5 - 30);  // the offset of the last line break holds
    EXPECT_EQ(SpriteOf(4)->y, 200);
    EXPECT_EQ(holds, (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(view.last_layer, other);
}

TEST_F(HistoryLayout, PiecesOfMissingLayersAndEmptyPiecesAreSkippedOrDrawNothing) {
    entry.records = {Piece(99, kSpriteText, 0, 0, 'A'), Piece(10, kSpriteText, 0, 0, 0),
                     Piece(10, 42, 3, 3), Piece(10, kSpriteText, 12, 0, 'B')};
    LayoutHistoryPage(view, 0, context, 10000, true);
    EXPECT_EQ(SpriteOf(0), nullptr);
    ASSERT_NE(SpriteOf(1), nullptr);
    EXPECT_EQ(SpriteOf(1)->image, nullptr);
    EXPECT_EQ(SpriteOf(2)->kind, kSpriteLineMarker);
    EXPECT_EQ(view.page.left, 12);  // only the drawn piece counts
    EXPECT_EQ(holds, (std::vector<uint8_t>{1, 0}));
}

TEST(HistoryListStart, TheOldestPageFromWhichTheNewestFit) {
    struct Case {
        std::vector<int32_t> heights;
        int32_t start;
        size_t asked;  // pages laid out: back from the newest up to the first that does not fit
    };
    for (const Case& c : std::vector<Case>{{{30, 30, 30, 30}, 1, 4}, {{30, 30, 30}, 0, 3}, {{150}, 0, 1},
                                           {{10, 150}, 1, 1}, {{150, 10}, 1, 2}, {{}, 0, 0}}) {
        std::vector<int32_t> asked;
        const int32_t last = static_cast<int32_t>(c.heights.size()) - 1;
        const int32_t start = HistoryListStart(last, 100, [&](int32_t i) {
            asked.push_back(i);
            return c.heights[static_cast<size_t>(i)];
        });
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(asked.size(), c.asked);
    }
}

TEST(HistoryVoice, APageWithSeveralVoicesReplaysTheFirst) {
    EXPECT_EQ(FirstVoiceName("a.ogg\tb.ogg\tc.ogg"), "a.ogg");
    EXPECT_EQ(FirstVoiceName("only.wav"), "only.wav");
    EXPECT_EQ(FirstVoiceName("\x83\x5c\t2.ogg"), "\x83\x5c");  // a trail byte is never a TAB
}

}  // namespace
}  // namespace mirt::test
