/*
 * Turns each parsed statement into one of three things: a blocking wait, a store into the engine
 * state, or a redefinition of a screen area. The waits all run through EngineState::KeyWaitLoop,
 * while the setters only record values and return at once. The area commands funnel into SetArea
 * for the fixed system areas and into the numbered script area nodes for the rest. A wrong
 * parameter count or an unknown layer is ignored without an error. A command with a result returns
 * a number, the others return nullopt.
 */
#include "script/commands/key_wait_commands.h"

#include <algorithm>
#include <mutex>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/skip_modes.h"
#include "script/system_area.h"

namespace mirt {
namespace {

// Keeps the value stored by the loop variant within 0 to 9999: a wait of 23456 ticks is stored as
// 3456.
constexpr uint32_t kTteLoopModulus = 10000;

// Measures how many ticks the key wait took. The unsigned subtraction stays right when the tick
// counter wraps during the wait: a start of 0xFFFFFFF0 and an end of 0x10 give 0x20.
uint32_t TimedKeyWait(EngineState& engine) {
    const uint32_t start = platform::TickCount();
    engine.KeyWaitLoop();
    return platform::TickCount() - start;
}

// Fills a layer list from the parameters: at most kKeyWaitGraphicListMax, none empties it.
void SetLayerList(std::array<int32_t, kKeyWaitGraphicListMax>& list, int32_t& count, int32_t argc,
                  const ParameterArea& params) {
    // The clamp keeps the writes inside the fixed array, so surplus parameters are dropped.
    // Entries past the count keep their old values, so a reader must stop at the count.
    count = std::clamp(argc, 0, kKeyWaitGraphicListMax);
    for (int32_t i = 0; i < count; ++i) list[static_cast<size_t>(i)] = params.Number(i);
}

// The area is changed in place. There is no check of argc here, so a statement without parameters
// also reaches the parser, which gets the command name along with it.
std::optional<ScriptValue> SetArea(SystemArea& area, int32_t argc, const ParameterArea& params,
                                   const char* command) {
    ParseAreaParameters(area, params, 0, argc, command);
    return std::nullopt;
}

// Parameter 0 picks the node and the other argc - 1 parameters, from index 1 on, describe its
// area. The nodes are shared with AreaSetMouseLeftScript, so a number used there before is
// redefined here and its script name is replaced.
std::optional<ScriptValue> SetIndicateArea(EngineState& engine, int32_t argc, const ParameterArea& params,
                                           const char* command, bool history_viewer) {
    if (argc < 1) return std::nullopt;
    ScriptArea& node = engine.areas.FindOrAddScriptArea(params.Number(0));
    node.script.emplace();  // an empty name: lit, never triggered
    ParseIndicateParameters(node.area, params, 1, argc - 1, command);
    // Added after the parse, so the bit is present whatever the parse did to the flags.
    if (history_viewer) node.area.flags |= kHistoryViewerAreaFlag;
    return std::nullopt;
}

}  // namespace

// ---- key waits -----------------------------------------------------------------------------

std::optional<ScriptValue> CommandKeyWait(EngineState& engine, int32_t, ParameterArea&) {
    engine.KeyWaitLoop();
    return std::nullopt;
}

// Any nonzero statement_already_read skips the wait, and the script goes on at once.
std::optional<ScriptValue> CommandKeyWaitNA(EngineState& engine, int32_t, ParameterArea&) {
    if (engine.statement_already_read == 0) engine.KeyWaitLoop();
    return std::nullopt;
}

// The store comes after the wait has ended, so tte_value holds the earlier measurement while the
// wait runs.
std::optional<ScriptValue> CommandKeyWaitTTE(EngineState& engine, int32_t, ParameterArea&) {
    engine.tte_value = TimedKeyWait(engine);
    return std::nullopt;
}

// The modulus is applied to the elapsed time, not to the clock, so waits shorter than 10000 ticks
// give the same value as KeyWaitTTE.
std::optional<ScriptValue> CommandKeyWaitTTELoop(EngineState& engine, int32_t, ParameterArea&) {
    engine.tte_value = TimedKeyWait(engine) % kTteLoopModulus;
    return std::nullopt;
}

// The list is replaced, not extended: layers 3 and 5 after a call with 1, 2 and 4 leave a count of
// 2. The hide list is not touched.
std::optional<ScriptValue> CommandKeyWaitGraphicShow(EngineState& engine, int32_t argc, ParameterArea& params) {
    SetLayerList(engine.key_wait_show_list, engine.key_wait_show_count, argc, params);
    return std::nullopt;
}

std::optional<ScriptValue> CommandKeyWaitGraphicHide(EngineState& engine, int32_t argc, ParameterArea& params) {
    SetLayerList(engine.key_wait_hide_list, engine.key_wait_hide_count, argc, params);
    return std::nullopt;
}

// Only a single parameter of 0 or 1 is accepted. Any other value leaves the switch as it was, so
// the cast to uint8_t cannot lose bits.
std::optional<ScriptValue> CommandKeyWaitIcon(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1) return std::nullopt;
    const int32_t on = params.Number(0);
    if (on == 0 || on == 1) engine.key_wait_icon_switch = static_cast<uint8_t>(on);
    return std::nullopt;
}

// Takes exactly four parameters: the layer number, the icon mode, x and y.
std::optional<ScriptValue> CommandKeyWaitIconPositionSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 4 || engine.layer_manager == nullptr) return std::nullopt;
    // Held from the lookup to the return, so a thread that takes the same lock sees mode, x and y
    // change together.
    std::lock_guard<DrawLock> guard(TheDrawLock());
    GraphicLayer* layer = engine.layer_manager->FindLayer(params.Number(0));
    if (layer == nullptr) return std::nullopt;
    layer->key_wait_icon_mode = params.Number(1);
    layer->key_wait_icon_x = params.Number(2);
    layer->key_wait_icon_y = params.Number(3);
    return std::nullopt;
}

// The number is stored without a range check, unlike the switch in CommandKeyWaitIcon.
std::optional<ScriptValue> CommandKeyWaitIconNumber(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc == 1) engine.key_wait_icon_number = params.Number(0);
    return std::nullopt;
}

// ---- system areas ------------------------------------------------------------------------

std::optional<ScriptValue> CommandAreaSetHistoryMode(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.history_mode, argc, params, "AreaSetHistoryMode");
}

// Writes the area whose enabled flag CommandAreaSetSkipCheck reports.
std::optional<ScriptValue> CommandAreaSetSkip(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.skip, argc, params, "AreaSetSkip");
}

std::optional<ScriptValue> CommandAreaSetAlreadySkip(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.already_skip, argc, params, "AreaSetAlreadySkip");
}

std::optional<ScriptValue> CommandAreaSetAutoMode(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.auto_mode, argc, params, "AreaSetAutoMode");
}

std::optional<ScriptValue> CommandAreaSetWindowErase(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.window_erase, argc, params, "AreaSetWindowErase");
}

// Reads the flag without changing it; any nonzero value is reported as 1.
std::optional<ScriptValue> CommandAreaSetSkipCheck(EngineState& engine, int32_t, ParameterArea&) {
    return ScriptValue::MakeNumber(engine.areas.skip.enabled != 0 ? 1 : 0);
}

std::optional<ScriptValue> CommandAreaSetAlreadySkipCheck(EngineState& engine, int32_t, ParameterArea&) {
    return ScriptValue::MakeNumber(engine.areas.already_skip.enabled != 0 ? 1 : 0);
}

// This and the following history commands up to AreaSetHistoryMouseR differ only in the
// HistoryArea entry they pick. The entry is passed by reference, so the parse changes the engine's
// own area.
std::optional<ScriptValue> CommandAreaSetHistoryNext(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.History(HistoryArea::Next), argc, params, "AreaSetHistoryNext");
}

std::optional<ScriptValue> CommandAreaSetHistoryPrev(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.History(HistoryArea::Prev), argc, params, "AreaSetHistoryPrev");
}

std::optional<ScriptValue> CommandAreaSetHistoryPageNext(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.History(HistoryArea::PageNext), argc, params, "AreaSetHistoryPageNext");
}

std::optional<ScriptValue> CommandAreaSetHistoryPagePrev(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.History(HistoryArea::PagePrev), argc, params, "AreaSetHistoryPagePrev");
}

std::optional<ScriptValue> CommandAreaSetHistoryLast(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.History(HistoryArea::Last), argc, params, "AreaSetHistoryLast");
}

std::optional<ScriptValue> CommandAreaSetHistoryHead(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.History(HistoryArea::Head), argc, params, "AreaSetHistoryHead");
}

std::optional<ScriptValue> CommandAreaSetHistoryExit(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.History(HistoryArea::Exit), argc, params, "AreaSetHistoryExit");
}

std::optional<ScriptValue> CommandAreaSetHistoryMouseR(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetArea(engine.areas.History(HistoryArea::MouseR), argc, params, "AreaSetHistoryMouseR");
}

// Parameter 0 picks the node. With 1 to 6 parameters the node is only disabled. From 7 on,
// parameter 1 is the script name and the rest describe the area, so 7 parameters pass five to the
// parser.
std::optional<ScriptValue> CommandAreaSetMouseLeftScript(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    ScriptArea& node = engine.areas.FindOrAddScriptArea(params.Number(0));
    // Cleared before the count is tested, so the short form ends disabled. Nothing else in this
    // handler sets the flag, so only the parse can enable the area again.
    node.area.enabled = 0;
    if (argc >= 7) {
        node.script = params.Text(1);
        ParseAreaParameters(node.area, params, 2, argc - 2, "AreaSetMouseLeftScript");
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandAreaSetIndicate(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetIndicateArea(engine, argc, params, "AreaSetIndicate", false);
}

std::optional<ScriptValue> CommandAreaSetHistoryIndicate(EngineState& engine, int32_t argc, ParameterArea& params) {
    return SetIndicateArea(engine, argc, params, "AreaSetHistoryIndicate", true);
}

// ---- sub-menu, hidden text windows, area-script state ------------------------------------

std::optional<ScriptValue> CommandSubMenuScript(EngineState& engine, int32_t argc, ParameterArea& params) {
    WindowBase* window = GameWindowOf(engine);
    // Saved on the first call only. A later call may find the 0 written at the end of this
    // handler, and saving that would lose the real menu. Without a window 0 is kept.
    if (!engine.kept_popup_menu) engine.kept_popup_menu = window != nullptr ? window->popup_menu.load() : 0;
    // The old script is dropped before the parameters are read. An empty name therefore leaves no
    // script set, yet the window still loses its menu.
    engine.sub_menu_script.reset();
    engine.sub_menu_script_set = 0;
    if (argc < 1) {
        // A call without parameters undoes the command by giving the window its saved menu back.
        if (window != nullptr) window->popup_menu = *engine.kept_popup_menu;
        return std::nullopt;
    }
    const char* name = params.Text(0);
    if (name[0] != 0) {
        engine.sub_menu_script = name;
        engine.sub_menu_script_set = 1;
    }
    // Defaults to 0 when the second parameter is missing. The cast keeps the low 8 bits, so 256
    // becomes 0.
    engine.sub_menu_script_flag = static_cast<uint8_t>(argc >= 2 ? params.Number(1) : 0);
    // The right button now reaches the key wait instead of opening the menu.
    if (window != nullptr) window->popup_menu = 0;
    return std::nullopt;
}

std::optional<ScriptValue> CommandTextWindowInvisible(EngineState& engine, int32_t, ParameterArea&) {
    engine.HideTextWindowsUntilClick();
    return std::nullopt;
}

std::optional<ScriptValue> CommandNowScriptStateGet(EngineState& engine, int32_t, ParameterArea&) {
    return ScriptValue::MakeNumber(engine.now_script_state);
}

}  // namespace mirt
