/*
 * Carries out the script's settings and system statements in two ways. Values such as speeds and
 * the transition mode are read from or written to the engine's SystemConfig directly. Work that
 * belongs to the game window, such as pop-ups, questions and full screen, is sent to it as a
 * message, and a question's answer comes back as the result of the send. PlayTime adds the time
 * since play_time_start to a stored total, so PlayTimeReset has to change both.
 */
#include "script/commands/settings_commands.h"

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/main_window.h"
#include "platform/clock.h"
#include "platform/game_window.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/skip_modes.h"
#include "shell/cursors.h"
#include "shell/local_time.h"
#include "shell/system_config.h"

namespace mirt {

namespace {

// The bytes are CP932. The literal is split before F because a hex escape takes in every hex digit
// that follows, and \x94F would be read as one character.
constexpr char kConfirmCaption[] = "\x8Am\x94" "F";  // 確認
constexpr uint32_t kFramePeriodMs = 16;

std::optional<ScriptValue> Number(int32_t n) { return ScriptValue::MakeNumber(n); }

// The window object's own handle comes first; engine.game_window is used while there is no such
// object or its handle is kNoWindow.
platform::WindowHandle WindowHandleOf(const EngineState& engine) {
    const WindowBase* window = GameWindowOf(engine);
    if (window != nullptr && window->window.load() != platform::kNoWindow) return window->window.load();
    return engine.game_window;
}

// x goes in the low 16 bits and y in the high 16. Masking keeps a negative x out of y's half: (-1,
// 2) gives 0x0002FFFF, and (100, 50) gives 0x00320064.
intptr_t PackPoint(int32_t x, int32_t y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}

// The pop-ups: at (x, y) left-aligned with two parameters, else right-aligned at the
// window's top-right corner. Returns when the menu has closed.
std::optional<ScriptValue> PopMenu(EngineState& engine, int32_t argc, const ParameterArea& params, uint32_t msg) {
    const WindowBase* window = GameWindowOf(engine);
    if (argc == 2) {
        platform::SendToWindow(WindowHandleOf(engine), msg, 0, PackPoint(params.Number(0), params.Number(1)));
    } else {
        const int32_t width = window != nullptr ? window->client_width : engine.config().window_width;
        platform::SendToWindow(WindowHandleOf(engine), msg, platform::kPopupAlignRight, PackPoint(width, 0));
    }
    return std::nullopt;
}

// One field of the local date and time; 0 when it cannot be read.
std::optional<ScriptValue> DateField(int field) {
    // The order is year, month, day, hour, minute, second, millisecond, weekday, and the date
    // commands pass the index, 0 to 7. The clock is read anew for each field, so two commands in a
    // row can see different moments.
    int values[8] = {};
    if (!GetLocalDateTime(&values[0], &values[1], &values[2], &values[3], &values[4], &values[5], &values[6],
                          &values[7]))
        return Number(0);
    return Number(values[field]);
}

}  // namespace

// The result is script_value + 1 held to -1..2: -5 gives -1, 0 gives 1 and 7 gives 2. Comparing
// instead of adding means no value can overflow.
int32_t StoredTransitionMode(int32_t script_value) {
    if (script_value <= -2) return -1;
    if (script_value == -1) return 0;
    if (script_value == 0) return 1;
    return 2;
}

int32_t ParticleStepSkipOf(int32_t stored_mode) {
    if (stored_mode <= 0) return 2;
    return stored_mode == 1 ? 1 : 0;
}

std::optional<ScriptValue> CommandSavePopMenu(EngineState& engine, int32_t argc, ParameterArea& params) {
    return PopMenu(engine, argc, params, kMsgSavePopupMenu);
}

std::optional<ScriptValue> CommandLoadPopMenu(EngineState& engine, int32_t argc, ParameterArea& params) {
    return PopMenu(engine, argc, params, kMsgLoadPopupMenu);
}

std::optional<ScriptValue> CommandFontPopMenu(EngineState& engine, int32_t argc, ParameterArea& params) {
    return PopMenu(engine, argc, params, kMsgFontPopupMenu);
}

std::optional<ScriptValue> CommandTextSpeedSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc == 1) engine.config().text_speed = params.Number(0);
    return std::nullopt;
}

std::optional<ScriptValue> CommandTextSpeedGet(EngineState& engine, int32_t, ParameterArea&) {
    return Number(engine.config().text_speed.load());
}

std::optional<ScriptValue> CommandAutoSpeedSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc == 1) engine.config().auto_speed = params.Number(0);
    return std::nullopt;
}

std::optional<ScriptValue> CommandAutoSpeedGet(EngineState& engine, int32_t, ParameterArea&) {
    return Number(engine.config().auto_speed.load());
}

std::optional<ScriptValue> CommandTransitionModeSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    SystemConfig& config = engine.config();
    if (argc == 1) config.transition_mode = StoredTransitionMode(params.Number(0));
    // The frame period and the particles' pace follow the setting whatever was given.
    if (FrameThread* frames = engine.frame_thread) frames->SetPeriod(kFramePeriodMs);
    // The particles' step is written under the draw lock, which is held until the function
    // returns. A script value of -1 is stored as 0 and gives a step_skip of 2.
    std::lock_guard<DrawLock> guard(TheDrawLock());
    Particles().step_skip = ParticleStepSkipOf(config.transition_mode.load());
    return std::nullopt;
}

std::optional<ScriptValue> CommandTransitionModeGet(EngineState& engine, int32_t, ParameterArea&) {
    // Undoes the + 1 of StoredTransitionMode, so a script reads its own scale; 7 was stored as 2
    // and reads back as 1.
    return Number(engine.config().transition_mode.load() - 1);
}

std::optional<ScriptValue> CommandTransitionSkipSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc == 1) engine.config().transition_skip = params.Number(0) != 0 ? 1 : 0;
    return std::nullopt;
}

std::optional<ScriptValue> CommandTransitionSkipGet(EngineState& engine, int32_t, ParameterArea&) {
    return Number(engine.config().transition_skip.load() != 0 ? 1 : 0);
}

std::optional<ScriptValue> CommandFullScreenModeSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    const bool full = engine.config().start_in_full_screen.load() != 0;
    const int32_t v = params.Number(0);
    // A command goes out only when the wanted state differs from start_in_full_screen, so asking
    // for the current state does nothing. The setting is not written here.
    if (v == 0 && full) platform::SendToWindow(WindowHandleOf(engine), platform::kMsgCommand, kCommandWindowMode, 0);
    if (v != 0 && !full) platform::SendToWindow(WindowHandleOf(engine), platform::kMsgCommand, kCommandFullScreen, 0);
    return std::nullopt;
}

std::optional<ScriptValue> CommandFullScreenModeGet(EngineState& engine, int32_t, ParameterArea&) {
    return Number(engine.config().start_in_full_screen.load() != 0 ? 1 : 0);
}

std::optional<ScriptValue> CommandConfirmation(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return Number(0);
    const platform::WindowHandle window = WindowHandleOf(engine);
    // A lone parameter is the question, under the default caption; from two on, the caption comes
    // first and the question second.
    const char* caption = argc == 1 ? kConfirmCaption : params.Text(0);
    const char* text = argc == 1 ? params.Text(0) : params.Text(1);
    uint32_t msg = kMsgConfirmOkCancel;
    if (argc >= 3) {
        switch (params.Number(2)) {
            case 0: msg = kMsgConfirmOkCancel; break;
            case 1: msg = kMsgConfirmOk; break;
            case 2: msg = kMsgConfirmYesNo; break;
            default: return Number(0);  // no such kind: nothing is asked
        }
    }
    // The raw pointers travel inside the message, so both strings have to last until the call
    // returns with the answer. Only an answer of 1 gives the script 1.
    const intptr_t answer =
        platform::SendToWindow(window, msg, reinterpret_cast<uintptr_t>(caption), reinterpret_cast<intptr_t>(text));
    return Number(answer == 1 ? 1 : 0);
}

std::optional<ScriptValue> CommandCursorShow(EngineState& engine, int32_t, ParameterArea&) {
    platform::SendToWindow(WindowHandleOf(engine), kMsgCursorShow, 0, 0);
    return std::nullopt;
}

std::optional<ScriptValue> CommandCursorHide(EngineState& engine, int32_t, ParameterArea&) {
    platform::SendToWindow(WindowHandleOf(engine), kMsgCursorHide, 0, 0);
    return std::nullopt;
}

std::optional<ScriptValue> CommandCursorLoad(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    SystemConfig& config = engine.config();
    const int32_t kind = params.Number(0);
    const std::string file = argc >= 2 ? params.Text(1) : "";
    // A name its 260-byte field cannot hold is refused.
    if (file.size() > kCursorNameMax) return std::nullopt;
    // The name has to be stored first, because ReloadCursors works from the configuration. A kind
    // other than 0 or 1 changes no name but still reloads.
    if (kind == 0) config.current_normal_cursor_name = file;
    else if (kind == 1) config.current_select_cursor_name = file;
    if (engine.file_search != nullptr) ReloadCursors(config, *engine.file_search);
    if (kind == 0) {
        // Only the normal cursor is put on the window here, and after the reload, so that
        // NormalCursor() is asked once the new name has been handled.
        if (WindowBase* window = GameWindowOf(engine)) window->SetCurrentCursor(config.NormalCursor());
        platform::SendToWindow(WindowHandleOf(engine), platform::kMsgSetCursor, 0, 1);
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandCursorAutoHide(EngineState& engine, int32_t argc, ParameterArea& params) {
    SystemConfig& config = engine.config();
    // The cast to unsigned is undone on return, so -1 reads back as -1. Without a parameter the
    // command only reports the current value.
    if (argc >= 1) config.cursor_auto_hide = static_cast<uint32_t>(params.Number(0));
    return Number(static_cast<int32_t>(config.cursor_auto_hide));
}

std::optional<ScriptValue> CommandMouseXPointGet(EngineState& engine, int32_t, ParameterArea&) {
    int x = 0;
    int y = 0;
    platform::GetGameCursorPosition(WindowHandleOf(engine), &x, &y);
    return Number(x);
}

std::optional<ScriptValue> CommandMouseYPointGet(EngineState& engine, int32_t, ParameterArea&) {
    int x = 0;
    int y = 0;
    platform::GetGameCursorPosition(WindowHandleOf(engine), &x, &y);
    return Number(y);
}

std::optional<ScriptValue> CommandMousePointSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 2) return std::nullopt;
    const platform::WindowHandle window = WindowHandleOf(engine);
    // The game point goes through the picture's mapping, also in full screen.
    if (platform::GameWindowHasFocus(window)) platform::WarpGameCursor(window, params.Number(0), params.Number(1));
    return std::nullopt;
}

std::optional<ScriptValue> CommandDebugModeCheck(EngineState&, int32_t, ParameterArea&) { return Number(0); }

// The number is the field's place in DateField's array, so the two have to change together.
std::optional<ScriptValue> CommandYear(EngineState&, int32_t, ParameterArea&) { return DateField(0); }
std::optional<ScriptValue> CommandMonth(EngineState&, int32_t, ParameterArea&) { return DateField(1); }
std::optional<ScriptValue> CommandDay(EngineState&, int32_t, ParameterArea&) { return DateField(2); }
std::optional<ScriptValue> CommandHour(EngineState&, int32_t, ParameterArea&) { return DateField(3); }
std::optional<ScriptValue> CommandMinute(EngineState&, int32_t, ParameterArea&) { return DateField(4); }
std::optional<ScriptValue> CommandSecond(EngineState&, int32_t, ParameterArea&) { return DateField(5); }
std::optional<ScriptValue> CommandMillisecond(EngineState&, int32_t, ParameterArea&) { return DateField(6); }
std::optional<ScriptValue> CommandWeek(EngineState&, int32_t, ParameterArea&) { return DateField(7); }

std::optional<ScriptValue> CommandPlayTime(EngineState& engine, int32_t, ParameterArea&) {
    const SystemConfig& config = engine.config();
    // Milliseconds of the wrapping system timer, as unsigned 32-bit differences.
    const uint32_t elapsed = platform::TickCount() - config.play_time_start;
    // Nothing is stored here, so the fraction of a second dropped by the division still counts in
    // later calls.
    return Number(static_cast<int32_t>(config.play_time_total + elapsed / 1000));
}

std::optional<ScriptValue> CommandPlayTimeReset(EngineState& engine, int32_t, ParameterArea&) {
    SystemConfig& config = engine.config();
    // Both fields change together; with the total alone at 0, the seconds since play_time_start
    // would still be counted.
    config.play_time_total = 0;
    config.play_time_start = platform::TickCount();
    return std::nullopt;
}

}  // namespace mirt
