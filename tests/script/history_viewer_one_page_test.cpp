// The history viewer in one-page mode: stepping with the keys and the wheel, clamping at
// both ends, the viewer's areas, Space, the right button and the end of the window, and
// everything given back when it closes.
#include <gtest/gtest.h>

#include "history_viewer_fixture.h"
#include "script/system_area.h"

namespace mirt::test {
namespace {

class HistoryOnePage : public HistoryViewerFixture {
protected:
    void SetUp() override {
        HistoryViewerFixture::SetUp();
        RecordPage("P0");
        RecordPage("P1");
        RecordPage("P2");
        Type("NOW");  // the page on the screen, not recorded yet
        Redraw();
    }

    // An area of the viewer on the text window (layer 10), 20 x 20 at (x, 300).
    void DefineArea(HistoryArea which, int32_t x) {
        SystemArea& a = engine->areas.History(which);
        a.enabled = 1;
        a.layer = 10;
        a.left = x;
        a.top = 300;
        a.right = x + 19;
        a.bottom = 319;
        a.sprite_layer = -1;
    }
};

TEST_F(HistoryOnePage, KeysAndTheWheelStepOnePageAndStopAtBothEnds) {
    bool seen = false;
    Play([&] {
        ASSERT_TRUE(Showing("P2"));  // the newest page first
        Key(kKeyLeft);
        ASSERT_TRUE(Showing("P1"));
        Key(kKeyUp);
        ASSERT_TRUE(Showing("P0"));
        ASSERT_TRUE(ThenWaitingAgain([&] { Key(kKeyLeft); }));  // nothing older: stays
        EXPECT_EQ(Shown(), "P0");
        Key(kKeyRight);
        ASSERT_TRUE(Showing("P1"));
        Key(kKeyDown);
        ASSERT_TRUE(Showing("P2"));
        ASSERT_TRUE(ThenWaitingAgain([&] { Key(kKeyRight); }));  // nothing newer: stays (no HistoryExitToNext)
        EXPECT_EQ(Shown(), "P2");
        Key(kKeyPageUp);  // one page in one-page mode
        ASSERT_TRUE(Showing("P1"));
        Key(kKeyPageDown);
        ASSERT_TRUE(Showing("P2"));
        Wheel(true);
        ASSERT_TRUE(Showing("P1"));
        Wheel(false);
        ASSERT_TRUE(Showing("P2"));
        seen = true;
        Click();
    });
    EXPECT_TRUE(RunViewer());
    EXPECT_TRUE(seen);
    EXPECT_EQ(Shown(), "NOW");
}

TEST_F(HistoryOnePage, ClosingGivesBackSpritesCursorFlagsVisibilityAndEveryPixel) {
    // A window frame on the text window: a picture sprite that is not text.
    auto* frame = new Sprite();
    frame->image = &backdrop->surface;
    frame->source_rect = Rect{0, 0, 8, 8};
    frame->width = 8;
    frame->height = 8;
    frame->x = 400;
    frame->y = 400;
    frame->visible = true;
    ASSERT_TRUE(layer->AddSprite(frame));
    GraphicLayer* other = engine->layer_manager->CreateLayer(12);  // a second text window, hidden
    config->default_text_window_group[1] = 12;
    config->default_text_window_group_count = 2;
    Redraw();

    std::vector<Sprite*> before(layer->sprites.begin(), layer->sprites.begin() + layer->sprite_count);
    const int32_t cx = layer->cursor_x, cy = layer->cursor_y, lx = layer->last_x, ly = layer->last_y;
    layer->history_recorded = true;
    config->save_enabled = 1;
    window->popup_menu = 0x5A5A;
    config->popmenu_disable_history_mode = 1;
    const std::vector<uint32_t> picture = Picture();

    bool frame_kept = false;
    Play([&] {
        ASSERT_TRUE(Showing("P2"));
        {
            std::lock_guard<DrawLock> guard(TheDrawLock());
            // A copy of the frame stays on the window; the text has gone.
            for (int32_t i = 0; i < layer->sprite_count; ++i) {
                const Sprite* s = layer->sprites[static_cast<size_t>(i)];
                if (s != nullptr && s->kind == frame->kind && s->x == 400 && s->visible) frame_kept = true;
            }
        }
        EXPECT_NE(Picture(), picture);
        EXPECT_EQ(config->save_enabled.load(), 0);  // no saving from the menu meanwhile
        EXPECT_EQ(window->popup_menu, 0u);
        Click();
    });
    EXPECT_TRUE(RunViewer());
    EXPECT_TRUE(frame_kept);
    EXPECT_EQ(std::vector<Sprite*>(layer->sprites.begin(), layer->sprites.begin() + layer->sprite_count), before);
    EXPECT_EQ(layer->cursor_x, cx);
    EXPECT_EQ(layer->cursor_y, cy);
    EXPECT_EQ(layer->last_x, lx);
    EXPECT_EQ(layer->last_y, ly);
    EXPECT_TRUE(layer->history_recorded);
    EXPECT_TRUE(layer->visible);
    EXPECT_FALSE(other->visible);
    EXPECT_EQ(config->save_enabled.load(), 1);
    EXPECT_EQ(window->popup_menu, 0x5A5Au);
    EXPECT_EQ(Picture(), picture);
}

TEST_F(HistoryOnePage, WithoutPopmenuDisableHistoryModeTheMenuStays) {
    window->popup_menu = 0x77;
    Play([&] {
        ASSERT_TRUE(Showing("P2"));
        EXPECT_EQ(window->popup_menu, 0x77u);
        Click();
    });
    EXPECT_TRUE(RunViewer());
    EXPECT_EQ(window->popup_menu, 0x77u);
}

TEST_F(HistoryOnePage, TheAreasGoToTheEndsAndStepAndExitCloses) {
    DefineArea(HistoryArea::Head, 0);
    DefineArea(HistoryArea::Last, 40);
    DefineArea(HistoryArea::Prev, 80);
    DefineArea(HistoryArea::Next, 120);
    DefineArea(HistoryArea::Exit, 160);
    bool done = false;
    Play([&] {
        ASSERT_TRUE(Showing("P2"));
        Click(5, 305);  // Head
        ASSERT_TRUE(Showing("P0"));
        Click(45, 305);  // Last
        ASSERT_TRUE(Showing("P2"));
        Click(85, 305);  // Prev
        ASSERT_TRUE(Showing("P1"));
        Click(125, 305);  // Next
        ASSERT_TRUE(Showing("P2"));
        // With an Exit area a click elsewhere does not close: Left still works after it.
        Click(600, 400);
        Key(kKeyLeft);
        ASSERT_TRUE(Showing("P1"));
        done = true;
        Click(165, 305);  // Exit
    });
    EXPECT_TRUE(RunViewer());
    EXPECT_TRUE(done);
    EXPECT_EQ(Shown(), "NOW");
}

TEST_F(HistoryOnePage, SpaceHidesTheWindowsUntilAClickAndTheViewerGoesOn) {
    bool hidden = false;
    Play([&] {
        ASSERT_TRUE(Showing("P2"));
        Key(kKeySpace);
        hidden = WaitingWith([&] { return !IsVisible(layer); });
        Click();  // shows them again
        ASSERT_TRUE(WaitingWith([&] { return IsVisible(layer) && Shown() == "P2"; }));
        Key(kKeyLeft);
        ASSERT_TRUE(Showing("P1"));
        RightClick();  // the right button closes
    });
    EXPECT_TRUE(RunViewer());
    EXPECT_TRUE(hidden);
    EXPECT_EQ(Shown(), "NOW");
}

TEST_F(HistoryOnePage, TheEndOfTheWindowOrALoadOrTitleRequestClosesIt) {
    enum class Request { kNone, kLoad, kTitle };
    for (Request request : {Request::kNone, Request::kLoad, Request::kTitle}) {
        SCOPED_TRACE(static_cast<int>(request));
        Play([&] {
            ASSERT_TRUE(Showing("P2"));
            if (request == Request::kLoad) config->load_request = 1;
            if (request == Request::kTitle) config->return_to_title_request = 1;
            // The game menu ends a running wait as the window's end does; the wait's end
            // is no id of the viewer's, which closes it too.
            window->DeliverToHooks(platform::kNoWindow, platform::kMsgDestroy, 0, 0);
        });
        EXPECT_TRUE(RunViewer());
        EXPECT_EQ(Shown(), "NOW");
        config->load_request = 0;
        config->return_to_title_request = 0;
    }
}

TEST_F(HistoryOnePage, HistoryExitToNextClosesPastTheNewestPageButNotOnOpening) {
    config->history_exit_to_next = 1;
    Play([&] {
        ASSERT_TRUE(Showing("P2"));
        Key(kKeyLeft);
        ASSERT_TRUE(Showing("P1"));
        Key(kKeyRight);
        ASSERT_TRUE(Showing("P2"));
        Key(kKeyRight);  // past the newest: back to the game
    });
    EXPECT_TRUE(RunViewer());
    EXPECT_EQ(Shown(), "NOW");
}

TEST_F(HistoryOnePage, APageOnTwoTextWindowsShowsBothAndHidesTheWindowWithoutText) {
    GraphicLayer* names = engine->layer_manager->CreateLayer(11);
    names->text_rect = Rect{0, 0, 200, 24};
    names->HomeTextCursor();
    names->SetVisible(true);
    config->default_text_window_group[1] = 11;
    config->default_text_window_group_count = 2;
    FeedTextPage(*out, {}, true);  // clears "NOW"
    Type(names, "Ann");
    RecordPage("Hi");
    RecordPage("solo");
    Play([&] {
        ASSERT_TRUE(Showing("solo"));
        EXPECT_FALSE(IsVisible(names));
        Key(kKeyLeft);
        ASSERT_TRUE(Showing("Hi"));
        EXPECT_EQ(Shown(names), "Ann");
        EXPECT_TRUE(IsVisible(names));
        Click();
    });
    EXPECT_TRUE(RunViewer());
    EXPECT_TRUE(names->visible);
}

TEST_F(HistoryOnePage, NothingOpensWithoutPagesOrWithoutTheViewingLayer) {
    ClearHistory(*engine);
    EXPECT_TRUE(RunViewer());  // returns at once: no wait is ever installed
    RecordPage("P3");
    engine->current_text_layer = nullptr;
    EXPECT_TRUE(RunViewer());
    engine->history_window_set = 1;
    engine->history_window_layer = 99;  // list mode on a layer that does not exist
    EXPECT_TRUE(RunViewer());
    EXPECT_FALSE(HookInstalled());
}

}  // namespace
}  // namespace mirt::test
