#pragma once
// The text-output commands: StrOut, StrOutNW, StrOutNWC (one character of each text per
// run; the executor runs the statement again until every text is typed) and LF.
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;

std::optional<ScriptValue> CommandStrOut(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandStrOutNW(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandStrOutNWC(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandLF(EngineState& engine, int32_t argc, ParameterArea& params);

}  // namespace mirt
