#pragma once
// Narrowing with saturation: a value computed in 64 bits is stored in a 32-bit field at
// the nearest end of its range instead of wrapping around.
#include <algorithm>
#include <cstdint>
#include <limits>

namespace mirt {

constexpr int32_t SaturateToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace mirt
