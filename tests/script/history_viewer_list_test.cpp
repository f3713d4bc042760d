// The history viewer in list mode: the start index that fits the newest pages, page
// steps by the page size, the areas disabled at both ends, pages cut at the bottom of the
// history window (whole pages only with HistoryStringVisibleCompleteOnly), the margin
// between pages and the voice icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "graphics/layers/sprite_test_frames.h"
#include "history_viewer_fixture.h"
#include "script/system_area.h"
#include "shell/system_config.h"

namespace mirt::test {
namespace {

// The history window: 100 pixels high; with one 24-pixel line and a 6-pixel margin a
// page takes 30, so three pages fit.
constexpr Rect kListRect{10, 10, 300, 110};
constexpr int32_t kListLayer = 20;
constexpr int32_t kIconLayer = 21;

class HistoryList : public HistoryViewerFixture {
protected:
    void SetUp() override {
        HistoryViewerFixture::SetUp();
        list = engine->layer_manager->CreateLayer(kListLayer);
        list->text_rect = kListRect;
        config->history_rows_margin = 6;
        engine->history_window_set = 1;
        engine->history_window_layer = kListLayer;
        icons = engine->layer_manager->CreateLayer(kIconLayer);
        GiveCharacters(icons->surface, {{test::Shown(kFrameTimeForever)}, {test::Shown(kFrameTimeForever, 0, 8)}});
    }
    void RecordPages(int n) {
        for (int i = 0; i < n; ++i) RecordPage("L" + std::to_string(i));
    }

    // The visible lines of the history window, top to bottom, joined by "|".
    std::string Lines() const {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        std::map<std::pair<int32_t, int32_t>, std::string> pieces;
        for (int32_t i = 0; i < list->sprite_count; ++i) {
            const Sprite* s = list->sprites[static_cast<size_t>(i)];
            if (s != nullptr && s->visible && s->kind == kSpriteText) pieces[{s->y, s->x}] = CharOf(s);
        }
        std::string text;
        int32_t row = INT32_MIN;
        for (const auto& [at, ch] : pieces) {
            if (row != INT32_MIN && at.first != row) text += "|";
            row = at.first;
            text += ch;
        }
        return text;
    }
    bool ListShows(const std::string& lines) {
        return WaitingWith([&] { return Lines() == lines; });
    }

    // An area on the history window with three cells, so that its sprites tell its state.
    void DefineArea(HistoryArea which, int32_t x) {
        SystemArea& a = engine->areas.History(which);
        a.enabled = 1;
        a.layer = kListLayer;
        a.left = x;
        a.top = 200;
        a.right = x + 19;
        a.bottom = 219;
        a.sprite_layer = kIconLayer;
        a.sprite_x = x;
        a.sprite_y = 200;
        a.normal_cell = 0;
        a.focused_cell = 1;
        a.disabled_cell = 1;
    }
    // Whether the area at x shows its disabled sprite (the third sprite placed there).
    bool AreaDisabled(int32_t x) const {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        std::vector<const Sprite*> at;
        for (int32_t i = 0; i < list->sprite_count; ++i) {
            const Sprite* s = list->sprites[static_cast<size_t>(i)];
            if (s != nullptr && !s->is_text_kind() && s->x == x && s->y == 200) at.push_back(s);
        }
        return at.size() == 3 && at[2]->visible && !at[0]->visible;
    }

    GraphicLayer* list = nullptr;
    GraphicLayer* icons = nullptr;
};

TEST_F(HistoryList, StartsWithTheNewestPagesThatFitAndStepsByThePageSize) {
    RecordPages(6);
    engine->history_page_size = 2;
    bool done = false;
    Play([&] {
        ASSERT_TRUE(ListShows("L3|L4|L5"));
        {
            // One page below the other, HistoryRowsMargin apart.
            std::lock_guard<DrawLock> guard(TheDrawLock());
            std::vector<int32_t> rows;
            for (int32_t i = 0; i < list->sprite_count; ++i) {
                const Sprite* s = list->sprites[static_cast<size_t>(i)];
                if (s != nullptr && s->visible && s->kind == kSpriteText) rows.push_back(s->y);
            }
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
            EXPECT_EQ(rows, (std::vector<int32_t>{10, 40, 70}));
        }
        EXPECT_FALSE(IsVisible(layer));  // the text windows are hidden meanwhile
        Key(kKeyUp);
        ASSERT_TRUE(ListShows("L2|L3|L4"));  // L5 would pass the bottom: not shown
        Key(kKeyPageUp);
        ASSERT_TRUE(ListShows("L0|L1|L2"));
        ASSERT_TRUE(ThenWaitingAgain([&] { Key(kKeyPageUp); }));  // stays at the oldest
        EXPECT_EQ(Lines(), "L0|L1|L2");
        Key(kKeyPageDown);
        ASSERT_TRUE(ListShows("L2|L3|L4"));
        Key(kKeyPageDown);  // only up to the start index
        ASSERT_TRUE(ListShows("L3|L4|L5"));
        Key(kKeySpace);  // the text window is hidden: Space closes
        done = true;
    });
    EXPECT_TRUE(RunViewer());
    EXPECT_TRUE(done);
    EXPECT_FALSE(list->visible);
    EXPECT_TRUE(layer->visible);
}

TEST_F(HistoryList, APageSizeBelowOneStillStepsOnePageInItsDirection) {
    RecordPages(5);
    for (int32_t size : {0, -3}) {
        SCOPED_TRACE(size);
        engine->history_page_size = size;
        Play([&] {
            ASSERT_TRUE(ListShows("L2|L3|L4"));
            Key(kKeyPageUp);
            ASSERT_TRUE(ListShows("L1|L2|L3"));
            Key(kKeyPageDown);
            ASSERT_TRUE(ListShows("L2|L3|L4"));
            RightClick();
        });
        EXPECT_TRUE(RunViewer());
        EXPECT_EQ(engine->history_page_size, size);  // the value itself is kept
    }
}

TEST_F(HistoryList, TheAreasOfAnEndAreDisabledThere) {
    RecordPages(5);
    list->SetVisible(true);  // the areas lie on the history window
    DefineArea(HistoryArea::Prev, 0);
    DefineArea(HistoryArea::PagePrev, 30);
    DefineArea(HistoryArea::Head, 60);
    DefineArea(HistoryArea::Next, 90);
    DefineArea(HistoryArea::PageNext, 120);
    DefineArea(HistoryArea::Last, 150);
    Play([&] {
        ASSERT_TRUE(ListShows("L2|L3|L4"));  // at the newest end
        EXPECT_FALSE(AreaDisabled(0));
        EXPECT_FALSE(AreaDisabled(60));
        EXPECT_TRUE(AreaDisabled(90));
        EXPECT_TRUE(AreaDisabled(120));
        EXPECT_TRUE(AreaDisabled(150));
        Click(65, 205);  // Head
        ASSERT_TRUE(ListShows("L0|L1|L2"));
        EXPECT_TRUE(AreaDisabled(0));
        EXPECT_TRUE(AreaDisabled(30));
        EXPECT_TRUE(AreaDisabled(60));
        EXPECT_FALSE(AreaDisabled(90));
        Click(5, 205);  // a disabled Prev does nothing
        Click(155, 205);  // Last
        ASSERT_TRUE(ListShows("L2|L3|L4"));
        Click(600, 400);
    });
    EXPECT_TRUE(RunViewer());
    EXPECT_TRUE(list->visible);  // given back as it was
}

TEST_F(HistoryList, APageCutByTheBottomShowsItsLinesAboveOrNothingWhenOnlyWholePagesShow) {
    RecordPage("L0");
    RecordPage("L1");
    Type("AB");
    layer->NewLine(fonts->Metrics(0).line_height);
    Type("CD");
    FeedTextPage(*out, {}, true);
    for (uint8_t whole_only : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(whole_only));
        config->history_string_visible_complete_only = whole_only;
        Play([&] {
            ASSERT_TRUE(ListShows("L1|AB|CD"));
            Key(kKeyUp);
            ASSERT_TRUE(ListShows(whole_only != 0 ? "L0|L1" : "L0|L1|AB"));
            Click();
        });
        EXPECT_TRUE(RunViewer());
    }
}

TEST_F(HistoryList, AVoicePageCarriesItsIconWhereThePositionTypePutsIt) {
    RecordPages(3);
    engine->pending_voice_names = std::string("v3.ogg");
    RecordPage("V3");
    engine->history_voice_icon_set = 1;
    engine->history_voice_icon_layer = kIconLayer;
    engine->history_voice_icon_x = 0;   // normal cell
    engine->history_voice_icon_y = -1;  // no focused cell
    struct Case {
        int32_t type;
        bool right;  // dx is the page's right end
        bool left;   // dx is minus the icon's width
        bool low;    // dy is the lowest place above the margin
    };
    for (const Case& c : {Case{0, false, false, false}, Case{3, true, false, false}, Case{8, false, true, false},
                          Case{2, false, false, true}}) {
        SCOPED_TRACE(c.type);
        config->history_sound_icon_position_type = c.type;
        Play([&] {
            ASSERT_TRUE(ListShows("L1|L2|V3"));
            {
                std::lock_guard<DrawLock> guard(TheDrawLock());
                const Sprite* icon = nullptr;
                int32_t top = 0;
                for (int32_t i = 0; i < list->sprite_count; ++i) {
                    const Sprite* s = list->sprites[static_cast<size_t>(i)];
                    if (s == nullptr) continue;
                    if (!s->is_text_kind()) icon = s;
                    if (s->kind == kSpriteText && s->visible) top = std::max(top, s->y);
                }
                int32_t right = 0, bottom = 0;
                for (int32_t i = 0; i < list->sprite_count; ++i) {
                    const Sprite* s = list->sprites[static_cast<size_t>(i)];
                    if (s == nullptr || s->kind != kSpriteText || s->y != top) continue;
                    right = std::max(right, s->x + s->width - kListRect.left);
                    bottom = std::max(bottom, s->y + s->height);
                }
                ASSERT_NE(icon, nullptr);
                EXPECT_TRUE(icon->visible);  // the wait shows the region's normal sprite
                EXPECT_EQ(icon->width, 8);
                const int32_t dx = c.right ? right : c.left ? -8 : 0;
                const int32_t dy = c.low ? (bottom - top) - 8 : 0;
                EXPECT_EQ(icon->x, kListRect.left + dx);
                EXPECT_EQ(icon->y, top + dy);
            }
            // A click on the page replays its voice and the viewer stays.
            ASSERT_TRUE(ThenWaitingAgain([&] { Click(kListRect.left + 2, 75); }));
            Key(kKeyUp);
            ASSERT_TRUE(ListShows("L0|L1|L2"));
            Click(600, 400);
        });
        EXPECT_TRUE(RunViewer());
    }
}

TEST_F(HistoryList, AnEmptyHistoryOpensAnEmptyList) {
    Play([&] {
        ASSERT_TRUE(WaitingWith([&] { return IsVisible(list); }));
        EXPECT_EQ(Lines(), "");
        Click();
    });
    EXPECT_TRUE(RunViewer());
    EXPECT_FALSE(list->visible);
}

}  // namespace
}  // namespace mirt::test
