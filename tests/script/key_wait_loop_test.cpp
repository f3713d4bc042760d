// The key wait against a window object: what makes it pass at once, what ends it, what
// only changes a mode and waits again, hiding the text windows until a click, the layers
// it shows and hides, and the scripts a right click or a script area runs above it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/sprite.h"
#include "graphics/layers/sprite_test_frames.h"
#include "key_wait_fixture.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "script/commands/key_wait_commands.h"
#include "script/key_wait.h"
#include "shell/already_data.h"

namespace mirt::test {
namespace {

// Takes the draw lock because the tests call this from the player's steps while the wait on the
// other thread may be showing or hiding the same layer.
bool Visible(const GraphicLayer* layer) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    return layer->visible;
}

// Watches the window while a wait that should not block runs: any hook that comes is
// noted and clicked away, so the test ends either way.
class HookSpy {
public:
    // The polling thread starts inside the initialiser list, so both callbacks are moved into its
    // closure; references to the constructor's parameters would dangle once it returned.
    HookSpy(std::function<bool()> installed, std::function<void()> click)
        : thread_([this, installed = std::move(installed), click = std::move(click)] {
              while (!done_.load()) {
                  // One turn of the poll: a hook found is first recorded and then clicked away.
                  // The loop goes on afterwards, so a wait that installs a second hook is released
                  // as well.
                  if (installed()) {
                      seen_.store(true);
                      click();
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    // A test that leaves early still joins here; destroying a std::thread that is joinable would
    // terminate the whole test program.
    ~HookSpy() { Finish(); }
    // True when a wait installed a hook.
    bool Finish() {
        // May be called twice, by the test and then by the destructor: the second call finds
        // nothing to join and returns the same answer. The join comes before seen_ is read, so a
        // hook noticed in the last turn of the loop counts.
        done_.store(true);
        if (thread_.joinable()) thread_.join();
        return seen_.load();
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<bool> seen_{false};
    // Declared last on purpose: members are initialised in order of declaration, and the thread
    // reads done_ and writes seen_ as soon as it starts.
    std::thread thread_;
};

class KeyWaitLoop : public KeyWaitFixture {
protected:
    // Returned by pointer because the running thread holds the spy's address and its atomics
    // cannot be moved. The fixture has to outlive the spy, since both callbacks reach back into
    // it.
    std::unique_ptr<HookSpy> Spy() {
        return std::make_unique<HookSpy>([this] { return HookInstalled(); }, [this] { Click(); });
    }
    // Puts a frame with the given skip mode on the engine, so that a wait called directly, without
    // RunStart, finds a current script frame.
    ScriptFrame* PushSkippableFrame(int32_t skip_mode) {
        ScriptFrame* frame = engine->PushFrame();
        frame->skip_mode = skip_mode;
        return frame;
    }
};

TEST_F(KeyWaitLoop, SkipModePassesWithoutWaitingEvenInAFrameThatIsNotSkippable) {
    for (int32_t frame_skip_mode : {0, 1}) {
        SCOPED_TRACE(frame_skip_mode);
        // Drops the frame of the previous turn, so the pushed frame is the only one and its skip
        // mode is the one being tested.
        engine->PopAllFrames();
        PushSkippableFrame(frame_skip_mode);
        config->skip_mode = 1;
        auto spy = Spy();
        EXPECT_TRUE(RunKeyWait());
        // No hook was seen, which means the wait passed without blocking; a return value of true
        // alone would not show that, because the spy would have clicked a real wait away.
        EXPECT_FALSE(spy->Finish());
        EXPECT_EQ(config->skip_mode.load(), 1);
    }
}

TEST_F(KeyWaitLoop, ReadSkipPassesOverAStatementReadInAnEarlierRun) {
    // The flag counts how often a run got past the wait: one for the run with skip mode, one for
    // the run with read-skip.
    const char* source = "KeyWait()\nFlag[1] = Flag[1] + 1\n";
    // The first run reads everything (skip mode lets it through) and keeps the marks.
    std::vector<uint8_t> already_file;
    {
        // The marks live only in this block, so the engine's pointer to them is cleared before the
        // block ends; otherwise it would point at a destroyed object until the second set is
        // installed.
        AlreadyData marks(prompts);
        engine->already_data = &marks;
        config->skip_mode = 1;
        EXPECT_TRUE(RunStart(source));
        already_file = marks.Serialize();
        engine->already_data = nullptr;
    }
    // Skip mode has to be off for the second run, or it would let the wait through by itself and
    // the merged marks would prove nothing.
    config->skip_mode = 0;
    config->read_skip_mode = 1;

    // A later process: the marks come back from Already.dat.
    AlreadyData marks(prompts);
    ASSERT_TRUE(marks.Merge(already_file));
    engine->already_data = &marks;
    auto spy = Spy();
    {
        Watchdog watchdog(*config);
        EXPECT_TRUE(RunStart(source));
        EXPECT_FALSE(watchdog.Stop());
    }
    EXPECT_FALSE(spy->Finish());
    // Flags outlast the run, so 2 means that both runs went on to the statement after KeyWait.
    EXPECT_EQ(engine->flags[1], 2);
    engine->already_data = nullptr;
}

TEST_F(KeyWaitLoop, ReadSkipWaitsOnAStatementNotReadYet) {
    config->read_skip_mode = 1;
    // With read-skip on, the statement being unread is what makes this wait block. The spy's role
    // is reversed here: its click is the input that lets RunKeyWait return.
    engine->statement_already_read = 0;
    PushSkippableFrame(1);
    auto spy = Spy();
    EXPECT_TRUE(RunKeyWait());
    EXPECT_TRUE(spy->Finish());
    // The click that ended the wait turned read-skip off (its cancel byte is 1).
    EXPECT_EQ(config->read_skip_mode.load(), 0);
}

TEST_F(KeyWaitLoop, AutoModeEndsTheWaitAfterAutoSpeed) {
    config->auto_mode = 1;
    config->auto_speed = 1000;
    ParameterArea none;
    Watchdog watchdog(*config);
    // The command is called directly with no operands; the time it measured is read back from
    // tte_value below.
    CommandKeyWaitTTE(*engine, 0, none);
    EXPECT_FALSE(watchdog.Stop());
    // About a second (generous margins: only the order of magnitude is asserted).
    EXPECT_GE(engine->tte_value, 900u);
    EXPECT_LT(engine->tte_value, static_cast<uint32_t>(kBoundMs));
    // Running out of time is not a click, so auto mode is still on for the next wait.
    EXPECT_EQ(config->auto_mode.load(), 1);
}

TEST_F(KeyWaitLoop, AClickInAutoModeOnlyEndsAutoModeWhenItsCancelByteIsSet) {
    config->auto_mode = 1;
    // A minute is far longer than the test needs, so auto mode cannot end the wait before the
    // clicks do.
    config->auto_speed = 60000;
    bool first = false;
    bool second = false;
    Play([&] {
        first = WhenWaiting([&] { Click(); });
        // The wait goes on without auto mode; the next click ends it.
        WaitUntil([&] { return config->auto_mode.load() == 0; });
        // Sent only after auto mode reads 0. Sent sooner, it could be taken along with the first
        // click and would not show that the wait had gone on.
        second = WhenWaiting([&] { Click(); });
    });
    EXPECT_TRUE(RunKeyWait());
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(config->auto_mode.load(), 0);

    // Without the cancel byte the click ends the wait and auto mode stays on.
    config->auto_mode = 1;
    // With the byte at 0 a single click has to be enough: the player sends no second one.
    config->auto_mode_cancel_key = 0;
    Play([&] { WhenWaiting([&] { Click(); }); });
    EXPECT_TRUE(RunKeyWait());
    EXPECT_EQ(config->auto_mode.load(), 1);
}

TEST_F(KeyWaitLoop, TheSkipAreaTurnsSkipModeOnAndEndsTheWait) {
    AreaLayer(20, 8, 8);
    // The area is 0,0 to 9,9 in the layer's own coordinates and the layer stands at 8,8. A click
    // at 12,12 is therefore 4,4 inside it, though it would miss an area that stayed at the
    // window's origin; 40,40 becomes 32,32 and misses.
    Call(CommandAreaSetSkip, Operands().N(20).N(0).N(0).N(9).N(9));
    struct Case {
        int x, y;
        uint8_t skip_after;
    } cases[] = {{12, 12, 1}, {40, 40, 0}};  // on the area (moved with its layer); beside it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // The first case leaves skip mode at 1, and a wait entered with that would pass at once
        // instead of taking the second click.
        config->skip_mode = 0;
        Play([&] { WhenWaiting([&] { Click(c.x, c.y); }); });
        EXPECT_TRUE(RunKeyWait());
        EXPECT_EQ(config->skip_mode.load(), c.skip_after);
    }
}

TEST_F(KeyWaitLoop, WindowEraseHidesTheTextWindowsUntilAClickAndTheWaitGoesOn) {
    // Two routes to the same result, the key and the menu's message, go through identical checks.
    const std::function<void(KeyWaitLoop*)> hide_inputs[] = {
        [](KeyWaitLoop* t) { t->Key(platform::kVkSpace); },
        // The game menu's hide-text-window item.
        [](KeyWaitLoop* t) { t->Send(kMsgHideTextWindows); },
    };
    for (const auto& hide : hide_inputs) {
        bool hidden_seen = false;
        bool shown_again = false;
        bool ended_by_click = false;
        Play([&] {
            WhenWaiting([&] { hide(this); });
            // The player follows the wait phase by phase: hide, click to show, click to end. It
            // polls for the visible effect before the next input, because a click sent too early
            // would fall into the previous phase.
            hidden_seen = WaitUntil([&] { return !Visible(text); });
            WhenWaiting([&] { Click(); });  // the hide-until-click wait
            shown_again = WaitUntil([&] { return Visible(text); });
            // True only if a wait was found again after the windows came back, so the click that
            // showed them did not also end the key wait.
            ended_by_click = WhenWaiting([&] { Click(); });  // the key wait again
        });
        EXPECT_TRUE(RunKeyWait());
        EXPECT_TRUE(hidden_seen);
        EXPECT_TRUE(shown_again);
        EXPECT_TRUE(ended_by_click);
        EXPECT_TRUE(Visible(text));
    }
}

TEST_F(KeyWaitLoop, WindowEraseWithTheTextWindowHiddenEndsTheWait) {
    text->SetVisible(false);
    // A single key press is all the player sends. If it merely changed the mode, as it does with
    // visible text, nothing would come to end the wait.
    Play([&] { WhenWaiting([&] { Key(platform::kVkSpace); }); });
    EXPECT_TRUE(RunKeyWait());
    EXPECT_FALSE(Visible(text));
}

TEST_F(KeyWaitLoop, TheShowAndHideListsHoldOnlyWhileTheWaitRuns) {
    GraphicLayer* shown = manager().CreateLayer(30);
    GraphicLayer* hidden = AreaLayer(31);
    Call(CommandKeyWaitGraphicShow, Operands().N(30).N(99));  // 99 does not exist
    Call(CommandKeyWaitGraphicHide, Operands().N(31));
    bool shown_during = false;
    bool hidden_during = false;
    Play([&] {
        // Both layers are looked at before the click, since the click ends the wait and the wait
        // then puts the layers back.
        WhenWaiting([&] {
            shown_during = Visible(shown);
            hidden_during = !Visible(hidden);
            Click();
        });
    });
    EXPECT_TRUE(RunKeyWait());
    EXPECT_TRUE(shown_during);
    EXPECT_TRUE(hidden_during);
    // Both layers are back as they were before the wait, the reverse of what the two lists asked
    // for.
    EXPECT_FALSE(Visible(shown));
    EXPECT_TRUE(Visible(hidden));
}

TEST_F(KeyWaitLoop, TheDecideKeyTheSkipKeyWheelDownAndAClickEndTheWait) {
    const std::function<void(KeyWaitLoop*)> inputs[] = {
        [](KeyWaitLoop* t) { t->Key(platform::kVkReturn); },
        [](KeyWaitLoop* t) { t->Key(platform::kVkControl); },
        [](KeyWaitLoop* t) {
            // The wheel distance is a signed 16-bit value in the high word. The cast through
            // uint16_t turns -120 into 0xFF88 without sign extension, so the shifted value is
            // 0xFF880000 and the low word stays 0.
            const uintptr_t notch_back = static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16;
            t->Send(platform::kMsgWheel, notch_back, PointParam(5, 5));
        },
        [](KeyWaitLoop* t) { t->Click(); },
    };
    int n = 0;
    for (const auto& input : inputs) {
        // The inputs have no names, so a failure is reported by position: 0 is Return, 1 Control,
        // 2 the wheel and 3 the click.
        SCOPED_TRACE(n++);
        bool sent = false;
        Play([&] { sent = WhenWaiting([&] { input(this); }); });
        EXPECT_TRUE(RunKeyWait());
        // Shows that the wait was already blocking when the input came, so it did not simply
        // return by itself.
        EXPECT_TRUE(sent);
    }
}

TEST_F(KeyWaitLoop, TheWaitTakesTheClicksMadeBeforeAndDuringIt) {
    Click();  // a click made before the wait does not end it
    bool ended = false;
    // If the earlier click counted, the wait would be over before the player found it, and ended
    // would stay false.
    Play([&] { ended = WhenWaiting([&] { Click(); }); });
    EXPECT_TRUE(RunKeyWait());
    EXPECT_TRUE(ended);
    // Nothing may be left over, or the next wait on this window could end on an old press.
    EXPECT_FALSE(window->left_button.HasUnconsumed());
    EXPECT_FALSE(window->decide_key.HasUnconsumed());
}

TEST_F(KeyWaitLoop, ARightClickRunsTheSubMenuScriptAndTheKeyWaitRunsAgain) {
    // The script has to be on disk before the right click, because it is loaded by name while the
    // key wait is running.
    WriteScript("menu.mts", "Flag[1] = Flag[1] + 1\n");
    bool ended = false;
    Play([&] {
        WhenWaiting([&] { RightClick(); });
        WaitUntil([&] { return FlagNow(1) == 1; });
        // The left click is held back until the flag shows that the menu script has run; it then
        // meets the key wait that started again.
        ended = WhenWaiting([&] { Click(); });
    });
    Watchdog watchdog(*config);
    EXPECT_TRUE(RunStart(
        "SubMenuScript(\"menu.mts\")\n"
        "SubMenuEnableMode(1)\n"
        "KeyWait()\n"
        "Flag[2] = Flag[1] + 10\n"));
    EXPECT_FALSE(watchdog.Stop());
    // The player's thread writes ended, so it must have finished before the value is read.
    JoinPlayer();
    EXPECT_TRUE(ended);
    EXPECT_EQ(engine->flags[1], 1);
    // 1 + 10: the statement after KeyWait saw the menu script's change, so it ran after the menu
    // and not before.
    EXPECT_EQ(engine->flags[2], 11);
    EXPECT_EQ(window->popup_menu, 0u);
}

TEST_F(KeyWaitLoop, AScriptAreaRunsItsScriptAboveTheKeyWait) {
    AreaLayer(20);
    WriteScript("area.mts", "Flag[1] = Flag[1] + 1\nFlag[3] = NowScriptStateGet()\n");
    bool ended = false;
    Play([&] {
        WhenWaiting([&] { Click(5, 5); });
        WaitUntil([&] { return FlagNow(1) == 1; });
        // 40,40 lies outside the 0,0 to 9,9 area. Another click at 5,5 would run the area's script
        // again instead of ending the wait.
        ended = WhenWaiting([&] { Click(40, 40); });
    });
    Watchdog watchdog(*config);
    EXPECT_TRUE(RunStart(
        "AreaSetMouseLeftScript(4, \"other.mts\")\n"  // too few: only a disabled node
        "AreaSetMouseLeftScript(7, \"area.mts\", 20, 0, 0, 9, 9)\n"
        "Flag[3] = 7\n"
        "KeyWait()\n"
        "Flag[2] = 1\n"));
    EXPECT_FALSE(watchdog.Stop());
    JoinPlayer();
    EXPECT_TRUE(ended);
    EXPECT_EQ(engine->flags[1], 1);
    EXPECT_EQ(engine->flags[2], 1);
    // The start script stored 7 here first, so 0 was really written by the area's script and is
    // not just an untouched flag.
    EXPECT_EQ(engine->flags[3], 0);  // NowScriptState: started by a key wait
}

TEST_F(KeyWaitLoop, TextWindowInvisibleWithNothingVisibleReturnsAtOnce) {
    text->SetVisible(false);
    // The player sends nothing in this test; should the command block after all, the spy's click
    // frees it and Finish reports the hook.
    auto spy = Spy();
    Watchdog watchdog(*config);
    Call(CommandTextWindowInvisible, Operands());
    EXPECT_FALSE(watchdog.Stop());
    EXPECT_FALSE(spy->Finish());
}

TEST_F(KeyWaitLoop, TextWindowInvisibleHoldsSavingAndTheMenuUntilTheWindowEraseKey) {
    config->save_enabled = 1;
    config->popmenu_disable_view_mode = 1;
    // Any value but 0 would do: the test needs to see it taken away during the wait and the same
    // value put back afterwards.
    window->popup_menu = 5;
    bool hidden = false;
    bool save_held = false;
    bool menu_taken = false;
    Play([&] {
        WhenWaiting([&] {
            // All three states are read before the key is sent, because they are restored as soon
            // as the wait ends.
            hidden = !Visible(text);
            save_held = config->save_enabled.load() == 0;
            menu_taken = window->popup_menu == 0;
            Key(platform::kVkSpace);
        });
    });
    Watchdog watchdog(*config);
    Call(CommandTextWindowInvisible, Operands());
    EXPECT_FALSE(watchdog.Stop());
    JoinPlayer();
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(save_held);
    EXPECT_TRUE(menu_taken);
    EXPECT_TRUE(Visible(text));
    EXPECT_EQ(config->save_enabled.load(), 1);
    EXPECT_EQ(window->popup_menu, 5u);
}

TEST_F(KeyWaitLoop, TheKeyWaitIconShowsOnTheTextWindowWhileItWaits) {
    Surface system_image;
    GiveCharacters(system_image, {{Shown(100)}, {Shown(100, 0, 8), Shown(100, 0, 16)}});
    engine->system_image = &system_image;
    Call(CommandKeyWaitIcon, Operands().N(1));
    Call(CommandKeyWaitIconNumber, Operands().N(1));
    Call(CommandKeyWaitIcon, Operands().N(2));  // not a switch value: stays on
    int sprites_during = 0;
    int32_t x = 0;
    int32_t y = 0;
    // -1 stands for "not read": the sprite's fields are copied only when exactly one sprite is
    // there.
    int32_t loop_mode = -1;
    Play([&] {
        WhenWaiting([&] {
            {
                // The inner block releases the draw lock before the click, so the waiting thread
                // is not held up by the player while it reacts.
                std::lock_guard<DrawLock> guard(TheDrawLock());
                sprites_during = text->sprite_count;
                if (text->sprite_count == 1) {
                    x = text->sprites[0]->x;
                    y = text->sprites[0]->y;
                    loop_mode = text->sprites[0]->loop_mode;
                }
            }
            Click();
        });
    });
    EXPECT_TRUE(RunKeyWait());
    EXPECT_EQ(sprites_during, 1);
    EXPECT_EQ(x, 30);  // mode 0: the text rectangle's bottom-right less 30
    EXPECT_EQ(y, 10);
    EXPECT_EQ(loop_mode, kLoopForward);
    // The icon belongs to the wait and leaves the text window with it.
    EXPECT_EQ(text->sprite_count, 0);
    // system_image is a local of this test, so the engine must let go of it before it is
    // destroyed.
    engine->system_image = nullptr;
}

// Needs no engine or running wait: the position is computed from the fields of one layer.
TEST(KeyWaitIcon, PositionByModeOfTheTextWindow) {
    GraphicLayer window;
    window.text_rect = Rect{10, 20, 300, 200};
    window.key_wait_icon_x = 5;
    window.key_wait_icon_y = 7;
    window.cursor_x = 40;
    window.cursor_y = 60;
    struct Case {
        int32_t mode, x, y;
    } cases[] = {{0, 270, 170}, {1, 5, 7}, {2, 15, 27}, {3, 305, 207}, {4, 45, 67}, {5, 270, 170}, {-1, 270, 170}};
    for (const Case& c : cases) {
        window.key_wait_icon_mode = c.mode;
        // Reset for each mode, so a call that wrote nothing could not pass with the previous
        // result.
        int32_t x = 0;
        int32_t y = 0;
        KeyWaitIconPosition(window, &x, &y);
        EXPECT_EQ(x, c.x) << c.mode;
        EXPECT_EQ(y, c.y) << c.mode;
    }
}

}  // namespace
}  // namespace mirt::test
