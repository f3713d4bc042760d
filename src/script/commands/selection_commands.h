#pragma once
// The selection commands: Select and MouseSelect with their TTE variants, the Case family
// (which at run time only passes its block), and the selection settings: SelectMode,
// SelectPosition, SelectTransitionSet, the area masks and SelectID.
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;

std::optional<ScriptValue> CommandSelect(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSelectTTE(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSelectTTELoop(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMouseSelect(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMouseSelectTTE(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMouseSelectTTELoop(EngineState& engine, int32_t argc, ParameterArea& params);
// Every Case-family statement at run time: the block that follows is passed.
std::optional<ScriptValue> CommandCaseBlock(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSelectMode(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSelectPosition(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSelectTransitionSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSelectFunctionSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSelectFunctionGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMouseSelectFunctionSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMouseSelectFunctionGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSelectID(EngineState& engine, int32_t argc, ParameterArea& params);

}  // namespace mirt
