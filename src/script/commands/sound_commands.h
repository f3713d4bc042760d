/*
 * Voices are addressed by number, and a command that needs an existing voice leaves the sound
 * alone when the number has none. Results follow two patterns: most voice commands return nullopt,
 * while the group volume, silent and automode-skip commands return a number, or an empty value
 * when the argument count does not fit. The commands return without waiting for a fade to finish;
 * only CommandSoundPlayWait holds the script back on purpose.
 */
#pragma once
// The commands of the sound voices and the sound groups, thin adapters onto the engine
// state's SoundManager, and the choice of the groups whose voices belong to the history.
// SoundPlay adds what the manager does not know: muting (SilentSoundList, and voices of
// automode-skip groups while text is skipped) and the voice names of the text page.
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;

// The two load commands replace whatever voice has the number and do not start the new one.
std::optional<ScriptValue> CommandSoundLoad(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundLoadStream(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundDelete(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundDeleteToFade(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundPlayLoop(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundPlay(EngineState& engine, int32_t argc, ParameterArea& params);
// Marks the voice to be deleted when it finishes, so this form suits a sound that is played a
// single time.
std::optional<ScriptValue> CommandSoundPlayOneOnly(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundStop(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundStopToFade(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundLoopSet(EngineState& engine, int32_t argc, ParameterArea& params);
// Returns 0 both for a voice that does not loop and for a number without a voice.
std::optional<ScriptValue> CommandSoundLoopGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundVolume(EngineState& engine, int32_t argc, ParameterArea& params);
// Takes the number, the target volume and an optional time in milliseconds; with fewer than two
// arguments no fade is started.
std::optional<ScriptValue> CommandSoundVolumeToFade(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundStopALL(EngineState& engine, int32_t argc, ParameterArea& params);
// Returns at once for a looping or absent voice, and ends early when skipping or a stop request
// comes in.
std::optional<ScriptValue> CommandSoundPlayWait(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundPlayCheck(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundSilentSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundSilentGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundGroupSet(EngineState& engine, int32_t argc, ParameterArea& params);
// For the volume, silent and automode-skip setters, passing only the group number reads the
// setting without changing it.
std::optional<ScriptValue> CommandSoundGroupVolumeSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundGroupVolumeSetToFade(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundGroupVolumeGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundGroupSilentSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundGroupSilentSetToFade(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundGroupSilentGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundGroupAutomodeSkipSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundGroupAutomodeSkipGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSoundGroupRestrainTarget(EngineState& engine, int32_t argc, ParameterArea& params);
// The arguments are the group numbers themselves, and a new list replaces the old one as a whole.
std::optional<ScriptValue> CommandHistorySoundGroupSet(EngineState& engine, int32_t argc, ParameterArea& params);

}  // namespace mirt
