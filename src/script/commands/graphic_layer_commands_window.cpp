// The game window's title and icon.
#include <string>

#include "graphics/window/window_base.h"
#include "platform/game_window.h"
#include "resources/icons.h"
#include "script/commands/graphic_layer_commands.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"

namespace mirt {
namespace {

// The bound window's own handle comes first; before it has one, the engine's handle is used. That
// may be kNoWindow as well, so SetWindowTitle checks the result.
platform::WindowHandle GameWindowHandle(const EngineState& engine, const WindowBase* window) {
    if (window != nullptr && window->window.load() != platform::kNoWindow) return window->window.load();
    return engine.game_window;
}

}  // namespace

void SetWindowTitle(EngineState& engine, const std::string& title) {
    WindowBase* window = LayerCommandScreenOf(engine).window;
    // The title is also the default comment of a save.
    if (window != nullptr) window->SetTitle(title);
    // The window object has been given the title by now, so it keeps it even when there is no
    // platform window yet to show it.
    const platform::WindowHandle handle = GameWindowHandle(engine, window);
    if (handle != platform::kNoWindow) platform::SetGameWindowTitle(handle, title);
}

std::optional<ScriptValue> CommandWindowNameSet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1) return std::nullopt;
    SetWindowTitle(engine, params.Text(0));
    return std::nullopt;
}

std::optional<ScriptValue> CommandWindowIconChange(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1) return std::nullopt;
    // Only the low 16 bits of the number are passed on as the icon: 65537 selects 1, and -1
    // selects 65535.
    SetWindowProgramIcon(GameWindowHandle(engine, LayerCommandScreenOf(engine).window),
                         params.Number(0) & 0xFFFF);
    return std::nullopt;
}

}  // namespace mirt
