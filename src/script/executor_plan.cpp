#include "script/executor_plan.h"

#include <cstring>
#include <string>
#include <string_view>

#include "script/command_table.h"
#include "script/commands/integer_expression.h"
#include "script/engine_state.h"
#include "script/script_token_kinds.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// The most operands a joined text is planned for; longer joins take the general path.
constexpr uint32_t kMaxPlannedTextOperands = 16;
// The longest join of fixed texts made once when the plan is made (longer ones are joined
// when they run, so that a plan stays about the size of its script).
constexpr size_t kMaxFoldedText = 256;

bool IsTargetType(uint32_t type) { return type == 2 || type == 4 || (type >= 6 && type <= 12); }

PlanStep PassOver(int32_t next) {
    PlanStep step;
    step.kind = PlanStepKind::kPassOver;
    step.next = next;
    return step;
}
PlanStep TargetWord(int32_t next) {
    PlanStep step;
    step.kind = PlanStepKind::kTarget;
    step.next = next;
    return step;
}

class PlanBuilder {
public:
    PlanBuilder(const CompiledScript& script, int64_t pending_target)
        : s_(script), reachable_(script.data.size(), 0) {
        plan_.code_count = s_.code.size();
        plan_.token_count = s_.tokens.size();
        plan_.data_size = s_.data.size();
        plan_.foreseen_store.assign(s_.tokens.size(), 0);
        for (const uint32_t word : s_.code) ForeseeStore(word);
        if (pending_target >= 0 && static_cast<uint64_t>(pending_target) < s_.tokens.size())
            ForeseeStore(static_cast<uint32_t>(pending_target));
    }

    std::shared_ptr<const ExecutionPlan> Build() {
        plan_.targets.resize(s_.tokens.size());
        for (uint32_t t = 0; t < s_.tokens.size(); ++t) plan_.targets[t] = TargetOf(t);
        plan_.steps.resize(s_.code.size());
        for (size_t p = 0; p < s_.code.size(); ++p) plan_.steps[p] = StepAt(p);
        return std::make_shared<const ExecutionPlan>(std::move(plan_));
    }

private:
    // A NamedNumber or IntegerLiteral in the code can be the target of a store, which
    // writes its four value bytes.
    void ForeseeStore(uint32_t token_index) {
        if (token_index >= s_.tokens.size()) return;
        const ScriptToken& t = s_.tokens[token_index];
        if (t.Type() != ScriptTokenType::NamedNumber && t.Type() != ScriptTokenType::IntegerLiteral) return;
        plan_.foreseen_store[token_index] = 1;
        if (static_cast<uint64_t>(t.value) + 4 > s_.data.size()) return;  // such a store writes nothing
        std::memset(reachable_.data() + t.value, 1, 4);
    }

    // True when [offset, offset + count) lies in the data area and no store reaches it.
    bool Fixed(uint64_t offset, uint64_t count) const {
        if (offset + count > reachable_.size()) return false;
        return std::memchr(reachable_.data() + offset, 1, count) == nullptr;
    }
    // The fixed zero-terminated text at a data offset, or null.
    const char* FixedText(uint32_t offset, uint32_t& length) const {
        const char* text = s_.DataText(offset);
        if (text == nullptr) return nullptr;
        length = static_cast<uint32_t>(std::strlen(text));
        return Fixed(offset, uint64_t{length} + 1) ? text : nullptr;
    }
    // The fixed name of a named token, or null.
    const char* FixedName(const ScriptToken& t) const {
        uint32_t length = 0;
        return FixedText(t.name, length);
    }
    // The fixed 32-bit value at a data offset.
    bool FixedNumber(uint32_t offset, int32_t& value) const {
        if (!Fixed(offset, 4)) return false;
        value = s_.ReadData32(offset);
        return true;
    }

    // A Flag or String variable token: whether it names the global table, and its index
    // when that is fixed (`fixed` false: it is read from its cell when the statement
    // runs). False when its name is not fixed or its index cell lies outside the data.
    bool VariableOf(const ScriptToken& t, bool& global, bool& fixed, int32_t& index) const {
        const char* name = FixedName(t);
        if (name == nullptr) return false;
        global = name[0] == 'G';
        if (static_cast<uint64_t>(t.extra) + 4 > s_.data.size()) return false;
        fixed = FixedNumber(t.extra, index);
        return true;
    }

    PlanTarget TargetOf(uint32_t token_index) const {
        const ScriptToken& t = s_.tokens[token_index];
        if (t.Type() != ScriptTokenType::FlagVariable && t.Type() != ScriptTokenType::StringVariable) return {};
        bool global = false, fixed = false;
        int32_t index = 0;
        if (!VariableOf(t, global, fixed, index) || !fixed) return {};
        const uint32_t i = static_cast<uint32_t>(index);
        if (t.Type() == ScriptTokenType::FlagVariable) {
            if (global) return i < kGlobalFlagCount ? PlanTarget{PlanTargetKind::kGlobalFlag, i} : PlanTarget{};
            return i < static_cast<uint32_t>(kFlagCount) ? PlanTarget{PlanTargetKind::kFlag, i} : PlanTarget{};
        }
        if (global) return i < kGlobalStringCount ? PlanTarget{PlanTargetKind::kGlobalString, i} : PlanTarget{};
        return i < static_cast<uint32_t>(kStringCount) ? PlanTarget{PlanTargetKind::kString, i} : PlanTarget{};
    }

    bool IsFixedWord(uint32_t token_index, std::string_view text, bool& fixed) const {
        fixed = true;
        if (token_index >= s_.tokens.size() || s_.tokens[token_index].Type() != ScriptTokenType::Word) return false;
        const char* name = FixedName(s_.tokens[token_index]);
        if (name == nullptr) {
            fixed = false;
            return false;
        }
        return text == name;
    }

    PlanStep StepAt(size_t p) {
        const uint32_t w = s_.code[p];
        const int32_t next = static_cast<int32_t>(p + 1);
        if (w >= s_.tokens.size()) return PassOver(next);
        const ScriptToken& t = s_.tokens[w];
        if (t.Type() == ScriptTokenType::Command) return CommandStepAt(p);
        if (IsTargetType(t.type)) return TargetWord(next);
        if (t.Type() != ScriptTokenType::Word) return PassOver(next);
        // A word: "else" followed by "{" passes over the else block.
        bool fixed = true;
        const bool is_else = IsFixedWord(w, "else", fixed);
        if (!fixed) return {};
        if (!is_else || p + 1 >= s_.code.size()) return PassOver(next);
        const uint32_t brace = s_.code[p + 1];
        const bool is_brace = IsFixedWord(brace, "{", fixed);
        if (!fixed) return {};
        if (!is_brace) return PassOver(next);
        int32_t slot = 0;
        if (!FixedNumber(s_.tokens[brace].value, slot)) return {};
        if (slot >= 0 && static_cast<size_t>(slot) < s_.code.size()) return PassOver(slot + 1);
        return PassOver(next);
    }

    // A command statement is planned only when it is an assignment of a shape below.
    PlanStep CommandStepAt(size_t p) {
        const uint32_t w = s_.code[p];
        const ScriptToken& command = s_.tokens[w];
        const ScriptCommandEntry& assign = ScriptCommandTable()[kAssignCommandCache - 1];
        if (std::strcmp(assign.name, "=") != 0 || assign.look_ahead_runnable != 1) return {};
        bool is_assign = command.extra == kAssignCommandCache;
        if (!is_assign && (command.extra == 0 || command.extra > static_cast<uint32_t>(kScriptCommandCount))) {
            const char* name = FixedName(command);
            is_assign = name != nullptr && std::strcmp(name, "=") == 0;
        }
        if (p + 1 >= s_.code.size()) return {};
        const uint64_t argc = s_.code[p + 1];
        if (argc > s_.code.size() - p - 2) return {};
        if (!is_assign) return HandlerStep(p, argc);
        if (argc == 0) return {};
        PlanStep step;
        step.next = static_cast<int32_t>(p + 2 + argc);
        step.command_token = w;
        step.operand_count = static_cast<uint16_t>(argc);
        step.first_operand = static_cast<uint32_t>(plan_.operands.size());
        const uint32_t* args = s_.code.data() + p + 2;
        if (p > 0 && s_.code[p - 1] < s_.tokens.size() && IsTargetType(s_.tokens[s_.code[p - 1]].type)) {
            step.usual_target = s_.code[p - 1];
            step.usual_store = TargetOf(step.usual_target);
        }
        if (NumberAssignment(args, argc, step) || TextAssignment(args, argc, step)) return step;
        plan_.operands.resize(step.first_operand);
        return {};
    }

    // Any other command: its handler is found through the token's cached index when the
    // statement runs; planned are the binding of its parameters and its next position.
    PlanStep HandlerStep(size_t p, uint64_t argc) {
        if (argc > kMaxStatementArguments) return {};  // the general path shows the box
        PlanStep step;
        step.kind = PlanStepKind::kCommand;
        step.next = static_cast<int32_t>(p + 2 + argc);
        step.command_token = s_.code[p];
        step.operand_count = static_cast<uint16_t>(argc);
        step.first_operand = static_cast<uint32_t>(plan_.operands.size());
        for (uint64_t k = 0; k < argc; ++k) {
            PlanOperand op;
            if (!ParameterOperand(s_.code[p + 2 + k], op)) {
                plan_.operands.resize(step.first_operand);
                return {};
            }
            plan_.operands.push_back(op);
        }
        return step;
    }

    // A parameter that binds without a box and without reading a table entry that may
    // change: a number or text of the data area, a flag inside its table.
    bool ParameterOperand(uint32_t token_index, PlanOperand& out) const {
        if (token_index >= s_.tokens.size()) return false;
        const ScriptToken& t = s_.tokens[token_index];
        const uint8_t type = static_cast<uint8_t>(t.type);
        switch (t.Type()) {
            case ScriptTokenType::NamedNumber:
            case ScriptTokenType::IntegerLiteral:
                if (static_cast<uint64_t>(t.value) + 4 > s_.data.size()) return false;
                out = {PlanOperandKind::kBindNumber, type, t.value};
                return true;
            case ScriptTokenType::NamedString:
            case ScriptTokenType::StringLiteral: {
                uint32_t length = 0;
                if (FixedText(t.value, length) == nullptr) return false;
                out = {PlanOperandKind::kBindText, type, t.value, length};
                return true;
            }
            case ScriptTokenType::FlagVariable: {
                PlanOperand number;
                if (!NumberOperand(token_index, number)) return false;
                if (number.kind == PlanOperandKind::kFlag) {
                    out = {PlanOperandKind::kBindFlag, type, number.a};
                    return true;
                }
                if (number.kind == PlanOperandKind::kGlobalFlag) {
                    out = {PlanOperandKind::kBindGlobalFlag, type, number.a};
                    return true;
                }
                return false;
            }
            default:
                return false;
        }
    }

    bool NumberAssignment(const uint32_t* args, uint64_t argc, PlanStep& step) {
        if (argc != 1 && argc != 3) return false;
        if (argc == 3) {
            if (args[1] >= s_.tokens.size() || s_.tokens[args[1]].Type() != ScriptTokenType::Word) return false;
            const char* op = FixedName(s_.tokens[args[1]]);
            if (op == nullptr || !IsIntegerOperator(op[0])) return false;
            step.op = op[0];
        }
        PlanOperand a, b;
        if (!NumberOperand(args[0], a)) return false;
        if (argc == 3 && !NumberOperand(args[2], b)) return false;
        step.kind = PlanStepKind::kAssignNumber;
        plan_.operands.push_back(a);
        if (argc == 3) {
            plan_.operands.push_back(PlanOperand{PlanOperandKind::kNoText});  // the operator's place
            plan_.operands.push_back(b);
        }
        return true;
    }

    bool NumberOperand(uint32_t token_index, PlanOperand& out) const {
        if (token_index >= s_.tokens.size()) return false;
        const ScriptToken& t = s_.tokens[token_index];
        switch (t.Type()) {
            case ScriptTokenType::NamedNumber:
            case ScriptTokenType::IntegerLiteral:
                if (static_cast<uint64_t>(t.value) + 4 > s_.data.size()) return false;
                out = {PlanOperandKind::kDataNumber, 0, t.value};
                return true;
            case ScriptTokenType::FlagVariable: {
                bool global = false, fixed = false;
                int32_t index = 0;
                if (!VariableOf(t, global, fixed, index)) return false;
                if (!fixed) {
                    out = {global ? PlanOperandKind::kGlobalFlagAtCell : PlanOperandKind::kFlagAtCell, 0, t.extra};
                    return true;
                }
                const uint32_t i = static_cast<uint32_t>(index);
                if (i >= (global ? static_cast<uint32_t>(kGlobalFlagCount) : static_cast<uint32_t>(kFlagCount)))
                    return false;  // the general path shows the box
                out = {global ? PlanOperandKind::kGlobalFlag : PlanOperandKind::kFlag, 0, i};
                return true;
            }
            case ScriptTokenType::Local:
            case ScriptTokenType::LocalNumber:
            case ScriptTokenType::LocalString:
                out = {PlanOperandKind::kLocal, 0, token_index, t.value};
                return true;
            default:
                return false;
        }
    }

    bool TextAssignment(const uint32_t* args, uint64_t argc, PlanStep& step) {
        if (argc > kMaxPlannedTextOperands) return false;
        for (uint64_t k = 0; k < argc; ++k) {
            PlanOperand op;
            if (!TextOperand(args[k], k == 0, op)) return false;
            plan_.operands.push_back(op);
        }
        step.kind = PlanStepKind::kAssignText;
        FoldFixedTexts(step);
        return true;
    }

    // A join of fixed texts alone (literals, named texts, operands that join nothing) gives
    // the same text every time: it is made here, once. The rule is the one the executor
    // applies to a join: one operand gives its text (also an empty one) unless it bound
    // none; several give nothing when their join is empty.
    void FoldFixedTexts(PlanStep& step) {
        std::string joined;
        bool first_bound = false;
        for (uint32_t k = 0; k < step.operand_count; ++k) {
            const PlanOperand& op = plan_.operands[step.first_operand + k];
            if (op.kind == PlanOperandKind::kText) {
                if (joined.size() + op.b > kMaxFoldedText) return;
                joined.append(reinterpret_cast<const char*>(s_.data.data() + op.a), op.b);
                if (k == 0) first_bound = true;
            } else if (op.kind != PlanOperandKind::kNoText) {
                return;
            }
        }
        const bool has_value = step.operand_count == 1 ? first_bound : !joined.empty();
        plan_.operands.resize(step.first_operand);
        step.kind = PlanStepKind::kAssignFixedText;
        step.operand_count = has_value ? 1 : 0;
        if (!has_value) return;
        plan_.operands.push_back({PlanOperandKind::kPlannedText, 0, static_cast<uint32_t>(plan_.texts.size()),
                                  static_cast<uint32_t>(joined.size())});
        plan_.texts += joined;
    }

    // An operand of a joined text. The first one must be of a text type whatever happens
    // at run time; later ones may be anything that binds without a box.
    bool TextOperand(uint32_t token_index, bool first, PlanOperand& out) const {
        if (token_index >= s_.tokens.size()) return false;
        const ScriptToken& t = s_.tokens[token_index];
        switch (t.Type()) {
            case ScriptTokenType::NamedString:
            case ScriptTokenType::StringLiteral: {
                uint32_t length = 0;
                if (FixedText(t.value, length) == nullptr) return false;
                out = {PlanOperandKind::kText, 0, t.value, length};
                return true;
            }
            case ScriptTokenType::StringVariable: {
                bool global = false, fixed = false;
                int32_t index = 0;
                if (!VariableOf(t, global, fixed, index) || !fixed) return false;
                const uint32_t i = static_cast<uint32_t>(index);
                if (i >= (global ? static_cast<uint32_t>(kGlobalStringCount) : static_cast<uint32_t>(kStringCount)))
                    return false;
                out = {global ? PlanOperandKind::kGlobalString : PlanOperandKind::kString, 0, i};
                return true;
            }
            case ScriptTokenType::StringVariableWord: {
                const char* name = FixedName(t);
                if (name == nullptr) return false;
                if (name == kHeroNameWord) {
                    out = {PlanOperandKind::kHeroName};
                } else if (name == kTempGlobalStringWord) {
                    out = {PlanOperandKind::kTempGlobalString};
                } else if (name == kGeneralStringWord) {
                    out = {PlanOperandKind::kGeneralString};
                } else {
                    out = {PlanOperandKind::kNoText};  // binds nothing: an empty text
                }
                return true;
            }
            case ScriptTokenType::Local:
            case ScriptTokenType::LocalNumber:
            case ScriptTokenType::LocalString:
                if (first) return false;  // its type decides the assignment's mode
                out = {PlanOperandKind::kLocalText, 0, token_index, t.value};
                return true;
            default:
                break;
        }
        if (first) return false;
        switch (t.Type()) {
            case ScriptTokenType::Command:
            case ScriptTokenType::Word:
            case ScriptTokenType::NamedNumber:
            case ScriptTokenType::IntegerLiteral:
            case ScriptTokenType::FlagWord:
                out = {PlanOperandKind::kNoText};
                return true;
            case ScriptTokenType::FlagVariable: {
                // Bound as a number and not joined; only an index inside the table binds
                // without a box.
                PlanOperand number;
                if (!NumberOperand(token_index, number) || number.kind == PlanOperandKind::kFlagAtCell ||
                    number.kind == PlanOperandKind::kGlobalFlagAtCell)
                    return false;
                out = {PlanOperandKind::kNoText};
                return true;
            }
            default:
                return false;
        }
    }

    const CompiledScript& s_;
    // 1 for each data byte a store can write.
    std::vector<uint8_t> reachable_;
    ExecutionPlan plan_;
};

}  // namespace

std::shared_ptr<const ExecutionPlan> MakeExecutionPlan(const CompiledScript& script, int64_t pending_target) {
    return PlanBuilder(script, pending_target).Build();
}

}  // namespace mirt
