// Statement execution: the top frame's statements one after another, with parameter
// binding by token type, the command call, the text-output repeat rule and the store of a
// returned value into a pending assignment target.
//
// This loop runs for every statement of every script, so its common path is kept short:
// each script carries an execution plan (executor_plan.h) that has decoded every code
// position once, so a target word, a lone word and an assignment of numbers or texts run
// from a few loads without binding their parameters or calling the handler; the run event
// is tested before it is waited on, the mode icons are touched only when one of them is
// out of step with its mode, texts are not measured again (their lengths are found once
// per script), and a target word goes straight on to the statement it is the target of.
// Whatever a plan does not cover runs the general path below.
#include "script/executor.h"

#include <atomic>
#include <cstring>
#include <string>

#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "script/command_table.h"
#include "script/commands/integer_expression.h"
#include "script/commands/value_commands.h"
#include "script/engine_state.h"
#include "script/executor_plan.h"
#include "script/parameter_area.h"
#include "script/script_error_box.h"
#include "script/script_frame.h"
#include "script/skip_modes.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

bool IsTargetType(uint32_t type) {
    return type == 2 || type == 4 || (type >= 6 && type <= 12);
}

// True when the window has one of the presses that CancelModesByNewInput acts on.
bool HasModeCancellingInput(const WindowBase& window) {
    return window.decide_key.HasUnconsumed() || window.left_button.HasUnconsumed() ||
           window.space_key.HasUnconsumed() || window.right_button.HasUnconsumed();
}

// Binds the parameters of a statement and stores its result, for one frame.
class StatementRunner {
public:
    StatementRunner(EngineState& engine, ScriptFrame& frame)
        : engine_(engine), frame_(frame), config_(engine.config()) {
        TakeTables();
    }
    // Takes the addresses of the flag table and the data area again (after a handler,
    // which could in principle have replaced them).
    void TakeTables() {
        flags_ = engine_.flags.data();
        data_ = frame_.script.data.data();
    }

    // Binds parameters 0 to argc - 1 from the code words at first_word on; the others of
    // the area are null afterwards.
    void Bind(int32_t argc, uint32_t first_word);
    // Binds the planned parameters of a command step, as Bind would bind its tokens.
    void BindPlanned(const ExecutionPlan& plan, const PlanStep& step);
    void Store(uint32_t target_index, const ScriptValue& value);

    // An assignment the plan has decoded, done without binding its parameters or calling
    // its handler: true when it was done (the value stored into the target when one is
    // pending). False, with nothing changed, when something at run time is not as the plan
    // expects (the command's cached index, a local's type, an index outside its table);
    // the statement then takes the general path, which gives the same result.
    enum class Outcome { kNotDone, kDone, kDoneByGeneralStore };
    Outcome AssignNumber(const ExecutionPlan& plan, const PlanStep& step);
    Outcome AssignText(const ExecutionPlan& plan, const PlanStep& step);
    Outcome AssignFixedText(const ExecutionPlan& plan, const PlanStep& step);

    ParameterArea params;

private:
    // The text of one of the text variables without an index, or null.
    std::optional<std::string>* WordTextVariable(std::string_view name) {
        if (name == kTempGlobalStringWord) return &engine_.temp_global_string;
        if (name == kGeneralStringWord) return &engine_.general_string;
        return nullptr;
    }
    // The name of a named token as text (empty when it has none).
    std::string_view NameOf(uint32_t token_index, const ScriptToken& token) const {
        uint32_t length = 0;
        const char* name = frame_.script.TokenText(token_index, token.name, length);
        return name ? std::string_view(name, length) : std::string_view();
    }
    // GlobalFlag / GlobalString, told from Flag / String by the first letter.
    bool IsGlobal(uint32_t token_index, const ScriptToken& token) const {
        const std::string_view name = NameOf(token_index, token);
        return !name.empty() && name[0] == 'G';
    }
    // The value of a planned number operand; false when it does not bind as a plain number
    // cell inside its table now.
    [[gnu::always_inline]] bool PlannedNumber(const PlanOperand& op, int32_t& number) const {
        // The two kinds of nearly every assignment first.
        if (op.kind == PlanOperandKind::kFlag) [[likely]] {
            number = flags_[op.a];
            return true;
        }
        if (op.kind == PlanOperandKind::kDataNumber) [[likely]] {
            std::memcpy(&number, data_ + op.a, 4);  // little-endian, inside the data
            return true;
        }
        return OtherPlannedNumber(op, number);
    }
    bool OtherPlannedNumber(const PlanOperand& op, int32_t& number) const {
        switch (op.kind) {
            case PlanOperandKind::kGlobalFlag:
                number = config_.global_flag[op.a];
                return true;
            case PlanOperandKind::kFlagAtCell:
            case PlanOperandKind::kGlobalFlagAtCell: {
                int32_t index;
                std::memcpy(&index, data_ + op.a, 4);
                const uint32_t i = static_cast<uint32_t>(index);
                if (op.kind == PlanOperandKind::kFlagAtCell) {
                    if (i >= engine_.flags.size()) return false;
                    number = flags_[i];
                } else {
                    if (i >= kGlobalFlagCount) return false;
                    number = config_.global_flag[i];
                }
                return true;
            }
            case PlanOperandKind::kLocal:
                if (frame_.script.tokens[op.a].Type() != ScriptTokenType::LocalNumber ||
                    op.b >= frame_.locals.size())
                    return false;
                number = frame_.locals[op.b].number;
                return true;
            default:
                return false;
        }
    }
    // Store a number or a text into the pending target: false when that took the general
    // store (which may have dropped the plan).
    bool StoreNumber(const ExecutionPlan& plan, const PlanStep& step, int32_t number);
    bool StoreText(const ExecutionPlan& plan, const PlanStep& step, std::string_view text);
    // Appends the text of one planned text operand (binding it as the general path would).
    void JoinText(const PlanOperand& op, std::string& joined, bool& bound);

    int32_t* FlagCell(bool global, int32_t index) {
        const uint32_t i = static_cast<uint32_t>(index);
        if (global) return i < kGlobalFlagCount ? &config_.global_flag[i] : engine_.FlagCell(true, index);
        return i < engine_.flags.size() ? &engine_.flags[i] : engine_.FlagCell(false, index);
    }

    EngineState& engine_;
    ScriptFrame& frame_;
    SystemConfig& config_;
    // Aligned copies of the values that live unaligned in the data area (literals, named
    // numbers, label slots): a handler that writes through one does not change the
    // script's constant.
    std::array<int32_t, ParameterArea::kCapacity> scratch_;
    std::string joined_;  // the text a planned text assignment builds
    int32_t* flags_ = nullptr;
    const uint8_t* data_ = nullptr;
};

void StatementRunner::Bind(int32_t argc, uint32_t first_word) {
    const CompiledScript& script = frame_.script;
    const uint32_t* code = script.code.data();
    const ScriptToken* tokens = script.tokens.data();
    const uint32_t token_count = static_cast<uint32_t>(script.tokens.size());
    for (int32_t i = 0; i < argc; ++i) {
        const uint32_t token_index = code[first_word + static_cast<uint32_t>(i)];
        if (token_index >= token_count) {
            params.SetNull(i, 0);
            continue;
        }
        const ScriptToken& token = tokens[token_index];
        const uint8_t type = static_cast<uint8_t>(token.type);
        int32_t& cell = scratch_[static_cast<size_t>(i)];
        uint32_t length = 0;
        switch (token.Type()) {
            case ScriptTokenType::Word: {
                cell = script.ReadData32(token.value);
                const char* name = script.TokenText(token_index, token.name, length);
                params.At(i) = Parameter{name ? ParameterKind::Text : ParameterKind::Null, type, name ? length : 0,
                                         &cell, name};
                break;
            }
            case ScriptTokenType::NamedNumber:
            case ScriptTokenType::IntegerLiteral:
                cell = script.ReadData32(token.value);
                params.SetNumber(i, type, &cell);
                break;
            case ScriptTokenType::NamedString:
            case ScriptTokenType::StringLiteral: {
                const char* text = script.TokenText(token_index, token.value, length);
                params.SetText(i, type, text, length);
                break;
            }
            case ScriptTokenType::StringVariableWord: {
                const std::string_view name = NameOf(token_index, token);
                if (name == kHeroNameWord) {
                    params.SetText(i, type, config_.hero_name.c_str(), static_cast<uint32_t>(config_.hero_name.size()));
                } else if (auto* var = WordTextVariable(name)) {
                    if (*var) {
                        params.SetText(i, type, (*var)->c_str(), static_cast<uint32_t>((*var)->size()));
                    } else {
                        params.SetNull(i, type);
                    }
                } else {
                    params.SetNull(i, type);
                }
                break;
            }
            case ScriptTokenType::FlagVariable:
                params.SetNumber(i, type, FlagCell(IsGlobal(token_index, token), script.ReadData32(token.extra)));
                break;
            case ScriptTokenType::StringVariable: {
                std::optional<std::string>* entry =
                    engine_.StringCell(IsGlobal(token_index, token), script.ReadData32(token.extra), true);
                if (entry) {
                    if (!*entry) entry->emplace();  // reading an unset entry creates it
                    params.SetText(i, type, (*entry)->c_str(), static_cast<uint32_t>((*entry)->size()));
                } else {
                    params.SetNull(i, type);
                }
                break;
            }
            case ScriptTokenType::LocalNumber:
                if (token.value < frame_.locals.size()) {
                    params.SetNumber(i, type, &frame_.locals[token.value].number);
                } else {
                    params.SetNull(i, type);
                }
                break;
            case ScriptTokenType::LocalString:
                if (token.value < frame_.locals.size()) {
                    const std::string& text = frame_.locals[token.value].text;
                    params.SetText(i, type, text.c_str(), static_cast<uint32_t>(text.size()));
                } else {
                    params.SetNull(i, type);
                }
                break;
            default:  // Command, FlagWord, Local and unknown types bind nothing
                params.SetNull(i, type);
                break;
        }
    }
    params.ClearFrom(argc);
}

void StatementRunner::BindPlanned(const ExecutionPlan& plan, const PlanStep& step) {
    const PlanOperand* ops = plan.operands.data() + step.first_operand;
    const uint8_t* data = frame_.script.data.data();
    const int count = step.operand_count;
    for (int i = 0; i < count; ++i) {
        const PlanOperand& op = ops[i];
        switch (op.kind) {
            case PlanOperandKind::kBindNumber: {
                int32_t& cell = scratch_[static_cast<size_t>(i)];
                std::memcpy(&cell, data + op.a, 4);
                params.SetNumber(i, op.token_type, &cell);
                break;
            }
            case PlanOperandKind::kBindFlag:
                params.SetNumber(i, op.token_type, &engine_.flags[op.a]);
                break;
            case PlanOperandKind::kBindGlobalFlag:
                params.SetNumber(i, op.token_type, &config_.global_flag[op.a]);
                break;
            default:  // kBindText
                params.SetText(i, op.token_type, reinterpret_cast<const char*>(data + op.a), op.b);
                break;
        }
    }
    params.ClearFrom(count);
}

StatementRunner::Outcome StatementRunner::AssignNumber(const ExecutionPlan& plan, const PlanStep& step) {
    const PlanOperand* ops = plan.operands.data() + step.first_operand;
    int32_t value = 0;
    if (!PlannedNumber(ops[0], value)) return Outcome::kNotDone;
    if (step.operand_count == 3) {
        int32_t b = 0;
        if (!PlannedNumber(ops[2], b)) return Outcome::kNotDone;
        // Sums and differences wrap; the other operators are the expression's own.
        if (step.op == '+') [[likely]] {
            value = static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(b));
        } else if (step.op == '-') {
            value = static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(b));
        } else {
            value = ApplyIntegerOperator(step.op, value, b);
        }
    }
    if (frame_.has_target && !StoreNumber(plan, step, value)) return Outcome::kDoneByGeneralStore;
    return Outcome::kDone;
}

bool StatementRunner::StoreNumber(const ExecutionPlan& plan, const PlanStep& step, int32_t number) {
    const uint32_t t = static_cast<uint32_t>(frame_.target_token);
    if (t == step.usual_target || t < plan.targets.size()) [[likely]] {
        const PlanTarget& target = t == step.usual_target ? step.usual_store : plan.targets[t];
        // Other threads may watch a flag (the System.dat writer, observers in tests): a
        // relaxed store, the same instruction as a plain one.
        if (target.kind == PlanTargetKind::kFlag) [[likely]] {
            std::atomic_ref<int32_t>(flags_[target.index]).store(number, std::memory_order_relaxed);
            return true;
        }
        if (target.kind == PlanTargetKind::kGlobalFlag) {
            std::atomic_ref<int32_t>(config_.global_flag[target.index]).store(number, std::memory_order_relaxed);
            return true;
        }
    }
    Store(t, ScriptValue::MakeNumber(number));
    return false;
}

void StatementRunner::JoinText(const PlanOperand& op, std::string& joined, bool& bound) {
    // Texts are joined up to their first zero byte, as the handler joins bound texts.
    auto join = [&](const std::string& text) {
        joined.append(text.c_str());
        bound = true;
    };
    switch (op.kind) {
        case PlanOperandKind::kText:
            joined.append(reinterpret_cast<const char*>(frame_.script.data.data() + op.a), op.b);
            bound = true;
            break;
        case PlanOperandKind::kString:
        case PlanOperandKind::kGlobalString: {
            std::optional<std::string>& entry =
                op.kind == PlanOperandKind::kString ? engine_.strings[op.a] : config_.global_string[op.a];
            if (!entry) entry.emplace();  // reading an unset entry creates it
            join(*entry);
            break;
        }
        case PlanOperandKind::kLocalText:
            if (frame_.script.tokens[op.a].Type() != ScriptTokenType::LocalString) break;
            if (op.b < frame_.locals.size()) join(frame_.locals[op.b].text);
            break;
        case PlanOperandKind::kHeroName:
            join(config_.hero_name);
            break;
        case PlanOperandKind::kTempGlobalString:
            if (engine_.temp_global_string) join(*engine_.temp_global_string);
            break;
        case PlanOperandKind::kGeneralString:
            if (engine_.general_string) join(*engine_.general_string);
            break;
        default:  // not joined, bound without a side effect
            break;
    }
}

StatementRunner::Outcome StatementRunner::AssignText(const ExecutionPlan& plan, const PlanStep& step) {
    const PlanOperand* ops = plan.operands.data() + step.first_operand;
    joined_.clear();
    bool first_bound = false;
    for (uint32_t k = 0; k < step.operand_count; ++k) {
        bool bound = false;
        JoinText(ops[k], joined_, bound);
        if (k == 0) first_bound = bound;
    }
    // One operand gives its text (also an empty one) unless it bound none; a join gives
    // nothing when it is empty. Without a value the target is only dropped.
    const bool has_value = step.operand_count == 1 ? first_bound : !joined_.empty();
    if (has_value && frame_.has_target && !StoreText(plan, step, joined_)) return Outcome::kDoneByGeneralStore;
    return Outcome::kDone;
}

StatementRunner::Outcome StatementRunner::AssignFixedText(const ExecutionPlan& plan, const PlanStep& step) {
    if (step.operand_count == 0 || !frame_.has_target) return Outcome::kDone;  // only the target dropped
    const PlanOperand& joined = plan.operands[step.first_operand];
    const std::string_view text(plan.texts.data() + joined.a, joined.b);
    return StoreText(plan, step, text) ? Outcome::kDone : Outcome::kDoneByGeneralStore;
}

bool StatementRunner::StoreText(const ExecutionPlan& plan, const PlanStep& step, std::string_view text) {
    const uint32_t t = static_cast<uint32_t>(frame_.target_token);
    if (t == step.usual_target || t < plan.targets.size()) {
        const PlanTarget& target = t == step.usual_target ? step.usual_store : plan.targets[t];
        if (target.kind == PlanTargetKind::kString) {
            engine_.strings[target.index] = text;
            return true;
        }
        if (target.kind == PlanTargetKind::kGlobalString) {
            config_.global_string[target.index] = text;
            return true;
        }
    }
    Store(t, ScriptValue{ScriptValueKind::Text, 0, std::string(text)});
    return false;
}

void StatementRunner::Store(uint32_t target_index, const ScriptValue& value) {
    CompiledScript& script = frame_.script;
    if (target_index >= script.tokens.size()) return;
    ScriptToken& token = script.tokens[target_index];
    switch (token.Type()) {
        case ScriptTokenType::NamedNumber:
        case ScriptTokenType::IntegerLiteral:
            // A store the plan did not foresee may change what it took as fixed.
            if (script.plan && (target_index >= script.plan->foreseen_store.size() ||
                                !script.plan->foreseen_store[target_index])) {
                script.plan.reset();
            }
            script.WriteData32(token.value, value.number);
            break;
        case ScriptTokenType::StringVariableWord: {
            if (!value.IsText()) break;  // a value without text stores nothing in a text
            const std::string_view name = NameOf(target_index, token);
            if (name == kHeroNameWord) {
                config_.hero_name = value.text;
            } else if (auto* var = WordTextVariable(name)) {
                *var = value.text;
            }
            break;
        }
        case ScriptTokenType::FlagVariable:
            if (int32_t* cell = FlagCell(IsGlobal(target_index, token), script.ReadData32(token.extra))) {
                // Other threads may watch a flag (the System.dat writer, observers in tests):
                // a relaxed store, the same instruction as a plain one.
                std::atomic_ref<int32_t>(*cell).store(value.number, std::memory_order_relaxed);
            }
            break;
        case ScriptTokenType::StringVariable: {
            if (!value.IsText()) break;
            const int32_t index = script.ReadData32(token.extra);
            if (auto* cell = engine_.StringCell(IsGlobal(target_index, token), index, false)) {
                *cell = value.text;
            }
            break;
        }
        case ScriptTokenType::Local:
        case ScriptTokenType::LocalNumber:
        case ScriptTokenType::LocalString: {
            if (token.value >= frame_.locals.size()) break;
            ScriptValue& local = frame_.locals[token.value];
            if (value.IsNumber()) {
                token.type = static_cast<uint32_t>(ScriptTokenType::LocalNumber);
                local.Clear();
                local.kind = ScriptValueKind::Number;
                local.number = value.number;
            } else if (value.IsText()) {
                token.type = static_cast<uint32_t>(ScriptTokenType::LocalString);
                local.kind = ScriptValueKind::Text;
                local.number = 0;
                local.text = value.text;
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

bool TextOutputNeedsRepeat(ScriptFrame& frame, int32_t argc, const ParameterArea& params) {
    auto has_rest = [&](int param, int word) {
        const Parameter& p = params[param];
        if (p.kind != ParameterKind::Text || !p.text) return false;
        return frame.text_progress[static_cast<size_t>(word)] < p.length;
    };
    bool repeat = false;
    if (argc == 1) {
        repeat = has_rest(0, 0);
    } else if (argc >= 2) {
        int texts = argc / 2;
        if (texts > kTextOutputProgressWords) texts = kTextOutputProgressWords;
        for (int k = 0; k < texts && !repeat; ++k) repeat = has_rest(2 * k + 1, k);
    }
    if (!repeat) frame.text_progress.fill(0);
    return repeat;
}

namespace {

// The quit, load, return-to-title or host-destroyed flag (EngineState::StopRequested), looked
// at only when the shared state's version has moved since they were last found clear (at
// `clear_at`). The version is taken before the flags, so a change after it moves it again.
inline bool RequestSet(const std::atomic<uint64_t>& version, uint64_t& clear_at, const SystemConfig& config) {
    const uint64_t now = version.load(std::memory_order_acquire);
    if (now == clear_at) return false;
    if (config.quit_flag.load() != 0 || config.load_request.load() != 0 ||
        config.return_to_title_request.load() != 0 || config.host_destroyed.load() != 0)
        return true;
    clear_at = now;
    return false;
}

// The frame's plan, made afresh when it has none or has one for another script shape.
const ExecutionPlan& PlanOf(ScriptFrame& frame) {
    CompiledScript& script = frame.script;
    if (!script.plan || !script.plan->Fits(script)) {
        script.plan = MakeExecutionPlan(script, frame.has_target ? frame.target_token : -1);
    }
    return *script.plan;
}

// Calls the handler of a command statement whose parameters are bound, with the
// text-output repeat rule and the store into a pending target, which is dropped.
inline void CallHandler(EngineState& engine, ScriptFrame& frame, StatementRunner& runner,
                        const ScriptCommandEntry* table, const ScriptCommandEntry& entry, int32_t bound, int32_t pos) {
    std::optional<ScriptValue> result = entry.handler(engine, bound, runner.params);
    if (IsTextOutputCommand(static_cast<uint32_t>(&entry - table)) && TextOutputNeedsRepeat(frame, bound, runner.params)) {
        frame.next_position = pos;
    }
    if (frame.has_target && result) runner.Store(static_cast<uint32_t>(frame.target_token), *result);
    frame.has_target = 0;
}

// A command statement the plan has decoded: true when it was run (the frame's next
// position set). False, with nothing done, when its cached command index does not name a
// handler that runs now; the general path then looks the command up and runs it.
[[gnu::noinline]] bool RunPlannedCommand(EngineState& engine, ScriptFrame& frame, StatementRunner& runner,
                                         const ExecutionPlan& plan, const PlanStep& step, int32_t pos) {
    const uint32_t cache = frame.script.tokens[step.command_token].extra;
    if (cache - 1u >= static_cast<uint32_t>(kScriptCommandCount) || cache == kAssignCommandCache) return false;
    const ScriptCommandEntry* const table = ScriptCommandTable().data();
    const ScriptCommandEntry& entry = table[cache - 1];
    if (entry.handler == nullptr || (engine.look_ahead_mode == 1 && entry.look_ahead_runnable != 1)) return false;
    frame.next_position = step.next;
    runner.BindPlanned(plan, step);
    CallHandler(engine, frame, runner, table, entry, step.operand_count, pos);
    return true;
}

// A statement the plan leaves to the general path: the command with its lookup, binding,
// handler, repeat rule and store, or a word. True when the word is a target word (the
// caller makes it the pending target); otherwise the frame's next position is set. Kept
// out of the loop's own code, which stays small.
[[gnu::noinline]] bool RunGeneralStatement(EngineState& engine, ScriptFrame& frame, StatementRunner& runner, int32_t pos) {
    CompiledScript& script = frame.script;
    const ScriptCommandEntry* const table = ScriptCommandTable().data();
    const uint32_t* code = script.code.data();
    const int32_t code_count = frame.CodeCount();
    const uint32_t token_index = code[pos];
    const uint32_t token_type = token_index < script.tokens.size() ? script.tokens[token_index].type : UINT32_MAX;
    if (token_type == static_cast<uint32_t>(ScriptTokenType::Command)) {
        ScriptToken& command = script.tokens[token_index];
        // The cached index, else a search by name (which caches it when found).
        const ScriptCommandEntry& entry =
            command.extra - 1u < static_cast<uint32_t>(kScriptCommandCount)
                ? table[command.extra - 1]
                : LookUpScriptCommand(command.extra, script.DataText(command.name), false);
        // The words left after the command word bound the argument count.
        const int64_t words_left = static_cast<int64_t>(code_count) - pos - 2;
        int64_t argc64 = pos + 1 < code_count ? code[pos + 1] : 0;
        if (argc64 > words_left) argc64 = words_left < 0 ? 0 : words_left;
        int32_t argc = static_cast<int32_t>(argc64);
        if (argc > ParameterArea::kCapacity) {
            ShowScriptErrorBox(FormatText("ParameterCount \n\n [%d]", argc), "Parameter Area OverFlow");
        }
        frame.next_position = static_cast<int32_t>(pos + argc64 + 2);
        const bool skipped_ahead = engine.look_ahead_mode == 1 && entry.look_ahead_runnable != 1;
        // Parameters past the area's size are dropped.
        const int32_t bound = argc > ParameterArea::kCapacity ? ParameterArea::kCapacity : argc;
        runner.Bind(bound, static_cast<uint32_t>(pos) + 2);

        const bool is_assign_without_operands = argc == 0 && entry.name[0] == '=' && entry.name[1] == 0;
        if (!skipped_ahead && entry.handler && !is_assign_without_operands) {
            CallHandler(engine, frame, runner, table, entry, bound, pos);
        } else if (!skipped_ahead && !entry.handler && entry.name[0] != 0) {
            // A command of the table that has no handler in this build stores nothing, and
            // its target is not left for the next command.
            frame.has_target = 0;
        }
        return false;
    }
    if (IsTargetType(token_type)) return true;
    frame.has_target = 0;
    frame.next_position = pos + 1;
    if (pos + 1 < code_count && script.IsWord(token_index, "else")) {
        const uint32_t next_token = code[pos + 1];
        const int32_t slot = script.WordSlot(next_token);
        if (script.IsWord(next_token, "{") && slot >= 0 && slot < code_count) frame.next_position = slot + 1;
    }
    return false;
}

}  // namespace

bool EngineState::ExecuteFrame() {
    ScriptFrame* frame_ptr = top_frame;
    if (!frame_ptr) return true;
    ScriptFrame& frame = *frame_ptr;
    if (frame.position >= frame.CodeCount()) return true;

    StatementRunner runner(*this, frame);
    CompiledScript& script = frame.script;
    const SystemConfig& config = config_;
    constexpr uint32_t assign_cache = kAssignCommandCache;
    // A script loaded by ScriptFrame::Load has them; one put into the frame by hand may not.
    if (!script.TextLengthsPrepared()) script.PrepareTextLengths();

    // What the loop keeps at hand, taken again after a statement of the general path (its
    // handler may have done anything) or a store the plan did not foresee (which drops the
    // plan). The plan is held here too, so that it lives on while it is replaced.
    std::shared_ptr<const ExecutionPlan> plan_holder = script.plan;
    const ExecutionPlan* plan = &PlanOf(frame);
    if (plan != plan_holder.get()) plan_holder = script.plan;
    const PlanStep* steps = plan->steps.data();
    int32_t code_count = frame.CodeCount();
    int32_t pos = frame.position;
    // The statement count and its limit, kept here while the loop runs and given back to
    // the engine on the way out and around a handler (which may run statements itself).
    struct StatementCount {
        EngineState& engine;
        uint64_t executed;
        ~StatementCount() { engine.statements_executed = executed; }
    } count{*this, statements_executed};
    uint64_t budget = statement_budget;
    // What another thread can change between two statements (the requests, the modes, the
    // game window's input counters) moves the version of the shared state, and so does
    // this thread when it changes a request or a mode. What the loop last found about
    // them holds as long as the version has not moved: the version at which no request
    // was set, and the one at which no input was waiting and the mode icons were in step
    // with the modes. The icons and the window the input comes from change only on this
    // thread, by a handler: one that changes them ends that too.
    const std::atomic<uint64_t>& shared_version = platform::SharedStateVersionCell();
    constexpr uint64_t kNotSeen = UINT64_MAX;
    uint64_t no_request_at = kNotSeen;
    uint64_t quiet_at = kNotSeen;
    uint32_t quiet_icon_edits = 0;
    WindowBase* quiet_window = nullptr;
    // The frame state the game window's menu reads changes only by a handler (or with the
    // stack, which publishes it itself): published now and after each handler.
    PublishFrameState();
    for (;;) {
        // Before each statement: the run event (and a hold), new input, the mode icons,
        // skip mode 2.
        script_hold.WaitAtStatement(run_event ? &*run_event : nullptr);
        if (const uint64_t version = shared_version.load(std::memory_order_acquire); version != quiet_at) {
            WindowBase* const window = command_window;
            if (window && HasModeCancellingInput(*window)) CancelModesByNewInput(*this);
            const bool auto_on = config.auto_mode.load() != 0;
            const bool read_skip_on = config.read_skip_mode.load() != 0;
            const bool skip_on = config.skip_mode.load() != 0;
            bool icons_follow = ModeIconsFollow(mode_icons, auto_on, read_skip_on, skip_on);
            if (!icons_follow) {
                UpdateModeIcons(auto_on, read_skip_on, skip_on);
                icons_follow = ModeIconsFollow(mode_icons, auto_on, read_skip_on, skip_on);
            }
            // The decide key and the left button stay unconsumed for the waits: while one
            // is pending, every statement looks again.
            const bool input_waiting = window && HasModeCancellingInput(*window);
            quiet_at = icons_follow && !input_waiting ? version : kNotSeen;
            quiet_icon_edits = mode_icon_edits;
            quiet_window = window;
        }
        if (frame.skip_mode == 2 && IsSkipping()) {
            frame.position = frame.CodeCount();
            return true;
        }

    {
        if (static_cast<uint32_t>(pos) >= static_cast<uint32_t>(code_count)) {
            frame.position = code_count;
            return true;
        }
    statement_inside_code:
        {
            uint8_t already_read = 0;
            if (std::atomic<uint8_t>* const marks = frame.read_marks) {
                already_read = marks[pos].load(std::memory_order_relaxed);
                marks[pos].store(1, std::memory_order_relaxed);
            }
            statement_already_read = already_read;
        }

        const PlanStep& step = steps[pos];
        StatementRunner::Outcome outcome = StatementRunner::Outcome::kNotDone;
        // The kinds one by one, those of nearly every statement first (cheaper than a
        // jump table). An assignment runs from its plan while its command token names "=".
        if (step.kind == PlanStepKind::kTarget) [[likely]] goto target_word;
        if (step.kind == PlanStepKind::kAssignNumber) [[likely]] {
            if (script.tokens[step.command_token].extra == assign_cache) outcome = runner.AssignNumber(*plan, step);
        } else if (step.kind == PlanStepKind::kCommand) {
            // run below, with the general path's bookkeeping around a handler
        } else if (step.kind == PlanStepKind::kPassOver) {
            outcome = StatementRunner::Outcome::kDone;
        } else if (step.kind == PlanStepKind::kAssignFixedText) {
            if (script.tokens[step.command_token].extra == assign_cache) outcome = runner.AssignFixedText(*plan, step);
        } else if (step.kind == PlanStepKind::kAssignText) {
            if (script.tokens[step.command_token].extra == assign_cache) outcome = runner.AssignText(*plan, step);
        }
        if (outcome == StatementRunner::Outcome::kNotDone) {
            statements_executed = count.executed;
            bool target = false;
            if (step.kind != PlanStepKind::kCommand ||
                !RunPlannedCommand(*this, frame, runner, *plan, step, pos))
                target = RunGeneralStatement(*this, frame, runner, pos);
            count.executed = statements_executed;
            budget = statement_budget;
            if (target) goto target_word;
            pos = frame.next_position;
        } else {
            frame.has_target = 0;
            pos = step.next;
            frame.next_position = pos;
        }
        frame.position = pos;
        if (outcome != StatementRunner::Outcome::kDone) {
            // The handler may have done anything; a store may have dropped the plan.
            if (mode_icon_edits != quiet_icon_edits || command_window != quiet_window) quiet_at = kNotSeen;
            PublishFrameState();
            runner.TakeTables();
            code_count = frame.CodeCount();
            if (script.plan.get() != plan) {
                plan = &PlanOf(frame);
                plan_holder = script.plan;
                steps = plan->steps.data();
            }
        }
        if (++count.executed == budget) config_.quit_flag = 1;

        // After each statement: skip mode 2, a frame pushed above, a request, the end.
    after_statement:
        if (frame.skip_mode == 2 && IsSkipping()) {
            frame.position = frame.CodeCount();
            return true;
        }
        if (frame.above) return true;
        if (RequestSet(shared_version, no_request_at, config)) return false;
        if (static_cast<uint32_t>(pos) >= static_cast<uint32_t>(code_count)) return true;
        continue;

    target_word:
        frame.has_target = 1;
        frame.target_token = static_cast<int32_t>(script.code[static_cast<size_t>(pos)]);
        ++pos;
        frame.next_position = pos;
        frame.position = pos;
        // A target word goes straight on to the statement it is the target of when
        // nothing stops it there: no request, the run event set, no skip mode 2. New
        // input and the mode icons, which the word cannot change, are looked at before
        // the statement after that one, as if the press or the menu's change had come a
        // moment later.
        if (++count.executed == budget) config_.quit_flag = 1;
        if (frame.skip_mode != 2 && pos < code_count && !RequestSet(shared_version, no_request_at, config) &&
            (!run_event || run_event->IsSet())) {
            goto statement_inside_code;
        }
        goto after_statement;
    }
    }
}

}  // namespace mirt
