#pragma once
// The sprite and screen commands: numbered script sprites on layers and the wait for
// their animation; freezing and releasing the screen; the screen transitions, rule-image
// wipes and shakes; snow and sakura on and off.
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;

std::optional<ScriptValue> CommandSpriteCreate(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSpriteCreateHide(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSpriteShow(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSpriteHide(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSpriteMove(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSpriteDelete(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSpriteMotionWait(EngineState& engine, int32_t argc, ParameterArea& params);

std::optional<ScriptValue> CommandDrawStop(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandDrawStart(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTransition(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandUserTransition(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandEffect(EngineState& engine, int32_t argc, ParameterArea& params);
// SnowEffect and Snow.
std::optional<ScriptValue> CommandSnowEffect(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSakuraEffect(EngineState& engine, int32_t argc, ParameterArea& params);

}  // namespace mirt
