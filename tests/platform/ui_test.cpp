/*
 * Checks message boxes and the system config dialog without a person to answer them.
 * InteractivePrompts is run under SDL's dummy driver, where boxes are written to standard error
 * and answered by default. ScriptedPrompts answers from queues that the test fills beforehand, and
 * keeps a record that the test reads afterwards. A dialog works on a set of checks that it hands
 * to a procedure object, whose return values decide when it ends. SetPrompts installs a prompts
 * object for the whole process, so a test that uses it has to take it out again before that object
 * is destroyed.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace mirt::platform {
namespace {

// "確認" in CP932 and UTF-8.
constexpr char kCaptionCp932[] = "\x8A\x6D\x94\x46";
constexpr char kCaptionUtf8[] = "\xE7\xA2\xBA\xE8\xAA\x8D";

TEST(UiTest, ButtonSetsAndDefaults) {
    // The low four bits choose the buttons. They are 0 here, which means OK alone; the 0x30 above
    // them adds no button.
    EXPECT_EQ(BoxAnswers(0x30), (std::vector<int>{kAnswerOk}));
    EXPECT_EQ(BoxAnswers(kBoxOkCancel), (std::vector<int>{kAnswerOk, kAnswerCancel}));
    EXPECT_EQ(BoxAnswers(kBoxAbortRetryIgnore | kBoxIconStop),
              (std::vector<int>{kAnswerAbort, kAnswerRetry, kAnswerIgnore}));
    EXPECT_EQ(BoxAnswers(kBoxYesNoCancel), (std::vector<int>{kAnswerYes, kAnswerNo, kAnswerCancel}));
    EXPECT_EQ(BoxAnswers(kBoxYesNo), (std::vector<int>{kAnswerYes, kAnswerNo}));
    // The low digit of 0x70035 is 5, the Retry/Cancel set, whose default is its first button; the
    // higher bits do not alter that.
    EXPECT_EQ(DefaultBoxAnswer(0x70035), kAnswerRetry);  // Retry/Cancel with extra flags
}

TEST(UiTest, WithoutADisplayTheBoxGoesToStandardErrorInUtf8) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_FALSE(DisplayCanShowBoxes());
    InteractivePrompts prompts;
    testing::internal::CaptureStderr();
    // The bytes 82 AA are one CP932 character, expected as E3 81 8C in the output. The line is
    // made of caption, colon, text and newline, and the box returns the default Yes without
    // waiting.
    const int answer = prompts.MessageBox(kNoWindow, "DirectSound\x82\xAA", kCaptionCp932, 0x30 | kBoxYesNo);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, kAnswerYes);
    EXPECT_EQ(out, std::string(kCaptionUtf8) + ": DirectSound\xE3\x81\x8C\n");
}

TEST(UiTest, UnattendedRetryOfTheSameBoxEndsWithItsNextButton) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    InteractivePrompts prompts;
    testing::internal::CaptureStderr();
    std::vector<int> answers;
    // A caller that loops on Retry would never finish with nobody there. The same box therefore
    // gets Retry three times and then Cancel, and the fifth showing gets Retry again because the
    // count has started over.
    for (int i = 0; i < 5; ++i) answers.push_back(prompts.MessageBox(kNoWindow, "cannot write", "Error", 0x70035));
    const int other = prompts.MessageBox(kNoWindow, "another box", "Error", kBoxRetryCancel);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(answers, (std::vector<int>{kAnswerRetry, kAnswerRetry, kAnswerRetry, kAnswerCancel, kAnswerRetry}));
    EXPECT_EQ(other, kAnswerRetry);
}

TEST(UiTest, ScriptedPromptsRecordAndAnswerFromTheQueue) {
    ScriptedPrompts scripted;
    SetPrompts(&scripted);
    // One answer for two boxes: the first takes it, and the second finds the queue empty and gets
    // the default of its button set, Abort.
    scripted.QueueAnswer(kAnswerCancel);
    EXPECT_EQ(Prompts().MessageBox(7, "text", "caption", kBoxRetryCancel), kAnswerCancel);
    EXPECT_EQ(Prompts().MessageBox(kNoWindow, "second", "c2", kBoxAbortRetryIgnore), kAnswerAbort);  // default
    // Takes the local object out of use before it is destroyed. The last check of this test
    // confirms that Prompts() no longer returns it.
    SetPrompts(nullptr);

    const auto boxes = scripted.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The owner is only recorded, so 7 need not belong to a real window.
    EXPECT_EQ(boxes[0].owner, 7u);
    EXPECT_EQ(boxes[0].caption_cp932, "caption");
    EXPECT_EQ(boxes[0].text_cp932, "text");
    EXPECT_EQ(boxes[0].style, kBoxRetryCancel);
    EXPECT_EQ(boxes[0].answer, kAnswerCancel);
    EXPECT_EQ(boxes[1].answer, kAnswerAbort);
    EXPECT_NE(&Prompts(), static_cast<UiPrompts*>(&scripted));
}

// A dialog procedure like the shell's: init from values, restore defaults, OK copies back.
class TestProcedure : public SystemConfigDialogProcedure {
public:
    int commands = 0;
    int notifies = 0;
    // Sets three of the checks and leaves the others at their initial values, which the scripted
    // test later reads as the state before any step.
    void OnInit(SystemConfigDialogChecks& c) override {
        c.direct3d_mode = true;
        c.wait_vblank = true;
        c.start_full_screen = true;
    }
    int OnCommand(int id, SystemConfigDialogChecks& c) override {
        ++commands;
        // Restoring the defaults changes the checks and returns 0, which keeps the dialog open. It
        // does not touch start_full_screen.
        if (id == kSysCfgRestoreDefaults) {
            c.normal_mode = true;
            c.direct3d_mode = false;
            c.keep_resolution = false;
            c.wait_vblank = false;
            return 0;
        }
        // A nonzero return ends the dialog with that value, so only OK and Cancel close it.
        return id == kSysCfgOk || id == kSysCfgCancel ? id : 0;
    }
    void OnNotify(const SystemConfigDialogChecks&) override { ++notifies; }
    int OnClose(SystemConfigDialogChecks&) override { return kSysCfgCancel; }
};

TEST(UiTest, ScriptedSystemConfigDialogPlaysTheSteps) {
    ScriptedPrompts scripted;
    scripted.QueueSystemConfigScript({{{SystemConfigDialogStep::Kind::kClick, kSysCfgKeepResolution},
                                       {SystemConfigDialogStep::Kind::kClick, kSysCfgRestoreDefaults},
                                       {SystemConfigDialogStep::Kind::kClick, kSysCfgDirect3DMode},
                                       {SystemConfigDialogStep::Kind::kClick, kSysCfgOk},
                                       {SystemConfigDialogStep::Kind::kClick, kSysCfgStartFullScreen}}});
    TestProcedure procedure;
    // The steps run in order: keep_resolution is checked; the defaults clear it and select
    // normal_mode; the Direct3D click moves the radio choice back; OK ends the dialog. The last
    // click would have turned start_full_screen off.
    EXPECT_EQ(scripted.SystemConfigDialog(procedure), kSysCfgOk);
    const auto dialogs = scripted.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    // The initial record is taken after OnInit and before the first step, so direct3d_mode is
    // already true in it.
    EXPECT_TRUE(dialogs[0].initial.direct3d_mode);
    EXPECT_FALSE(dialogs[0].initial.keep_resolution);
    const SystemConfigDialogChecks& f = dialogs[0].final;
    EXPECT_FALSE(f.normal_mode);  // the radio click after the defaults
    EXPECT_TRUE(f.direct3d_mode);
    EXPECT_FALSE(f.keep_resolution);  // checked, then cleared by the defaults
    EXPECT_FALSE(f.wait_vblank);
    EXPECT_TRUE(f.start_full_screen);  // untouched: the steps after OK never ran
    EXPECT_EQ(procedure.notifies, 2);

    // No script: Cancel. The close box: OnClose.
    TestProcedure other;
    // The first dialog used up the only script, so this one has none to play.
    EXPECT_EQ(scripted.SystemConfigDialog(other), kSysCfgCancel);
    scripted.QueueSystemConfigScript({{{SystemConfigDialogStep::Kind::kClose, 0}}});
    EXPECT_EQ(scripted.SystemConfigDialog(other), kSysCfgCancel);

    // The interactive form answers like Cancel.
    InteractivePrompts interactive;
    // The interactive form writes to standard error, so the output is captured both to keep it out
    // of the test log and to look for the dialog's title.
    testing::internal::CaptureStderr();
    TestProcedure third;
    EXPECT_EQ(interactive.SystemConfigDialog(third), kSysCfgCancel);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("SYSTEM CONFIG"), std::string::npos);
}

}  // namespace
}  // namespace mirt::platform
