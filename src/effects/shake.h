#pragma once
// The screen shakes: the offsets of the six effect types and the shifted frames.
#include <cstdint>
#include <vector>

#include "effects/transition_job.h"

namespace mirt::effects {

struct ShakeOffset {
    int64_t x = 0;  // to the right
    int64_t y = 0;  // downward
};

// The offsets of effect type 1 to 6 with amplitude a, in step order (empty for another
// type). Computed in 64 bits, so that -a of the lowest amplitude does not overflow.
std::vector<ShakeOffset> ShakeOffsets(int32_t type, int32_t amplitude);
// The type's step time when none is given.
uint32_t ShakeDefaultStepMs(int32_t type);

// Shows `picture` shifted by the offset on the screen (each side clamped to the window's,
// beyond which everything is black anyway), black where it uncovers the screen.
void DrawShiftedPicture(const TransitionJob& job, const Surface& picture, ShakeOffset offset);

}  // namespace mirt::effects
