#pragma once
// The screen transitions and the shake effects of the game window. Each routine runs on
// the script thread and blocks it until the screen shows the new picture (or, for a
// shake, the old one back in place). All three return whether a routine ran; no caller
// needs the result.
#include <cstdint>

namespace mirt {

class MainWindow;
class Surface;
struct Rect;

// Transition `type` (1 to 32) from the picture on the screen to the one the layers now
// describe, inside `rect` (null: the whole window; clipped to the window). A negative
// `time_ms` takes the type's default; for types 1 to 28 the time is one step, for the
// slides 29 to 32 the whole slide. Ends early on the quit request and, when the window's
// clicks-may-skip flag is set, on the skip inputs.
bool TransitionRun(MainWindow& window, int32_t type, int32_t time_ms, const Rect* rect);

// A rule-image wipe: bright pixels of `rule` change first. Type 1 switches each pixel
// at once, type 2 blends it over part of the time. `time_ms` is the whole transition
// (negative: 1000 ms). A rule image without pixels runs no routine; one smaller than
// the window is stretched to it.
bool UserTransitionRun(MainWindow& window, int32_t type, const Surface* rule, int32_t time_ms,
                       const Rect* rect);

// Shakes the whole screen: effect `type` 1 to 6, `step_ms` per step (negative: the
// type's default), offsets of `amplitude` pixels. Never ended by input.
bool EffectRun(MainWindow& window, int32_t type, int32_t step_ms, int32_t amplitude);

}  // namespace mirt
