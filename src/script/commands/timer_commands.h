/*
 * Declares four handlers with one common signature. Only CommandTimerGet hands a value back; the
 * two waits block the calling script until their time is up or something ends them early.
 */
#pragma once
// The waits and timers: Wait, TimerStart, TimerWait and TimerGet.
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;

std::optional<ScriptValue> CommandWait(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTimerStart(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTimerWait(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTimerGet(EngineState& engine, int32_t argc, ParameterArea& params);

}  // namespace mirt
