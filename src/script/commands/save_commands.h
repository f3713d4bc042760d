/*
 * Gives the script's save statements one handler each, in a common shape, so that the code running
 * statements can call them without knowing how slots are stored. A handler gets the engine, the
 * count of parameters given and the area that holds them. It reports through
 * std::optional<ScriptValue>, where an empty optional stands for a statement that yields no value.
 */
#pragma once
// The save commands: checking, saving, loading, copying and deleting slots, changing their
// comment and picture, laying a slot out on a layer (GraphicCreateSaveData with the
// SaveDataDisplay settings), the index text, and writing the system files on request.
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

// Both classes appear below as references alone, so these declarations are enough; a source that
// uses their members includes their headers itself.
class EngineState;
class ParameterArea;

// argc is how many parameters the statement was given, which lets a handler tell an optional
// parameter left out from one given as 0.
std::optional<ScriptValue> CommandSaveDataCheck(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSaveDataDelete(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSaveDataSave(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSaveDataLoad(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSaveDataCopy(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSaveDataThumbnailChange(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSaveDataCommentChange(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSaveDataDisplaySetToFont(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSaveDataDisplaySetToGraphic(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSaveDataDisplaySetToDate(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSaveDataDisplaySetToComment1(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSaveDataDisplaySetToComment2(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicCreateSaveData(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandSystemDataWrite(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAlreadyDataWrite(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandIndex(EngineState& engine, int32_t argc, ParameterArea& params);

}  // namespace mirt
