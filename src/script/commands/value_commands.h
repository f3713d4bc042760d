#pragma once
// The commands that compute values: the assignment "=", Random, sin, cos, tan,
// StringLength, NumberToString and FlagReset.
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;

std::optional<ScriptValue> CommandAssign(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandRandom(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSin(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandCos(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTan(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandStringLength(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandNumberToString(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandFlagReset(EngineState& engine, int32_t argc, ParameterArea& params);

// A random number of m values (0 .. m-1) from the C-runtime generator, as Random draws it.
// Ranges up to 32767 values keep the single-draw sequence; larger ones combine draws. A
// range of 0 values gives 0.
int64_t RandomBelow(int64_t m);

// The degree functions: trunc(f(degrees * pi / 180) * 1000 + 0.4); a result outside the
// 32-bit range (tan near 90 degrees) gives INT32_MIN.
int32_t ScaledTrigonometry(double (*f)(double), int32_t degrees);

}  // namespace mirt
