// SDL events of the game window become its messages on the window thread, with
// virtual-key codes, the repeat flag, game coordinates and wheel deltas.
#include <gtest/gtest.h>

#include <vector>

#include "platform/game_window.h"
#include "platform/keys.h"
#include "platform/window.h"

namespace mirt::platform {
namespace {

// One window message as the procedure received it. For keys, wparam holds the virtual-key code and
// bit 30 of lparam marks a repeat; for buttons, lparam holds the packed point; for the wheel, the
// high word of wparam holds the signed delta.
struct Message {
    uint32_t msg;
    uintptr_t wparam;
    intptr_t lparam;
};

class GameWindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        InitWindowSystem();
        GameWindowOptions options;
        options.client_width = 64;
        options.client_height = 48;
        window = CreateGameWindow(options, [this](WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
            // Paint, create and destroy come from the window's own life, not from input, so they
            // stay out of the record. Every message still goes on to DefaultWindowProc, which the
            // quit test relies on to close this window.
            if (msg != kMsgPaint && msg != kMsgCreate && msg != kMsgDestroy) got.push_back({msg, wp, lp});
            return DefaultWindowProc(w, msg, wp, lp);
        });
        ASSERT_NE(window, kNoWindow);
        Pump();
        // Showing a new window can bring messages of its own. They are pumped through and dropped
        // here, so that the tests can index from the first message they cause.
        got.clear();
    }
    void TearDown() override {
        // In the quit test the window has already been closed by this point, so the call must also
        // cope with a handle whose window is gone.
        DestroyWindowObject(window);
        ShutdownWindowSystem();
    }
    // The condition is never true, so the pump runs until its time limit of 30 and delivers
    // whatever was injected before the call.
    void Pump() { PumpMessagesUntil([] { return false; }, 30); }
    // Keeps the key messages in their order of arrival, so cursor or mouse messages in between do
    // not shift the indexes the tests use.
    std::vector<Message> Keys() {
        std::vector<Message> keys;
        for (const Message& m : got)
            if (m.msg == kMsgKeyDown || m.msg == kMsgKeyUp || m.msg == kMsgSysKeyDown || m.msg == kMsgSysKeyUp)
                keys.push_back(m);
        return keys;
    }
    WindowHandle window = kNoWindow;
    std::vector<Message> got;
};

TEST_F(GameWindowInput, KeysArriveWithVirtualKeyCodes) {
    // Left and right Ctrl share one code, as do Return and the keypad's Enter. Letters and digits
    // have their ASCII codes, so "A" is 0x41 and "7" is 0x37.
    struct Case {
        const char* name;
        uintptr_t vk;
    } cases[] = {{"Left Ctrl", 17}, {"Right Ctrl", 17}, {"Return", 13}, {"Keypad Enter", 13},
                 {"Space", 32},     {"Left", 37},       {"Up", 38},     {"Right", 39},
                 {"Down", 40},      {"PageUp", 33},     {"PageDown", 34}, {"A", 0x41},
                 {"Z", 0x5A},       {"7", 0x37},        {"F5", 0x74},   {"Keypad 3", 0x63},
                 {"Escape", 27}};
    for (const Case& c : cases) {
        // Cleared for each key, so that the count of two below covers just this key's press and
        // release.
        got.clear();
        ASSERT_TRUE(InjectKey(window, c.name, true)) << c.name;
        ASSERT_TRUE(InjectKey(window, c.name, false)) << c.name;
        Pump();
        const std::vector<Message> keys = Keys();
        ASSERT_EQ(keys.size(), 2u) << c.name;
        EXPECT_EQ(keys[0].msg, kMsgKeyDown) << c.name;
        EXPECT_EQ(keys[0].wparam, c.vk) << c.name;
        // Bit 30 says that the key was already down. Each case releases its key again, so the next
        // press counts as a first one.
        EXPECT_EQ(keys[0].lparam & (intptr_t{1} << 30), 0) << c.name;
        EXPECT_EQ(keys[1].msg, kMsgKeyUp) << c.name;
        EXPECT_EQ(keys[1].wparam, c.vk) << c.name;
    }
}

TEST_F(GameWindowInput, HeldKeyRepeatsWithBit30) {
    InjectKey(window, "Return", true);
    InjectKey(window, "Return", true);  // pushed without SDL's repeat mark: still a repeat
    InjectKey(window, "Return", true, true);
    InjectKey(window, "Return", false);
    Pump();
    const std::vector<Message> keys = Keys();
    ASSERT_EQ(keys.size(), 4u);
    // The first press has the bit clear. The second is a repeat because the key is still down, the
    // third because it was injected with the repeat mark as well.
    EXPECT_EQ(keys[0].lparam & (intptr_t{1} << 30), 0);
    EXPECT_NE(keys[1].lparam & (intptr_t{1} << 30), 0);
    EXPECT_NE(keys[2].lparam & (intptr_t{1} << 30), 0);
}

TEST_F(GameWindowInput, AltTurnsKeysIntoMenuKeys) {
    InjectKey(window, "Left Alt", true);
    InjectKey(window, "Return", true);
    InjectKey(window, "Return", false);
    InjectKey(window, "Left Alt", false);
    Pump();
    const std::vector<Message> keys = Keys();
    ASSERT_EQ(keys.size(), 4u);
    // Index 2 is the release of Return, after the presses of Alt and Return. Alt is still down at
    // that moment, which makes it a menu key message; the code stays 13.
    EXPECT_EQ(keys[2].msg, kMsgSysKeyUp);
    EXPECT_EQ(keys[2].wparam, 13u);
}

TEST_F(GameWindowInput, ButtonsWheelAndFocus) {
    InjectMouseButton(window, 1, true, 10, 20);
    InjectMouseButton(window, 1, false, 10, 20);
    InjectMouseButton(window, 3, true, 5, 6);
    InjectWheel(window, -2.0f);
    InjectFocus(window, false);
    Pump();
    std::vector<Message> mouse;
    // Cursor and move messages may accompany the button events in numbers that this test does not
    // fix, so they are left out before indexing.
    for (const Message& m : got)
        if (m.msg != kMsgSetCursor && m.msg != kMsgMouseMove) mouse.push_back(m);
    ASSERT_GE(mouse.size(), 5u);
    EXPECT_EQ(mouse[0].msg, kMsgLeftDown);
    // The point is packed with x in the low 16 bits and y above them: 10 + 20 * 65536 = 1310730.
    EXPECT_EQ(mouse[0].lparam, 10 | (20 << 16));
    EXPECT_EQ(mouse[0].wparam & kMouseLeft, kMouseLeft);
    EXPECT_EQ(mouse[1].msg, kMsgLeftUp);
    EXPECT_EQ(mouse[2].msg, kMsgRightDown);
    EXPECT_EQ(mouse[3].msg, kMsgWheel);
    // One wheel step is 120, so -2.0 gives -240. It sits in the high word as 0xFF10, and the cast
    // to int16_t brings the sign back.
    EXPECT_EQ(static_cast<int16_t>(mouse[3].wparam >> 16), -240);
    EXPECT_EQ(mouse[4].msg, kMsgActivate);
    EXPECT_EQ(mouse[4].wparam, 0u);
}

// The system's request to end the program reaches every game window as its close
// request; with no game window left it ends the message loop.
TEST_F(GameWindowInput, QuitRequestClosesEveryGameWindowThenEndsTheLoop) {
    // The second window's procedure captures this by reference, so it is declared first and
    // outlives that window.
    int second_closes = 0;
    GameWindowOptions options;
    options.client_width = 32;
    options.client_height = 24;
    // This window keeps itself open on a close request, as a game that asks first.
    const WindowHandle second = CreateGameWindow(options, [&](WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
        if (msg == kMsgClose) {
            ++second_closes;
            // Returning without DefaultWindowProc is what keeps this window open.
            return intptr_t{0};
        }
        return DefaultWindowProc(w, msg, wp, lp);
    });
    ASSERT_NE(second, kNoWindow);
    Pump();
    got.clear();

    ASSERT_TRUE(InjectQuitRequest());
    Pump();
    size_t closes = 0;
    for (const Message& m : got) closes += m.msg == kMsgClose;
    EXPECT_EQ(closes, 1u);
    EXPECT_EQ(second_closes, 1);
    EXPECT_FALSE(IsGameWindow(window));  // the default handling closed it
    EXPECT_TRUE(IsGameWindow(second));
    EXPECT_TRUE(PumpPendingMessages());  // no quit yet

    // The first window is already closed, so destroying this one leaves no game window, and the
    // next request has to end the loop instead.
    DestroyWindowObject(second);
    ASSERT_TRUE(InjectQuitRequest());
    Pump();
    EXPECT_FALSE(PumpPendingMessages());  // a quit is pending now
    // The pump above reported the quit without using it up, so the loop still finds it and returns
    // 0.
    EXPECT_EQ(RunMessageLoop(), 0);
}

}  // namespace
}  // namespace mirt::platform
