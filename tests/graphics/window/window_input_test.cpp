// The key, click and wheel counters of WindowBase and the skip test built on them.
#include <gtest/gtest.h>

#include "graphics/window/window_base.h"
#include "platform/game_window.h"
#include "platform/keys.h"
#include "platform/ui.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// In a key-down message bit 30 of the last argument says that the key was already down, which is
// how auto-repeat is told from a new press.
constexpr intptr_t kRepeatBit = intptr_t{1} << 30;

// Calls the handler directly with no real window behind it, so the effect on the counters can be
// checked at once, without pumping messages.
intptr_t Send(WindowBase& window, uint32_t msg, uintptr_t wparam, intptr_t lparam = 0) {
    return window.HandleMessage(platform::kNoWindow, msg, wparam, lparam);
}

TEST(WindowInput, AutoRepeatedKeyCountsOnePress) {
    WindowBase window;
    Send(window, platform::kMsgKeyDown, platform::kVkReturn, 1);
    Send(window, platform::kMsgKeyDown, platform::kVkReturn, 1 | kRepeatBit);
    Send(window, platform::kMsgKeyDown, platform::kVkReturn, 1 | kRepeatBit);
    EXPECT_EQ(window.decide_key.presses.load(), 1);
    EXPECT_TRUE(window.decide_key.IsHeld());
    Send(window, platform::kMsgKeyUp, platform::kVkReturn, 1);
    EXPECT_FALSE(window.decide_key.IsHeld());
    // The key was let go in between, so this is a second press; the two repeats above added
    // nothing.
    Send(window, platform::kMsgKeyDown, platform::kVkReturn, 1);
    EXPECT_EQ(window.decide_key.presses.load(), 2);
    EXPECT_TRUE(window.decide_key.HasUnconsumed());
    window.decide_key.Consume();
    EXPECT_FALSE(window.decide_key.HasUnconsumed());
}

TEST(WindowInput, EachCountedKeyAndButtonHasItsCounter) {
    WindowBase window;
    struct Case {
        int vk;
        InputCounter* counter;
        // False for the arrow keys, whose counters still read as held after the key-up message.
        bool key_up_releases;
    } cases[] = {
        {platform::kVkControl, &window.skip_key, true},
        {platform::kVkReturn, &window.decide_key, true},
        {platform::kVkSpace, &window.space_key, true},
        {platform::kVkLeft, &window.left_key, false},
        {platform::kVkRight, &window.right_key, false},
    };
    for (const Case& c : cases) {
        Send(window, platform::kMsgKeyDown, static_cast<uintptr_t>(c.vk), 1);
        EXPECT_EQ(c.counter->presses.load(), 1) << c.vk;
        Send(window, platform::kMsgKeyUp, static_cast<uintptr_t>(c.vk), 1);
        EXPECT_EQ(c.counter->IsHeld(), !c.key_up_releases) << c.vk;
    }
    Send(window, platform::kMsgKeyDown, 'A', 1);  // not counted anywhere
    Send(window, platform::kMsgLeftDown, 1, 0);
    Send(window, platform::kMsgRightDown, 2, 0);
    EXPECT_EQ(window.left_button.presses.load(), 1);
    EXPECT_EQ(window.right_button.presses.load(), 1);
    EXPECT_TRUE(window.left_button.IsHeld());
    // Losing the focus lets go of the held skip, decide and Space keys and the left button.
    Send(window, platform::kMsgKeyDown, platform::kVkControl, 1);
    Send(window, platform::kMsgActivate, 0, 0);
    EXPECT_FALSE(window.skip_key.IsHeld());
    EXPECT_FALSE(window.left_button.IsHeld());
    EXPECT_TRUE(window.right_button.IsHeld());
}

TEST(WindowInput, WheelCountsWholeNotchesTowardZero) {
    WindowBase window;
    auto wheel = [&](int16_t delta) {
        // The wheel delta is the signed upper half of the argument. Going through uint16_t keeps a
        // negative value within its 16 bits: -240 becomes 0xFF10 and is sent as 0xFF100000.
        Send(window, platform::kMsgWheel, static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16, 0);
    };
    // One notch is 120. 119 gives 0 and its rest is not carried over: otherwise the next -240
    // would leave -121, which is only one step, not the two expected. 360 then adds 3 to -2,
    // giving 1.
    wheel(119);
    EXPECT_EQ(window.wheel_steps.load(), 0);
    wheel(-240);
    EXPECT_EQ(window.wheel_steps.load(), -2);
    wheel(360);
    EXPECT_EQ(window.wheel_steps.load(), 1);
}

TEST(WindowInput, ConfiguredKeysAreCounted) {
    SystemConfig config;
    config.keys.decide = 'Z';
    WindowBase window;
    window.SetConfig(&config);
    Send(window, platform::kMsgKeyDown, platform::kVkReturn, 1);
    Send(window, platform::kMsgKeyDown, 'Z', 1);
    // The configured key replaces Return and does not join it: two different keys went down and
    // only Z was counted.
    EXPECT_EQ(window.decide_key.presses.load(), 1);
}

TEST(WindowInput, SkipIsRequestedOnlyWhenAllowed) {
    SystemConfig config;
    WindowBase window;
    window.SetConfig(&config);
    Send(window, platform::kMsgLeftDown, 1, 0);
    // The click is waiting, but without effect_skip_allowed it has no effect.
    EXPECT_FALSE(window.IsSkipRequested());
    window.effect_skip_allowed = 1;
    EXPECT_TRUE(window.IsSkipRequested());
    config.auto_mode = 1;  // in auto mode a click is not a skip
    EXPECT_FALSE(window.IsSkipRequested());
    // Skip mode asks for the skip by itself, even with auto mode still on.
    config.skip_mode = 1;
    EXPECT_TRUE(window.IsSkipRequested());
    config.skip_mode = 0;
    config.auto_mode = 0;
    // With both modes off the click would count again, so it is consumed to show that nothing else
    // asks for a skip. The held Ctrl key below then does so alone.
    window.left_button.Consume();
    EXPECT_FALSE(window.IsSkipRequested());
    Send(window, platform::kMsgKeyDown, platform::kVkControl, 1);
    EXPECT_TRUE(window.IsSkipRequested());
}

// Replaces the showing of the menu with a counter, so the test sees how often WindowBase decides
// to open it.
class MenuWindow : public WindowBase {
public:
    int shown = 0;

protected:
    void ShowPopupMenu(platform::WindowHandle, int, int) override { ++shown; }
};

TEST(WindowInput, RightClickShowsThePopupMenuOnceAndTheFollowingContextMenuNothing) {
    MenuWindow window;
    Send(window, platform::kMsgRightDown, 2, 10 | (20 << 16));
    EXPECT_EQ(window.shown, 0);  // no pop-up menu: only counted
    EXPECT_EQ(window.right_button.presses.load(), 1);
    // Having a pop-up menu set is what makes a right click open one; the click above came before
    // and was only counted.
    window.popup_menu = 106;
    Send(window, platform::kMsgRightDown, 2, 10 | (20 << 16));
    // This message belongs to the right click that has just opened the menu, so it is swallowed.
    // The one after it has no click before it, and its -1 in place of a position marks the
    // keyboard.
    Send(window, platform::kMsgContextMenu, 0, 30 | (40 << 16));
    EXPECT_EQ(window.shown, 1);
    Send(window, platform::kMsgContextMenu, 0, -1);  // the keyboard's menu key
    EXPECT_EQ(window.shown, 2);
    EXPECT_EQ(window.right_button.presses.load(), 2);
}

TEST(WindowInput, ConfirmationBoxesAnswerOneForOkOrYes) {
    platform::ScriptedPrompts prompts;
    platform::SetPrompts(&prompts);
    WindowBase window;
    const char* caption = "\x8A\x6D\x94\x46";  // a CP932 caption passes through unchanged
    prompts.QueueAnswer(platform::kAnswerOk);
    // The caption travels as a pointer in the first argument and the text in the second. OK and
    // Yes are turned into 1, Cancel and No into 0.
    EXPECT_EQ(Send(window, kMsgConfirmOkCancel, reinterpret_cast<uintptr_t>(caption),
                   reinterpret_cast<intptr_t>("text")), 1);
    prompts.QueueAnswer(platform::kAnswerCancel);
    EXPECT_EQ(Send(window, kMsgConfirmOkCancel, reinterpret_cast<uintptr_t>(caption),
                   reinterpret_cast<intptr_t>("text")), 0);
    prompts.QueueAnswer(platform::kAnswerYes);
    EXPECT_EQ(Send(window, kMsgConfirmYesNo, reinterpret_cast<uintptr_t>(caption),
                   reinterpret_cast<intptr_t>("q")), 1);
    prompts.QueueAnswer(platform::kAnswerNo);
    EXPECT_EQ(Send(window, kMsgConfirmYesNo, reinterpret_cast<uintptr_t>(caption),
                   reinterpret_cast<intptr_t>("q")), 0);
    EXPECT_EQ(Send(window, kMsgConfirmOk, reinterpret_cast<uintptr_t>(caption),
                   reinterpret_cast<intptr_t>("ok")), 1);
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].caption_cp932, caption);
    EXPECT_EQ(boxes[0].text_cp932, "text");
    EXPECT_EQ(boxes[0].style & platform::kBoxButtonsMask, platform::kBoxOkCancel);
    EXPECT_EQ(boxes[2].style & platform::kBoxButtonsMask, platform::kBoxYesNo);
    EXPECT_EQ(boxes[4].style & platform::kBoxButtonsMask, platform::kBoxOk);
    EXPECT_EQ(boxes[4].style & platform::kBoxIconMask, platform::kBoxIconExclamation);
    // The prompts object is local, so it is detached before it goes out of scope.
    platform::SetPrompts(nullptr);
}

TEST(WindowInput, CursorHideAndShowSettleTheDisplayCount) {
    WindowBase window;
    Send(window, kMsgCursorHide, 0, 0);
    // The display count is a running number and the cursor is visible from 0 upwards, so the test
    // checks only the sign and not an exact value.
    EXPECT_LT(platform::CursorShowCount(), 0);
    EXPECT_EQ(window.cursor_hidden.load(), 1);
    Send(window, kMsgCursorShow, 0, 0);
    EXPECT_GE(platform::CursorShowCount(), 0);
    EXPECT_EQ(window.cursor_hidden.load(), 0);
}

}  // namespace
}  // namespace mirt
