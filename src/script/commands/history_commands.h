#pragma once
// The history commands: the page feed PF, recording pages (HistoryRecord), emptying the
// history, opening the viewer from a script (HistoryMode), and the viewer's settings:
// text colours, list mode with its window, the voice icon, the replay voice number,
// closing past the newest page, and the page size of a page step.
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;

// At most this many layers are recorded as one page by HistoryRecord.
inline constexpr int32_t kHistoryRecordLayerMax = 16;

std::optional<ScriptValue> CommandPF(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandHistoryMode(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandHistoryReset(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandHistoryRecord(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandHistoryTextColor(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandHistoryWindowSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandHistorySoundIconSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandHistorySoundNumberSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandHistoryExitToNext(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetHistoryPageSize(EngineState& engine, int32_t argc, ParameterArea& params);

}  // namespace mirt
