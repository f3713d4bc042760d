// Statement execution on hand-built compiled scripts: binding by token type with the range
// checks of the variable tables, pending targets, look-ahead mode and damaged statements.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "parameter_operands.h"
#include "platform/clock.h"
#include "script/command_table.h"
#include "script/executor.h"
#include "script_builder.h"

namespace mirt {
namespace {

using test::ScriptBuilder;

class Executor : public test::EngineFixture {
protected:
    // Runs the script in a frame of its own until the frame ends or stops.
    bool Run(const ScriptBuilder& b) {
        frame = PushScript(b.script);
        return engine->ExecuteFrame();
    }
    ScriptFrame* frame = nullptr;
};

TEST_F(Executor, FlagTableBoundsOnReadAndWrite) {
    ScriptBuilder b;
    const uint32_t assign = b.Command("=");
    b.Emit({b.Flag(65535)}).Statement(assign, {b.Int(7)});
    b.Emit({b.Flag(65536)}).Statement(assign, {b.Int(8)});   // write outside: box, nothing stored
    b.Emit({b.Flag(0)}).Statement(assign, {b.Flag(-1)});     // read outside: box, reads as 0
    b.Emit({b.Flag(9999, true)}).Statement(assign, {b.Int(4)});
    b.Emit({b.Flag(10000, true)}).Statement(assign, {b.Int(5)});
    engine->flags[0] = 9;
    EXPECT_TRUE(Run(b));
    EXPECT_EQ(engine->flags[65535], 7);
    EXPECT_EQ(engine->flags[0], 0);
    EXPECT_EQ(config->global_flag[9999], 4);
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption_cp932, "NomalFlag Out Of Area Error");
    EXPECT_EQ(boxes[0].text_cp932, "NomalFlag Out Of Area\n\n  Flag[65536]");
    EXPECT_EQ(boxes[0].style, 0x10u);
    EXPECT_EQ(boxes[0].owner, platform::kNoWindow);
    EXPECT_EQ(boxes[1].text_cp932, "NomalFlag Out Of Area\n\n  Flag[-1]");
    EXPECT_EQ(boxes[2].caption_cp932, "GlobalFlag Out Of Area Error");
    EXPECT_EQ(boxes[2].text_cp932, "GlobalFlag Out Of Area\n\n  GlobalFlag[10000]");
}

TEST_F(Executor, StringTableReadCreatesTheEntryAndBoundsAreChecked) {
    ScriptBuilder b;
    const uint32_t assign = b.Command("=");
    const uint32_t local = b.Local(0);
    b.Emit({local}).Statement(assign, {b.String(5)});
    b.Emit({b.String(65536)}).Statement(assign, {b.Str("lost")});  // store outside: no box
    b.Emit({b.String(1)}).Statement(assign, {b.String(-3)});        // read outside: box
    b.Emit({b.String(9999, true)}).Statement(assign, {b.Str("g")});
    b.Emit({b.String(0)}).Statement(assign, {b.String(10000, true)});
    EXPECT_TRUE(Run(b));
    ASSERT_TRUE(engine->strings[5].has_value());  // it exists now, although never assigned
    EXPECT_EQ(*engine->strings[5], "");
    EXPECT_EQ(frame->script.tokens[local].Type(), ScriptTokenType::LocalString);
    EXPECT_FALSE(engine->strings[1].has_value());  // a null text stores nothing
    EXPECT_EQ(config->global_string[9999], "g");
    const auto boxes = prompts.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption_cp932, "NomalFlag Out Of Area Error");
    EXPECT_EQ(boxes[0].text_cp932, "NomalString Out Of Area\n\n  String[-3]");
    EXPECT_EQ(boxes[1].caption_cp932, "GlobalString Out Of Area Error");
}

// A command of the table whose handler this build does not have yet, or null.
const char* CommandWithoutHandler() {
    for (const ScriptCommandEntry& e : ScriptCommandTable()) {
        if (e.handler == nullptr) return e.name;
    }
    return nullptr;
}

TEST_F(Executor, PendingTargets) {
    ScriptBuilder b;
    const uint32_t assign = b.Command("="), sin = b.Command("sin");
    const uint32_t ninety = b.Int(90);
    // "=" with no operands leaves the target for the command that follows.
    b.Emit({b.Flag(1)}).Statement(assign, {}).Statement(sin, {ninety});
    // A command that is not in the table leaves it pending too.
    b.Emit({b.Flag(2)}).Statement(assign, {}).Statement(b.Command("NoSuchCommand"), {ninety})
        .Statement(sin, {ninety});
    // A lone word drops it.
    b.Emit({b.Flag(3), b.Word("label")}).Statement(sin, {ninety});
    // A command without a value leaves the target unchanged but drops it.
    b.Emit({b.Flag(4)}).Statement(assign, {}).Statement(b.Command("TimerStart"), {b.Int(0)})
        .Statement(sin, {ninety});
    // A command of the table without its handler stores nothing and drops the target too.
    const char* unbuilt = CommandWithoutHandler();
    if (unbuilt) {
        b.Emit({b.Flag(5)}).Statement(assign, {}).Statement(b.Command(unbuilt), {}).Statement(sin, {ninety});
    }
    engine->flags[3] = engine->flags[4] = engine->flags[5] = -1;
    EXPECT_TRUE(Run(b));
    EXPECT_EQ(engine->flags[5], -1) << (unbuilt ? unbuilt : "every command has its handler");
    EXPECT_EQ(engine->flags[1], 1000);
    EXPECT_EQ(engine->flags[2], 1000);
    EXPECT_EQ(engine->flags[3], -1);
    EXPECT_EQ(engine->flags[4], -1);
    EXPECT_TRUE(prompts.Boxes().empty());
}

// Assignments of numbers take a shorter path than other statements; every shape of
// operands gives what the assignment's handler gives: out-of-area operands read as 0 after
// their box, a word that is no operator is passed over, texts and bare words bind no number.
TEST_F(Executor, NumberAssignmentsOfEveryShape) {
    struct Shape {
        const char* what;
        std::vector<uint32_t> (*operands)(ScriptBuilder& b);
        int32_t expected;  // Flag[9] afterwards (it holds -1 before)
        size_t boxes;
    } const shapes[] = {
        {"literal", [](ScriptBuilder& b) { return std::vector<uint32_t>{b.Int(7)}; }, 7, 0},
        {"flag", [](ScriptBuilder& b) { return std::vector<uint32_t>{b.Flag(3)}; }, 30, 0},
        {"global flag", [](ScriptBuilder& b) { return std::vector<uint32_t>{b.Flag(3, true)}; }, 33, 0},
        {"flag outside", [](ScriptBuilder& b) { return std::vector<uint32_t>{b.Flag(-1)}; }, 0, 1},
        {"sum", [](ScriptBuilder& b) { return std::vector<uint32_t>{b.Flag(3), b.Word("+"), b.Int(2)}; }, 32, 0},
        {"sum with an operand outside",
         [](ScriptBuilder& b) { return std::vector<uint32_t>{b.Flag(70000), b.Word("+"), b.Int(2)}; }, 2, 1},
        {"division by 0", [](ScriptBuilder& b) { return std::vector<uint32_t>{b.Int(7), b.Word("/"), b.Int(0)}; }, 0,
         0},
        {"a word that is no operator",
         [](ScriptBuilder& b) { return std::vector<uint32_t>{b.Int(5), b.Word("lab"), b.Int(2)}; }, 2, 0},
        {"a text operand", [](ScriptBuilder& b) { return std::vector<uint32_t>{b.Int(5), b.Word("+"), b.Str("x")}; }, 5,
         0},
        {"a bare flag word", [](ScriptBuilder& b) { return std::vector<uint32_t>{b.FlagWord()}; }, 0, 0},
        {"an unassigned local", [](ScriptBuilder& b) { return std::vector<uint32_t>{b.Local(0)}; }, 0, 0},
    };
    for (const Shape& shape : shapes) {
        ScriptBuilder b;
        b.Emit({b.Flag(9)}).Statement(b.Command("="), shape.operands(b));
        b.Emit({b.Flag(65536)}).Statement(b.Command("="), {b.Int(1), b.Word("+"), b.Int(2)});  // box, no store
        prompts.Clear();
        engine->flags[9] = -1;
        engine->flags[3] = 30;
        config->global_flag[3] = 33;
        EXPECT_TRUE(Run(b)) << shape.what;
        EXPECT_EQ(engine->flags[9], shape.expected) << shape.what;
        EXPECT_EQ(prompts.Boxes().size(), shape.boxes + 1) << shape.what;
        engine->PopFrame(frame);
    }
}

TEST_F(Executor, LocalsChangeTheirTokenTypeInPlace) {
    ScriptBuilder b;
    const uint32_t assign = b.Command("=");
    const uint32_t local = b.Local(0);
    b.Emit({local}).Statement(assign, {b.Int(5)});
    b.Emit({b.Flag(0)}).Statement(assign, {local, b.Word("+"), b.Int(1)});
    b.Emit({local}).Statement(assign, {b.Str("abc")});
    b.Emit({b.Flag(1)}).Statement(assign, {}).Statement(b.Command("StringLength"), {local});
    b.Emit({local}).Statement(b.Command("Return"), {});  // an empty value: a local ignores it
    EXPECT_TRUE(Run(b));
    EXPECT_EQ(engine->flags[0], 6);
    EXPECT_EQ(engine->flags[1], 3);
    EXPECT_EQ(frame->script.tokens[local].Type(), ScriptTokenType::LocalString);
    EXPECT_EQ(frame->locals[0].text, "abc");
}

TEST_F(Executor, TextVariablesWithoutIndex) {
    ScriptBuilder b;
    const uint32_t assign = b.Command("=");
    const char* hero = "\x8e\xe5\x90\x6c\x8c\xf6";
    b.Emit({b.StringWord("tempglobalstring")}).Statement(assign, {b.Str("t")});
    b.Emit({b.StringWord(hero)}).Statement(assign, {b.Str("hero")});
    b.Emit({b.String(2)}).Statement(assign, {b.StringWord(hero), b.Word("+"), b.StringWord("tempglobalstring")});
    // An unset text variable gives no value: the target keeps its text.
    b.Emit({b.String(3)}).Statement(assign, {b.StringWord("\x94\xc4\x97\x70\x95\xb6\x8e\x9a\x95\xcf\x90\x94")});
    engine->strings[3] = "kept";
    EXPECT_TRUE(Run(b));
    EXPECT_EQ(engine->temp_global_string, "t");
    EXPECT_EQ(config->hero_name, "hero");
    EXPECT_EQ(engine->strings[2], "herot");
    EXPECT_EQ(engine->strings[3], "kept");
}

TEST_F(Executor, LookAheadModePassesOverCommandsNotMarkedForIt) {
    ScriptBuilder b;
    b.Statement(b.Command("KeyWait"), {b.Int(1), b.Int(2)});
    b.Statement(b.Command("Return"), {});  // not run ahead: the frame goes on
    b.Emit({b.Flag(5)}).Statement(b.Command("="), {b.Int(3)});
    engine->look_ahead_mode = 1;
    EXPECT_TRUE(Run(b));
    EXPECT_EQ(engine->flags[5], 3);
    EXPECT_EQ(frame->position, frame->CodeCount());
}

TEST_F(Executor, MoreThan128ArgumentsShowTheBoxAndGoOn) {
    ScriptBuilder b;
    std::vector<uint32_t> args;
    for (int i = 0; i < 130; ++i) args.push_back(b.Int(1));
    b.Emit({b.Flag(0)}).Statement(b.Command("="), args);
    b.Emit({b.Flag(1)}).Statement(b.Command("="), {b.Int(2)});
    EXPECT_TRUE(Run(b));
    EXPECT_EQ(engine->flags[1], 2);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].caption_cp932, "Parameter Area OverFlow");
    EXPECT_EQ(prompts.Boxes()[0].text_cp932, "ParameterCount \n\n [130]");
}

TEST_F(Executor, DamagedStatementsStayInsideTheScript) {
    ScriptBuilder b;
    const uint32_t assign = b.Command("=");
    b.Emit({b.Flag(0)}).Statement(assign, {b.Int(1)});
    b.Emit({999});                    // no such token: passed over
    b.Emit({assign, 50, b.Int(7)});   // an argument count beyond the end of the code
    EXPECT_TRUE(Run(b));
    EXPECT_EQ(engine->flags[0], 1);
    EXPECT_EQ(frame->position, frame->CodeCount());
}

TEST_F(Executor, ARequestStopsTheFrameAfterTheStatement) {
    ScriptBuilder b;
    b.Statement(b.Command("ScriptExit"), {b.Int(1)});
    b.Emit({b.Flag(0)}).Statement(b.Command("="), {b.Int(1)});
    EXPECT_FALSE(Run(b));
    EXPECT_EQ(config->quit_flag.load(), 1);
    EXPECT_EQ(engine->flags[0], 0);
    EXPECT_EQ(frame->next_position, frame->CodeCount());
}

TEST_F(Executor, AResetRunEventHoldsTheNextStatementUntilItIsSet) {
    ScriptBuilder b;
    b.Emit({b.Flag(0)}).Statement(b.Command("="), {b.Int(1)});
    frame = PushScript(b.script);
    engine->Reset();              // creates the run event, set
    engine->run_event->Reset();   // as the menu's save holds the script thread
    std::atomic<bool> done{false};
    std::thread script_thread([&] {
        engine->ExecuteFrame();
        done = true;
    });
    platform::SleepMs(50);
    EXPECT_FALSE(done.load());
    EXPECT_EQ(frame->position, 0);
    engine->run_event->Set();
    script_thread.join();
    EXPECT_EQ(engine->flags[0], 1);
}

TEST_F(Executor, TheQuitFlagEndsTheRunAfterOneStatementWithoutPoppingFrames) {
    ScriptBuilder b;
    b.Emit({b.Flag(0)}).Statement(b.Command("="), {b.Int(1)});
    b.Emit({b.Flag(1)}).Statement(b.Command("="), {b.Int(1)});
    frame = PushScript(b.script);
    config->quit_flag = 1;
    EXPECT_FALSE(engine->RunInterpreter());
    EXPECT_EQ(engine->top_frame, frame);
    EXPECT_EQ(engine->flags[0], 0);  // the target word was the one statement
    EXPECT_EQ(frame->position, 1);
}

TEST_F(Executor, ReadMarksRecordEveryStatement) {
    ScriptBuilder b;
    b.Emit({b.Flag(0)}).Statement(b.Command("="), {b.Int(1)});
    frame = PushScript(b.script);
    std::vector<std::atomic<uint8_t>> marks(frame->script.code.size());
    marks[0] = 1;
    frame->read_marks = marks.data();
    EXPECT_TRUE(engine->ExecuteFrame());
    std::vector<uint8_t> seen;
    for (const auto& mark : marks) seen.push_back(mark.load());
    EXPECT_EQ(seen, (std::vector<uint8_t>{1, 1, 0, 0}));
    EXPECT_EQ(engine->statement_already_read, 0);  // the last statement was new
}

TEST(TextOutputRepeat, RepeatsWhileATextHasBytesLeft) {
    ScriptFrame frame;
    test::Operands one;
    one.T("ab");
    frame.text_progress[0] = 1;
    EXPECT_TRUE(TextOutputNeedsRepeat(frame, 1, one.area()));
    frame.text_progress[0] = 2;
    frame.text_progress[5] = 9;
    EXPECT_FALSE(TextOutputNeedsRepeat(frame, 1, one.area()));
    EXPECT_EQ(frame.text_progress[5], 0u);  // all progress words are cleared

    test::Operands null_text;
    null_text.Null(7);
    EXPECT_FALSE(TextOutputNeedsRepeat(frame, 1, null_text.area()));

    test::Operands pairs;  // (layer, text) pairs: the texts are parameters 2, 4, ...
    pairs.N(10).T("x").N(11).T("yz");
    frame.text_progress[0] = 1;
    frame.text_progress[1] = 1;
    EXPECT_TRUE(TextOutputNeedsRepeat(frame, 4, pairs.area()));
    frame.text_progress[1] = 2;
    EXPECT_FALSE(TextOutputNeedsRepeat(frame, 4, pairs.area()));
}

TEST(TextOutputRepeat, PairsPast16AreIgnored) {
    ScriptFrame frame;
    test::Operands pairs;
    for (int i = 0; i < 20; ++i) pairs.N(i).T("abc");
    frame.text_progress.fill(3);  // the first 16 texts are complete
    EXPECT_FALSE(TextOutputNeedsRepeat(frame, 40, pairs.area()));
}

}  // namespace
}  // namespace mirt
