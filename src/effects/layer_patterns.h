#pragma once
// The Direct3D drawers of the transitions and shakes. While the display device draws,
// a transition shows the old picture (the device's snapshot of the screen) on the
// transition layer above every other layer and the frame thread draws the new picture
// under it; each step of the pattern changes the layer's transmittance (through its
// rule image for the wipes and dissolves) or its position, paced by the one
// TransitionPacer. A shake moves the whole frame by the view offset instead.
#include <cstdint>
#include <vector>

#include "effects/shake.h"
#include "effects/transition_job.h"

namespace mirt::effects {

// True while the display device draws the screen, so the Direct3D drawers apply.
bool LayerPathAvailable();

// Runs transition `type` on the transition layer: types 1 to 14 by their rule image or
// fade, 29 to 32 by moving it, each on the steps and due times of the type's pattern.
// The layer is gone again when this returns, early end or not. False when the path
// does not apply (no device, a type without one, an empty rectangle) or the layer
// cannot be set up; the caller runs the software pattern then.
bool RunTransitionOnLayer(const TransitionJob& job, int32_t type);
// The rule-image wipe of type 1 (hard) or 2 (soft) on the transition layer, 256 levels
// over the whole time. False as above.
bool RunRuleWipeOnLayer(const TransitionJob& job, int32_t type, const Surface& rule);

// The shake through the view offset: each offset for one step of `job.time` ms, at
// least one frame (15 ms) long, then the offset back at 0. On a frozen screen the
// picture it shows is shaken (on the transition layer) and the screen is released.
void ShakeView(const TransitionJob& job, const std::vector<ShakeOffset>& offsets);

}  // namespace mirt::effects
