/*
 * Declares the script commands that work on numbered graphic layers and on the game window,
 * grouped by the source file that implements them. The handlers share one signature, taking the
 * engine, the parameter count and the parameter area. The loading and list commands reach their
 * layers through the engine's layer manager and return no value to the script.
 */
#pragma once
// The graphic layer commands: loading images into numbered layers and moving, copying,
// filtering, fading, scaling, rotating, showing, hiding, swapping and deleting them, the
// waits for their animations, and the game window's title and icon.
#include <cstdint>
#include <optional>
#include <string>

#include "script/script_value.h"

namespace mirt {

// References are all the declarations need, so forward declarations keep the engine's headers out
// of the includers.
class EngineState;
class ParameterArea;

// Loading (graphic_layer_commands_load.cpp).
std::optional<ScriptValue> CommandGraphicLoad(EngineState& engine, int32_t argc, ParameterArea& params);
// Only a surface that is of the masked type after the load turns additive, so loading without a
// mask keeps its normal blending.
std::optional<ScriptValue> CommandGraphicLoadADD(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicLoadSUB(EngineState& engine, int32_t argc, ParameterArea& params);
// Hides the layer before loading, even when the parameter count fits no load.
std::optional<ScriptValue> CommandGraphicLoadHide(EngineState& engine, int32_t argc, ParameterArea& params);
// Hides only after a load of two to five parameters, so a visible layer stays shown while its
// image is loading.
std::optional<ScriptValue> CommandGraphicLoadHideADD(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicLoadHideSUB(EngineState& engine, int32_t argc, ParameterArea& params);

// The layer list and visibility (graphic_layer_commands_list.cpp).
std::optional<ScriptValue> CommandGraphicShow(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicHide(EngineState& engine, int32_t argc, ParameterArea& params);
// Also clears the engine's current text layer pointer if it refers to the deleted layer.
std::optional<ScriptValue> CommandGraphicDelete(EngineState& engine, int32_t argc, ParameterArea& params);
// One of the two layers may be missing: swapping 3 and 7 when only 3 exists renumbers it to 7.
std::optional<ScriptValue> CommandGraphicSwap(EngineState& engine, int32_t argc, ParameterArea& params);
// Replaces any layer that already has this number. Kinds 1 to 4 select sepia, grayscale, negative
// and none.
std::optional<ScriptValue> CommandGraphicFilter(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicMove(EngineState& engine, int32_t argc, ParameterArea& params);
// Parameters 6 and 7 are the right and bottom edges: 10, 20, 110, 70 copies an area of 100 by 50.
std::optional<ScriptValue> CommandGraphicCopy(EngineState& engine, int32_t argc, ParameterArea& params);
// Parameters 6 and 7 are a width and a height, so the same area is 10, 20, 100, 50.
std::optional<ScriptValue> CommandGraphicCopy2(EngineState& engine, int32_t argc, ParameterArea& params);
// The picture is taken at the window's client size, or at the configured size when there is no
// window.
std::optional<ScriptValue> CommandGraphicCache(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicCacheDelete(EngineState& engine, int32_t argc, ParameterArea& params);
// Sets the rectangle without making the layer the current text layer.
std::optional<ScriptValue> CommandGraphicTextRect(EngineState& engine, int32_t argc, ParameterArea& params);

// Animations and their waits (graphic_layer_commands_motion.cpp).
std::optional<ScriptValue> CommandGraphicScroll(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicScrollLoop(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicScrollWait(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicTransmittance(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicTransmittanceScroll(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicTransmittanceScrollWait(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicScale(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicScaleCenter(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicScaleScroll(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicRotate(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicRotateCenter(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicRotateScroll(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandGraphicRotateScrollLoop(EngineState& engine, int32_t argc, ParameterArea& params);

// The game window (graphic_layer_commands_window.cpp).
// Gives the game window a new title (also the default comment of a save).
void SetWindowTitle(EngineState& engine, const std::string& title);
std::optional<ScriptValue> CommandWindowNameSet(EngineState& engine, int32_t argc, ParameterArea& params);
std::optional<ScriptValue> CommandWindowIconChange(EngineState& engine, int32_t argc, ParameterArea& params);

}  // namespace mirt
