#pragma once
// Presenting the game's picture in the game window. The picture (32-bit 0x00RRGGBB
// words, rows bottom-up as the engine's Surfaces keep them) reaches the window whole or
// a rectangle at a time, through a streamed OpenGL texture where a GL renderer exists,
// otherwise through the SDL window surface. A window larger than the picture shows it
// scaled with its aspect kept and black bars; mouse positions are mapped back through
// the same transform.
//
// Thread-safe: the frame thread, the script thread and the window thread may all
// present; they serialise on the window's presenter, never on an engine lock. The
// picture reaches the screen on the window thread (at once when presenting there,
// otherwise at its next turn).
#include <cstdint>
#include <vector>

#include "platform/window_handle.h"

struct SDL_Window;

namespace mirt::platform {

// A picture to present: width x height words, rows bottom-up, row after row.
struct PresentImage {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// A rectangle of the picture (y from the top; right and bottom exclusive).
struct PresentRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Where a picture of game_w x game_h lands in an output of out_w x out_h (y from the
// top): scaled to fit with its aspect kept and centred; 1:1 when the sizes are equal.
PresentRect LetterboxArea(int out_w, int out_h, int game_w, int game_h);

// Copies the rectangle (null: all of it) of the picture to the window. False when the
// window has no presenter or the picture is empty.
bool PresentToWindow(WindowHandle window, const PresentImage& image, const PresentRect* rect);
// Shows the last presented picture again (after the window was exposed or resized).
bool RepaintWindow(WindowHandle window);
// The picture the window shows now, in game coordinates, top-down rows of 0x00RRGGBB
// (what was presented, as it reached the window). False without a presenter or before
// the first present.
bool ReadPresentedPicture(WindowHandle window, std::vector<uint32_t>* pixels, int* width,
                          int* height);

// --- Overlay ----------------------------------------------------------------------
// A picture laid over the presented one on every present (whole or a rectangle, from any
// thread, transitions too) until it is cleared: what we draw inside the window (menus,
// boxes, dialogs, the text-entry box). Game-sized, top-down rows of premultiplied
// 0xAARRGGBB words: alpha 0 shows the picture, 255 only the overlay. `changed` is the part
// that differs from the overlay before (copied, and shown at once on the window thread);
// `bounds` is the part that holds anything (outside it the overlay must be clear).
// False without a presenter or when the size is not the picture's.
bool UpdatePresentOverlay(WindowHandle window, const uint32_t* argb, int width, int height,
                          const PresentRect& changed, const PresentRect& bounds);
// Drops the overlay: the picture shows again exactly as presented.
bool ClearPresentOverlay(WindowHandle window);
// The size of the window's picture (game coordinates); false without a presenter.
bool GetPresentSize(WindowHandle window, int* width, int* height);
// What the whole drawing area of the window shows now, at its own size (window pixels,
// black bars included), top-down rows of 0x00RRGGBB. Window thread only; false without
// a presenter or before the first present.
bool ReadWindowPixels(WindowHandle window, std::vector<uint32_t>* pixels, int* width, int* height);

// True when the window's picture goes through a streamed texture of a GL renderer,
// false when it goes through the SDL window surface (or there is no presenter).
bool PresentsThroughTexture(WindowHandle window);

// Maps a point of the window's client area (window pixels) to game coordinates through
// the letterbox transform; points on the black bars map outside the game picture.
void WindowToGame(WindowHandle window, int window_x, int window_y, int* game_x, int* game_y);

// The inverse: a game point to the window's client area (window pixels).
void GameToWindow(WindowHandle window, int game_x, int game_y, int* window_x, int* window_y);
// Hands the window over to the GPU device (false: the presenter lets its own renderer
// go and keeps the pictures it is given without showing them) or takes it back (true:
// the renderer is made again and the last picture shown). Runs on the window thread.
bool SetPresenterRendering(WindowHandle window, bool on);
// While the GPU device draws the window: the picture presented since the last call (top-
// down 0x00RRGGBB rows), for the device to show; false when none is new.
bool TakePictureForGpu(WindowHandle window, std::vector<uint32_t>* pixels, int* width, int* height);
// While the GPU device draws the window: the overlay when it changed since the last call
// (top-down 0xAARRGGBB words of straight alpha; empty when it was dropped), for the device
// to lay over what it presents; false when nothing changed.
bool TakeOverlayForGpu(WindowHandle window, std::vector<uint32_t>* words, int* width, int* height);
// Whether the presenter's renderer waits for the vertical blank on each present.
bool SetPresenterVsync(WindowHandle window, bool on);

// --- For the game window module (platform only) -------------------------------------
// Gives `window` a presenter for the SDL window, for a game picture of width x height.
bool AttachPresenter(WindowHandle window, SDL_Window* sdl_window, int width, int height);
void DetachPresenter(WindowHandle window);
// Puts a pending picture on the screen; window thread only.
void FlushPresenter(WindowHandle window);

}  // namespace mirt::platform
