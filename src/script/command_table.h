#pragma once
// The fixed table of script commands: name, handler and whether the command also runs while a
// selection executes its choice blocks ahead of the choice (look-ahead mode).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;

// A command handler: the engine state, the statement's argument count and its bound
// parameters. It returns the value for a pending assignment target, or nothing.
using ScriptCommandHandler = std::optional<ScriptValue> (*)(EngineState& engine, int32_t argc,
                                                           ParameterArea& params);

struct ScriptCommandEntry {
    const char* name;              // compared exactly, with letter case; "" for the terminator
    ScriptCommandHandler handler;  // null: the statement does nothing
    int32_t look_ahead_runnable;   // 1: also runs in look-ahead mode
};

inline constexpr int kScriptCommandCount = 279;

// The 279 entries in their fixed order followed by the terminator (index 279). A Command
// token caches an entry's index, so the order is part of the table.
std::span<const ScriptCommandEntry> ScriptCommandTable();
const ScriptCommandEntry& ScriptCommandTerminator();

// Index of the command of that name, or -1.
int FindScriptCommand(std::string_view name);
inline bool IsScriptCommandName(std::string_view name) { return FindScriptCommand(name) >= 0; }

// The entry of a Command token: `cache` is the token's extra field (index + 1, 0 = not looked
// up yet). A name that is not in the table gives the terminator and caches nothing. In
// look-ahead mode an entry that does not run there is replaced by the terminator.
const ScriptCommandEntry& LookUpScriptCommand(uint32_t& cache, const char* name, bool look_ahead);

}  // namespace mirt
