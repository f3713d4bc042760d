/*
 * Runs the choices a script offers and stores their settings. The six choosing commands go through
 * Choose, which marks the kind of choice in the engine while RunSelection does the work, then
 * clears the mark. The settings commands only store values and return at once: in the
 * configuration, in the engine itself or, for SelectID, in the top script frame.
 */
#include "script/commands/selection_commands.h"

#include "graphics/layers/graphic_layer.h"
#include "graphics/text/font_table.h"
#include "script/commands/flow_commands.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/save/save_slots.h"
#include "script/script_frame.h"
#include "script/selection.h"
#include "script/text_output.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// Taken when SelectMode 0 comes without a focused colour; the other three colours fall back to -1.
constexpr int32_t kDefaultFocusedColour = 0xF2D51F;

// kind is 1 for the Select commands and 2 for the MouseSelect ones. The choice made does not come
// back as the statement's value.
std::optional<ScriptValue> Choose(EngineState& engine, int32_t kind, int32_t argc, ParameterArea& params,
                                  SelectTiming timing) {
    if (kind == 2) {
        // MouseSelect also keeps the snapshot a save during the choice takes its state from
        // (slot 0 is saved by every selection).
        const ScriptFrame* top = engine.top_frame;
        // Written before selection_kind is set and the choice starts, so the snapshot holds the
        // state from ahead of the choice. A nonzero area_script in the top frame, or saving
        // switched off, leaves it out.
        if (top != nullptr && top->area_script == 0 && engine.config().save_enabled.load() != 0)
            SaveNamed(engine, kSnapshotFileName, std::nullopt);
    }
    engine.selection_kind = kind;
    RunSelection(engine, argc, params, timing);
    engine.selection_kind = 0;
    return std::nullopt;
}

// A given parameter is stored first and the new value returned; without one the mask is returned
// unchanged. The Get commands can therefore also set.
int32_t MaskCommand(int32_t& mask, int32_t argc, const ParameterArea& params) {
    if (argc >= 1) mask = params.Number(0);
    return mask;
}

}  // namespace

std::optional<ScriptValue> CommandSelect(EngineState& engine, int32_t argc, ParameterArea& params) {
    return Choose(engine, 1, argc, params, SelectTiming::kNone);
}
std::optional<ScriptValue> CommandSelectTTE(EngineState& engine, int32_t argc, ParameterArea& params) {
    return Choose(engine, 1, argc, params, SelectTiming::kTte);
}
std::optional<ScriptValue> CommandSelectTTELoop(EngineState& engine, int32_t argc, ParameterArea& params) {
    return Choose(engine, 1, argc, params, SelectTiming::kTteLoop);
}
std::optional<ScriptValue> CommandMouseSelect(EngineState& engine, int32_t argc, ParameterArea& params) {
    return Choose(engine, 2, argc, params, SelectTiming::kNone);
}
std::optional<ScriptValue> CommandMouseSelectTTE(EngineState& engine, int32_t argc, ParameterArea& params) {
    return Choose(engine, 2, argc, params, SelectTiming::kTte);
}
std::optional<ScriptValue> CommandMouseSelectTTELoop(EngineState& engine, int32_t argc, ParameterArea& params) {
    return Choose(engine, 2, argc, params, SelectTiming::kTteLoop);
}

std::optional<ScriptValue> CommandCaseBlock(EngineState& engine, int32_t, ParameterArea&) {
    SkipFollowingBlock(engine);
    return std::nullopt;
}

// With mode 0 a colour left out is reset, not kept: parameters 0 and 255 give focused_colour 255
// and -1 for the other three. Modes 1 and 2 leave the colours alone, and an unknown mode changes
// nothing.
std::optional<ScriptValue> CommandSelectMode(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    SelectModeSettings& mode = engine.config().select_mode;
    switch (params.Number(0)) {
        case 0:
            mode.mode = 0;
            mode.focused_colour = argc >= 2 ? params.Number(1) : kDefaultFocusedColour;
            mode.normal_colour = argc >= 3 ? params.Number(2) : -1;
            mode.already_focused_colour = argc >= 4 ? params.Number(3) : -1;
            mode.already_normal_colour = argc >= 5 ? params.Number(4) : -1;
            break;
        case 1:
            mode.mode = 1;
            break;
        case 2:
            mode.mode = 2;
            // Layer and cell are taken only as a pair; if one is missing, both keep their earlier
            // values.
            if (argc >= 3) {
                mode.picture_layer = params.Number(1);
                mode.picture_cell = params.Number(2);
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandSelectPosition(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    SelectPositionSettings& place = engine.config().select_position;
    place.layer = params.Number(0);
    // x and y count only together: parameters 2 and 40 give layer 2 at (0, 0), not (40, 0).
    place.x = argc >= 3 ? params.Number(1) : 0;
    place.y = argc >= 3 ? params.Number(2) : 0;
    if (argc >= 5) {
        place.dx = params.Number(3);
        place.dy = params.Number(4);
    } else {
        // One line of the current text window's font a choice.
        place.dx = 0;
        // The height is read once, now, so a later change of font does not alter dy. A height of
        // 24 gives a step of (0, 24); without a text layer or text output it is (0, 0).
        const GraphicLayer* text = CurrentTextLayer(engine);
        const TextOutput* out = TextOutputOf(engine);
        place.dy = text != nullptr && out != nullptr ? out->fonts().GetSlot(text->font_slot).log_font.height : 0;
    }
    return std::nullopt;
}

// Parameters left out reset the values: with none, the type becomes 0 and the time -1.
std::optional<ScriptValue> CommandSelectTransitionSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    engine.selection_transition_type = argc >= 1 ? params.Number(0) : 0;
    engine.selection_transition_time = argc >= 2 ? params.Number(1) : -1;
    return std::nullopt;
}

std::optional<ScriptValue> CommandSelectFunctionSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc >= 1) engine.select_area_mask = params.Number(0);
    return std::nullopt;
}
std::optional<ScriptValue> CommandSelectFunctionGet(EngineState& engine, int32_t argc, ParameterArea& params) {
    return ScriptValue::MakeNumber(MaskCommand(engine.select_area_mask, argc, params));
}
std::optional<ScriptValue> CommandMouseSelectFunctionSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc >= 1) engine.mouse_select_area_mask = params.Number(0);
    return std::nullopt;
}
std::optional<ScriptValue> CommandMouseSelectFunctionGet(EngineState& engine, int32_t argc, ParameterArea& params) {
    return ScriptValue::MakeNumber(MaskCommand(engine.mouse_select_area_mask, argc, params));
}

// The id belongs to the top frame. select_id_set tells a stored 0 from no id at all, while a
// stored -1 reads the same as none.
std::optional<ScriptValue> CommandSelectID(EngineState& engine, int32_t argc, ParameterArea& params) {
    ScriptFrame* frame = engine.top_frame;
    if (frame == nullptr) return ScriptValue::MakeNumber(-1);
    if (argc >= 1) {
        frame->select_id = params.Number(0);
        frame->select_id_set = 1;
    }
    return ScriptValue::MakeNumber(frame->select_id_set != 0 ? frame->select_id : -1);
}

}  // namespace mirt
