/*
 * Feeds and records pages of text and stores the settings of the history viewer. The page commands
 * gather their layer numbers with LayerNumbers and hand them to the engine's text output, doing
 * nothing when there is none. The settings commands only write fields, some in the engine state
 * and some in the system config, and several pair a value with a `_set` flag that says whether it
 * applies. HistoryMode alone runs the viewer.
 */
#include "script/commands/history_commands.h"

#include <algorithm>
#include <vector>

#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/text_output.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// The layer numbers among the first `limit` parameters (omitted ones left out).
std::vector<int32_t> LayerNumbers(int32_t argc, const ParameterArea& params, int32_t limit) {
    std::vector<int32_t> numbers;
    // The limit counts parameter places, not the numbers found. An omitted parameter uses up a
    // place: 3, omitted, 5 gives {3, 5}, and with a limit of 2 it gives only {3}.
    const int32_t count = std::min({argc, limit, int32_t{ParameterArea::kCapacity}});
    for (int32_t i = 0; i < count; ++i)
        if (params.IsNumber(i)) numbers.push_back(params.Number(i));
    return numbers;
}

}  // namespace

std::optional<ScriptValue> CommandPF(EngineState& engine, int32_t argc, ParameterArea& params) {
    TextOutput* out = TextOutputOf(engine);
    if (out == nullptr) return std::nullopt;
    const std::vector<int32_t> layers = LayerNumbers(argc, params, ParameterArea::kCapacity);
    // The flag tells a PF without parameters from one whose parameters were all omitted, since the
    // list is empty in both cases.
    FeedTextPage(*out, layers, argc == 0);
    return std::nullopt;
}

std::optional<ScriptValue> CommandHistoryMode(EngineState& engine, int32_t, ParameterArea&) {
    engine.HistoryLoop();
    return std::nullopt;
}

std::optional<ScriptValue> CommandHistoryReset(EngineState& engine, int32_t, ParameterArea&) {
    ClearHistory(engine);
    return std::nullopt;
}

std::optional<ScriptValue> CommandHistoryRecord(EngineState& engine, int32_t argc, ParameterArea& params) {
    TextOutput* out = TextOutputOf(engine);
    if (out == nullptr) return std::nullopt;
    // Layers beyond the first 16 are not part of the page.
    RecordHistory(*out, LayerNumbers(argc, params, kHistoryRecordLayerMax));
    return std::nullopt;
}

std::optional<ScriptValue> CommandHistoryTextColor(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    engine.history_text_colour = params.Number(0);
    // With one parameter the second colour keeps its earlier value.
    if (argc >= 2) engine.history_text_colour_already = params.Number(1);
    engine.history_text_colour_set = 1;
    return std::nullopt;
}

std::optional<ScriptValue> CommandHistoryWindowSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) {
        // Without parameters only the flag is cleared; the layer number stays stored.
        engine.history_window_set = 0;
        return std::nullopt;
    }
    engine.history_window_set = 1;
    engine.history_window_layer = params.Number(0);
    // The rectangle needs all four of its numbers. With 2 to 4 parameters only the layer is set
    // and its text rectangle is left alone.
    if (argc >= 5 && engine.layer_manager != nullptr) {
        // The viewer's text rectangle; the layer's text cursor stays where it is.
        if (GraphicLayer* layer = engine.layer_manager->FindLayer(engine.history_window_layer))
            layer->text_rect = Rect{params.Number(1), params.Number(2), params.Number(3), params.Number(4)};
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandHistorySoundIconSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 3) return std::nullopt;
    engine.history_voice_icon_layer = params.Number(0);
    engine.history_voice_icon_x = params.Number(1);  // the normal cell
    engine.history_voice_icon_y = params.Number(2);  // the focused cell
    engine.history_voice_icon_set = 1;
    return std::nullopt;
}

std::optional<ScriptValue> CommandHistorySoundNumberSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    SystemConfig& config = engine.config();
    if (argc < 1) {
        // The number itself is kept; the flag alone switches it off.
        config.history_sound_number_set = 0;
        return std::nullopt;
    }
    config.history_sound_number = params.Number(0);
    config.history_sound_number_set = 1;
    return std::nullopt;
}

std::optional<ScriptValue> CommandHistoryExitToNext(EngineState& engine, int32_t argc, ParameterArea& params) {
    SystemConfig& config = engine.config();
    // Any number other than 0 is stored as 1. Without a parameter nothing changes, so the command
    // then just reports the setting.
    if (argc >= 1) config.history_exit_to_next = params.Number(0) != 0 ? 1 : 0;
    return ScriptValue::MakeNumber(config.history_exit_to_next != 0 ? 1 : 0);
}

std::optional<ScriptValue> CommandAreaSetHistoryPageSize(EngineState& engine, int32_t argc, ParameterArea& params) {
    // Any number is kept; a page step still moves at least one page.
    if (argc >= 1) engine.history_page_size = params.Number(0);
    // The value is returned after the change, so a call with a parameter gives back the new size
    // and one without gives the present size.
    return ScriptValue::MakeNumber(engine.history_page_size);
}

}  // namespace mirt
