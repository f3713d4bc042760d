// Message boxes drawn inside the game window under SDL's dummy driver, answered by
// injected keys and clicks, with the picture read back: the box changes only its own
// rectangle and closing it restores every pixel.
#include <gtest/gtest.h>

#include "platform/ui.h"
#include "ui/message_box_view.h"
#include "ui/text_layout.h"
#include "ui/overlay.h"
#include "ui_window_fixture.h"

namespace mirt::test {
namespace {

using platform::kAnswerCancel;
using platform::kAnswerNo;
using platform::kAnswerOk;
using platform::kAnswerRetry;
using platform::kAnswerYes;

class MessageBoxInWindow : public UiWindowTest {
protected:
    int Ask(uint32_t style, const char* text = "Are you sure?") {
        return platform::Prompts().MessageBox(window, text, "Question", style);
    }
};

TEST_F(MessageBoxInWindow, KeysAnswerTable) {
    struct Case {
        uint32_t style;
        std::vector<const char*> keys;
        int answer;
    } cases[] = {
        {platform::kBoxOkCancel, {"Return"}, kAnswerOk},              // the first button is the default
        {platform::kBoxOkCancel, {"Tab", "Return"}, kAnswerCancel},   // Tab moves the focus
        {platform::kBoxOkCancel, {"Right", "Left", "Space"}, kAnswerOk},
        {platform::kBoxOkCancel, {"Escape"}, kAnswerCancel},
        {platform::kBoxOk, {"Escape"}, kAnswerOk},                    // the only button
        {platform::kBoxYesNo, {"Escape", "N"}, kAnswerNo},           // no Cancel: Escape does nothing
        {platform::kBoxYesNo, {"Y"}, kAnswerYes},
        {platform::kBoxRetryCancel, {"Return"}, kAnswerRetry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style);
        Drive([&] {
            ASSERT_TRUE(WaitForOverlay());
            for (const char* key : c.keys) Key(key);
        });
        EXPECT_EQ(Ask(c.style | platform::kBoxIconExclamation), c.answer);
        JoinDriver();
        EXPECT_EQ(Shown(), base);
    }
}

TEST_F(MessageBoxInWindow, TheBoxChangesOnlyItsRectangleAndClosingRestoresEveryPixel) {
    Box box;
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        const std::vector<uint32_t> shown = Shown();
        Snapshot("message_box");
        box = Difference(base, shown);
        // A present beneath the open box keeps the box on top and the new picture around it.
        PresentPattern(3);
        ASSERT_TRUE(WaitForChange(shown));
        const std::vector<uint32_t> moved = Shown();
        EXPECT_EQ(moved[0], PatternColour(3, 0));
        EXPECT_EQ(moved[static_cast<size_t>(box.CentreY()) * kWidth + box.CentreX()],
                  shown[static_cast<size_t>(box.CentreY()) * kWidth + box.CentreX()]);
        Key("Return");
    });
    EXPECT_EQ(Ask(platform::kBoxOkCancel), kAnswerOk);
    JoinDriver();
    ASSERT_FALSE(box.empty());
    // A box, centred, smaller than the window.
    EXPECT_GT(box.left, 0);
    EXPECT_GT(box.top, 0);
    EXPECT_LT(box.right, kWidth);
    EXPECT_LT(box.bottom, kHeight);
    EXPECT_NEAR(box.CentreX(), kWidth / 2, 4);
    // Every pixel as it was presented last.
    std::vector<uint32_t> expected(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) expected[static_cast<size_t>(y) * kWidth + x] = PatternColour(x + 3, y);
    EXPECT_EQ(Shown(), expected);
}

TEST_F(MessageBoxInWindow, ClickingAButtonAnswersIt) {
    ui::MessageBoxView layout("Quit?", "Question", platform::kBoxOkCancel, kWidth, kHeight);
    const Rect cancel = layout.ButtonRect(1);
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        // A press that leaves the button before its release presses nothing.
        platform::InjectMouseMotion(window, cancel.left + 5, cancel.top + 5);
        platform::InjectMouseButton(window, 1, true, cancel.left + 5, cancel.top + 5);
        platform::InjectMouseButton(window, 1, false, 2, 2);
        Click((cancel.left + cancel.right) / 2, (cancel.top + cancel.bottom) / 2);
    });
    EXPECT_EQ(Ask(platform::kBoxOkCancel, "Quit?"), kAnswerCancel);
    JoinDriver();
    // The box's clicks never reach the game window as presses.
    EXPECT_TRUE(MessagesOf(platform::kMsgLeftDown).empty());
}

TEST_F(MessageBoxInWindow, LongTextWrapsAndIsCutWithAnEllipsis) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "word ";
    ui::MessageBoxView view(text, "Caption", platform::kBoxOk, kWidth, kHeight);
    ASSERT_GT(view.lines().size(), 3u);
    EXPECT_EQ(view.lines().back().substr(view.lines().back().size() - 2), ui::kEllipsis);
    EXPECT_LE(view.Bounds().bottom, kHeight);
    EXPECT_LE(view.Bounds().right, kWidth);
}

TEST_F(MessageBoxInWindow, WithoutADisplayTheBoxGoesToStandardErrorWithItsDefault) {
    ui::InWindowPrompts headless;  // draws only where a display can show it
    platform::SetPrompts(&headless);
    headless.SetMainWindow(window);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::Prompts().MessageBox(window, "Text", "Caption", platform::kBoxYesNo), kAnswerYes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: Text\n");
    EXPECT_EQ(Shown(), base);
}

TEST_F(MessageBoxInWindow, ABoxAskedFromAnotherThreadOpensOnTheWindowThread) {
    std::atomic<int> answer{0};
    std::thread asker([&] { answer = Ask(platform::kBoxOkCancel); });
    Drive([&] {
        ASSERT_TRUE(WaitForOverlay());
        Key("Escape");
    });
    platform::PumpMessagesUntil([&] { return answer.load() != 0; }, 10000);
    asker.join();
    EXPECT_EQ(answer.load(), kAnswerCancel);
}

}  // namespace
}  // namespace mirt::test
