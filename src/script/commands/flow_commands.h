#pragma once
// The commands that steer a script: If / if, TTE, ScriptJump, ScriptCall, Return, Restart
// and ScriptExit.
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;

std::optional<ScriptValue> CommandIf(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTte(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandScriptJump(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandScriptCall(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandReturn(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandRestart(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandScriptExit(EngineState& engine, int32_t argc, ParameterArea& params);

// Passes over the block that follows the running statement of the top frame: when the next
// statement is a "{" with a matching brace, the next position becomes that brace's slot.
void SkipFollowingBlock(EngineState& engine);

}  // namespace mirt
