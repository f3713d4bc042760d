// Pop-up menus drawn inside the game window under SDL's dummy driver, worked with injected
// keys, pointer moves, clicks and the wheel, the picture read back.
#include <gtest/gtest.h>

#include "graphics/window/main_window.h"
#include "platform/ui_menu.h"
#include "ui/menu_view.h"
#include "ui/widgets.h"
#include "ui_window_fixture.h"

namespace mirt::test {
namespace {

// Runs pop-up menus in a game window from two sides. A test builds its menu, hands Drive a script
// for the driver thread, then calls Track on its own thread, which returns the chosen command's
// id, or 0 when the menu is dismissed. The script waits for the overlay before it sends input, so
// nothing arrives before the menu is up. Values the script writes are read after JoinDriver, and
// posted commands are collected with Commands.
class MenuInWindow : public UiWindowTest {
protected:
    // The script uses the window and may use the menu, so the driver is joined before either goes.
    void TearDown() override {
        JoinDriver();
        if (menu != platform::kNoMenu) platform::DestroyMenu(menu);
        UiWindowTest::TearDown();
    }
    uint32_t Track(int x, int y, uint32_t flags = 0) { return platform::TrackPopupMenu(window, menu, x, y, flags); }
    // Where the first level's item lies when the menu opens at (x, y).
    Rect ItemRect(int x, int y, int index) {
        // A second level with the same items, point and window size gives the layout of the one on
        // screen, so a test can work out where to click before the menu opens.
        ui::MenuLevel level(menu, platform::MenuItems(menu));
        level.Place(x, y, 0, kWidth, kHeight, nullptr);
        return level.ItemRect(index);
    }
    std::vector<uintptr_t> Commands() {
        // The condition never holds, so the pump runs to its limit and delivers the posted command
        // before the records are read.
        platform::PumpMessagesUntil([] { return false; }, 10);
        std::vector<uintptr_t> ids;
        for (const RecordedMessage& m : MessagesOf(platform::kMsgCommand)) ids.push_back(m.wparam);
        return ids;
    }
    platform::MenuHandle menu = platform::kNoMenu;
};

TEST_F(MenuInWindow, KeysReachASubMenuItemAndPostItsCommand) {
    menu = BuildGameMenu();
    const platform::MenuHandle popup = platform::SubMenuAt(menu, 0);
    platform::EnableMenuItem(popup, 40047, false);  // greyed items are passed over
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        // ロード (grey), セーブ, 画面, 文字速度: three steps down, then into it: 低速, 通常, 高速.
        for (const char* key : {"Down", "Down", "Down", "Right", "Down", "Down"}) Key(key);
        Key("Return");
    });
    // Track opens the member menu, so the popup takes its place for the call; the whole menu is
    // put back for TearDown to destroy.
    const platform::MenuHandle saved = menu;
    menu = popup;
    EXPECT_EQ(Track(20, 20), 40014u);
    menu = saved;
    JoinDriver();
    EXPECT_EQ(Commands(), (std::vector<uintptr_t>{40014}));
    // The loop was announced around the menu, and each level as it opened.
    EXPECT_EQ(MessagesOf(platform::kMsgEnterMenuLoop).size(), 1u);
    EXPECT_EQ(MessagesOf(platform::kMsgExitMenuLoop).size(), 1u);
    const auto inits = MessagesOf(platform::kMsgInitMenuPopup);
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(inits[0].wparam, popup);
    // Three Downs led to index 4, so two of the five entries up to it were passed over, the greyed
    // one among them.
    EXPECT_EQ(inits[1].wparam, platform::SubMenuAt(popup, 4));
    EXPECT_EQ(Shown(), base);
}

TEST_F(MenuInWindow, TheMenuChangesOnlyItsRectangleAndEscapeOrAClickOutsideRestoresEveryPixel) {
    menu = platform::CreateMenu();
    for (uint32_t id = 1; id <= 4; ++id) platform::AppendMenuItem(menu, {id, "Item", false, false, false, 0});
    for (const bool by_click : {false, true}) {
        SCOPED_TRACE(by_click ? "click outside" : "Escape");
        Box box;
        Drive([&] {
            ASSERT_TRUE(WaitForOverlay());
            box = Difference(base, Shown());
            // The menu starts at (40, 30) and is under half the window wide, so a click by the
            // bottom right corner misses it.
            if (by_click) Click(kWidth - 2, kHeight - 2);
            else Key("Escape");
        });
        EXPECT_EQ(Track(40, 30), 0u);
        JoinDriver();
        // The menu lay at its point, with its shadow, and nowhere else.
        EXPECT_EQ(box.left, 40);
        EXPECT_EQ(box.top, 30);
        EXPECT_LT(box.right - box.left, kWidth / 2);
        EXPECT_EQ(Shown(), base);
    }
    // The click that closed the menu never reached the game.
    EXPECT_TRUE(MessagesOf(platform::kMsgLeftDown).empty());
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MenuInWindow, RightAlignedMenusEndAtTheirPointAndStayInsideTheWindow) {
    menu = platform::CreateMenu();
    platform::AppendMenuItem(menu, {1, "A rather long item text", false, false, false, 0});
    Box right_aligned;
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        right_aligned = Difference(base, Shown());
        Key("Escape");
    });
    Track(200, 10, platform::kPopupAlignRight);
    JoinDriver();
    // The difference takes in the shadow, which reaches past the menu's right edge; less the
    // shadow, the edge lies on x = 200.
    EXPECT_EQ(right_aligned.right - ui::kShadowSize, 200);
    Box clamped;
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        clamped = Difference(base, Shown());
        Key("Escape");
    });
    Track(kWidth - 5, kHeight - 5);
    JoinDriver();
    EXPECT_LE(clamped.right, kWidth);
    EXPECT_LE(clamped.bottom, kHeight);
    // Opened 5 pixels from the edge and merely cut there, the menu would show at most 5 columns;
    // more than 50 means it was moved left.
    EXPECT_GT(clamped.right - clamped.left, 50);
}

TEST_F(MenuInWindow, ClickingAnItemChoosesIt) {
    menu = platform::CreateMenu();
    // Ids start at 1 and indexes at 0: id 2, the greyed one, is index 1 and the expected id 3 is
    // index 2.
    for (uint32_t id = 1; id <= 4; ++id) platform::AppendMenuItem(menu, {id, "Item", false, false, id == 2, 0});
    const Rect third = ItemRect(30, 30, 2);
    const Rect second = ItemRect(30, 30, 1);
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        Click(second.left + 10, (second.top + second.bottom) / 2);  // greyed: nothing
        Click(third.left + 10, (third.top + third.bottom) / 2);
    });
    EXPECT_EQ(Track(30, 30), 3u);
    JoinDriver();
    EXPECT_EQ(Commands(), (std::vector<uintptr_t>{3}));
    EXPECT_EQ(Shown(), base);
}

TEST_F(MenuInWindow, ThePointerRestingOnAnItemOpensItsSubMenu) {
    menu = platform::CreateMenu();
    const platform::MenuHandle sub = platform::CreateMenu();
    platform::AppendMenuItem(sub, {7, "Inner", false, false, false, 0});
    platform::AppendMenuItem(menu, {0, "More", false, false, false, sub});
    platform::AppendMenuItem(menu, {2, "Plain", false, false, false, 0});
    const Rect opener = ItemRect(20, 20, 0);
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        platform::InjectMouseMotion(window, opener.left + 10, opener.top + 5);
        // After the rest the second level appears beside the first.
        const size_t beside = static_cast<size_t>(opener.top + 6) * kWidth + opener.right + 12;
        // The pixel is 12 to the right of the opener and 6 below its top. No button is pressed, so
        // resting alone has to open the level.
        ASSERT_TRUE(WaitForPicture([&](const std::vector<uint32_t>& now) { return now[beside] != base[beside]; }));
        Key("Right");
        Key("Return");
    });
    EXPECT_EQ(Track(20, 20), 7u);
    JoinDriver();
}

TEST_F(MenuInWindow, ATallMenuScrollsWithKeysAndTheWheel) {
    menu = platform::CreateMenu();
    for (uint32_t id = 1; id <= 40; ++id)
        platform::AppendMenuItem(menu, {id, "Item " + std::to_string(id), false, false, false, 0});
    ui::MenuLevel level(menu, platform::MenuItems(menu));
    level.Place(10, 10, 0, kWidth, kHeight, nullptr);
    ASSERT_TRUE(level.scrolls());
    EXPECT_LE(level.Bounds().bottom, kHeight);
    level.Select(39);
    EXPECT_GT(level.first_visible(), 0);
    EXPECT_GT(level.ItemRect(39).bottom, level.ItemRect(39).top);
    // A scroll far past the start stops at the first item instead of going negative.
    level.Scroll(-100);
    EXPECT_EQ(level.first_visible(), 0);
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        Key("End");  // the last item, scrolled into view
        Key("Return");
    });
    EXPECT_EQ(Track(10, 10), 40u);
    JoinDriver();
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        const std::vector<uint32_t> top = Shown();
        platform::InjectMouseMotion(window, 30, 60);
        // The wheel is sent with the pointer over the menu and turned towards the user, as a menu
        // opened at its top can only scroll down.
        platform::InjectWheel(window, -1.0f);
        ASSERT_TRUE(WaitForChange(top));
        Key("Escape");
    });
    EXPECT_EQ(Track(10, 10), 0u);
    JoinDriver();
}

TEST_F(MenuInWindow, AMenuShowsTextChangesPostedWhileItIsOpen) {
    menu = platform::CreateMenu();
    platform::AppendMenuItem(menu, {5, "Before", false, false, false, 0});
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        const std::vector<uint32_t> before = Shown();
        // A change made on another thread, as the save-menu watcher's texts reach the window.
        platform::SetMenuItemText(menu, 5, "After, and longer");
        platform::PostToWindow(window, platform::kMsgApp + 50, 0, 0);
        // Escape waits for the new picture, so the changed text has to be drawn while the menu is
        // still open.
        ASSERT_TRUE(WaitForChange(before));
        Key("Escape");
    });
    Track(10, 10);
    JoinDriver();
}

}  // namespace
}  // namespace mirt::test
