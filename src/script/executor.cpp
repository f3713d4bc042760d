// Statement execution: the top frame's statements one after another, with parameter
// binding by token type, the command call, the text-output repeat rule and the store of a
// returned value into a pending assignment target.
#include "script/executor.h"

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "script/command_table.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/script_error_box.h"
#include "script/script_frame.h"
#include "script/skip_modes.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// The three text variables written without an index (code page 932).
constexpr const char kHeroNameWord[] = "\x8e\xe5\x90\x6c\x8c\xf6";                  // 主人公
constexpr const char kGeneralStringWord[] = "\x94\xc4\x97\x70\x95\xb6\x8e\x9a\x95\xcf\x90\x94";  // 汎用文字変数
constexpr const char kTempGlobalStringWord[] = "tempglobalstring";

bool NameIs(const char* name, const char* wanted) {
    return name && std::strcmp(name, wanted) == 0;
}

// Scratch cells for values that live unaligned in the data area (literals, named numbers,
// label slots): a handler gets an aligned copy. Writing through it does not change the
// script's constant.
struct BindScratch {
    std::array<int32_t, ParameterArea::kCapacity> cells;
};

class StatementRunner {
public:
    StatementRunner(EngineState& engine, ScriptFrame& frame)
        : engine_(engine), frame_(frame), config_(engine.config()) {}

    void Bind(int32_t argc, ParameterArea& params, uint32_t first_word);
    void Store(uint32_t target_index, const ScriptValue& value);

private:
    // The text of one of the text variables without an index, or null.
    std::optional<std::string>* WordTextVariable(const char* name) {
        if (NameIs(name, kTempGlobalStringWord)) return &engine_.temp_global_string;
        if (NameIs(name, kGeneralStringWord)) return &engine_.general_string;
        return nullptr;
    }
    bool IsGlobal(const char* name) const { return name && name[0] == 'G'; }

    EngineState& engine_;
    ScriptFrame& frame_;
    SystemConfig& config_;
    BindScratch scratch_;

public:
    ParameterArea params;
};

void StatementRunner::Bind(int32_t argc, ParameterArea& area, uint32_t first_word) {
    CompiledScript& script = frame_.script;
    const uint32_t token_count = static_cast<uint32_t>(script.tokens.size());
    for (int32_t i = 0; i < argc; ++i) {
        const uint32_t token_index = script.code[first_word + static_cast<uint32_t>(i)];
        if (token_index >= token_count) continue;
        const ScriptToken& token = script.tokens[token_index];
        const uint8_t type = static_cast<uint8_t>(token.type);
        switch (token.Type()) {
            case ScriptTokenType::Word:
                scratch_.cells[static_cast<size_t>(i)] = script.ReadData32(token.value);
                area.At(i) = Parameter{ParameterKind::Text, type, &scratch_.cells[static_cast<size_t>(i)],
                                       script.DataText(token.name)};
                if (!area.At(i).text) area.At(i).kind = ParameterKind::Null;
                break;
            case ScriptTokenType::NamedNumber:
            case ScriptTokenType::IntegerLiteral:
                scratch_.cells[static_cast<size_t>(i)] = script.ReadData32(token.value);
                area.SetNumber(i, type, &scratch_.cells[static_cast<size_t>(i)]);
                break;
            case ScriptTokenType::NamedString:
            case ScriptTokenType::StringLiteral:
                area.SetText(i, type, script.DataText(token.value));
                break;
            case ScriptTokenType::StringVariableWord: {
                const char* name = script.DataText(token.name);
                if (NameIs(name, kHeroNameWord)) {
                    area.SetText(i, type, config_.hero_name.c_str());
                } else if (auto* var = WordTextVariable(name)) {
                    area.SetText(i, type, *var ? (*var)->c_str() : nullptr);
                } else {
                    area.SetNull(i, type);
                }
                break;
            }
            case ScriptTokenType::FlagVariable: {
                const int32_t index = script.ReadData32(token.extra);
                area.SetNumber(i, type, engine_.FlagCell(IsGlobal(script.DataText(token.name)), index));
                break;
            }
            case ScriptTokenType::StringVariable: {
                const int32_t index = script.ReadData32(token.extra);
                std::optional<std::string>* cell =
                    engine_.StringCell(IsGlobal(script.DataText(token.name)), index, true);
                if (cell) {
                    if (!*cell) cell->emplace();  // reading an unset entry creates it
                    area.SetText(i, type, (*cell)->c_str());
                } else {
                    area.SetNull(i, type);
                }
                break;
            }
            case ScriptTokenType::LocalNumber:
                if (token.value < frame_.locals.size()) {
                    area.SetNumber(i, type, &frame_.locals[token.value].number);
                } else {
                    area.SetNull(i, type);
                }
                break;
            case ScriptTokenType::LocalString:
                if (token.value < frame_.locals.size()) {
                    area.SetText(i, type, frame_.locals[token.value].text.c_str());
                } else {
                    area.SetNull(i, type);
                }
                break;
            default:  // Command, FlagWord, Local and unknown types bind nothing
                area.SetNull(i, type);
                break;
        }
    }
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
            const char* name = script.DataText(token.name);
            if (NameIs(name, kHeroNameWord)) {
                config_.hero_name = value.text;
            } else if (auto* var = WordTextVariable(name)) {
                *var = value.text;
            }
            break;
        }
        case ScriptTokenType::FlagVariable: {
            const int32_t index = script.ReadData32(token.extra);
            if (int32_t* cell = engine_.FlagCell(IsGlobal(script.DataText(token.name)), index)) {
                *cell = value.number;
            }
            break;
        }
        case ScriptTokenType::StringVariable: {
            if (!value.IsText()) break;
            const int32_t index = script.ReadData32(token.extra);
            if (auto* cell = engine_.StringCell(IsGlobal(script.DataText(token.name)), index, false)) {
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

bool IsTargetType(uint32_t type) {
    return type == 2 || type == 4 || (type >= 6 && type <= 12);
}

}  // namespace

bool TextOutputNeedsRepeat(ScriptFrame& frame, int32_t argc, const ParameterArea& params) {
    auto has_rest = [&](int param, int word) {
        const Parameter& p = params[param];
        if (p.kind != ParameterKind::Text || !p.text) return false;
        return frame.text_progress[static_cast<size_t>(word)] < std::strlen(p.text);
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
    for (;;) {
        if (run_event) run_event->Wait(platform::kWaitInfinite);
        PublishFrameState();
        CancelModesByNewInput(*this);
        UpdateModeIconsFromFlags(*this);
        if (frame.skip_mode == 2 && IsSkipping()) {
            frame.position = frame.CodeCount();
            return true;
        }

        CompiledScript& script = frame.script;
        const int32_t code_count = frame.CodeCount();
        const int32_t pos = frame.position;
        if (pos < 0 || pos >= code_count) {
            frame.position = code_count;
            return true;
        }
        if (frame.read_marks) {
            statement_already_read = frame.read_marks[pos];
            frame.read_marks[pos] = 1;
        } else {
            statement_already_read = 0;
        }

        const uint32_t token_index = script.code[static_cast<size_t>(pos)];
        const uint32_t token_type =
            token_index < script.tokens.size() ? script.tokens[token_index].type : UINT32_MAX;
        if (token_type == static_cast<uint32_t>(ScriptTokenType::Command)) {
            ScriptToken& command = script.tokens[token_index];
            // The name is only needed until the entry's index is cached in the token.
            const char* command_name =
                command.extra == 0 || command.extra > kScriptCommandCount ? script.DataText(command.name) : nullptr;
            const ScriptCommandEntry& entry = LookUpScriptCommand(command.extra, command_name, false);
            // The words left after the command word bound the argument count.
            const int64_t words_left = static_cast<int64_t>(code_count) - pos - 2;
            int64_t argc64 = pos + 1 < code_count ? script.code[static_cast<size_t>(pos) + 1] : 0;
            if (argc64 > words_left) argc64 = words_left < 0 ? 0 : words_left;
            int32_t argc = static_cast<int32_t>(argc64);
            if (argc > ParameterArea::kCapacity) {
                ShowScriptErrorBox(FormatText("ParameterCount \n\n [%d]", argc),
                                   "Parameter Area OverFlow");
            }
            frame.next_position = static_cast<int32_t>(pos + argc64 + 2);
            // Parameters past the area's size are dropped.
            const int32_t bound = argc > ParameterArea::kCapacity ? ParameterArea::kCapacity : argc;
            runner.params.Clear();
            runner.Bind(bound, runner.params, static_cast<uint32_t>(pos) + 2);

            const bool skipped_ahead = look_ahead_mode == 1 && entry.look_ahead_runnable != 1;
            const bool is_assign_without_operands = argc == 0 && entry.name[0] == '=' && entry.name[1] == 0;
            if (!skipped_ahead && entry.handler && !is_assign_without_operands) {
                std::optional<ScriptValue> result = entry.handler(*this, bound, runner.params);
                const uint32_t table_index = command.extra - 1;
                if (IsTextOutputCommand(table_index) &&
                    TextOutputNeedsRepeat(frame, bound, runner.params)) {
                    frame.next_position = pos;
                }
                if (frame.has_target && result) {
                    runner.Store(static_cast<uint32_t>(frame.target_token), *result);
                }
                frame.has_target = 0;
            }
        } else if (IsTargetType(token_type)) {
            frame.has_target = 1;
            frame.target_token = static_cast<int32_t>(token_index);
            frame.next_position = pos + 1;
        } else {
            frame.has_target = 0;
            frame.next_position = pos + 1;
            if (pos + 1 < code_count && script.IsWord(token_index, "else")) {
                const uint32_t next_token = script.code[static_cast<size_t>(pos) + 1];
                const int32_t slot = script.WordSlot(next_token);
                if (script.IsWord(next_token, "{") && slot >= 0 && slot < code_count) {
                    frame.next_position = slot + 1;
                }
            }
        }

        frame.position = frame.next_position;
        if (++statements_executed == statement_budget) config_.quit_flag = 1;
        if (frame.skip_mode == 2 && IsSkipping()) {
            frame.position = frame.CodeCount();
            return true;
        }
        if (frame.above) return true;
        if (config.quit_flag.load() || config.load_request.load() ||
            config.return_to_title_request.load() || config.host_destroyed.load()) {
            return false;
        }
        if (frame.position < 0 || frame.position >= frame.CodeCount()) return true;
    }
}

}  // namespace mirt
