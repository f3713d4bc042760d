/*
 * Creates, removes, reads and fills the text-entry box that the game window owns through its
 * text_box pointer. Each command gathers its input on the calling thread and then touches the box
 * only inside RunOnWindowThread. The callbacks capture local variables by reference, so that call
 * must not return before the callback has run. Without a game window the commands do nothing,
 * except that reading still gives an empty text.
 */
#include "script/commands/text_box_commands.h"

#include <memory>
#include <string>

#include "graphics/text/font_table.h"
#include "graphics/window/window_base.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/skip_modes.h"
#include "script/text_output.h"
#include "shell/system_config.h"
#include "ui/text_box.h"

namespace mirt {
namespace {

// Null when the window has no box or holds another kind of object there.
TextBox* BoxOf(WindowBase& window) { return dynamic_cast<TextBox*>(window.text_box.get()); }

// The face of font slot 0, which the box's font takes.
std::string SlotZeroFace(const EngineState& engine) {
    // Without a text output the face name stays empty.
    const TextOutput* out = TextOutputOf(engine);
    if (out == nullptr) return {};
    const StoredFontSlot slot = out->fonts().GetSlot(0);
    return std::string(slot.log_font.face_name.data());
}

}  // namespace

std::optional<ScriptValue> CommandTextBoxSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    WindowBase* window = GameWindowOf(engine);
    if (argc < 4 || window == nullptr) return std::nullopt;
    TextBoxSettings settings;
    settings.window = window->window.load();
    settings.x = params.Number(0);
    settings.y = params.Number(1);
    settings.width = params.Number(2);
    settings.height = params.Number(3);
    // The colour is optional and falls back to 0.
    settings.colour = argc >= 5 ? static_cast<uint32_t>(params.Number(4)) : 0;
    settings.face_cp932 = SlotZeroFace(engine);
    settings.decide_key = engine.config().keys.decide;
    window->RunOnWindowThread([&]() -> intptr_t {
        // The box before goes first (its text with it).
        window->text_box.reset();
        // The assignment builds the new box before it lets go of the old one, so without the reset
        // above two boxes would exist for a moment.
        window->text_box = std::make_unique<TextBox>(std::move(settings));
        return 1;
    });
    return std::nullopt;
}

// Harmless to repeat: resetting an empty pointer does nothing.
std::optional<ScriptValue> CommandTextBoxDelete(EngineState& engine, int32_t, ParameterArea&) {
    if (WindowBase* window = GameWindowOf(engine)) {
        window->RunOnWindowThread([window]() -> intptr_t {
            window->text_box.reset();
            return 1;
        });
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandTextBoxStringGet(EngineState& engine, int32_t, ParameterArea&) {
    std::string text;
    if (WindowBase* window = GameWindowOf(engine)) {
        window->RunOnWindowThread([&]() -> intptr_t {
            // The text is copied into the local string on the window thread, so the box may change
            // or go away afterwards.
            if (TextBox* box = BoxOf(*window)) text = box->text();
            return 1;
        });
    }
    // An empty box, or none, gives an empty text (not an empty value).
    return ScriptValue::MakeText(text);
}

std::optional<ScriptValue> CommandTextBoxStringSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    WindowBase* window = GameWindowOf(engine);
    if (argc < 1 || window == nullptr) return std::nullopt;
    const std::string text = params.Text(0);
    window->RunOnWindowThread([&]() -> intptr_t {
        // Without a box the text is dropped; it is not kept for a box opened later.
        if (TextBox* box = BoxOf(*window)) box->SetText(text);
        return 1;
    });
    return std::nullopt;
}

}  // namespace mirt
