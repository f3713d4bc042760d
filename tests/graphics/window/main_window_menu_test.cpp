// The game window's pop-up menu with scripted prompts: the items' checks and greys as the
// settings, a movie and the script's state say, and what every item does.
#include <gtest/gtest.h>

#include <functional>

#include "graphics/text/font_table.h"
#include "main_window_fixture.h"
#include "platform/game_window.h"
#include "platform/keys.h"

namespace mirt::test {
namespace {

using platform::kAnswerCancel;
using platform::kAnswerOk;

TEST_F(MainWindowTest, MenuOneOhSixHasEveryItemInItsOrder) {
    const platform::MenuHandle menu = window->popup_menu.load();
    ASSERT_NE(menu, platform::kNoMenu);
    const std::vector<platform::MenuItem> items = platform::MenuItems(menu);
    // A zero stands for an entry without a command of its own: a separator, as at index 2, or an
    // item that opens a submenu, as at indexes 3 to 5.
    const std::vector<uint32_t> ids = {40047, 40046, 0, 0, 0, 0, 0, 40050, 40016, 40024, 40044, 0, 40023, 40010};
    ASSERT_EQ(items.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(items[i].id, ids[i]) << i;
    EXPECT_TRUE(items[2].separator);
    EXPECT_EQ(items[0].submenu, window->load_menu);
    EXPECT_EQ(items[1].submenu, window->save_menu);
    EXPECT_EQ(items[0].text_cp932, "\x83\x8D\x81[\x83h");  // ロード
    const std::vector<platform::MenuItem> screen = platform::MenuItems(items[3].submenu);
    ASSERT_EQ(screen.size(), 2u);
    EXPECT_EQ(screen[0].id, 40005u);
    EXPECT_EQ(screen[1].id, 40006u);
    EXPECT_EQ(platform::MenuItems(items[4].submenu).size(), 4u);
    EXPECT_EQ(platform::MenuItems(items[5].submenu).size(), 3u);
    // Ten slots in each of the save and load pop-ups, empty to begin with.
    const std::vector<platform::MenuItem> saves = platform::MenuItems(window->save_menu);
    ASSERT_EQ(saves.size(), 10u);
    // Ids count from 48001 for saves and 49001 for loads, so index 2 is slot 3 with id 48003 and
    // the text "03:", and index 9 of the load menu is 49010.
    EXPECT_EQ(saves[2].id, 48003u);
    EXPECT_EQ(saves[2].text_cp932, "03: ---------------------------------------- ");
    EXPECT_EQ(platform::MenuItems(window->load_menu)[9].id, 49010u);
}

TEST_F(MainWindowTest, ItemStatesFollowTheSettingsTable) {
    // Each row changes one thing through a lambda that runs only in the loop, so building the
    // table touches nothing. The speed rows mark the borders: 10 still checks the normal item and
    // 9 already the fast one. Check and grey are independent, as the 8-bit desktop row shows with
    // both set.
    struct Case {
        const char* what;
        std::function<void()> set;
        uint32_t id;
        bool checked;
        bool greyed;
    } cases[] = {
        {"slow text", [&] { config->text_speed = 60; }, 40012, true, false},
        {"normal text", [&] { config->text_speed = 10; }, 40013, true, false},
        {"fast text", [&] { config->text_speed = 9; }, 40014, true, false},
        {"no wait", [&] { config->text_speed = 0; }, 40015, true, false},
        {"speed first", [&] { config->transition_mode = 0; }, 40021, true, false},
        {"normal effects", [&] { config->transition_mode = 1; }, 40020, true, false},
        {"quality", [&] { config->transition_mode = 2; }, 40019, true, false},
        {"window", [&] {}, 40006, true, false},
        {"full screen unchecked", [&] {}, 40005, false, false},
        {"saving off", [&] { config->save_enabled = 0; }, 40046, false, true},
        {"loading off", [&] { config->load_enabled = 0; }, 40047, false, true},
        {"skip on", [&] { config->skip_mode = 1; }, 40016, true, false},
        {"auto on", [&] { config->auto_mode = 1; }, 40044, true, false},
        {"read-skip on", [&] { config->read_skip_mode = 1; }, 40024, true, false},
        {"frame not skippable", [&] { services.state = {true, 0, false, 0}; }, 40016, false, true},
        {"frame not skippable (read-skip)", [&] { services.state = {true, 0, false, 0}; }, 40024, false, true},
        {"skippable frame", [&] { services.state = {true, 1, false, 0}; }, 40016, false, false},
        {"no frame", [&] { services.state = {false, 0, false, 0}; }, 40016, false, false},
        {"8-bit desktop", [&] { config->desktop_depth = 8; }, 40006, true, true},
        {"movie", [&] { InstallHook(kHookMoviePlayer); }, 40005, false, true},
    };
    // All rows share one window and one config, so whatever a row sets has to be put back at the
    // end of the loop, or it would show up in the next row's menu.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        // The level of the item opens, and the menu closes without a choice.
        prompts.QueueMenuBrowse(c.id);
        Send(platform::kMsgRightDown, 2, 0);
        Pump();
        EXPECT_EQ(prompts.Menus().back().chosen, 0u);
        const std::optional<platform::MenuItem> item = Shown(c.id);
        // Fatal because the optional is dereferenced right below; an item whose submenu did not
        // open would not be found.
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->checked, c.checked);
        EXPECT_EQ(item->greyed, c.greyed);
        // Back to the defaults for the next case.
        config->text_speed = 30;
        config->transition_mode = 2;
        config->save_enabled = 1;
        config->load_enabled = 1;
        config->skip_mode = 0;
        config->auto_mode = 0;
        config->read_skip_mode = 0;
        config->desktop_depth = 32;
        services.state = {};
        config->start_in_full_screen = 0;
        // Clearing the list after removal keeps TearDown from removing the same hooks a second
        // time.
        for (SeeingHook* hook : installed) window->RemoveHook(hook);
        installed.clear();
    }
}

TEST_F(MainWindowTest, SettingItemsChangeTheSettings) {
    struct Case {
        uint32_t id;
        std::function<int32_t()> value;
        int32_t expected;
    } cases[] = {
        {40012, [&] { return config->text_speed.load(); }, 60},
        {40013, [&] { return config->text_speed.load(); }, 30},
        {40014, [&] { return config->text_speed.load(); }, 1},
        {40015, [&] { return config->text_speed.load(); }, 0},
        {40021, [&] { return config->transition_mode.load(); }, 0},
        {40020, [&] { return config->transition_mode.load(); }, 1},
        {40019, [&] { return config->transition_mode.load(); }, 2},
    };
    // The order of the rows gives each check its force: speed goes 60, 30, 1, 0 and the transition
    // mode 0, 1, 2, so no row after the first of its setting expects a value the row before it
    // already left there.
    for (const Case& c : cases) {
        RightClickAndChoose(c.id);
        EXPECT_EQ(c.value(), c.expected) << c.id;
    }
    // The two transition-skip commands no item carries.
    Send(platform::kMsgCommand, 40049);
    EXPECT_EQ(config->transition_skip.load(), 1);
    Send(platform::kMsgCommand, 40048);
    EXPECT_EQ(config->transition_skip.load(), 0);
    // A greyed item cannot be chosen.
    config->save_enabled = 0;
    // 48001 is in the submenu of the save item, which is greyed while saving is off, so the queued
    // choice is recorded as 0.
    RightClickAndChoose(48001);
    EXPECT_EQ(prompts.Menus().back().chosen, 0u);
}

TEST_F(MainWindowTest, ModeTogglesEndTheWaitAndTakeTheSpacePresses) {
    // This hook plays the part of a running wait. It is told to end by a kMsgDestroy of its own,
    // while the game window itself stays open and goes on serving the menu.
    SeeingHook& wait = InstallHook();
    struct Case {
        uint32_t id;
        SharedFlag* mode;
    } cases[] = {{40016, &config->skip_mode}, {40024, &config->read_skip_mode}, {40044, &config->auto_mode}};
    // A frame that may be skipped; without it the skip and read-skip items would be greyed and
    // could not be chosen.
    services.state = {true, 1, false, 0};
    for (const Case& c : cases) {
        // An unconsumed press is put in place first, so that the check below can show that the
        // toggle used it up.
        window->space_key.Press();
        // The hook counts over the whole test, so each row compares with the count just before its
        // own choice.
        const int destroys = wait.Count(platform::kMsgDestroy);
        RightClickAndChoose(c.id);
        EXPECT_EQ(c.mode->load(), 1) << c.id;
        EXPECT_EQ(wait.Count(platform::kMsgDestroy), destroys + 1) << c.id;
        EXPECT_FALSE(window->space_key.HasUnconsumed()) << c.id;
        // The same item switches the mode off again, from 1 back to 0.
        RightClickAndChoose(c.id);
        EXPECT_EQ(c.mode->load(), 0) << c.id;
    }
    // Hiding the text windows posts the key wait's message.
    RightClickAndChoose(40050);
    EXPECT_EQ(wait.Count(kMsgHideTextWindowsRequest), 1);
}

TEST_F(MainWindowTest, ReturnToTitleAsksUnlessSentWithAParameter) {
    SeeingHook& wait = InstallHook();
    prompts.QueueAnswer(kAnswerCancel);
    RightClickAndChoose(40023);
    EXPECT_EQ(config->return_to_title_request.load(), 0);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    // The literal is split before the C because a hex escape swallows every hex digit after it:
    // "\x83C" would be read as a single, too large value. The caption is split before its F for
    // the same reason.
    EXPECT_EQ(prompts.Boxes()[0].text_cp932, "\x83^\x83" "C\x83g\x83\x8B\x82\xD6\x96\xDF\x82\xE8\x82\xDC\x82\xB7\x82\xA9\x81H");
    EXPECT_EQ(prompts.Boxes()[0].caption_cp932, "\x8Am\x94" "F");
    prompts.QueueAnswer(kAnswerOk);
    RightClickAndChoose(40023);
    EXPECT_EQ(config->return_to_title_request.load(), 1);
    // One message after two attempts: the cancelled one left the wait alone.
    EXPECT_EQ(wait.Count(platform::kMsgDestroy), 1);
    // Cleared so that the 1 checked next can only come from the direct command.
    config->return_to_title_request = 0;
    // A nonzero last argument skips the question. No answer is queued, and the box count stays at
    // 2 from the two attempts before.
    Send(platform::kMsgCommand, 40023, 1);
    EXPECT_EQ(config->return_to_title_request.load(), 1);
    EXPECT_EQ(prompts.Boxes().size(), 2u);  // no question this time
}

TEST_F(MainWindowTest, ExitAndEscapeAskBeforeTheGameEnds) {
    prompts.QueueAnswer(kAnswerCancel);
    RightClickAndChoose(40010);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    // The style packs buttons and icon into one number, so each part is masked out before it is
    // compared.
    EXPECT_EQ(prompts.Boxes()[0].style & platform::kBoxButtonsMask, platform::kBoxOkCancel);
    EXPECT_EQ(prompts.Boxes()[0].style & platform::kBoxIconMask, platform::kBoxIconExclamation);
    EXPECT_TRUE(platform::IsWindowObject(handle));
    EXPECT_EQ(config->quit_flag.load(), 0);
    prompts.QueueAnswer(kAnswerCancel);
    // The 1 is the repeat count with bit 30 clear, which makes this a fresh key press and not an
    // auto-repeat.
    Send(platform::kMsgKeyDown, platform::kVkEscape, 1);
    Pump();
    EXPECT_EQ(prompts.Boxes().size(), 2u);
    EXPECT_TRUE(platform::IsWindowObject(handle));
    prompts.QueueAnswer(kAnswerOk);
    Send(platform::kMsgKeyDown, platform::kVkEscape, 1);
    Pump();
    EXPECT_EQ(config->quit_flag.load(), 1);
    // The two cancelled attempts left this same window open; only OK both sets the quit flag and
    // destroys the window.
    EXPECT_FALSE(platform::IsWindowObject(handle));
}

TEST_F(MainWindowTest, TheSystemEndingTheProgramClosesWithoutAsking) {
    // The last argument tells a close by the system from one by the player. Everything is checked
    // without pumping, so the window has to be gone by the time this call returns.
    Send(platform::kMsgClose, 0, platform::kCloseBySystem);
    EXPECT_TRUE(prompts.Boxes().empty());
    EXPECT_EQ(config->quit_flag.load(), 1);
    EXPECT_FALSE(platform::IsWindowObject(handle));
}

TEST_F(MainWindowTest, ScreenSwitchesDoNothingInTheModeAlreadyOnAndNotDuringAMovie) {
    RightClickAndChoose(40006);  // already a window
    EXPECT_EQ(config->start_in_full_screen.load(), 0);
    RightClickAndChoose(40005);
    // Whether the switch works depends on the desktop the test runs on, and the setting turns 1
    // only when it did. Without full screen the rest has nothing to check, so the test is skipped,
    // not failed.
    if (config->start_in_full_screen.load() != 1) GTEST_SKIP() << "no desktop full screen here";
    RightClickAndChoose(40005);  // already full screen: nothing
    EXPECT_EQ(config->start_in_full_screen.load(), 1);
    Send(platform::kMsgSysKeyUp, platform::kVkReturn, 1);  // Alt+Return
    EXPECT_EQ(config->start_in_full_screen.load(), 0);
    // The game is in a window at this point, so a switch that got through would turn the setting
    // to 1; staying at 0 shows that the movie blocks the key too.
    InstallHook(kHookMoviePlayer);
    Send(platform::kMsgSysKeyUp, platform::kVkReturn, 1);
    EXPECT_EQ(config->start_in_full_screen.load(), 0);
}

TEST_F(MainWindowTest, SaveItemHoldsTheScriptAndSavesTheSlotWithTheTitle) {
    window->SetTitle("Demo title");
    prompts.QueueAnswer(kAnswerOk);
    RightClickAndChoose(48003);
    // The script is held before the save is written and released after it. The slot number is the
    // id less 48000, and the window title becomes the comment.
    EXPECT_EQ(services.events, (std::vector<std::string>{"hold", "save 3 Demo title", "release"}));
    EXPECT_EQ(prompts.Boxes().back().text_cp932,
              "\x83Z\x81[\x83u\x82\xB5\x82\xDC\x82\xB7\x81" "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H");
    services.events.clear();
    prompts.QueueAnswer(kAnswerCancel);
    RightClickAndChoose(48003);
    // The release follows a cancel as well; a path that left it out would keep the script stopped.
    EXPECT_EQ(services.events, (std::vector<std::string>{"hold", "release"}));
    // A title of more than 255 bytes is cut, never inside a double-byte character.
    services.events.clear();
    // 254 single bytes and one two-byte character make 256. A plain cut at 255 would keep the lead
    // byte 0x82 without its partner, so the whole character goes and 254 bytes remain.
    std::string long_title(254, 'a');
    long_title += "\x82\xA0";
    window->SetTitle(long_title);
    prompts.QueueAnswer(kAnswerOk);
    Send(platform::kMsgCommand, 48002);
    ASSERT_EQ(services.events.size(), 3u);
    EXPECT_EQ(services.events[1], "save 2 " + std::string(254, 'a'));
    // A script thread that does not stop in time: nothing is asked or written.
    services.events.clear();
    services.holds = false;
    const size_t boxes = prompts.Boxes().size();
    Send(platform::kMsgCommand, 48003);
    // A failed hold is not paired with a release, and since the box count does not move, the hold
    // must come before the question.
    EXPECT_EQ(services.events, (std::vector<std::string>{"hold"}));
    EXPECT_EQ(prompts.Boxes().size(), boxes);
    services.holds = true;
    // While saving is not enabled the item does nothing.
    services.events.clear();
    config->save_enabled = 0;
    // Sent as a command, this gets past the greyed menu item and reaches the handler's own check,
    // which has to refuse before it even holds the script.
    Send(platform::kMsgCommand, 48003);
    EXPECT_TRUE(services.events.empty());
}

TEST_F(MainWindowTest, LoadItemAsksForTheLoadOnceThePlayerSaysOk) {
    services.loadable_slot = 3;
    prompts.QueueAnswer(kAnswerOk);
    RightClickAndChoose(49003);
    // The exact list also shows that loading, unlike saving, neither holds nor releases the script
    // from here.
    EXPECT_EQ(services.events, (std::vector<std::string>{"load 3"}));
    services.events.clear();
    prompts.QueueAnswer(kAnswerCancel);
    Send(platform::kMsgCommand, 49003);
    EXPECT_TRUE(services.events.empty());
}

TEST_F(MainWindowTest, ScriptRequestsShowTheSaveLoadAndFontPopups) {
    // The position is packed into the last argument, x in the low 16 bits and y above them, so
    // this opens at 10, 20. The argument before it carries the alignment flags.
    Send(kMsgSavePopupMenu, 0, 10 | (20 << 16));
    Send(kMsgLoadPopupMenu, platform::kPopupAlignRight, 320);
    Send(kMsgFontPopupMenu, 0, 0);
    const auto menus = prompts.Menus();
    ASSERT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus[0].levels[0].menu, window->save_menu);
    EXPECT_EQ(menus[0].x, 10);
    EXPECT_EQ(menus[0].y, 20);
    EXPECT_EQ(menus[1].levels[0].menu, window->load_menu);
    EXPECT_EQ(menus[1].flags, platform::kPopupAlignRight);
    EXPECT_EQ(menus[1].x, 320);
    EXPECT_EQ(menus[2].levels[0].menu, window->font_menu);
}

TEST_F(MainWindowTest, FontItemsSetEveryFontSlotsFace) {
    FontTable fonts;
    window->SetFontTable(&fonts);
    const std::vector<platform::MenuItem> families = platform::MenuItems(window->font_menu);
    ASSERT_FALSE(families.empty());
    EXPECT_LE(window->font_count, kFontMenuMax);
    for (const platform::MenuItem& item : families) {
        // On Windows a leading @ marks the vertical variant of a font, which the menu leaves out.
        // The limit of 31 bytes leaves room for the terminator in a 32-byte face name.
        EXPECT_NE(item.text_cp932[0], '@');
        EXPECT_LE(item.text_cp932.size(), 31u);
    }
    const platform::MenuItem& last = families.back();
    prompts.QueueMenuChoice(last.id);
    Send(kMsgFontPopupMenu, 0, 0);
    Pump();
    for (int slot = 0; slot < 10; ++slot) {
        // Building the string from the pointer stops at the terminator, so unused bytes of the
        // fixed array do not enter the comparison.
        EXPECT_EQ(std::string(fonts.GetSlot(slot).log_font.face_name.data()), last.text_cp932) << slot;
    }
    // The table is local to this test but the window lives until TearDown, so the pointer is taken
    // back first.
    window->SetFontTable(nullptr);
}

TEST_F(MainWindowTest, CursorHidesAfterTheDelayAndShowsOnMovement) {
    config->cursor_auto_hide = 30;
    while (platform::CursorShowCount() < 0) platform::ChangeCursorShowCount(true);
    Send(platform::kMsgMouseMove, 0, 5 | (5 << 16));
    platform::PumpMessagesUntil([] { return platform::CursorShowCount() < 0; }, 3000);
    EXPECT_LT(platform::CursorShowCount(), 0);
    EXPECT_EQ(window->cursor_hidden.load(), 1);
    // A movement shows it again; with a delay below 1 it is never hidden.
    config->cursor_auto_hide = static_cast<uint32_t>(-5);
    Send(platform::kMsgMouseMove, 0, 6 | (5 << 16));
    Pump();
    // Here the condition is the outcome that must not happen; a passing run uses up the whole
    // limit.
    platform::PumpMessagesUntil([] { return platform::CursorShowCount() < 0; }, 100);
    EXPECT_GE(platform::CursorShowCount(), 0);
}

}  // namespace
}  // namespace mirt::test

namespace mirt::test {
namespace {

TEST_F(MainWindowTest, TheMenuLoopLowersTheScriptThreadWhileItLasts) {
    SeeingHook& hook = InstallHook();
    std::vector<std::pair<platform::ThreadPriority, int>> priorities;  // with in-menu-loop then
    // Records the flag at the moment of each call, which is what lets the test check the order of
    // the two.
    window->SetScriptPriorityFunction(
        [&](platform::ThreadPriority priority) { priorities.emplace_back(priority, window->in_menu_loop.load()); });
    RightClickAndChoose(0);
    // The flag is already 1 when the priority drops and already 0 when it returns to normal.
    // Choosing 0 closes the menu without a command, hence the count of 0 below.
    EXPECT_EQ(priorities, (std::vector<std::pair<platform::ThreadPriority, int>>{
                              {platform::ThreadPriority::kLowest, 1}, {platform::ThreadPriority::kNormal, 0}}));
    EXPECT_EQ(hook.Count(platform::kMsgEnterMenuLoop), 1);
    EXPECT_EQ(hook.Count(platform::kMsgExitMenuLoop), 1);
    EXPECT_EQ(hook.Count(platform::kMsgCommand), 0);
}

TEST_F(MainWindowTest, TheEndOfAMidiSongPlaysItAgain) {
    std::vector<platform::WindowHandle> replays;
    window->SetMidiReplayFunction([&](platform::WindowHandle w) { replays.push_back(w); });
    Send(kMsgMciNotify, kMciNotifySuccessful, 3);
    Send(kMsgMciNotify, 4, 3);  // aborted or superseded: nothing
    // One entry proves both cases: the successful end replayed the song with this window's handle,
    // and the other code added nothing.
    EXPECT_EQ(replays, (std::vector<platform::WindowHandle>{handle}));
}

}  // namespace
}  // namespace mirt::test
