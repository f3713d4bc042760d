#pragma once
// Internal to the platform layer: lets platform modules (the game window) receive the
// SDL events that the window thread takes, and tie SDL windows to window handles.
// Only files in src/platform/ include this header.
#include <SDL2/SDL.h>

#include <cstdint>
#include <functional>

#include "platform/window_handle.h"

namespace mirt::platform {

// Called on the window thread for every SDL event, in registration order.
using SdlEventListener = std::function<void(const SDL_Event&)>;

// Registers a listener; returns its id (never 0). Any thread.
uint32_t AddSdlEventListener(SdlEventListener listener);
void RemoveSdlEventListener(uint32_t id);

// Ties an SDL window to a window handle (for message-box owners and event routing);
// nullptr unties it.
void AttachSdlWindow(WindowHandle window, SDL_Window* sdl_window);
// The SDL window tied to a handle, or nullptr.
SDL_Window* SdlWindowOf(WindowHandle window);
// The handle tied to an SDL window id (SDL_Event's windowID), or kNoWindow.
WindowHandle WindowOfSdlId(uint32_t sdl_window_id);

// Pushes an event into SDL's queue from any thread and wakes the window thread for it
// (whichever way it waits); true when SDL took it.
bool PushSdlEvent(SDL_Event& event);

// Sends every game window the close request of the system (kMsgClose with lparam
// kCloseBySystem, see game_window.h) on the window thread; false when there is no game
// window.
bool SendCloseToGameWindows();

}  // namespace mirt::platform

namespace mirt::platform {

// Runs task on the window thread and returns its result: at once when called there,
// otherwise served like a sent message. 0 without running it when the window thread
// is not there (before InitWindowSystem or after the loop ended).
intptr_t RunOnWindowThread(const std::function<intptr_t()>& task);

}  // namespace mirt::platform
