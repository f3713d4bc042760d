#pragma once
// The icons the program carries, by resource id (200 to 206; 200 is the game window's own
// icon): small pictures drawn by the program itself.
#include <cstdint>
#include <vector>

#include "platform/window_handle.h"

namespace mirt {

inline constexpr int32_t kFirstProgramIcon = 200;
inline constexpr int32_t kLastProgramIcon = 206;
inline constexpr int32_t kWindowClassIcon = 200;
inline constexpr int kProgramIconSide = 32;

// The icon `id` as kProgramIconSide x kProgramIconSide words 0xAARRGGBB, rows from the top
// (transparent where alpha is 0); empty for an id the program does not carry.
std::vector<uint32_t> ProgramIcon(int32_t id);

// Sets icon `id` as the window's icon; false for an id the program does not carry or a
// window without a system window.
bool SetWindowProgramIcon(platform::WindowHandle window, int32_t id);

}  // namespace mirt
