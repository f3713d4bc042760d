#include "script/commands/text_commands.h"

#include <algorithm>
#include <cstring>

#include "graphics/text/font_table.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/window_base.h"
#include "platform/ui.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/script_error_box.h"
#include "script/script_frame.h"
#include "script/text_output.h"
#include "shell/saturate.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// The texts of a statement: one text on the current text window, or (layer, text) pairs.
int32_t PairCount(int32_t argc) { return std::min<int32_t>(argc / 2, kTextOutputProgressWords); }

const char* TextOf(const ParameterArea& params, int32_t i) {
    return params.IsText(i) ? params.Text(i) : nullptr;
}

GraphicLayer* FindLayer(const EngineState& engine, int32_t number) {
    return engine.layer_manager != nullptr ? engine.layer_manager->FindLayer(number) : nullptr;
}

// The first run of a statement: no text has advanced yet. Every run moves each unfinished
// text on by at least one byte, so on any later run some progress word is not 0, also
// when the first text is empty.
bool IsFirstRun(const ScriptFrame& frame, int32_t argc) {
    const int32_t words = argc == 1 ? 1 : PairCount(argc);
    for (int32_t i = 0; i < words; ++i)
        if (frame.text_progress[static_cast<size_t>(i)] != 0) return false;
    return true;
}

bool AtEnd(const char* text, uint32_t progress) {
    return text == nullptr || progress >= std::strlen(text);
}

// Types the next character of one text, in the already-read colour when the statement
// was read before.
void TypeNext(TextOutput& out, GraphicLayer* layer, const char* text, uint32_t& progress) {
    if (AtEnd(text, progress)) return;
    EngineState& engine = out.engine();
    const bool recolour = layer != nullptr && out.already_colour;
    const uint32_t own_colour = layer != nullptr ? layer->text_color : 0;
    if (recolour) layer->text_color = static_cast<uint32_t>(engine.config().text_already_colour);
    progress += static_cast<uint32_t>(OutputChar(out, layer, text + progress));
    // The page-full wait may run scripts; the layer is only touched while it still exists.
    if (recolour && engine.layer_manager != nullptr) {
        for (GraphicLayer* l = engine.layer_manager->first(); l != nullptr; l = l->next)
            if (l == layer) l->text_color = own_colour;
    }
}

// One run of a text-output statement with the given text speed.
void RunTextOutput(EngineState& engine, int32_t argc, ParameterArea& params, int32_t speed) {
    ScriptFrame* frame = engine.top_frame;
    TextOutput* out = TextOutputOf(engine);
    if (frame == nullptr || argc < 1) return;
    auto& progress = frame->text_progress;
    if (out == nullptr) {
        // Nothing can be typed: every text is finished at once.
        if (argc == 1) {
            if (const char* t = TextOf(params, 0)) progress[0] = static_cast<uint32_t>(std::strlen(t));
        } else {
            for (int32_t i = 0; i < PairCount(argc); ++i)
                if (const char* t = TextOf(params, 2 * i + 1))
                    progress[static_cast<size_t>(i)] = static_cast<uint32_t>(std::strlen(t));
        }
        return;
    }

    const SystemConfig& config = engine.config();
    WindowBase* window = LayerCommandScreenOf(engine).window;
    const bool already_read = engine.statement_already_read != 0;
    if (IsFirstRun(*frame, argc)) {
        // Decided now: the executor has already marked the statement read for later runs.
        out->draw_held = false;
        if (window != nullptr && window->effect_running.load() == 0 &&
            (engine.IsSkipping() || speed == 0 || (already_read && engine.already_no_wait_mode == 1))) {
            window->effect_running.store(1);
            out->draw_held = true;
        }
        out->already_colour = already_read && config.text_already_colour != -1;
    }

    bool finished = true;
    if (argc == 1) {
        const char* text = TextOf(params, 0);
        TypeNext(*out, CurrentTextLayer(engine), text, progress[0]);
        finished = AtEnd(text, progress[0]);
    } else {
        for (int32_t i = 0; i < PairCount(argc); ++i) {
            const char* text = TextOf(params, 2 * i + 1);
            uint32_t& p = progress[static_cast<size_t>(i)];
            TypeNext(*out, FindLayer(engine, params.Number(2 * i)), text, p);
            if (!AtEnd(text, p)) finished = false;
        }
    }

    if (finished && out->draw_held) {
        if (window != nullptr) window->effect_running.store(0);
        WaitForFrame(engine);
    }
    if (!engine.IsSkipping() && speed != 0 && !out->draw_held) {
        if (window != nullptr) window->RedrawLocked();
        // A negative speed pauses as little as 0 (it must not become an endless sleep).
        out->sleep(static_cast<uint32_t>(std::max(speed, 0)));
    }
}

// StrOutNWC's first run: each text is centred in the rest of its line.
void CentreTexts(EngineState& engine, int32_t argc, ParameterArea& params) {
    TextOutput* out = TextOutputOf(engine);
    auto centre = [&](int32_t layer_number, const char* text, uint32_t progress) {
        GraphicLayer* layer = FindLayer(engine, layer_number);
        if (layer == nullptr) {
            platform::Prompts().MessageBox(
                platform::kNoWindow,
                FormatText("String Output Graphic Layer Not Found\n\nCommand   :StrOutNWC()\nOutputText:%s",
                           text != nullptr ? text : ""),
                "No Graphic Layer", platform::kBoxOk | platform::kBoxIconExclamation);
            return;
        }
        if (out == nullptr) return;
        TextSize size;
        const char* rest = text != nullptr && !AtEnd(text, progress) ? text + progress : "";
        if (!out->fonts().MeasureText(layer->font_slot, rest, size)) size.width = 0;
        const int64_t x = layer->cursor_x;
        const int64_t centred = x + (int64_t{layer->text_rect.right} - x - size.width) / 2;
        layer->cursor_x = layer->last_x = SaturateToInt32(centred);
    };
    const ScriptFrame& frame = *engine.top_frame;
    if (argc == 1) {
        centre(engine.current_text_layer_number, TextOf(params, 0), frame.text_progress[0]);
    } else {
        for (int32_t i = 0; i < PairCount(argc); ++i)
            centre(params.Number(2 * i), TextOf(params, 2 * i + 1), frame.text_progress[static_cast<size_t>(i)]);
    }
}

}  // namespace

std::optional<ScriptValue> CommandStrOut(EngineState& engine, int32_t argc, ParameterArea& params) {
    RunTextOutput(engine, argc, params, engine.config().text_speed.load());
    return std::nullopt;
}

std::optional<ScriptValue> CommandStrOutNW(EngineState& engine, int32_t argc, ParameterArea& params) {
    RunTextOutput(engine, argc, params, 0);
    return std::nullopt;
}

std::optional<ScriptValue> CommandStrOutNWC(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (engine.top_frame != nullptr && argc >= 1 && IsFirstRun(*engine.top_frame, argc))
        CentreTexts(engine, argc, params);
    RunTextOutput(engine, argc, params, 0);
    return std::nullopt;
}

std::optional<ScriptValue> CommandLF(EngineState& engine, int32_t argc, ParameterArea& params) {
    TextOutput* out = TextOutputOf(engine);
    if (out == nullptr || engine.layer_manager == nullptr) return std::nullopt;
    const int32_t number = argc >= 1 ? params.Number(0) : engine.current_text_layer_number;
    if (GraphicLayer* layer = engine.layer_manager->FindLayer(number))
        layer->NewLine(out->fonts().Metrics(layer->font_slot).line_height);
    return std::nullopt;
}

}  // namespace mirt
