#pragma once
// The CD, MIDI and movie commands: thin adapters onto the process-wide CD player, the
// MIDI player and the movie player. The engine state keeps the track a script last asked
// for and its repeat flag (saved with the game and played again after a load).
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;

std::optional<ScriptValue> CommandCD(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandCDPlayMode(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandCDNameSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandCDWait(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandCDPlayTime(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandCDSilentSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandCDSilentGet(EngineState& engine, int32_t argc, ParameterArea& params);

std::optional<ScriptValue> CommandMIDIPlay(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMIDIStop(EngineState& engine, int32_t argc, ParameterArea& params);

std::optional<ScriptValue> CommandMoviePlay(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMovieVolumeSet(EngineState& engine, int32_t argc, ParameterArea& params);

// After a load: the restored track plays again with its repeat flag, or the CD stops.
void ReplayCdAfterLoad(EngineState& engine);

}  // namespace mirt
