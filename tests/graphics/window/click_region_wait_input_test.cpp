// How a click-region wait reads the window's messages: keys and key sequences, the mouse
// over overlapping and disabled rectangles, buttons and the wheel, message regions,
// keyboard navigation, and the sprites of focused, disabled and hover regions.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graphics/window/click_region_wait_test_util.h"
#include "graphics/window/click_region_wait.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/sprite.h"
#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/window.h"

namespace mirt {
namespace {

using namespace click_wait_test;

// The tests drive a wait without blocking: they build regions on it, pass messages straight to its
// handler and then read which region is focused or triggered. Both results outlast the message
// that set them, so an expectation after an ignored message sees the outcome of an earlier one.
// The wait is normally not installed in the window; the popup-menu test installs it so that the
// right click arrives through the window's own handler. Where a test needs an empty key history or
// no focus, it builds a second window and wait.
class ClickRegionInput : public ::testing::Test {
protected:
    ClickRegion* Rect(int32_t id, int32_t left, int32_t top, int32_t right, int32_t bottom) {
        ClickRegion* r = wait.AddRegion(id);
        r->SetRect(left, top, right, bottom);
        return r;
    }
    void Send(const Message& m) { Deliver(wait, m); }
    // -100 stands for no region. It can't be mistaken for a real id, since the tests also use
    // negative ids such as -3.
    int32_t TriggeredId() const { return wait.triggered() != nullptr ? wait.triggered()->id : -100; }
    int32_t FocusedId() const { return wait.focused() != nullptr ? wait.focused()->id : -100; }

    // Declared before the wait, which is given its address, so the window is built first and
    // destroyed last.
    WindowBase window;
    ClickRegionWait wait{&window};
};

TEST_F(ClickRegionInput, RegionsKeepAscendingIdsAndRemovalClearsWhatPointedAtThem) {
    ClickRegion* five = Rect(5, 0, 0, 9, 9);
    ClickRegion* one = Rect(1, 0, 0, 9, 9);
    ClickRegion* five_again = Rect(5, 0, 0, 9, 9);
    ClickRegion* minus = Rect(-3, 0, 0, 9, 9);
    // Addresses are compared instead of ids, because the two regions with id 5 could not be told
    // apart otherwise. Equal ids keep the order in which they were added, and FindRegion returns
    // the first of them.
    std::vector<ClickRegion*> order;
    for (const auto& r : wait.regions()) order.push_back(r.get());
    EXPECT_EQ(order, (std::vector<ClickRegion*>{minus, one, five, five_again}));
    EXPECT_EQ(wait.FindRegion(5), five);
    EXPECT_EQ(wait.FindRegion(7), nullptr);

    one->down_link = five;
    Send(MouseMove(4, 4));  // the later of the two equal ids takes the mouse
    EXPECT_EQ(wait.focused(), five_again);
    // The mouse picks the later region with id 5, so the focus is put on the earlier one by hand.
    // That is the one RemoveRegion(5) takes out, and both the focus and the link from region 1
    // must be cleared with it or they would point at a removed region.
    wait.SetFocus(five);
    EXPECT_TRUE(wait.RemoveRegion(5));
    EXPECT_EQ(one->down_link, nullptr);
    EXPECT_EQ(wait.focused(), nullptr);
    EXPECT_EQ(wait.FindRegion(5), five_again);
    // Removing an id that no region has also returns true, so the result does not tell whether
    // anything was removed.
    EXPECT_TRUE(wait.RemoveRegion(42));
}

// Keys typed before the sequence do no harm, so 9 1 2 3 triggers. A fresh extra press inside it
// does: 1 2 2 3 ends in 2 2 3 and does not match. Auto-repeats of a held 1 leave the sequence
// intact.
TEST_F(ClickRegionInput, KeySequenceTriggersOnlyOnItsLastKeyTypedInOrder) {
    struct Case {
        const char* name;
        std::vector<Message> keys;
        bool triggers;
    } cases[] = {
        {"1 2 3", {KeyDown('1'), KeyDown('2'), KeyDown('3')}, true},
        {"3 2 1", {KeyDown('3'), KeyDown('2'), KeyDown('1')}, false},
        {"1 held 2 3", {KeyDown('1'), KeyDown('1', true), KeyDown('1', true), KeyDown('2'), KeyDown('3')}, true},
        {"1 2 2 3", {KeyDown('1'), KeyDown('2'), KeyDown('2'), KeyDown('3')}, false},
        {"9 1 2 3", {KeyDown('9'), KeyDown('1'), KeyDown('2'), KeyDown('3')}, true},
    };
    for (const Case& c : cases) {
        // A new window and wait for every case, so that keys typed in one case can't complete the
        // sequence of the next.
        WindowBase w;
        ClickRegionWait typed(&w);
        const std::array<int32_t, 3> sequence{'1', '2', '3'};
        typed.AddRegion(7)->SetKeySequence(sequence);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            // Checked before each key, the last one included, so a trigger that comes too early
            // fails here and is not taken for the right result after the loop.
            EXPECT_EQ(typed.triggered(), nullptr) << c.name << ": before key " << i;
            Deliver(typed, c.keys[i]);
        }
        EXPECT_EQ(typed.triggered() != nullptr, c.triggers) << c.name;
    }
}

// The typed order is reversed on storing: A B C becomes C B A. The unused 0 at the end is not
// reversed with the keys but stays behind them, so index 0 always holds the key that completes the
// sequence.
TEST_F(ClickRegionInput, KeySequenceIsKeptWithTheLastTypedKeyFirst) {
    ClickRegion* r = wait.AddRegion(1);
    const std::array<int32_t, 4> typed{'A', 'B', 'C', 0};
    r->SetKeySequence(typed);
    EXPECT_EQ(r->kind, kRegionKeySequence);
    EXPECT_EQ(r->key_sequence[0], 'C');
    EXPECT_EQ(r->key_sequence[1], 'B');
    EXPECT_EQ(r->key_sequence[2], 'A');
    EXPECT_EQ(r->key_sequence[3], 0);
}

// Return could trigger in two ways here, through the focused rectangle 0 and through key region 1,
// and an auto-repeat must set off neither. On a fresh press the key region wins over the focused
// rectangle.
TEST_F(ClickRegionInput, RepeatedReturnNeverTriggers) {
    Rect(0, 0, 0, 99, 99);
    wait.AddRegion(1)->SetKey(platform::kVkReturn);
    wait.AddRegion(2)->SetKeyRepeat(platform::kVkUp, true);
    Send(MouseMove(10, 10));
    ASSERT_EQ(FocusedId(), 0);
    Send(KeyDown(platform::kVkReturn, true));
    EXPECT_EQ(wait.triggered(), nullptr);
    // A key region that accepts repeats takes them.
    Send(KeyDown(platform::kVkUp, true));
    EXPECT_EQ(TriggeredId(), 2);
    Send(KeyDown(platform::kVkReturn));
    EXPECT_EQ(TriggeredId(), 1);
}

// Region 2 is added first, so the result shows that the id decides and not the order of adding.
// (75, 75) lies in both rectangles, and (100, 100) is the corner of region 1 as well as inside
// region 2; (10, 10) is in region 1 alone.
TEST_F(ClickRegionInput, OverlappingRectanglesGiveTheLaterId) {
    Rect(2, 50, 50, 150, 150);
    Rect(1, 0, 0, 100, 100);
    Send(MouseMove(75, 75));
    EXPECT_EQ(FocusedId(), 2);
    Send(LeftDown(100, 100));  // edges are inside
    EXPECT_EQ(TriggeredId(), 2);
    Send(LeftDown(10, 10));
    EXPECT_EQ(TriggeredId(), 1);
    EXPECT_EQ(wait.trigger_message(), platform::kMsgLeftDown);
    EXPECT_EQ(wait.trigger_lparam(), Point(10, 10));
}

// The disabled region hides what lies under it. At (15, 15) the full-plane region 0 is neither
// focused nor triggered, although it contains the point; (30, 30) is outside the small rectangle
// and reaches region 0.
TEST_F(ClickRegionInput, DisabledRectangleTakesTheClickWithoutTriggering) {
    Rect(0, kPlaneMin, kPlaneMin, kPlaneMax, kPlaneMax);
    Rect(1, 10, 10, 20, 20)->disabled = 1;
    Send(MouseMove(15, 15));
    EXPECT_EQ(wait.focused(), nullptr);  // a disabled region is never focused by the mouse
    Send(LeftDown(15, 15));
    EXPECT_EQ(wait.triggered(), nullptr);
    Send(LeftDown(30, 30));
    EXPECT_EQ(TriggeredId(), 0);
}

// A move message that repeats the last position must not undo keyboard navigation. Down has moved
// the focus to region 2 while the mouse rests on region 1; only a real move, here by one pixel to
// (6, 5), gives the focus back to the mouse.
TEST_F(ClickRegionInput, MovingToTheSamePointChangesNothing) {
    Rect(1, 0, 0, 9, 9);
    Rect(2, 20, 0, 29, 9);
    Send(MouseMove(5, 5));
    ASSERT_EQ(FocusedId(), 1);
    Send(KeyDown(platform::kVkDown));
    ASSERT_EQ(FocusedId(), 2);
    Send(MouseMove(5, 5));
    EXPECT_EQ(FocusedId(), 2);
    Send(MouseMove(6, 5));
    EXPECT_EQ(FocusedId(), 1);
}

TEST_F(ClickRegionInput, LeavingEveryRectangleDropsTheFocusOnlyWhenAsked) {
    Rect(1, 0, 0, 9, 9);
    Send(MouseMove(5, 5));
    Send(MouseMove(50, 50));
    EXPECT_EQ(FocusedId(), 1);
    // Set between messages, the option applies from the next time the mouse leaves.
    wait.lose_focus_on_leave = true;
    Send(MouseMove(5, 5));
    Send(MouseMove(50, 51));
    EXPECT_EQ(wait.focused(), nullptr);
}

TEST_F(ClickRegionInput, ButtonsAndWheelTriggerTheirRegions) {
    wait.AddRegion(4)->SetMouseButton(kRegionWheelForward);
    wait.AddRegion(5)->SetMouseButton(kRegionWheelBackward);
    ClickRegion* right = wait.AddRegion(9);
    right->SetMouseButton(kRegionButtonRight);
    ClickRegion* middle = wait.AddRegion(10);
    middle->SetMouseButton(kRegionButtonMiddle);
    middle->SetRect(0, 0, 9, 9);
    // Assigned after SetMouseButton and SetRect, so this kind is the one that stands whatever the
    // two calls have set.
    middle->kind = kRegionMouseButton;  // a button region that counts only inside its rectangle

    wait.HandleMessage(platform::kNoWindow, platform::kMsgWheel, WheelDelta(120), Point(300, 300));
    EXPECT_EQ(TriggeredId(), 4);
    // -120 is packed as 0xFF88 in the upper 16 bits. The sign has to survive unpacking, or a
    // backward turn would look like a large forward one.
    wait.HandleMessage(platform::kNoWindow, platform::kMsgWheel, WheelDelta(-120), Point(300, 300));
    EXPECT_EQ(TriggeredId(), 5);
    wait.HandleMessage(platform::kNoWindow, platform::kMsgRightDown, 2, Point(600, 400));
    EXPECT_EQ(TriggeredId(), 9);  // an all-zero rectangle means anywhere
    wait.HandleMessage(platform::kNoWindow, platform::kMsgMiddleDown, 16, Point(50, 50));
    // The click at (50, 50) misses the 0 to 9 rectangle, so the right button's trigger is still
    // the recorded one.
    EXPECT_EQ(TriggeredId(), 9);
    wait.HandleMessage(platform::kNoWindow, platform::kMsgMiddleDown, 16, Point(5, 5));
    EXPECT_EQ(TriggeredId(), 10);
}

TEST_F(ClickRegionInput, RightClickReachesTheWaitOnlyWithoutAPopupMenu) {
    wait.AddRegion(9)->SetMouseButton(kRegionButtonRight);
    ASSERT_TRUE(window.AddHook(&wait));
    window.popup_menu = 1;
    window.HandleMessage(platform::kNoWindow, platform::kMsgRightDown, 2, Point(5, 5));
    EXPECT_EQ(wait.triggered(), nullptr);
    window.popup_menu = 0;
    window.HandleMessage(platform::kNoWindow, platform::kMsgRightDown, 2, Point(5, 5));
    EXPECT_EQ(TriggeredId(), 9);
    // The fixture destroys the wait before the window, so the hook is taken out while both still
    // exist.
    window.RemoveHook(&wait);
}

TEST_F(ClickRegionInput, MessageRegionTriggersOnItsMessage) {
    Rect(0, 0, 0, 99, 99);
    wait.AddRegion(1)->SetMessage(platform::kMsgApp + 100);
    ClickRegion* quiet = wait.AddRegion(2);
    quiet->SetMessage(platform::kMsgApp + 101);
    quiet->no_trigger = true;
    // The lparam 0 would read as the point (0, 0), which is inside region 0, yet an application
    // message is not taken for a click there.
    Send({platform::kMsgApp + 101, 0, 0});
    EXPECT_EQ(wait.triggered(), nullptr);
    Send({platform::kMsgApp + 100, 3, 4});
    EXPECT_EQ(TriggeredId(), 1);
    EXPECT_EQ(wait.trigger_message(), platform::kMsgApp + 100);
    EXPECT_EQ(wait.trigger_wparam(), 3u);
}

// The navigation mode is left at its default, which walks the regions by ascending id. From region
// 1, Down passes over 2 and lands on 3; beyond it are only a disabled region and a key region, so
// the focus stays.
TEST_F(ClickRegionInput, ListNavigationWalksNavigableRectanglesWithoutWrapping) {
    Rect(1, 0, 0, 9, 9);
    Rect(2, 0, 20, 9, 29)->not_navigable = 1;
    Rect(3, 0, 40, 9, 49);
    Rect(4, 0, 60, 9, 69)->disabled = 1;
    wait.AddRegion(5)->SetKey('Z');  // not a rectangle: never navigated to

    Send(KeyDown(platform::kVkReturn));
    EXPECT_EQ(wait.focused(), nullptr);  // nothing focused: Return triggers nothing
    EXPECT_EQ(wait.triggered(), nullptr);
    Send(KeyDown(platform::kVkDown));
    EXPECT_EQ(FocusedId(), 1);
    Send(KeyDown(platform::kVkDown));
    EXPECT_EQ(FocusedId(), 3);
    Send(KeyDown(platform::kVkDown));
    EXPECT_EQ(FocusedId(), 3);  // the last navigable region stays
    Send(KeyDown(platform::kVkUp));
    EXPECT_EQ(FocusedId(), 1);
    Send(KeyDown(platform::kVkUp));
    EXPECT_EQ(FocusedId(), 1);
    // Numpad 2 acts as Down.
    Send(KeyDown(platform::kVkNumpad0 + 2));
    EXPECT_EQ(FocusedId(), 3);
    Send(KeyDown(platform::kVkReturn));
    EXPECT_EQ(TriggeredId(), 3);

    // With nothing focused, Up starts from the end of the list.
    WindowBase w;
    // A fresh wait, because the first one already has a focus. Down with no focus started at the
    // first region above; Up starts at region 2, the last.
    ClickRegionWait other(&w);
    other.AddRegion(1)->SetRect(0, 0, 9, 9);
    other.AddRegion(2)->SetRect(0, 20, 9, 29);
    Deliver(other, KeyDown(platform::kVkUp));
    ASSERT_NE(other.focused(), nullptr);
    EXPECT_EQ(other.focused()->id, 2);
}

TEST_F(ClickRegionInput, LinkNavigationFollowsLinksPastRegionsThatAreNotNavigable) {
    wait.navigation_mode = kLinkNavigation;
    ClickRegion* a = Rect(1, 0, 0, 9, 9);
    ClickRegion* b = Rect(2, 0, 20, 9, 29);
    ClickRegion* c = Rect(3, 0, 40, 9, 49);
    ClickRegion* d = Rect(4, 0, 60, 9, 69);
    ClickRegion* e = Rect(5, 0, 80, 9, 89);
    b->not_navigable = 1;
    d->disabled = 1;
    e->not_navigable = 1;
    a->down_link = b;
    // Down from region 1 meets region 2, which can't take the focus, and goes on along that
    // region's own down link to region 3.
    b->down_link = c;
    c->up_link = a;
    c->down_link = d;  // d and e link to each other: a ring without a navigable region
    d->down_link = e;
    // The search from region 3 would go 4, 5, 4 and so on without end unless it notices that it is
    // going round.
    e->down_link = d;

    // Return with nothing focused first focuses the first navigable region, then triggers it.
    Send(KeyDown(platform::kVkReturn));
    EXPECT_EQ(FocusedId(), 1);
    EXPECT_EQ(TriggeredId(), 1);
    Send(KeyDown(platform::kVkDown));
    EXPECT_EQ(FocusedId(), 3);
    Send(KeyDown(platform::kVkDown));
    EXPECT_EQ(FocusedId(), 3);  // the ring is given up, the focus stays
    Send(KeyDown(platform::kVkRight));
    EXPECT_EQ(FocusedId(), 3);  // no link
    Send(KeyDown(platform::kVkUp));
    EXPECT_EQ(FocusedId(), 1);
    Send(KeyDown(platform::kVkReturn, true));
    EXPECT_EQ(TriggeredId(), 1);
}

TEST_F(ClickRegionInput, SpritesFollowFocusAndDisabledState) {
    Sprite a_normal, a_focused, b_normal, b_focused, b_disabled;
    ClickRegion* a = Rect(1, 0, 0, 9, 9);
    a->normal_sprite = &a_normal;
    a->focused_sprite = &a_focused;
    ClickRegion* b = Rect(2, 20, 0, 29, 9);
    b->normal_sprite = &b_normal;
    b->focused_sprite = &b_focused;
    b->disabled_sprite = &b_disabled;
    b->disabled = 1;

    // Applies the initial looks before any message has arrived. One sprite of each region is shown
    // and its others are hidden, and the disabled look takes precedence over the normal one.
    wait.UpdateRegionStates();
    EXPECT_TRUE(a_normal.visible);
    EXPECT_FALSE(a_focused.visible);
    EXPECT_EQ(a->state, kRegionStateNormal);
    EXPECT_FALSE(b_normal.visible);
    EXPECT_FALSE(b_focused.visible);
    EXPECT_TRUE(b_disabled.visible);
    EXPECT_EQ(b->state, kRegionStateDisabled);

    Send(MouseMove(5, 5));
    EXPECT_FALSE(a_normal.visible);
    EXPECT_TRUE(a_focused.visible);
    EXPECT_EQ(a->state, kRegionStateFocused);
    Send(MouseMove(25, 5));  // over the disabled region: the focus stays
    EXPECT_TRUE(a_focused.visible);
    EXPECT_TRUE(b_disabled.visible);
}

TEST_F(ClickRegionInput, SpriteChangesWaitForTheDrawingLock) {
    Sprite focused_look;
    ClickRegion* a = Rect(1, 0, 0, 9, 9);
    a->focused_sprite = &focused_look;
    std::atomic<bool> handled{false};
    // Declared outside the locked block so that it can be joined after the lock is released.
    // Joining inside would deadlock, as the thread is waiting for that same lock.
    std::thread window_thread;
    {
        std::lock_guard<DrawLock> frame(TheDrawLock());
        window_thread = std::thread([&] {
            Send(MouseMove(5, 5));
            handled = true;
        });
        // Gives the other thread time to reach the lock. If it starts late, the flag is still
        // false, so slowness alone can't fail the check.
        platform::SleepMs(50);
        EXPECT_FALSE(handled.load());  // the move waits while a frame is being drawn
    }
    window_thread.join();
    EXPECT_TRUE(handled.load());
    // Read only after the join, which orders the other thread's write to the sprite before this
    // read.
    EXPECT_TRUE(focused_look.visible);
}

TEST_F(ClickRegionInput, FocusedFullPlaneCentreLightsHoverAreas) {
    // The full plane's centre is (-1, -1); a 32-bit computation would overflow.
    Rect(0, kPlaneMin, kPlaneMin, kPlaneMax, kPlaneMax);
    Sprite lit, unlit;
    ClickRegion* hover = wait.AddRegion(9);
    hover->SetRect(-5, -5, 5, 5);
    hover->kind = kRegionHover;
    hover->normal_sprite = &unlit;
    hover->focused_sprite = &lit;
    // The outer edges add up to -1, and half of that is expected rounded down to -1, where plain
    // integer division would give 0. Index 0 is the full-plane region, as its id is the lowest.
    EXPECT_EQ(wait.regions()[0]->CentreX(), -1);
    EXPECT_EQ(wait.regions()[0]->CentreY(), -1);

    // The mouse is far outside the hover area of -5 to 5, so what lights it is the centre (-1, -1)
    // of the focused region.
    Send(MouseMove(300, 200));
    EXPECT_EQ(FocusedId(), 0);
    EXPECT_EQ(hover->state, kRegionStateFocused);
    EXPECT_TRUE(lit.visible);
    EXPECT_FALSE(unlit.visible);

    // A focused region with the no-hover-link flag lights nothing by its centre.
    wait.regions()[0]->no_hover_link = true;
    // One pixel further than before, since a move to the same point changes nothing and the new
    // flag would not show.
    Send(MouseMove(301, 200));
    EXPECT_EQ(hover->state, kRegionStateNormal);
    EXPECT_FALSE(lit.visible);
    EXPECT_TRUE(unlit.visible);
    // The mouse itself over the area lights it.
    Send(MouseMove(2, 2));
    EXPECT_EQ(hover->state, kRegionStateFocused);
}

}  // namespace
}  // namespace mirt
