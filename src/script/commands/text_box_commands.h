#pragma once
// The commands of the text-entry box over the game picture: TextBoxSet opens one (a second
// replaces the first), TextBoxDelete removes it, TextBoxStringGet and TextBoxStringSet read
// and replace its text. The box lives on the window thread; each command waits there.
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

class EngineState;
class ParameterArea;

std::optional<ScriptValue> CommandTextBoxSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTextBoxDelete(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTextBoxStringGet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTextBoxStringSet(EngineState& engine, int32_t argc, ParameterArea& params);

}  // namespace mirt
