#pragma once
// The execution plan of a compiled script: every code position decoded once into the shape
// the executor runs there, so that a plain statement costs a few loads instead of a walk
// through tokens, names and the data area.
//
// The plan is derived from the script's code words, tokens and data area; the script
// itself stays what runs and what a save writes. A plan takes as fixed only what no
// statement can change: the code words, the token records (apart from the type of a local,
// which storing into it changes, and the cached command index, which the executor reads
// each time), and the bytes of the data area that no store can reach. Stores reach the
// value of a NamedNumber or IntegerLiteral that stands in the code (computed index cells
// among them); whatever lies on such bytes is read when the statement runs, or the
// statement takes the general path. Anything unusual about a statement (a damaged token,
// a table index outside the table, a box to show, a command with a handler) takes the
// general path too, which does exactly what it did before plans existed.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiled_script.h"

namespace mirt {

enum class PlanStepKind : uint8_t {
    kGeneral,       // the full path: command lookup, binding, handler, store
    kTarget,        // a value token where a statement begins: the pending target
    kPassOver,      // a lone word or text: the target is dropped; `next` passes an else block
    kAssignNumber,  // "=" of one number, or of number, operator, number
    kAssignText,    // "=" whose first operand is a text: the texts joined
    kAssignFixedText,  // "=" of fixed texts only: the join made once, operand 0 (if any)
    kCommand,       // a command with a handler, its parameters bound from planned operands
};

enum class PlanOperandKind : uint8_t {
    // Numbers (kAssignNumber).
    kDataNumber,       // the 32-bit value at data offset a
    kFlag,             // Flag[a], a inside the table
    kGlobalFlag,       // GlobalFlag[a], a inside the table
    kFlagAtCell,       // Flag[i], i the 32-bit value at data offset a (read when it runs)
    kGlobalFlagAtCell, // GlobalFlag[i] likewise
    kLocal,            // the local b of token a: a number while the token is a LocalNumber
    // Texts (kAssignText).
    kNoText,           // an operand that is not joined and binds without a side effect
    kText,             // b bytes at data offset a (a literal or named text)
    kString,           // String[a], a inside the table (an unset entry becomes "")
    kGlobalString,     // GlobalString[a] likewise
    kLocalText,        // the local b of token a: joined while the token is a LocalString
    kHeroName,         // the hero's name
    kTempGlobalString, // tempglobalstring (none while unset)
    kGeneralString,    // the general text variable (none while unset)
    kPlannedText,      // b bytes at offset a of ExecutionPlan::texts (kAssignFixedText)
    // Parameters of a command (kCommand), bound as the general path binds them.
    kBindNumber,       // the 32-bit value at data offset a, bound through a copy
    kBindFlag,         // Flag[a], a inside the table
    kBindGlobalFlag,   // GlobalFlag[a], a inside the table
    kBindText,         // b bytes at data offset a
};

struct PlanOperand {
    PlanOperandKind kind;
    uint8_t token_type = 0;  // parameters: the type of the bound token
    uint32_t a = 0;
    uint32_t b = 0;
};

// How a returned number or text is stored into a pending target token.
enum class PlanTargetKind : uint8_t {
    kGeneral,       // the executor's general store
    kFlag,          // Flag[index] (inside the table)
    kGlobalFlag,    // GlobalFlag[index]
    kString,        // String[index]
    kGlobalString,  // GlobalString[index]
};

struct PlanTarget {
    PlanTargetKind kind = PlanTargetKind::kGeneral;
    uint32_t index = 0;
};

struct PlanStep {
    PlanStepKind kind = PlanStepKind::kGeneral;
    char op = 0;                 // kAssignNumber with three operands: the operator
    uint16_t operand_count = 0;  // operands of an assignment, from first_operand on
    int32_t next = 0;            // the position after the statement
    uint32_t first_operand = 0;  // index into ExecutionPlan::operands
    // Assignments: the "=" token, whose cached index must name "="; commands: the command
    // token, whose cached index names the command (read when the statement runs).
    uint32_t command_token = 0;
    // Assignments: the target word just before the statement, the one it nearly always
    // stores into, and how (UINT32_MAX when there is none).
    uint32_t usual_target = UINT32_MAX;
    PlanTarget usual_store;
};

struct ExecutionPlan {
    std::vector<PlanStep> steps;        // one per code word
    std::vector<PlanOperand> operands;
    std::string texts;                  // the joins of fixed texts, one after another
    std::vector<PlanTarget> targets;    // one per token
    // Per token: 1 when the plan foresaw stores into its data value (a NamedNumber or
    // IntegerLiteral standing in the code). A store into another one makes the plan stale.
    std::vector<uint8_t> foreseen_store;
    size_t code_count = 0;
    size_t token_count = 0;
    size_t data_size = 0;

    // True when the plan was made for a script of this shape.
    bool Fits(const CompiledScript& script) const {
        return code_count == script.code.size() && token_count == script.tokens.size() &&
               data_size == script.data.size();
    }
};

// The three text variables written without an index (code page 932).
inline constexpr std::string_view kHeroNameWord = "\x8e\xe5\x90\x6c\x8c\xf6";  // the hero's name
inline constexpr std::string_view kGeneralStringWord =
    "\x94\xc4\x97\x70\x95\xb6\x8e\x9a\x95\xcf\x90\x94";  // the general text variable
inline constexpr std::string_view kTempGlobalStringWord = "tempglobalstring";

// The command-table cache value of "=" (its index in the fixed table plus one).
inline constexpr uint32_t kAssignCommandCache = 4;

// Decodes a script. `pending_target` is a token that may receive a store although it is
// not in the code (a restored frame's pending target), or -1.
std::shared_ptr<const ExecutionPlan> MakeExecutionPlan(const CompiledScript& script,
                                                       int64_t pending_target = -1);

}  // namespace mirt
