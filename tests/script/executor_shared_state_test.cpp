// What other threads change while a script runs: the statement loop looks at the requests,
// the modes and the game window's input only when the shared state's version has moved,
// so every change another thread makes must move it. Each case holds the script thread in
// the middle of an endless run of planned statements (no handler runs there that could
// make the loop look again for another reason), makes its change, lets the thread go on
// and checks that the change was seen at the next statement.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "graphic_layer_commands_fixture.h"
#include "graphics/layers/graphic_layer.h"
#include "key_wait_fixture.h"
#include "platform/thread.h"
#include "script/commands/skip_mode_commands.h"
#include "script/engine_state.h"
#include "script/script_frame.h"
#include "script_builder.h"
#include "shell/system_config.h"

namespace mirt::test {
namespace {

class SharedStateSeen : public LayerScriptFixture {
protected:
    void SetUp() override {
        LayerScriptFixture::SetUp();
        window = &BindWindow();
        window->SetConfig(config.get());
        engine->statement_budget = 0;
        engine->Reset();  // the run event
    }

    // top: Flag[0] = Flag[0] + 1, Flag[1] = 7, else { back to top (the brace's slot).
    void PushLoop() {
        ScriptBuilder b;
        const uint32_t top = b.Word("top");
        const uint32_t brace = b.Word("{");
        b.Emit({top});
        b.Emit({b.Flag(0)}).Statement(b.Command("="), {b.Flag(0), b.Word("+"), b.Int(1)});
        b.Emit({b.Flag(1)}).Statement(b.Command("="), {b.Int(7)});
        b.Emit({b.Word("else"), brace});
        b.SetSlot(brace, 0);
        frame = engine->PushFrame();
        frame->script = b.script;
        frame->name = "loop.mts";
    }
    int32_t Count() const { return std::atomic_ref<int32_t>(engine->flags[0]).load(); }

    // Starts the loop on a thread of its own and holds it once it has run a while.
    void StartAndHold() {
        PushLoop();
        script_thread = std::thread([this] { returned = engine->ExecuteFrame() ? 1 : 0; });
        ASSERT_TRUE(WaitUntil([this] { return Count() > 100; }));
        ASSERT_TRUE(engine->script_hold.Hold(&*engine->run_event, kBoundMs));
        held_at = Count();
    }
    // Lets the thread go on and waits until it has run some more statements, then holds it
    // again (so that the engine can be read).
    void ReleaseRunAndHold() {
        engine->script_hold.Release(&*engine->run_event);
        ASSERT_TRUE(WaitUntil([this] { return Count() > held_at + 10 || returned.load() >= 0; }));
        if (returned.load() < 0) {
            ASSERT_TRUE(engine->script_hold.Hold(&*engine->run_event, kBoundMs));
        }
        held_at = Count();
    }
    void Finish() {
        if (returned.load() < 0) {
            config->quit_flag = 1;
            engine->script_hold.Release(&*engine->run_event);
        }
        script_thread.join();
    }

    WindowBase* window = nullptr;
    ScriptFrame* frame = nullptr;
    std::thread script_thread;
    std::atomic<int> returned{-1};
    int32_t held_at = 0;
};

TEST_F(SharedStateSeen, ARequestStopsTheFrameAfterTheNextStatement) {
    StartAndHold();
    const int32_t position = frame->position;  // parked before this statement
    config->load_request = 1;
    engine->script_hold.Release(&*engine->run_event);
    script_thread.join();
    EXPECT_EQ(returned.load(), 0);
    // That one statement ran, and no other: the code is top (0), Flag[0] (1), "=" with
    // three operands (2), Flag[1] (7), "=" with one (8), else (11), "{" (12).
    const std::map<int32_t, int32_t> next_of{{1, 2}, {2, 7}, {7, 8}, {8, 11}, {11, 1}};
    ASSERT_EQ(next_of.count(position), 1u) << position;
    EXPECT_EQ(frame->position, next_of.at(position));
    EXPECT_EQ(Count(), held_at + (position == 2 ? 1 : 0));
}

TEST_F(SharedStateSeen, NewInputCancelsTheModes) {
    struct Case {
        const char* input;
        InputCounter WindowBase::*counter;
    } const cases[] = {{"space", &WindowBase::space_key}, {"right", &WindowBase::right_button},
                       {"decide", &WindowBase::decide_key}, {"left", &WindowBase::left_button}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        config->auto_mode = 1;
        config->skip_mode = 1;
        config->auto_mode_cancel_key = 1;
        config->skip_mode_cancel_key = 1;
        ConsumePendingPresses(*window);
        StartAndHold();
        EXPECT_EQ(config->skip_mode.load(), 1);
        (window->*c.counter).Press();
        ReleaseRunAndHold();
        EXPECT_EQ(config->auto_mode.load(), 0);
        EXPECT_EQ(config->skip_mode.load(), 0);
        Finish();
        engine->PopAllFrames();
        engine->flags[0] = 0;
        config->quit_flag = 0;
        returned = -1;
    }
}

TEST_F(SharedStateSeen, AModeTurnedOnShowsItsIcon) {
    GraphicLayer* icons = manager().CreateLayer(40);
    manager().CreateLayer(41);
    Call(CommandIconSetSkip, Operands().N(40).N(5).N(6).N(41).N(0));
    StartAndHold();
    EXPECT_EQ(icons->sprite_count, 0);
    config->skip_mode = 1;  // as the game menu does
    ReleaseRunAndHold();
    EXPECT_EQ(icons->sprite_count, 1);
    config->skip_mode = 0;
    ReleaseRunAndHold();
    EXPECT_EQ(icons->sprite_count, 0);
    Finish();
}

// The icons change on the script thread, by a handler, without moving the version: a
// statement that defines or removes one makes the next statement look at them again.
TEST_F(SharedStateSeen, AnIconAHandlerChangesFollowsItsModeAtTheNextStatement) {
    GraphicLayer* icons = manager().CreateLayer(40);
    manager().CreateLayer(41);
    config->skip_mode = 1;
    ScriptBuilder b;
    const uint32_t assign = b.Command("=");
    auto planned = [&](int32_t flag) { b.Emit({b.Flag(flag)}).Statement(assign, {b.Int(7)}); };
    planned(1);  // the loop finds the icons in step: the skip icon is not defined
    b.Statement(b.Command("IconSetSkip"), {b.Int(40), b.Int(5), b.Int(6), b.Int(41), b.Int(0)});
    planned(2);  // the icon is shown before this one
    frame = engine->PushFrame();
    frame->script = b.script;
    frame->name = "icons.mts";
    engine->statement_budget = 5;  // the quit request comes after the last statement
    engine->ExecuteFrame();
    EXPECT_EQ(engine->flags[2], 7);
    EXPECT_EQ(icons->sprite_count, 1);
    EXPECT_NE(engine->mode_icons[kModeIconSkip].sprite, nullptr);
}

}  // namespace
}  // namespace mirt::test
