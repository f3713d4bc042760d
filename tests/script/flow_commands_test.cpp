// Scripts run from source text through the compiler on a test engine without windows.
#include <gtest/gtest.h>

#include "graphics/window/main_window.h"

#include <climits>

#include "parameter_operands.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "script/commands/flow_commands.h"
#include "script/commands/timer_commands.h"
#include "script_run_fixture.h"
#include "shell/already_data.h"
#include "app/host_window.h"

namespace mirt {
namespace {

// Most cases hand script source to RunStart, which compiles and runs it, and then read the results
// back from the flags, strings and configuration. The recorded boxes tell whether an error was
// reported on the way. Cases about files, read marks and restarts write the scripts first and
// drive RunScriptFile, RunInterpreter or EngineMain themselves, because there the frames and the
// state kept between runs matter. The last cases skip the compiler: they call command handlers
// directly with hand-built operands and observe the elapsed time or the messages that reach their
// windows.
class ScriptRun : public test::ScriptRunFixture {};

TEST_F(ScriptRun, ExpressionsFromSource) {
    struct Case { const char* expression; int32_t expected; };
    // Several rows pin down grouping: "1<2=1" is (1<2)=1 and gives 1, where 1<(2=1) would give 0,
    // and "-Flag[100] + 1" negates only the flag, so -41 + 1 = -40. Arithmetic wraps at 32 bits,
    // so 0x7FFFFFFF * 2 is -2, and division truncates toward zero. INT32_MIN divided by -1 has a
    // fixed result here, although the plain C++ operation is undefined.
    const Case cases[] = {
        {"2 + 3 * 4", 14},         {"10 - 4 - 3", 3},       {"(2 + 3) * 4", 20},
        {"7 / 0", 0},              {"7 % 0", 0},            {"-7 / 2", -3},
        {"-7 % 2", -1},            {"0 - 5", -5},           {"-5", -5},
        {"3 * -2", -6},            {"10 - -3", 13},         {"1<2=1", 1},
        {"2 < 1", 0},              {"3 > 2", 1},            {"0x10 + 1", 17},
        {"010", 8},                {"0x7FFFFFFF * 2", -2},  {"65536 * 65536", 0},
        {"Flag[101] / -1", INT32_MIN},                      {"Flag[101] % -1", 0},
        {"Flag[100] + 1", 42},     {"-Flag[100] + 1", -40},  {"-7 + 2", -5},     {"sin(90)", 1000},       {"StringLength(\"abc\") * 2", 6},
    };
    // Case i stores into Flag[i], so the table must stay below 100 rows or it would overwrite
    // these two inputs. The minimum is built as -2147483647 - 1, which needs no literal beyond the
    // positive 32-bit range.
    std::string source = "Flag[100] = 41\nFlag[101] = -2147483647 - 1\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        source += "Flag[" + std::to_string(i) + "] = " + cases[i].expression + "\n";
    }
    EXPECT_TRUE(RunStart(source));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(engine->flags[i], cases[i].expected) << cases[i].expression;
    }
    // Division and remainder by zero give 0 silently; neither may raise a box.
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(ScriptRun, TextsFromSource) {
    EXPECT_TRUE(RunStart(
        "String[0] = \"ab\" + 5 + \"cd\"\n"           // number operands are skipped
        "String[1] = String[5]\n"                     // reading an unset String makes it exist
        "String[2] = NumberToString(-42)\n"
        "tempglobalstring = \"t\"\n"
        "String[3] = tempglobalstring + String[0]\n"
        "String[4] = \"keep\"\n"
        "String[4] = \x94\xc4\x97\x70\x95\xb6\x8e\x9a\x95\xcf\x90\x94\n"  // unset: no value, kept
        "Flag[0] = StringLength(String[3])\n"));
    EXPECT_EQ(engine->strings[0], "abcd");
    EXPECT_EQ(engine->strings[1], "");
    EXPECT_EQ(engine->strings[5], "");
    EXPECT_EQ(engine->strings[2], "-42");
    EXPECT_EQ(engine->strings[3], "tabcd");
    EXPECT_EQ(engine->strings[4], "keep");
    // String[3] is "t" joined to "abcd", so the length is 5. This also shows that a command's
    // value can be assigned to a flag from source.
    EXPECT_EQ(engine->flags[0], 5);
}

TEST_F(ScriptRun, IfAndElseBlocks) {
    EXPECT_TRUE(RunStart(
        "if (0) { Flag[1] = 1 } else { Flag[2] = 1 }\n"
        "if (1) { Flag[3] = 1 } else { Flag[4] = 1 }\n"
        "if (Flag[2] = 1) { Flag[5] = 1 }\n"
        "if (0) { Flag[6] = 1 }\n"
        "If (0) Flag[7] = 1\n"  // no block follows: the condition has no effect
        "if (0) { if (1) { Flag[8] = 1 } else { Flag[9] = 1 } } else { Flag[10] = 1 }\n"
        "Flag[11] = 1\n"));
    // The index is the flag number; Flag[0] is never written. Entry 5 is 1 because "=" inside a
    // condition compares, and the first line has already set Flag[2]. Entries 8 and 9 are both 0
    // because skipping the outer block must match nested braces: stopping at the first closing
    // brace would let the inner else run and set Flag[9].
    const int expected[] = {0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(engine->flags[static_cast<size_t>(i)], expected[i]) << i;
}

TEST_F(ScriptRun, ScriptCallOfALabelReturnsAfterTheCall) {
    // The jump to finish keeps the main path from falling into sub a second time. Flag[2] = 10 + 1
    // proves that the call ran before the statement after it, and a 99 in Flag[1] would mean that
    // Return had not left the subroutine.
    EXPECT_TRUE(RunStart(
        "Flag[0] = 1\n"
        "ScriptCall(sub)\n"
        "Flag[2] = Flag[1] + 1\n"
        "ScriptJump(finish)\n"
        "sub\n"
        "Flag[1] = 10\n"
        "Return()\n"
        "Flag[1] = 99\n"
        "finish\n"
        "Flag[3] = 1\n"));
    EXPECT_EQ(engine->flags[1], 10);
    EXPECT_EQ(engine->flags[2], 11);
    EXPECT_EQ(engine->flags[3], 1);
    EXPECT_EQ(engine->top_frame, nullptr);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(ScriptRun, CallsAndJumpsIntoOtherFiles) {
    // A call without a label starts at the top and must stop at Return, leaving 21. The code at
    // entry has no Return, so its frame ends at the end of the script. It runs once for the call
    // and once for the jump, hence Flag[5] = 2.
    WriteScript("other.mts",
                "Flag[4] = 21\n"
                "Return()\n"
                "Flag[4] = 99\n"
                "entry\n"
                "Flag[5] = Flag[5] + 1\n");
    WriteScript("last.mts", "Flag[7] = 1\n");
    EXPECT_TRUE(RunStart(
        "ScriptCall(\"other.mts\")\n"
        "Flag[3] = Flag[4] * 2\n"
        "ScriptCall(\"other.mts\", entry)\n"
        "ScriptJump(\"other.mts\", entry)\n"
        "Flag[6] = 1\n"));  // never reached: the jump replaced this frame
    EXPECT_EQ(engine->flags[4], 21);
    EXPECT_EQ(engine->flags[3], 42);
    EXPECT_EQ(engine->flags[5], 2);
    EXPECT_EQ(engine->flags[6], 0);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(ScriptRun, MissingLabelsShowTheLabelBoxAndGoOn) {
    WriteScript("other.mts", "Flag[9] = 1\n");
    EXPECT_TRUE(RunStart(
        "ScriptJump(nowhere)\n"
        "Flag[1] = 1\n"
        "ScriptCall(\"other.mts\", nowhere)\n"
        "Flag[2] = 1\n"
        "ScriptJump(\"other.mts\", nowhere)\n"
        "Flag[3] = 1\n"
        "ScriptCall(Flag[0])\n"
        "Flag[4] = 1\n"));
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(engine->flags[static_cast<size_t>(i)], 1) << i;
    // A failed label lookup must not fall back to the top of the other file, for a call or for a
    // jump.
    EXPECT_EQ(engine->flags[9], 0);
    const auto boxes = RuntimeBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    for (const auto& b : boxes) {
        EXPECT_EQ(b.caption_cp932, "Label Error");
        EXPECT_EQ(b.style, 0x10u);
    }
    EXPECT_EQ(boxes[0].text_cp932,
              "ScriptJump Label Not Found\n\nCommand[ScriptJump]\nScripte[start.mts]\n\nJumpLabel[nowhere]");
    EXPECT_EQ(boxes[1].text_cp932,
              "ScriptCall Label Not Found\n\nCommand[ScriptCall]\nScripte[start.mts]\n\n"
              "CallFile[other.mts]\nCallLabel[nowhere]");
    EXPECT_EQ(boxes[2].text_cp932,
              "ScriptJump Label Not Found\n\nCommand[ScriptJump]\nScripte[start.mts]\n\n"
              "JumpFile[other.mts]\nJumpLabel[nowhere]");
    EXPECT_EQ(boxes[3].text_cp932,
              "ScriptJump Parameter Error\n\nCommand[ScriptJump]\nScripte[start.mts]\n\n"
              "Parameter is NotLabelType and NotStringType");
}

TEST_F(ScriptRun, FlagOutOfAreaFromSource) {
    EXPECT_TRUE(RunStart("Flag[65536] = 1\nFlag[65535] = Flag[65536] + 2\n"));
    // The write outside the table stores nothing; the read outside gives 0, so the sum is 0 + 2.
    // Each access raises its own box, which makes two.
    EXPECT_EQ(engine->flags[65535], 2);
    const auto boxes = RuntimeBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption_cp932, "NomalFlag Out Of Area Error");
    EXPECT_EQ(boxes[0].text_cp932, "NomalFlag Out Of Area\n\n  Flag[65536]");
}

TEST_F(ScriptRun, TimersTteAndRandom) {
    // The preset 500 lies between the limits used below: 500 exceeds 100, so the first block is
    // skipped with the value kept, and 500 fits within 1000, so the second block runs and clears
    // it to 0. The third then finds nothing left.
    engine->tte_value = 500;
    EXPECT_TRUE(RunStart(
        "TimerStart(0)\n"
        "TimerWait(0, 30)\n"
        "Flag[0] = TimerGet(0)\n"
        "Flag[1] = TimerGet(1)\n"     // never started
        "Flag[2] = TimerGet(16)\n"    // no such timer
        "TTE(100) { Flag[3] = 1 }\n"  // the last wait took longer: passed over
        "TTE(1000) { Flag[4] = 1 }\n"
        "TTE(1000) { Flag[5] = 1 }\n" // the value was used up
        "Flag[6] = Random(1, 3)\n"
        "Flag[7] = Random(-1)\n"));
    EXPECT_GE(engine->flags[0], 30);
    EXPECT_EQ(engine->flags[1], 0);
    EXPECT_EQ(engine->flags[2], 0);
    EXPECT_EQ(engine->flags[3], 0);
    EXPECT_EQ(engine->flags[4], 1);
    EXPECT_EQ(engine->flags[5], 0);
    EXPECT_EQ(engine->tte_value, 0u);
    // Random(1, 3) must land in 2 to 4, so its arguments are not simply the lowest and highest
    // result.
    EXPECT_GE(engine->flags[6], 2);
    EXPECT_LE(engine->flags[6], 4);
    EXPECT_EQ(engine->flags[7], 0);
}

TEST_F(ScriptRun, ReadMarksComeFromTheStoreAndOutliveTheFrame) {
    AlreadyData store(prompts);
    engine->already_data = &store;
    EXPECT_TRUE(RunStart("Flag[0] = Flag[0] + 1\n"));
    EXPECT_EQ(engine->statement_already_read, 0);
    // The second run gets a new frame, so a mark found here can only come from the store. The
    // engine is not reset in between, which is why Flag[0] reaches 2, and the same script reuses
    // its one record.
    engine->RunScriptFile("start.mts");
    EXPECT_TRUE(engine->RunInterpreter());
    EXPECT_EQ(engine->statement_already_read, 1);
    EXPECT_EQ(engine->flags[0], 2);
    EXPECT_EQ(store.RecordCount(), 1u);
}

TEST_F(ScriptRun, AScriptThatDoesNotCompileLeavesTheFrameUnnamedAndAsksForNoMarks) {
    AlreadyData store(prompts);
    engine->already_data = &store;
    WriteScript("broken.mts", "a)\n");  // fails the bracket check
    engine->RunScriptFile("broken.mts");
    // A frame is pushed even when compiling fails. It has no code and no name, and without a name
    // no record may be created in the store.
    ASSERT_NE(engine->top_frame, nullptr);
    EXPECT_EQ(engine->top_frame->name, "");
    EXPECT_EQ(engine->top_frame->CodeCount(), 0);
    EXPECT_EQ(engine->top_frame->read_marks, nullptr);
    EXPECT_EQ(store.RecordCount(), 0u);
    const auto boxes = RuntimeBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption_cp932, "Script Convert Error");
}

TEST_F(ScriptRun, EngineMainRunsStartAndAddsTheDefaultTextWindow) {
    WriteScript("start.mts", "Flag[0] = Flag[0] + 1\nScriptExit(1)\nFlag[1] = 1\n");
    EXPECT_EQ(EngineMain(*engine), 0);
    EXPECT_EQ(engine->flags[0], 1);
    EXPECT_EQ(engine->flags[1], 0);
    EXPECT_EQ(config->quit_flag.load(), 1);
    EXPECT_EQ(config->default_text_window_group_count, 1);
    EXPECT_EQ(config->default_text_window_group[0], 10);

    // A full list is left as it is.
    config->quit_flag = 0;
    config->default_text_window_group_count = kTextWindowGroupMax;
    EXPECT_EQ(EngineMain(*engine), 0);
    EXPECT_EQ(config->default_text_window_group_count, kTextWindowGroupMax);
    // Flag[0] went from 1 to 2, so the second call really ran the script and did not clear the
    // flags first.
    EXPECT_EQ(engine->flags[0], 2);
}

TEST_F(ScriptRun, AReturnToTitleStartsANewRunAndFlagsSurvive) {
    // The game window's return-to-title command raises the request, as its menu does.
    platform::InitWindowSystem();
    // The window lives on this thread, so the request is already raised when Restart returns to
    // the statement loop. The window system must be up before the window is created, and the
    // window is destroyed before the shutdown.
    engine->game_window = platform::CreateWindowObject(
        [&](platform::WindowHandle, uint32_t msg, uintptr_t w, intptr_t) -> intptr_t {
            if (msg == platform::kMsgCommand && w == kCommandReturnToTitle) config->return_to_title_request = 1;
            return 0;
        });
    // First run: Flag[0] becomes 1, the condition holds and Restart ends the run before Flag[1] is
    // set. Second run: Flag[0] becomes 2, the block is skipped, Flag[2] becomes 1 and the script
    // reaches its end, which lets EngineMain return without a quit request.
    WriteScript("start.mts",
                "Flag[0] = Flag[0] + 1\n"
                "if (Flag[0] < 2) { Restart(1) Flag[1] = 1 }\n"
                "Flag[2] = Flag[2] + 1\n");
    EXPECT_EQ(EngineMain(*engine), 0);
    platform::DestroyWindowObject(engine->game_window);
    platform::ShutdownWindowSystem();
    EXPECT_EQ(engine->flags[0], 2);
    EXPECT_EQ(engine->flags[1], 0);  // the frames were discarded after the request
    EXPECT_EQ(engine->flags[2], 1);
    EXPECT_EQ(config->return_to_title_request.load(), 0);
    // Each of the two runs adds its own default text window entry, so the count is 2.
    EXPECT_EQ(config->default_text_window_group_count, 2);
    EXPECT_EQ(engine->top_frame, nullptr);
}

class Waits : public test::EngineFixture {};

TEST_F(Waits, WaitsEndOnRequestsWithoutSleepingOut) {
    test::Operands long_wait;
    long_wait.N(0).N(600000);
    test::Operands long_ms;
    long_ms.N(600000);
    // The | 1 keeps the stored start time nonzero even if the tick count happens to be 0.
    config->timers[0] = platform::TickCount() | 1;

    // One condition is raised at a time, so each has to end a wait on its own: return to title,
    // then quit, then the destroyed host for both kinds of wait.
    config->return_to_title_request = 1;
    const uint32_t start = platform::TickCount();
    CommandWait(*engine, 1, long_ms.area());
    config->return_to_title_request = 0;
    config->quit_flag = 1;
    CommandTimerWait(*engine, 2, long_wait.area());
    config->quit_flag = 0;
    config->host_destroyed = 1;
    CommandTimerWait(*engine, 2, long_wait.area());
    CommandWait(*engine, 1, long_ms.area());
    // The limit covers all four waits together. A single one that slept its full 600000 ms would
    // exceed it by far, while a slow machine still has room.
    EXPECT_LT(platform::TickCount() - start, 5000u);

    test::Operands none;  // no parameter, or a null one, reads as 0: no wait
    none.Null(6);
    // With the last condition cleared, only the zero duration can make the next two calls return
    // at once.
    config->host_destroyed = 0;
    CommandWait(*engine, 1, none.area());
    // The same operand area is passed with a count of 0, so the handler must go by the count.
    CommandWait(*engine, 0, none.area());
    EXPECT_FALSE(CommandIf(*engine, 1, none.area()));
}

// The flow commands that reach windows send to them synchronously; a window object on this
// thread records what it receives.
TEST_F(Waits, RestartAndScriptExitSendToTheirWindows) {
    platform::InitWindowSystem();
    struct Received { uint32_t msg; uintptr_t w; intptr_t l; };
    std::vector<Received> game, host;
    const auto game_window = platform::CreateWindowObject(
        [&](platform::WindowHandle, uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
            // The creation message arrives before any command runs; recording it would shift the
            // indexes checked below.
            if (msg != platform::kMsgCreate) game.push_back({msg, w, l});
            return 0;
        });
    const auto host_window = platform::CreateWindowObject(
        [&](platform::WindowHandle, uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
            if (msg != platform::kMsgCreate) host.push_back({msg, w, l});
            return 1;
        });
    engine->game_window = game_window;
    config->host_window = host_window;

    test::Operands none, one, zero;
    none.Null(6);
    one.N(1);
    zero.N(0);
    CommandRestart(*engine, 1, none.area());  // a null parameter asks the player first
    CommandRestart(*engine, 1, one.area());
    CommandScriptExit(*engine, 1, zero.area());  // asks through the game window
    // ScriptExit(0) only asks for the close. The flag may not be set until the parameter is 1, as
    // in the next call.
    EXPECT_EQ(config->quit_flag.load(), 0);
    CommandScriptExit(*engine, 1, one.area());
    EXPECT_EQ(config->quit_flag.load(), 1);

    // Two restarts and one close request make three, so ScriptExit(1) sends nothing to the game
    // window.
    ASSERT_EQ(game.size(), 3u);
    EXPECT_EQ(game[0].msg, platform::kMsgCommand);
    EXPECT_EQ(game[0].w, kCommandReturnToTitle);
    EXPECT_EQ(game[0].l, 0);
    // The restart parameter travels in the last message argument: 0 for the null operand, 1 to go
    // without asking.
    EXPECT_EQ(game[1].l, 1);
    EXPECT_EQ(game[2].msg, platform::kMsgClose);
    // Leaving directly has the host write both data sets, the system data first.
    ASSERT_EQ(host.size(), 2u);
    EXPECT_EQ(host[0].msg, kHostWriteSystemData);
    EXPECT_EQ(host[1].msg, kHostWriteAlreadyData);

    platform::DestroyWindowObject(game_window);
    platform::DestroyWindowObject(host_window);
    platform::ShutdownWindowSystem();
}

}  // namespace
}  // namespace mirt
