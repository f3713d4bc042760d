/*
 * The declared functions share one signature: the engine to act on, the number of arguments
 * passed, and the area they are read from. The result is an optional ScriptValue, which is nullopt
 * where a command has nothing to report, including when it ignores unsuitable arguments. A caller
 * therefore cannot tell a refused setter from a successful one by its result.
 */
#pragma once
// The commands that set, clear, query and configure the skip, read-skip and auto modes,
// define their icons, and the small switches beside them (saving and loading from the
// menu, the sub-menu, no waits over read text, voices stopped by a click).
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

// Forward declarations are enough because both types appear here only as references; the source
// file includes their full definitions.
class EngineState;
class ParameterArea;

// Acts on the top frame, whereas the two resets below clear the engine-wide modes and ignore their
// arguments.
std::optional<ScriptValue> CommandScriptSkipMode(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandScriptSkipReset(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAllSkipModeReset(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSkipModeSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSkipModeReset(EngineState& engine, int32_t argc, ParameterArea& params);
// The three Check commands return exactly 1 or 0, whatever non-zero value the flag holds.
std::optional<ScriptValue> CommandSkipModeCheck(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAutoModeSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAutoModeReset(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAutoModeCheck(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAlreadySkipModeSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAlreadySkipModeReset(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAlreadySkipModeCheck(EngineState& engine, int32_t argc, ParameterArea& params);
// The three CancelLKey commands return the stored byte after any change, so a script can read a
// setting by passing no argument.
std::optional<ScriptValue> CommandSkipModeCancelLKey(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAutoModeCancelLKey(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAlreadySkipModeCancelLKey(EngineState& engine, int32_t argc, ParameterArea& params);
// Any non-zero argument counts as 1 here, unlike the Enable commands below, which accept only 0
// and 1.
std::optional<ScriptValue> CommandAlreadyNoWaitModeSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAlreadyNoWaitModeGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandDefaultKeyinSoundStopSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandDefaultKeyinSoundStopGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSaveEnableMode(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandLoadEnableMode(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSubMenuEnableMode(EngineState& engine, int32_t argc, ParameterArea& params);
// The four icon commands take five numbers in the same order: layer, x, y, sprite layer and cell.
// They differ only in which icon slot they fill.
std::optional<ScriptValue> CommandIconSetAutoMode(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandIconSetAlreadySkip(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandIconSetSkip(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandIconSetAlready(EngineState& engine, int32_t argc, ParameterArea& params);

}  // namespace mirt
