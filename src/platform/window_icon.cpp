/*
 * Sets the icon of the SDL window tied to a handle from 32-bit ARGB pixels, on the window thread.
 */
#include "platform/window_icon.h"

#include <SDL2/SDL.h>

#include "platform/window_events.h"

namespace mirt::platform {

bool SetGameWindowIcon(WindowHandle window, int width, int height, const uint32_t* argb_pixels) {
    if (argb_pixels == nullptr || width <= 0 || height <= 0 || width > 1024 || height > 1024) return false;
    // Capturing by reference holds because this call blocks until the task has run; a refused task
    // gives 0, hence false.
    return RunOnWindowThread([&]() -> intptr_t {
               SDL_Window* sdl_window = SdlWindowOf(window);
               if (sdl_window == nullptr) return 0;
               // SDL only reads the pixels while the icon is set.
               SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
                   const_cast<uint32_t*>(argb_pixels), width, height, 32, width * 4,
                   SDL_PIXELFORMAT_ARGB8888);
               if (icon == nullptr) return 0;
               SDL_SetWindowIcon(sdl_window, icon);
               // Frees only the surface; the pixel memory stays the caller's.
               SDL_FreeSurface(icon);
               return 1;
           }) != 0;
}

}  // namespace mirt::platform
