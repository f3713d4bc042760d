#pragma once
// What a transition routine works on, and the small drawing helpers the patterns share.
// "new" is the composition Surface (the picture the layers describe now), the screen
// is the window Surface (what the player sees; it holds the old picture when a routine
// starts). Every helper keeps its drawing inside the transition rectangle.
#include <cstdint>

#include "graphics/images/surface.h"

namespace mirt {
class WindowBase;
}

namespace mirt::effects {

struct TransitionJob {
    WindowBase& window;
    Surface& screen;
    Surface& fresh;
    Rect rect;          // inside the window and both Surfaces; may be empty
    int32_t width = 0;  // the window's size
    int32_t height = 0;
    uint32_t time = 0;  // the routine's time (one step, or the whole transition)
    int32_t mode = 2;   // TransitionMode
    int32_t wait_type = 0;  // TransitionWaitType
};

// The settings as a routine reads them (the window's configuration; built-in defaults
// without one).
int32_t TransitionModeOf(const WindowBase& window);
int32_t WaitTypeOf(const WindowBase& window);
bool TransitionSkipOf(const WindowBase& window);
// True when the quit request or the host window's end is set.
bool StopRequestedOf(const WindowBase& window);
// True while snow or sakura is on.
bool ParticlesOn();

// The part of `r` inside `clip` (empty when they do not meet).
Rect Intersect(const Rect& r, const Rect& clip);
// A rectangle from 64-bit bounds, limited to `clip`.
Rect ClipRect(int64_t left, int64_t top, int64_t right, int64_t bottom, const Rect& clip);
// The whole window.
inline Rect WholeWindow(const TransitionJob& job) { return Rect{0, 0, job.width, job.height}; }

// Copies the part of `area` inside the rectangle from the new picture to the screen.
void CopyNew(const TransitionJob& job, const Rect& area);
// Copies the columns first, first + step, ... (count of them; step > 0) that lie inside
// the rectangle from the new picture to the screen, row by row.
void CopyNewColumns(const TransitionJob& job, int64_t first, int64_t step, int64_t count);
// Draws `picture`'s area `from` at (x, y) of the screen, cut to `clip` and the rectangle.
void DrawPictureAt(const TransitionJob& job, const Surface& picture, const Rect& from, int64_t x,
                   int64_t y, const Rect& clip);
// A copy of the screen (the old picture) of its size and depth; false when it cannot be
// made.
bool CopyScreen(const TransitionJob& job, Surface& copy);
// Composes every layer into the new picture over the whole window under DrawLock, so
// falling particles keep moving while a routine runs (nothing while they are off).
void RecomposeForParticles(const TransitionJob& job);

// 64-bit products and quotients of the schedules; a zero divisor gives 0.
inline uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t divisor) {
    return divisor == 0 ? 0 : a * b / divisor;
}

}  // namespace mirt::effects
