#pragma once
// The icon of a game window: a picture given as 32-bit 0xAARRGGBB words, rows from the top.
#include <cstdint>

#include "platform/window_handle.h"

namespace mirt::platform {

// Sets the picture as the window's icon (on the window thread). False when the window
// has no system window, the picture is empty or the system refuses it.
bool SetGameWindowIcon(WindowHandle window, int width, int height, const uint32_t* argb_pixels);

}  // namespace mirt::platform
