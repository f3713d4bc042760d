/*
 * These commands switch the engine between waiting for the player and running on through skip,
 * read-skip and auto mode. The mode flags live in the shared SystemConfig, while skip permission
 * and the sub-menu switch belong to the top script frame, so two of the commands do nothing when
 * no frame exists. Changing a mode can also mean consuming presses, releasing the skip key and
 * bringing the icons into line, and the small helpers at the top do that work. A setter given
 * unsuitable arguments leaves the state alone. Some setters double as queries and return the value
 * now in force.
 */
#include "script/commands/skip_mode_commands.h"

#include "graphics/window/window_base.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/script_frame.h"
#include "script/skip_modes.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

std::optional<ScriptValue> Number(int32_t n) { return ScriptValue::MakeNumber(n); }

// Without a game window there are no presses to consume, and the call does nothing.
void ConsumePresses(EngineState& engine) {
    if (WindowBase* window = GameWindowOf(engine)) ConsumePendingPresses(*window);
}

void ReleaseSkipKey(EngineState& engine) {
    if (WindowBase* window = GameWindowOf(engine)) window->skip_key.Release();
}

// The three flags are cleared before the icons are updated, because UpdateModeIconsFromFlags
// receives only the engine and has to find the new state there. The frame's own skip_mode is not
// touched, so a skippable frame stays skippable.
void AllModesOff(EngineState& engine) {
    SystemConfig& config = engine.config();
    config.skip_mode = 0;
    config.read_skip_mode = 0;
    config.auto_mode = 0;
    ReleaseSkipKey(engine);
    ConsumePresses(engine);
    UpdateModeIconsFromFlags(engine);
}

// The cancel-byte form: with one parameter the byte becomes 1 when it is not 0; returns it.
std::optional<ScriptValue> CancelByte(SharedFlag& byte, int32_t argc, const ParameterArea& params) {
    // With no parameter, or with two or more, the byte keeps its value and the call is a plain
    // query. A parameter of 5 stores 1 and returns 1.
    if (argc == 1) byte = params.Number(0) != 0 ? 1 : 0;
    return Number(byte.load());
}

// A 0-or-1 switch; other values change nothing.
void SetSwitch(SharedFlag& flag, int32_t argc, const ParameterArea& params) {
    // A call with no argument must not pass for a 0, so the count is tested before the parameter
    // is read.
    if (argc != 1) return;
    const int32_t v = params.Number(0);
    if (v == 0 || v == 1) flag = static_cast<uint8_t>(v);
}

// The index n is not checked here; the callers pass the kModeIcon constants. With fewer than five
// parameters the slot keeps its whole old definition rather than being half filled, and parameters
// beyond the fifth are ignored.
std::optional<ScriptValue> DefineIcon(EngineState& engine, int n, int32_t argc, const ParameterArea& params) {
    if (argc < 5) return std::nullopt;
    ModeIcon& icon = engine.mode_icons[static_cast<size_t>(n)];
    icon.layer = params.Number(0);
    icon.x = params.Number(1);
    icon.y = params.Number(2);
    icon.sprite_layer = params.Number(3);
    icon.cell = params.Number(4);
    // Refused calls return before this point, so the count moves once for each accepted
    // definition, even if the values are the same as before.
    ++engine.mode_icon_edits;
    return std::nullopt;
}

}  // namespace

// Sets the skip mode of the top frame only. Values 0, 1 and 2 are accepted; -1 or 3 changes
// nothing.
std::optional<ScriptValue> CommandScriptSkipMode(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1 || engine.top_frame == nullptr) return std::nullopt;
    const int32_t mode = params.Number(0);
    if (mode < 0 || mode > 2) return std::nullopt;
    engine.top_frame->skip_mode = mode;
    // Mode 0 forbids skipping in this frame, so a skip already running is ended as well: its flags
    // are engine-wide and would otherwise stay set. auto_mode is left as it is.
    if (mode == 0) {
        engine.config().skip_mode = 0;
        engine.config().read_skip_mode = 0;
        ConsumePresses(engine);
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandScriptSkipReset(EngineState& engine, int32_t, ParameterArea&) {
    AllModesOff(engine);
    return std::nullopt;
}

std::optional<ScriptValue> CommandAllSkipModeReset(EngineState& engine, int32_t, ParameterArea&) {
    AllModesOff(engine);
    return std::nullopt;
}

// Pending presses are consumed before the flag goes up, so they are gone by the time skipping is
// on. The icon is shown without looking at the old flag, unlike in CommandAutoModeSet.
std::optional<ScriptValue> CommandSkipModeSet(EngineState& engine, int32_t, ParameterArea&) {
    engine.ShowModeIcon(kModeIconSkip);
    ConsumePresses(engine);
    engine.config().skip_mode = 1;
    ReleaseSkipKey(engine);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSkipModeReset(EngineState& engine, int32_t, ParameterArea&) {
    engine.config().skip_mode = 0;
    ReleaseSkipKey(engine);
    ConsumePresses(engine);
    engine.RemoveModeIcon(kModeIconSkip);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSkipModeCheck(EngineState& engine, int32_t, ParameterArea&) {
    return Number(engine.config().skip_mode.load() != 0 ? 1 : 0);
}

std::optional<ScriptValue> CommandAutoModeSet(EngineState& engine, int32_t, ParameterArea&) {
    // The old flag has to be tested before the next line sets it, or the icon would never be
    // shown. A second call in a row leaves the icon alone.
    if (engine.config().auto_mode.load() == 0) engine.ShowModeIcon(kModeIconAuto);
    engine.config().auto_mode = 1;
    return std::nullopt;
}

std::optional<ScriptValue> CommandAutoModeReset(EngineState& engine, int32_t, ParameterArea&) {
    // Here too the test comes before the store: once the flag is 0, nothing would tell that an
    // icon is up.
    if (engine.config().auto_mode.load() != 0) engine.RemoveModeIcon(kModeIconAuto);
    engine.config().auto_mode = 0;
    return std::nullopt;
}

std::optional<ScriptValue> CommandAutoModeCheck(EngineState& engine, int32_t, ParameterArea&) {
    return Number(engine.config().auto_mode.load() != 0 ? 1 : 0);
}

std::optional<ScriptValue> CommandAlreadySkipModeSet(EngineState& engine, int32_t, ParameterArea&) {
    engine.config().read_skip_mode = 1;
    // This runs after the flag is set, since it works from the flags and would otherwise see the
    // old state.
    UpdateModeIconsFromFlags(engine);
    return std::nullopt;
}

std::optional<ScriptValue> CommandAlreadySkipModeReset(EngineState& engine, int32_t, ParameterArea&) {
    if (engine.config().read_skip_mode.load() != 0) engine.RemoveModeIcon(kModeIconReadSkip);
    engine.config().read_skip_mode = 0;
    return std::nullopt;
}

std::optional<ScriptValue> CommandAlreadySkipModeCheck(EngineState& engine, int32_t, ParameterArea&) {
    return Number(engine.config().read_skip_mode.load() != 0 ? 1 : 0);
}

std::optional<ScriptValue> CommandSkipModeCancelLKey(EngineState& engine, int32_t argc, ParameterArea& params) {
    return CancelByte(engine.config().skip_mode_cancel_key, argc, params);
}

std::optional<ScriptValue> CommandAutoModeCancelLKey(EngineState& engine, int32_t argc, ParameterArea& params) {
    return CancelByte(engine.config().auto_mode_cancel_key, argc, params);
}

std::optional<ScriptValue> CommandAlreadySkipModeCancelLKey(EngineState& engine, int32_t argc,
                                                            ParameterArea& params) {
    return CancelByte(engine.config().already_skip_mode_cancel_key, argc, params);
}

// Works like CancelByte, but on a field of the engine state instead of a shared flag of the
// configuration.
std::optional<ScriptValue> CommandAlreadyNoWaitModeSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc == 1) engine.already_no_wait_mode = params.Number(0) != 0 ? 1 : 0;
    return Number(engine.already_no_wait_mode);
}

std::optional<ScriptValue> CommandAlreadyNoWaitModeGet(EngineState& engine, int32_t, ParameterArea&) {
    return Number(engine.already_no_wait_mode);
}

std::optional<ScriptValue> CommandDefaultKeyinSoundStopSet(EngineState& engine, int32_t argc,
                                                           ParameterArea& params) {
    SharedFlag& keep = engine.config().keep_voices_on_click;
    // The stored flag has the opposite sense of the script's value: a parameter of 1 stores 0, and
    // the return line turns that back into 1. Both this command and its Get must invert, or
    // scripts would read back the reverse of what they set.
    if (argc == 1) keep = params.Number(0) == 0 ? 1 : 0;
    return Number(keep.load() == 0 ? 1 : 0);
}

std::optional<ScriptValue> CommandDefaultKeyinSoundStopGet(EngineState& engine, int32_t, ParameterArea&) {
    return Number(engine.config().keep_voices_on_click.load() == 0 ? 1 : 0);
}

std::optional<ScriptValue> CommandSaveEnableMode(EngineState& engine, int32_t argc, ParameterArea& params) {
    SetSwitch(engine.config().save_enabled, argc, params);
    return std::nullopt;
}

std::optional<ScriptValue> CommandLoadEnableMode(EngineState& engine, int32_t argc, ParameterArea& params) {
    SetSwitch(engine.config().load_enabled, argc, params);
    return std::nullopt;
}

// Follows the 0-or-1 rule of SetSwitch, but the switch belongs to the top frame, so a frame has to
// exist.
std::optional<ScriptValue> CommandSubMenuEnableMode(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1 || engine.top_frame == nullptr) return std::nullopt;
    const int32_t v = params.Number(0);
    if (v == 0 || v == 1) engine.top_frame->sub_menu_enabled = static_cast<uint8_t>(v);
    return std::nullopt;
}

std::optional<ScriptValue> CommandIconSetAutoMode(EngineState& engine, int32_t argc, ParameterArea& params) {
    return DefineIcon(engine, kModeIconAuto, argc, params);
}

std::optional<ScriptValue> CommandIconSetAlreadySkip(EngineState& engine, int32_t argc, ParameterArea& params) {
    return DefineIcon(engine, kModeIconReadSkip, argc, params);
}

std::optional<ScriptValue> CommandIconSetSkip(EngineState& engine, int32_t argc, ParameterArea& params) {
    return DefineIcon(engine, kModeIconSkip, argc, params);
}

std::optional<ScriptValue> CommandIconSetAlready(EngineState& engine, int32_t argc, ParameterArea& params) {
    return DefineIcon(engine, kModeIconAlreadyRead, argc, params);
}

}  // namespace mirt
