#pragma once
// The text and font commands: the current text window and the text window group, text
// colours and font slots of layers, the ten font slot definitions, the two bitmap fonts,
// and StrIn, which reads back the text shown on a layer.
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;
struct SystemConfig;

// Current text layer number := n; when layer n exists it becomes the current text layer
// (else the pointer keeps its old value). True when the layer was found (false also
// without a layer manager). The start of each run selects layer 10 with it.
bool SelectTextLayer(EngineState& engine, int32_t n);
// Appends a layer number to the text window group (the start of each run appends layer
// 10); a full group of 16 keeps its numbers and drops the new one.
void AppendToTextWindowGroup(SystemConfig& config, int32_t layer);

std::optional<ScriptValue> CommandTextWindowSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandDefaultTextWindowGroup(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandFontSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTextColor(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTextShadowColor(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTextBorderColor(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTextAlreadyColor(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandDefaultFontEffect(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandDefaultTextShadowColor(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandDefaultTextBorderColor(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandDefaultFontSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandRubyFontSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicFontSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicFont(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandOriginalFontSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandOriginalFont(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandStrIn(EngineState& engine, int32_t argc, ParameterArea& params);

}  // namespace mirt
