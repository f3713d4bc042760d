#pragma once
// The settings and system commands: the save, load and font pop-ups, the player's settings
// (text speed, automatic wait, transition quality and skipping, full screen), questions,
// the mouse cursor, files extracted from the component archives, the local date and time
// and the play time.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;
struct SystemConfig;

std::optional<ScriptValue> CommandSavePopMenu(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandLoadPopMenu(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandFontPopMenu(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTextSpeedSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTextSpeedGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAutoSpeedSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAutoSpeedGet(EngineState& engine, int32_t argc, ParameterArea& params);
// The same handler serves TransitionMode.
std::optional<ScriptValue> CommandTransitionModeSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTransitionModeGet(EngineState& engine, int32_t argc, ParameterArea& params);
// The same handler serves TransitionSkip.
std::optional<ScriptValue> CommandTransitionSkipSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTransitionSkipGet(EngineState& engine, int32_t argc, ParameterArea& params);
// The same handler serves FullScreenMode.
std::optional<ScriptValue> CommandFullScreenModeSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandFullScreenModeGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandConfirmation(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandCursorShow(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandCursorHide(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandCursorLoad(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandCursorAutoHide(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMouseXPointGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMouseYPointGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMousePointSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandFileExtract(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandFileExtractDialog(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandFileExistCheck(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandDebugModeCheck(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandYear(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMonth(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandDay(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandHour(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMinute(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSecond(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandMillisecond(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandWeek(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandPlayTime(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandPlayTimeReset(EngineState& engine, int32_t argc, ParameterArea& params);

// The stored TransitionMode of a script's quality value (-2 or less off, -1 speed, 0
// normal, 1 or more quality), and the particle step skip of a stored value.
int32_t StoredTransitionMode(int32_t script_value);
int32_t ParticleStepSkipOf(int32_t stored_mode);

// Writes a file's bytes; true only when every byte and the close succeeded.
using ExtractWriter = std::function<bool(const std::string& host_path, const std::vector<uint8_t>& bytes)>;

// Copies a component-archive entry to a file: the destination is a name in the game folder,
// or with the dialog the place the player chooses (starting with `destination_cp932`).
// The box "ComponentFile Access Error" names a missing entry. True on success.
bool ExtractComponentFile(EngineState& engine, std::string_view entry_cp932, std::string_view destination_cp932,
                          bool with_dialog, const ExtractWriter& writer);

// The folder the save files live in, as a host path (the game folder when none is set).
std::string SaveFolderHostPath(const SystemConfig& config);

}  // namespace mirt
