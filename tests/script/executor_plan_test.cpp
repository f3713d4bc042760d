// The execution plan changes how statements run, never what they do: every script here
// runs twice, once with the plan the executor makes and once with a plan that sends every
// statement down the general path (binding, handler, store), and both runs must leave the
// same variables, script, frame and boxes behind. The scripts are drawn at random from
// the shapes the plan decodes and the ones it must leave alone: indexes outside their
// tables, computed index cells, locals changing type, text variables, else blocks, words
// and slots that jump into the middle of statements, and data bytes that a store reaches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "script/command_table.h"
#include "script/compiled_script.h"
#include "script/compiler/script_compiler.h"
#include "script/engine_state.h"
#include "script/executor_plan.h"
#include "script/script_frame.h"
#include "script_builder.h"
#include "shell/system_config.h"
#include "support/execution_snapshot.h"

namespace mirt {
namespace {

using test::ScriptBuilder;

// What a run leaves behind, with the read marks it set.
struct RunResult {
    bool returned = false;
    test::ExecutionSnapshot snapshot;
    std::vector<uint8_t> marks;
    bool operator==(const RunResult&) const = default;
};

// Runs a script in a fresh engine, with its own plan or with the general path only.
RunResult RunOnce(const CompiledScript& script, bool general_only, uint64_t budget, int32_t skip_mode = 0,
                  uint8_t config_skip = 0, int32_t start = 0) {
    platform::ScriptedPrompts prompts;
    platform::SetPrompts(&prompts);
    auto config = std::make_unique<SystemConfig>();
    auto engine = std::make_unique<EngineState>(*config);
    config->hero_name = "hero";
    config->skip_mode = config_skip;
    engine->temp_global_string = "temp";
    engine->flags[3] = 30;
    engine->flags[65535] = -5;
    config->global_flag[9999] = 99;
    engine->strings[1] = "one";
    config->global_string[2] = "gtwo";
    engine->statement_budget = budget;

    ScriptFrame* frame = engine->PushFrame();
    frame->script = script;
    if (general_only) frame->script.plan = test::GeneralOnlyPlan(script);
    frame->locals.assign(script.locals_count, ScriptValue{});
    frame->name = "plan.mts";
    frame->skip_mode = skip_mode;
    frame->position = start;
    std::vector<std::atomic<uint8_t>> marks(script.code.size());
    if (!marks.empty()) marks[0] = 1;
    frame->read_marks = marks.data();

    RunResult r;
    r.returned = engine->ExecuteFrame();
    r.snapshot = test::ExecutionSnapshot::Take(*engine, prompts);
    for (const auto& mark : marks) r.marks.push_back(mark.load());
    engine->PopAllFrames();
    engine.reset();
    platform::SetPrompts(nullptr);
    return r;
}

// Random scripts of the shapes above.
class ScriptGenerator {
public:
    explicit ScriptGenerator(uint32_t seed, bool skip_mode_statements = false)
        : rng_(seed), skip_mode_statements_(skip_mode_statements) {}

    CompiledScript Make() {
        ScriptBuilder b;
        assign_ = b.Command("=");
        const int statements = Pick(1, 12);
        for (int i = 0; i < statements; ++i) Statement(b);
        // Slots of braces and labels anywhere in the code, also inside statements.
        for (uint32_t t : braces_) b.SetSlot(t, Pick(0, 3) == 0 ? -1 : Pick(0, static_cast<int>(b.Here()) - 1));
        braces_.clear();
        return b.script;
    }

private:
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, std::max(lo, hi))(rng_); }

    uint32_t FlagToken(ScriptBuilder& b) {
        static const int32_t indexes[] = {0, 1, 2, 3, 65535, 65536, -1, 70000};
        switch (Pick(0, 5)) {
            case 0:
                return b.Flag(indexes[Pick(0, 7)], true);
            case 1: {
                // A computed index: a cell that a statement of the script fills.
                const uint32_t cell = Cell(b);
                return FlagAt(b, cell, Pick(0, 1) == 1);
            }
            default:
                return b.Flag(indexes[Pick(0, 7)]);
        }
    }
    uint32_t FlagAt(ScriptBuilder& b, uint32_t cell, bool global) {
        const char* name = global ? "GlobalFlag" : "Flag";
        const uint32_t name_offset = static_cast<uint32_t>(b.script.data.size());
        b.script.data.insert(b.script.data.end(), name, name + std::strlen(name) + 1);
        b.script.tokens.push_back({static_cast<uint32_t>(ScriptTokenType::FlagVariable), name_offset, 0,
                                   b.script.tokens[cell].value});
        return static_cast<uint32_t>(b.script.tokens.size() - 1);
    }
    // An IntegerLiteral cell that the script stores into.
    uint32_t Cell(ScriptBuilder& b) {
        if (cells_.empty() || Pick(0, 2) == 0) cells_.push_back(b.Int(Pick(0, 4)));
        return cells_[static_cast<size_t>(Pick(0, static_cast<int>(cells_.size()) - 1))];
    }
    uint32_t StringToken(ScriptBuilder& b) {
        static const int32_t indexes[] = {0, 1, 2, 65536, -2, 5};
        switch (Pick(0, 6)) {
            case 0: return b.String(indexes[Pick(0, 5)], true);
            case 1: return b.StringWord("\x8e\xe5\x90\x6c\x8c\xf6");
            case 2: return b.StringWord("tempglobalstring");
            case 3: return b.StringWord("\x94\xc4\x97\x70\x95\xb6\x8e\x9a\x95\xcf\x90\x94");
            case 4: return b.StringWord("String");
            default: return b.String(indexes[Pick(0, 5)]);
        }
    }
    uint32_t Local(ScriptBuilder& b) { return b.Local(static_cast<uint32_t>(Pick(0, 2))); }

    uint32_t NumberOperand(ScriptBuilder& b) {
        if (Pick(0, 11) == 0) return OnCell(b, ScriptTokenType::FlagVariable);
        switch (Pick(0, 6)) {
            case 0: return b.Int(Pick(0, 5) == 0 ? 0x00657365 /* "ese" */ : Pick(-3, 9));
            case 1: return Local(b);
            case 2: return Cell(b);
            case 3: return b.FlagWord();
            default: return FlagToken(b);
        }
    }
    // A token whose text lies on the bytes of a cell that the script stores into.
    uint32_t OnCell(ScriptBuilder& b, ScriptTokenType type) {
        const uint32_t at = b.script.tokens[Cell(b)].value;
        const uint32_t index_at = b.script.tokens[b.Int(Pick(0, 3))].value;
        switch (type) {
            case ScriptTokenType::StringLiteral:
                b.script.tokens.push_back({static_cast<uint32_t>(type), 0, at, 0});
                break;
            case ScriptTokenType::Word:
                b.script.tokens.push_back({static_cast<uint32_t>(type), at, index_at, 0xFFFFFFFFu});
                break;
            default:  // a variable named by the cell's bytes
                b.script.tokens.push_back({static_cast<uint32_t>(type), at, 0, index_at});
                break;
        }
        return static_cast<uint32_t>(b.script.tokens.size() - 1);
    }

    uint32_t TextOperand(ScriptBuilder& b) {
        if (Pick(0, 9) == 0) return OnCell(b, Pick(0, 1) ? ScriptTokenType::StringLiteral : ScriptTokenType::StringVariable);
        switch (Pick(0, 4)) {
            case 0: return b.Str(Pick(0, 3) == 0 ? "" : "ab");
            case 1: return Local(b);
            default: return StringToken(b);
        }
    }
    uint32_t Operator(ScriptBuilder& b) {
        if (Pick(0, 9) == 0) return OnCell(b, ScriptTokenType::Word);
        static const char* ops[] = {"+", "-", "*", "/", "%", "<", "=", ">", "lab", ""};
        return b.Word(ops[Pick(0, 9)]);
    }
    uint32_t Target(ScriptBuilder& b) {
        switch (Pick(0, 5)) {
            case 0: return Local(b);
            case 1: return StringToken(b);
            case 2: return Cell(b);
            default: return FlagToken(b);
        }
    }

    void Statement(ScriptBuilder& b) {
        if (skip_mode_statements_ && Pick(0, 3) == 0) {
            b.Statement(b.Command("ScriptSkipMode"), {b.Int(Pick(0, 2))});
            return;
        }
        switch (Pick(0, 9)) {
            case 0: {  // a value command into a target
                b.Emit({Target(b)}).Statement(assign_, {});
                static const char* commands[] = {"sin", "StringLength", "NumberToString", "NoSuchCommand", "cos"};
                const char* c = commands[Pick(0, 4)];
                b.Statement(b.Command(c), {Pick(0, 1) ? NumberOperand(b) : TextOperand(b)});
                break;
            }
            case 1: {  // a lone word, a brace or else
                static const char* words[] = {"else", "{", "}", "label"};
                const uint32_t w = b.Word(words[Pick(0, 3)]);
                braces_.push_back(w);
                b.Emit({w});
                break;
            }
            case 2: {  // If with a block
                const uint32_t open = b.Word("{");
                braces_.push_back(open);
                b.Statement(b.Command("If"), {NumberOperand(b)}).Emit({open});
                break;
            }
            case 3: {  // a joined text
                std::vector<uint32_t> ops{TextOperand(b)};
                const int more = Pick(0, 4);
                for (int i = 0; i < more; ++i) ops.push_back(Pick(0, 2) ? TextOperand(b) : (Pick(0, 1) ? Operator(b) : NumberOperand(b)));
                b.Emit({Target(b)}).Statement(assign_, ops);
                break;
            }
            case 4:  // a target word alone, left pending
                b.Emit({Target(b)});
                break;
            case 5: {  // an expression of several operators
                std::vector<uint32_t> ops{NumberOperand(b)};
                const int more = Pick(1, 3);
                for (int i = 0; i < more; ++i) {
                    ops.push_back(Operator(b));
                    ops.push_back(NumberOperand(b));
                }
                b.Emit({Target(b)}).Statement(assign_, ops);
                break;
            }
            case 6:  // "=" of one operand
                b.Emit({Target(b)}).Statement(assign_, {Pick(0, 1) ? NumberOperand(b) : TextOperand(b)});
                break;
            default:  // number, operator, number
                b.Emit({Target(b)}).Statement(assign_, {NumberOperand(b), Operator(b), NumberOperand(b)});
                break;
        }
    }

    std::mt19937 rng_;
    bool skip_mode_statements_ = false;
    uint32_t assign_ = 0;
    std::vector<uint32_t> cells_;
    std::vector<uint32_t> braces_;
};

// The common statements of compiled scripts are planned; the rest is left to the general
// path (here a flag outside its table, whose box the general path shows).
TEST(ExecutionPlan, CommonStatementsArePlanned) {
    ASSERT_EQ(kAssignCommandCache, static_cast<uint32_t>(FindScriptCommand("=") + 1));
    std::string source =
        "Flag[1] = Flag[1] + 1\nFlag[2] = 5\nTimerStart(0)\nString[3] = \"abc\" + \"def\"\nlabel\n"
        "Flag[1] = Flag[70000]\n";
    CompiledScript script;
    ASSERT_TRUE(CompileScript(source.data(), source.size(), script));
    const auto plan = MakeExecutionPlan(script);
    std::vector<PlanStepKind> kinds;
    for (size_t p = 0; p < script.code.size();) {
        kinds.push_back(plan->steps[p].kind);
        p = plan->steps[p].kind == PlanStepKind::kTarget ? p + 1 : static_cast<size_t>(plan->steps[p].next);
        if (kinds.back() == PlanStepKind::kGeneral) break;
    }
    using K = PlanStepKind;
    EXPECT_EQ(kinds, (std::vector<K>{K::kTarget, K::kAssignNumber, K::kTarget, K::kAssignNumber, K::kCommand,
                                     K::kTarget, K::kAssignFixedText, K::kPassOver, K::kTarget, K::kGeneral}));
}

TEST(ExecutionPlan, RandomScriptsRunAsOnTheGeneralPath) {
    for (uint32_t seed = 1; seed <= 1000; ++seed) {
        ScriptGenerator generator(seed);
        const CompiledScript script = generator.Make();
        const uint64_t budget = 1 + seed % 40;  // the budget's quit request lands anywhere
        const RunResult general = RunOnce(script, true, budget);
        const RunResult planned = RunOnce(script, false, budget);
        ASSERT_TRUE(general == planned) << "seed " << seed;
        // Started in the middle of the code, at any word.
        const int32_t start = static_cast<int32_t>(seed % std::max<size_t>(1, script.code.size()));
        ASSERT_TRUE(RunOnce(script, true, 200, 0, 0, start) == RunOnce(script, false, 200, 0, 0, start))
            << "seed " << seed << " from " << start;
    }
}

// Skip mode on, and the script changing its own skip mode: a frame of skip mode 2 ends
// after the statement that turned it on, whichever path that statement took.
TEST(ExecutionPlan, SkipModeChangesEndTheFrameAsOnTheGeneralPath) {
    int ended_early = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        ScriptGenerator generator(seed, true);
        const CompiledScript script = generator.Make();
        const RunResult general = RunOnce(script, true, 200, 1, 1);
        const RunResult planned = RunOnce(script, false, 200, 1, 1);
        ASSERT_TRUE(general == planned) << "seed " << seed;
        if (planned.snapshot.frames.at(0).position == static_cast<int32_t>(script.code.size()) &&
            planned.snapshot.statements < 200)
            ++ended_early;
    }
    EXPECT_GT(ended_early, 0);
}

}  // namespace
}  // namespace mirt
