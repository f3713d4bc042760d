#pragma once
// A random integer in a closed range from the runtime's generator (platform/crt).
#include <cstdint>

namespace mirt {

// An integer in [low, high]; high itself, without drawing, when high <= low.
int32_t RandomRange(int32_t low, int32_t high);

}  // namespace mirt
