// The text-entry box on a real game window (SDL's dummy driver), fed with injected SDL
// events as the window thread receives them: the composition shown and not typed, the
// commit in CP932, characters CP932 cannot hold, the width and byte limits, the editing
// keys and the clipboard, which keys and clicks still reach the game, the keyboard lost
// and regained with the window's focus, the caret's blinking and what the box paints.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "graphics/window/window_base.h"
#include "graphics/window/window_message_hook.h"
#include "platform/clipboard.h"
#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/window.h"
#include "shell/system_config.h"
#include "ui/canvas.h"
#include "ui/text_box.h"

namespace mirt {
namespace {

const std::string kNihonUtf8 = "\xE6\x97\xA5\xE6\x9C\xAC";           // 日本
const std::string kNihon = "\x93\xfa\x96\x7b";                       // 日本 in CP932
const std::string kNiHoNUtf8 = "\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93";  // にほん
const std::string kNiHoN = "\x82\xc9\x82\xd9\x82\xf1";               // にほん in CP932
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kOpaque = 0xFF000000;  // the overlay's words are premultiplied 0xAARRGGBB

// Every message the game window's own handling gets (after the box), as the waits see them.
class Recorder : public WindowMessageHook {
public:
    Recorder() : WindowMessageHook(2) {}
    void HandleMessage(platform::WindowHandle, uint32_t msg, uintptr_t wparam, intptr_t) override {
        if (msg == platform::kMsgKeyDown || msg == platform::kMsgSysKeyDown || msg == platform::kMsgLeftDown)
            seen.push_back({msg, wparam});
    }
    bool SawKey(uintptr_t key) const {
        for (const auto& [msg, wparam] : seen)
            if ((msg == platform::kMsgKeyDown || msg == platform::kMsgSysKeyDown) && wparam == key) return true;
        return false;
    }
    bool SawClick() const {
        for (const auto& entry : seen)
            if (entry.first == platform::kMsgLeftDown) return true;
        return false;
    }
    std::vector<std::pair<uint32_t, uintptr_t>> seen;
};

class TextBoxOnWindow : public ::testing::Test {
protected:
    static constexpr int32_t kX = 40;
    static constexpr int32_t kY = 50;
    static constexpr int32_t kHeight = 24;

    void SetUp() override {
        platform::InitWindowSystem();
        window.client_width = 320;
        window.client_height = 240;
        window.SetConfig(&config);
        ASSERT_TRUE(window.Create());
        window.AddHook(&recorder);
        Pump();
    }
    void TearDown() override {
        window.RemoveHook(&recorder);
        window.text_box.reset();
        window.Destroy();
        platform::ShutdownWindowSystem();
    }
    void Pump() { platform::PumpMessagesUntil([] { return false; }, 20); }

    TextBox& Open(int32_t width = 200, uint32_t colour = kWhite) {
        TextBoxSettings s;
        s.window = window.window.load();
        s.x = kX;
        s.y = kY;
        s.width = width;
        s.height = kHeight;
        s.colour = colour;
        s.face_cp932 = "IPAGothic";
        s.changed = [this] { ++changes; };
        window.text_box = std::make_unique<TextBox>(std::move(s));
        return *static_cast<TextBox*>(window.text_box.get());
    }
    TextBox& box() { return *static_cast<TextBox*>(window.text_box.get()); }
    platform::WindowHandle handle() const { return window.window.load(); }

    void Type(const std::string& utf8) {
        ASSERT_TRUE(platform::InjectTextInput(handle(), utf8.c_str()));
        Pump();
    }
    void Press(const char* key, bool shift = false, bool ctrl = false) {
        if (shift) platform::InjectKey(handle(), "Left Shift", true);
        if (ctrl) platform::InjectKey(handle(), "Left Ctrl", true);
        platform::InjectKey(handle(), key, true);
        platform::InjectKey(handle(), key, false);
        if (ctrl) platform::InjectKey(handle(), "Left Ctrl", false);
        if (shift) platform::InjectKey(handle(), "Left Shift", false);
        Pump();
    }
    void ClickAt(int x, int y, int clicks = 1) {
        platform::InjectMouseButton(handle(), 1, true, x, y, clicks);
        platform::InjectMouseButton(handle(), 1, false, x, y, clicks);
        Pump();
    }

    // What the box draws into a clear overlay, rows from the top.
    std::vector<uint32_t> Painted() {
        std::vector<uint32_t> pixels(320 * 240, 0);
        ui::Canvas canvas(pixels.data(), 320, 240, Rect{0, 0, 320, 240});
        box().Draw(canvas);
        return pixels;
    }
    static bool RowHas(const std::vector<uint32_t>& pixels, int y, int x0, int x1, uint32_t colour) {
        for (int x = x0; x < x1; ++x)
            if (pixels[static_cast<size_t>(y * 320 + x)] != colour) return false;
        return true;
    }

    SystemConfig config;
    WindowBase window;
    Recorder recorder;
    int changes = 0;
};

TEST_F(TextBoxOnWindow, ACompositionIsShownUnderlinedThenTheCommitIsTypedInCp932) {
    Open();
    EXPECT_TRUE(platform::IsGameWindowTextInputActive(handle()));  // the box has the keyboard
    ASSERT_TRUE(platform::InjectTextEditing(handle(), kNiHoNUtf8.c_str(), 3));
    Pump();
    EXPECT_EQ(box().editor().composition(), kNiHoN);
    EXPECT_EQ(box().editor().composition_caret(), kNiHoN.size());
    EXPECT_EQ(box().text(), "");
    // Underlined under the composition's width, in the text colour.
    const int32_t width = box().editor().Width(kNiHoN);
    ASSERT_GT(width, 0);
    const std::vector<uint32_t> pixels = Painted();
    int underline_row = -1;
    for (int y = kY; y < kY + kHeight; ++y)
        if (RowHas(pixels, y, kX, kX + width, kOpaque | kWhite)) underline_row = y;
    EXPECT_GT(underline_row, kY + kHeight / 2);
    // The caret stands at the end of the part being converted: an input method that marks
    // the whole text puts it after the composition, one that gives only a caret there.
    for (const auto& [start, length, caret] : {std::tuple{0, 3, 6}, std::tuple{1, 0, 2}, std::tuple{2, 9, 6}}) {
        ASSERT_TRUE(platform::InjectTextEditing(handle(), kNiHoNUtf8.c_str(), start, length));
        Pump();
        EXPECT_EQ(box().editor().composition_caret(), static_cast<size_t>(caret)) << start << "+" << length;
    }

    Type(kNihonUtf8);
    ASSERT_TRUE(platform::InjectTextEditing(handle(), "", 0));
    Pump();
    EXPECT_EQ(box().text(), kNihon);
    EXPECT_FALSE(box().editor().composing());
    EXPECT_EQ(box().editor().caret(), kNihon.size());
}

TEST_F(TextBoxOnWindow, ACompositionLongerThanOneEventHoldsReachesTheBoxWhole) {
    Open(600);
    // 16 characters, 48 bytes of UTF-8: more than one SDL event carries, so it comes as an
    // extended event; typed text that long comes in several events.
    std::string utf8;
    std::string cp932;
    for (int i = 0; i < 16 / 2; ++i) {
        utf8 += kNihonUtf8;
        cp932 += kNihon;
    }
    ASSERT_GT(utf8.size(), 31u);
    ASSERT_TRUE(platform::InjectTextEditing(handle(), utf8.c_str(), 4, 2));
    Pump();
    EXPECT_EQ(box().editor().composition(), cp932);
    EXPECT_EQ(box().editor().composition_caret(), 12u);  // after the sixth character
    EXPECT_EQ(box().text(), "");
    Type(utf8 + "a");
    EXPECT_EQ(box().text(), cp932 + "a");
    EXPECT_FALSE(box().editor().composing());
}

TEST_F(TextBoxOnWindow, ACharacterCp932CannotHoldIsRefusedWhole) {
    Open();
    Type("\xF0\x9F\x98\x80");  // an emoji
    EXPECT_EQ(box().text(), "");
    Type("a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(box().text(), "ab");
}

TEST_F(TextBoxOnWindow, TheRightEdgeAndTheByteLimitRefuseWholeCharacters) {
    Open(60);  // two full-width characters of a 24-pixel font and one half-width
    Type(kNihonUtf8 + kNihonUtf8.substr(0, 3));
    EXPECT_EQ(box().text(), kNihon);  // the third character would pass the right edge
    Type("ab");
    EXPECT_EQ(box().text(), kNihon + "a");
    EXPECT_LE(box().editor().TextWidth(), 60);

    Open(1 << 30);
    box().SetText(std::string(kEditTextByteLimit - 1, 'x'));
    Press("End");
    Type(kNihonUtf8.substr(0, 3));  // two bytes: one too many
    EXPECT_EQ(box().text().size(), kEditTextByteLimit - 1);
    Type("y");
    EXPECT_EQ(box().text().size(), kEditTextByteLimit);
    // A set text is cut at a whole character.
    box().SetText(std::string(kEditTextByteLimit - 1, 'x') + kNihon);
    EXPECT_EQ(box().text().size(), kEditTextByteLimit - 1);
}

TEST_F(TextBoxOnWindow, EditingKeysAndTheClipboard) {
    Open();
    Type("ab" + kNihonUtf8);
    Press("Left");
    Press("Backspace");
    EXPECT_EQ(box().text(), "ab" + kNihon.substr(2));
    Press("Home");
    Press("Delete");
    EXPECT_EQ(box().text(), "b" + kNihon.substr(2));
    Press("Right", true);  // Shift: select "b"
    EXPECT_EQ(box().editor().SelectedText(), "b");
    Press("A", false, true);  // Ctrl+A
    EXPECT_EQ(box().editor().SelectedText(), box().text());
    Press("C", false, true);
    EXPECT_EQ(platform::ClipboardTextCp932(), box().text());
    Press("X", false, true);
    EXPECT_EQ(box().text(), "");
    Press("V", false, true);
    Press("V", false, true);
    EXPECT_EQ(box().text(), "b" + kNihon.substr(2) + "b" + kNihon.substr(2));
    // A pasted line break ends what is pasted.
    ASSERT_TRUE(platform::SetClipboardTextCp932("zw\nrest"));
    Press("End");
    Press("V", false, true);
    EXPECT_EQ(box().text().substr(box().text().size() - 2), "zw");
}

TEST_F(TextBoxOnWindow, KeysTheBoxKeepsAndKeysTheGameStillGets) {
    Open();
    struct Case {
        const char* key;
        uintptr_t vk;
        bool game_gets;
    };
    for (const Case& c : {Case{"A", 'A', true}, Case{"Escape", 27, true}, Case{"Return", 13, false},
                          Case{"Space", 32, false}, Case{"Backspace", 8, false}, Case{"Left", 37, false},
                          Case{"Down", 40, false}, Case{"Keypad 5", 101, false}}) {
        recorder.seen.clear();
        Press(c.key);
        EXPECT_EQ(recorder.SawKey(c.vk), c.game_gets) << c.key;
    }
    const int32_t decide = window.decide_key.presses.load();
    const int32_t space = window.space_key.presses.load();
    Press("Return");
    Press("Space");
    EXPECT_EQ(window.decide_key.presses.load(), decide);
    EXPECT_EQ(window.space_key.presses.load(), space);
    // Ctrl is the skip key: the game counts it while the player types.
    const int32_t skip = window.skip_key.presses.load();
    Press("Left Ctrl");
    EXPECT_EQ(window.skip_key.presses.load(), skip + 1);
    // Alt keys go to the game window.
    recorder.seen.clear();
    platform::InjectKey(handle(), "Left Alt", true);
    platform::InjectKey(handle(), "F", true);
    platform::InjectKey(handle(), "F", false);
    platform::InjectKey(handle(), "Left Alt", false);
    Pump();
    EXPECT_TRUE(recorder.SawKey('F'));
    EXPECT_EQ(box().text(), "");  // keys type nothing: typed text comes from the input method
}

TEST_F(TextBoxOnWindow, ClicksInsideAreTheBoxsAndNoGameClicks) {
    Open();
    Type("ab cd");
    const int32_t presses = window.left_button.presses.load();
    recorder.seen.clear();
    ClickAt(kX + 1, kY + 5);
    EXPECT_EQ(box().editor().caret(), 0u);
    EXPECT_EQ(window.left_button.presses.load(), presses);
    EXPECT_FALSE(recorder.SawClick());
    ClickAt(kX + box().editor().WidthBefore(4) + 1, kY + 5, 2);  // a double click on "cd"
    EXPECT_EQ(box().editor().SelectedText(), "cd");
    // A drag past the text's end selects up to the end and no further.
    platform::InjectMouseButton(handle(), 1, true, kX + 1, kY + 5);
    platform::InjectMouseMotion(handle(), kX + box().editor().WidthBefore(2), kY + 5);
    platform::InjectMouseMotion(handle(), kX + 190, kY + 5);
    platform::InjectMouseButton(handle(), 1, false, kX + 190, kY + 5);
    Pump();
    EXPECT_EQ(box().editor().SelectedText(), "ab");
    ClickAt(300, 200);  // outside: a click of the game
    EXPECT_EQ(window.left_button.presses.load(), presses + 1);
    EXPECT_TRUE(recorder.SawClick());
}

TEST_F(TextBoxOnWindow, LosingTheFocusCollapsesTheSelectionAndGivesUpTheKeyboard) {
    Open();
    Type("abc");
    Press("Left", true);
    ASSERT_TRUE(box().editor().has_selection());
    ASSERT_TRUE(platform::InjectFocus(handle(), false));
    Pump();
    EXPECT_FALSE(box().has_keyboard());
    EXPECT_FALSE(box().editor().has_selection());
    EXPECT_EQ(box().editor().caret(), 0u);
    EXPECT_FALSE(platform::IsGameWindowTextInputActive(handle()));
    recorder.seen.clear();
    Press("Space");  // without the keyboard the key is the game's
    EXPECT_TRUE(recorder.SawKey(32));
    ASSERT_TRUE(platform::InjectFocus(handle(), true));
    Pump();
    EXPECT_TRUE(box().has_keyboard());
    EXPECT_TRUE(platform::IsGameWindowTextInputActive(handle()));
}

TEST_F(TextBoxOnWindow, TheCaretBlinksWhileTheBoxHasTheKeyboard) {
    Open();
    EXPECT_TRUE(box().caret_shown());
    window.HandleMessage(handle(), platform::kMsgTimer, kTextBoxBlinkTimer, 0);
    EXPECT_FALSE(box().caret_shown());
    window.HandleMessage(handle(), platform::kMsgTimer, kTextBoxBlinkTimer, 0);
    EXPECT_TRUE(box().caret_shown());
    Type("a");  // typing shows it at once
    window.HandleMessage(handle(), platform::kMsgTimer, kTextBoxBlinkTimer, 0);
    Type("b");
    EXPECT_TRUE(box().caret_shown());
    // One pixel wide, the box's height, at the caret.
    const std::vector<uint32_t> pixels = Painted();
    const int32_t x = kX + box().editor().CaretX();
    for (int y = kY; y < kY + kHeight; ++y) EXPECT_EQ(pixels[static_cast<size_t>(y * 320 + x)], kOpaque | kWhite) << y;
}

TEST_F(TextBoxOnWindow, TheSelectionIsDrawnOnTheHighlightColourAndNothingElse) {
    Open(200, 0x102030);
    Type("ab");
    Press("A", false, true);
    const std::vector<uint32_t> pixels = Painted();
    const int32_t width = box().editor().TextWidth();
    size_t highlight = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y * 320 + x)];
            const bool inside = x >= kX && x < kX + width && y >= kY && y < kY + kHeight;
            if (!inside && !(x == kX + width && y >= kY && y < kY + kHeight)) {
                ASSERT_EQ(p, 0u) << x << "," << y;  // the picture stays around the text
            }
            if (p == (kOpaque | kSystemHighlightColour)) ++highlight;
        }
    }
    EXPECT_GT(highlight, static_cast<size_t>(width * kHeight / 2));
}

TEST_F(TextBoxOnWindow, TheBoxIsLaidOverThePresentedPictureAndLeavesItAsItWas) {
    window.Present(nullptr);  // the window's white picture
    Pump();
    auto shown = [&] {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        EXPECT_TRUE(platform::ReadPresentedPicture(handle(), &pixels, &width, &height));
        return pixels;
    };
    const std::vector<uint32_t> before = shown();
    ASSERT_EQ(before.size(), 320u * 240u);
    Open(200, 0x000000);
    Type("AB");
    const std::vector<uint32_t> with_box = shown();
    size_t inside = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const size_t i = static_cast<size_t>(y * 320 + x);
            const bool in_box = x >= kX && x < kX + 200 && y >= kY && y < kY + kHeight;
            if (!in_box) ASSERT_EQ(with_box[i], before[i]) << x << "," << y;
            else if (with_box[i] != before[i]) ++inside;
        }
    }
    EXPECT_GT(inside, 20u);  // the two letters and the caret, in black over the white
    window.text_box.reset();
    Pump();
    EXPECT_EQ(shown(), before);
}

TEST(TextBoxHighlight, TheSelectionColourAvoidsTheTextColour) {
    EXPECT_EQ(TextBoxHighlightColour(0xFFFFFF), kSystemHighlightColour);
    EXPECT_EQ(TextBoxHighlightColour(kSystemHighlightColour), 0xFF0000u);
    EXPECT_EQ(TextBoxHighlightColour(0xFF0000, 0xFF0000), 0u);
    EXPECT_EQ(TextBoxHighlightColour(0x00FF00, 0xFF0000), 0xFF0000u);
}

}  // namespace
}  // namespace mirt
