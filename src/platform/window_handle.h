#pragma once
// The handle of a window object: a process-unique id, 0 for "no window".
#include <cstdint>

namespace mirt::platform {

using WindowHandle = uint32_t;
constexpr WindowHandle kNoWindow = 0;

}  // namespace mirt::platform
