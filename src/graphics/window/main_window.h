#pragma once
// MainWindow: the game's one visible window. It is a WindowBase with the caption style
// of an application window and the engine state of the running game; the layers of the
// current run are drawn through it.
#include <atomic>
#include <cstdint>

#include "graphics/window/window_base.h"

namespace mirt {

class EngineState;

// The screen-mode commands of the game window (kMsgCommand wparam).
inline constexpr uintptr_t kCommandFullScreen = 40005;
inline constexpr uintptr_t kCommandWindowMode = 40006;

class MainWindow : public WindowBase {
public:
    MainWindow();
    ~MainWindow() override;

    // The pop-up menu, its save, load and font menus, the confirmation of a close and the
    // other requests of the game come with the game window's own handler; until then
    // it serves the two screen-mode commands and the end of the window (which ends the
    // game), and every other message goes to the base handler.
    intptr_t HandleMessage(platform::WindowHandle window, uint32_t msg, uintptr_t wparam,
                           intptr_t lparam) override;

    // The engine state of the script thread while a run is set up or running, else null.
    std::atomic<EngineState*> engine{nullptr};

private:
    // Full screen (true) or window (false), when the window is not in that mode yet.
    void SwitchScreenMode(platform::WindowHandle window, bool full_screen);
};

}  // namespace mirt
