/*
 * Declares script command handlers that share one signature, so they fit a single function pointer
 * type: the engine to act on, the number of parameters and the parameters themselves. Settings
 * live in the engine state or in a layer, not in the handlers, so a setter's effect outlasts its
 * call. The optional result is empty for a command that yields no value.
 */
#pragma once
// The key-wait commands (KeyWait and its variants, the layers shown or hidden while a key
// wait runs, the key-wait icon), the area commands that define the system areas and the
// script areas, SubMenuScript, TextWindowInvisible and NowScriptStateGet.
#include <cstdint>
#include <optional>

#include "script/script_value.h"

namespace mirt {

// Forward declarations are enough because the signatures use both types by reference only.
// ScriptValue is returned inside an optional, so callers need its full definition.
class EngineState;
class ParameterArea;

// The four wait commands ignore argc and params. They block the calling script until the wait
// ends, except that KeyWaitNA can return at once.
std::optional<ScriptValue> CommandKeyWait(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandKeyWaitNA(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandKeyWaitTTE(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandKeyWaitTTELoop(EngineState& engine, int32_t argc, ParameterArea& params);
// Both list commands accept more parameters than a list can hold and drop the surplus.
std::optional<ScriptValue> CommandKeyWaitGraphicShow(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandKeyWaitGraphicHide(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandKeyWaitIcon(EngineState& engine, int32_t argc, ParameterArea& params);
// Does nothing unless there are exactly four parameters and the layer exists.
std::optional<ScriptValue> CommandKeyWaitIconPositionSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandKeyWaitIconNumber(EngineState& engine, int32_t argc, ParameterArea& params);

// The area setters return no value, so a script cannot tell from the result whether its parameters
// were accepted.
std::optional<ScriptValue> CommandAreaSetHistoryMode(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetSkip(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetAlreadySkip(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetAutoMode(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetWindowErase(EngineState& engine, int32_t argc, ParameterArea& params);
// Among the area commands only the two Check commands return a value: 1 when the area is enabled,
// otherwise 0.
std::optional<ScriptValue> CommandAreaSetSkipCheck(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetAlreadySkipCheck(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetHistoryNext(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetHistoryPrev(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetHistoryPageNext(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetHistoryPagePrev(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetHistoryLast(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetHistoryHead(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetHistoryExit(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetHistoryMouseR(EngineState& engine, int32_t argc, ParameterArea& params);
// This command and the two Indicate commands find their node by number in the same collection.
// Reusing a number redefines the existing area instead of adding a second one.
std::optional<ScriptValue> CommandAreaSetMouseLeftScript(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetIndicate(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandAreaSetHistoryIndicate(EngineState& engine, int32_t argc, ParameterArea& params);

// Without parameters the command drops the script and restores the window's popup menu.
std::optional<ScriptValue> CommandSubMenuScript(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandTextWindowInvisible(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandNowScriptStateGet(EngineState& engine, int32_t argc, ParameterArea& params);

}  // namespace mirt
