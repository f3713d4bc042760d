// Statement execution: the top frame's statements one after another, with parameter
// binding by token type, the command call, the text-output repeat rule and the store of a
// returned value into a pending assignment target.
//
// This loop runs for every statement of every script, so its common path is kept short:
// the run event is tested before it is waited on, the mode icons are touched only when one
// of them is out of step with its mode, texts are not measured again (their lengths are
// found once per script), the cached command entry and the flag cells are reached without
// a call, an assignment of numbers is done without binding its parameters or calling its
// handler, and a target word goes straight on to the statement it is the target of.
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
#include "script/parameter_area.h"
#include "script/script_error_box.h"
#include "script/script_frame.h"
#include "script/skip_modes.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// The three text variables written without an index (code page 932).
constexpr std::string_view kHeroNameWord = "\x8e\xe5\x90\x6c\x8c\xf6";                  // 主人公
constexpr std::string_view kGeneralStringWord = "\x94\xc4\x97\x70\x95\xb6\x8e\x9a\x95\xcf\x90\x94";  // 汎用文字変数
constexpr std::string_view kTempGlobalStringWord = "tempglobalstring";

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
        : engine_(engine), frame_(frame), config_(engine.config()) {}

    // Binds parameters 0 to argc - 1 from the code words at first_word on; the others of
    // the area are null afterwards.
    void Bind(int32_t argc, uint32_t first_word);
    void Store(uint32_t target_index, const ScriptValue& value);

    // The assignment "=" of one number, or of number, operator, number, done without
    // binding its parameters or calling its handler: true when it was done (the value
    // stored into the target when one is pending). False, with nothing changed, for any
    // other shape; the statement then takes the general path, which gives the same result.
    bool AssignNumbers(int32_t argc, uint32_t first_word, bool has_target, uint32_t target_index);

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
    // The number of an operand that binds as a plain number cell inside its table; false
    // for anything else (a text, an index outside its table, a bare variable word).
    [[gnu::always_inline]] bool PlainNumber(uint32_t token_index, int32_t& number) const {
        const CompiledScript& script = frame_.script;
        if (token_index >= script.tokens.size()) return false;
        const ScriptToken& token = script.tokens[token_index];
        switch (token.Type()) {
            case ScriptTokenType::NamedNumber:
            case ScriptTokenType::IntegerLiteral:
                number = script.ReadData32(token.value);
                return true;
            case ScriptTokenType::FlagVariable: {
                const int32_t* cell = FlagCellInside(token_index, token);
                if (cell == nullptr) return false;
                number = *cell;
                return true;
            }
            case ScriptTokenType::LocalNumber:
                if (token.value >= frame_.locals.size()) return false;
                number = frame_.locals[token.value].number;
                return true;
            default:
                return false;
        }
    }
    // The cell of a FlagVariable token when its index lies inside its table, else null
    // (without the box).
    int32_t* FlagCellInside(uint32_t token_index, const ScriptToken& token) const {
        const uint32_t i = static_cast<uint32_t>(frame_.script.ReadData32(token.extra));
        if (IsGlobal(token_index, token)) return i < kGlobalFlagCount ? &config_.global_flag[i] : nullptr;
        return i < engine_.flags.size() ? &engine_.flags[i] : nullptr;
    }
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

bool StatementRunner::AssignNumbers(int32_t argc, uint32_t first_word, bool has_target, uint32_t target_index) {
    const CompiledScript& script = frame_.script;
    const uint32_t* operands = script.code.data() + first_word;
    int32_t value = 0;
    if (argc == 1) {
        if (!PlainNumber(operands[0], value)) return false;
    } else if (argc == 3) {
        int32_t a = 0, b = 0;
        const uint32_t op_token = operands[1];
        if (op_token >= script.tokens.size() || script.tokens[op_token].Type() != ScriptTokenType::Word) return false;
        uint32_t length = 0;
        const char* op = script.TokenText(op_token, script.tokens[op_token].name, length);
        if (op == nullptr || !IsIntegerOperator(op[0])) return false;
        if (!PlainNumber(operands[0], a) || !PlainNumber(operands[2], b)) return false;
        value = ApplyIntegerOperator(op[0], a, b);
    } else {
        return false;
    }
    if (!has_target) return true;
    if (target_index < script.tokens.size() && script.tokens[target_index].Type() == ScriptTokenType::FlagVariable) {
        if (int32_t* cell = FlagCellInside(target_index, script.tokens[target_index])) {
            std::atomic_ref<int32_t>(*cell).store(value, std::memory_order_relaxed);
            return true;
        }
    }
    Store(target_index, ScriptValue::MakeNumber(value));
    return true;
}

void StatementRunner::Store(uint32_t target_index, const ScriptValue& value) {
    CompiledScript& script = frame_.script;
    if (target_index >= script.tokens.size()) return;
    ScriptToken& token = script.tokens[target_index];
    switch (token.Type()) {
        case ScriptTokenType::NamedNumber:
        case ScriptTokenType::IntegerLiteral:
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

bool EngineState::ExecuteFrame() {
    ScriptFrame* frame_ptr = top_frame;
    if (!frame_ptr) return true;
    ScriptFrame& frame = *frame_ptr;
    if (frame.position >= frame.CodeCount()) return true;

    StatementRunner runner(*this, frame);
    const SystemConfig& config = config_;
    const ScriptCommandEntry* const table = ScriptCommandTable().data();
    auto stop_requested = [&config] {
        return config.quit_flag.load() || config.load_request.load() || config.return_to_title_request.load() ||
               config.host_destroyed.load();
    };
    // A script loaded by ScriptFrame::Load has them; one put into the frame by hand may not.
    if (!frame.script.TextLengthsPrepared()) frame.script.PrepareTextLengths();
    for (;;) {
        CompiledScript& script = frame.script;
        script_hold.WaitAtStatement(run_event ? &*run_event : nullptr);
        PublishFrameState();
        if (command_window && HasModeCancellingInput(*command_window)) CancelModesByNewInput(*this);
        {
            const bool auto_on = config.auto_mode.load() != 0;
            const bool read_skip_on = config.read_skip_mode.load() != 0;
            const bool skip_on = config.skip_mode.load() != 0;
            if (!ModeIconsFollow(mode_icons, auto_on, read_skip_on, skip_on)) {
                UpdateModeIcons(auto_on, read_skip_on, skip_on);
            }
        }
        if (frame.skip_mode == 2 && IsSkipping()) {
            frame.position = frame.CodeCount();
            return true;
        }

    statement:
        const uint32_t* code = script.code.data();
        const int32_t code_count = frame.CodeCount();
        const int32_t pos = frame.position;
        if (pos < 0 || pos >= code_count) {
            frame.position = code_count;
            return true;
        }
        if (frame.read_marks) {
            statement_already_read = frame.read_marks[pos].load(std::memory_order_relaxed);
            frame.read_marks[pos].store(1, std::memory_order_relaxed);
        } else {
            statement_already_read = 0;
        }

        const uint32_t token_index = code[pos];
        const uint32_t token_type =
            token_index < script.tokens.size() ? script.tokens[token_index].type : UINT32_MAX;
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
                ShowScriptErrorBox(FormatText("ParameterCount \n\n [%d]", argc),
                                   "Parameter Area OverFlow");
            }
            frame.next_position = static_cast<int32_t>(pos + argc64 + 2);
            const bool skipped_ahead = look_ahead_mode == 1 && entry.look_ahead_runnable != 1;
            if (entry.handler == CommandAssign && !skipped_ahead &&
                runner.AssignNumbers(argc, static_cast<uint32_t>(pos) + 2, frame.has_target != 0,
                                     static_cast<uint32_t>(frame.target_token))) {
                frame.has_target = 0;
                goto statement_done;
            }
            // Parameters past the area's size are dropped.
            const int32_t bound = argc > ParameterArea::kCapacity ? ParameterArea::kCapacity : argc;
            runner.Bind(bound, static_cast<uint32_t>(pos) + 2);

            const bool is_assign_without_operands = argc == 0 && entry.name[0] == '=' && entry.name[1] == 0;
            if (!skipped_ahead && entry.handler && !is_assign_without_operands) {
                std::optional<ScriptValue> result = entry.handler(*this, bound, runner.params);
                if (IsTextOutputCommand(static_cast<uint32_t>(&entry - table)) &&
                    TextOutputNeedsRepeat(frame, bound, runner.params)) {
                    frame.next_position = pos;
                }
                if (frame.has_target && result) {
                    runner.Store(static_cast<uint32_t>(frame.target_token), *result);
                }
                frame.has_target = 0;
            } else if (!skipped_ahead && !entry.handler && entry.name[0] != 0) {
                // A command of the table that has no handler in this build stores nothing,
                // and its target is not left for the next command.
                frame.has_target = 0;
            }
        } else if (IsTargetType(token_type)) {
            frame.has_target = 1;
            frame.target_token = static_cast<int32_t>(token_index);
            frame.next_position = pos + 1;
            frame.position = frame.next_position;
            // A target word goes straight on to the statement it is the target of when
            // nothing stops it there: no request, the run event set, no skip mode 2. New
            // input and the mode icons, which the word cannot change, are looked at before
            // the statement after that one, as if the press or the menu's change had come a
            // moment later.
            if (++statements_executed == statement_budget) config_.quit_flag = 1;
            if (frame.skip_mode != 2 && frame.position < code_count && !stop_requested() &&
                (!run_event || run_event->IsSet())) {
                goto statement;
            }
            goto after_statement;
        } else {
            frame.has_target = 0;
            frame.next_position = pos + 1;
            if (pos + 1 < code_count && script.IsWord(token_index, "else")) {
                const uint32_t next_token = code[pos + 1];
                const int32_t slot = script.WordSlot(next_token);
                if (script.IsWord(next_token, "{") && slot >= 0 && slot < code_count) {
                    frame.next_position = slot + 1;
                }
            }
        }

    statement_done:
        frame.position = frame.next_position;
        if (++statements_executed == statement_budget) config_.quit_flag = 1;
    after_statement:
        if (frame.skip_mode == 2 && IsSkipping()) {
            frame.position = frame.CodeCount();
            return true;
        }
        if (frame.above) return true;
        if (stop_requested()) return false;
        if (frame.position < 0 || frame.position >= frame.CodeCount()) return true;
    }
}

}  // namespace mirt
