#pragma once
// The requests other threads send the hidden host window, so that the work runs on the
// window thread. One definition for the shell, the window classes and the script
// commands that send them.
#include <cstdint>

#include "platform/window.h"

namespace mirt {

// Create or destroy a window object (the WindowBase is the lparam).
inline constexpr uint32_t kHostCreateWindow = platform::kMsgApp + 1;
inline constexpr uint32_t kHostDestroyWindow = platform::kMsgApp + 2;
inline constexpr uint32_t kHostMovieSystemStart = platform::kMsgApp + 8;
inline constexpr uint32_t kHostMovieSystemStop = platform::kMsgApp + 9;
inline constexpr uint32_t kHostWriteSystemData = platform::kMsgApp + 13;   // result 1 written, 0 not
inline constexpr uint32_t kHostWriteAlreadyData = platform::kMsgApp + 14;  // result 1 written, 0 not

}  // namespace mirt
