#pragma once
// Virtual-key codes: the key numbers the engine's key messages carry (and the
// configuration names), and the table from SDL key events to them.
#include <cstdint>

namespace mirt::platform {

constexpr int kVkBack = 8;
constexpr int kVkTab = 9;
constexpr int kVkReturn = 13;
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkMenu = 18;  // Alt
constexpr int kVkPause = 19;
constexpr int kVkCapital = 20;
constexpr int kVkEscape = 27;
constexpr int kVkSpace = 32;
constexpr int kVkPageUp = 33;
constexpr int kVkPageDown = 34;
constexpr int kVkEnd = 35;
constexpr int kVkHome = 36;
constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;
constexpr int kVkSnapshot = 44;
constexpr int kVkInsert = 45;
constexpr int kVkDelete = 46;
constexpr int kVk0 = 0x30;  // '0'..'9' are 0x30..0x39
constexpr int kVkA = 0x41;  // 'A'..'Z' are 0x41..0x5A
constexpr int kVkLeftWindows = 0x5B;
constexpr int kVkRightWindows = 0x5C;
constexpr int kVkApps = 0x5D;
constexpr int kVkNumpad0 = 0x60;  // numpad 0..9 are 0x60..0x69
constexpr int kVkMultiply = 0x6A;
constexpr int kVkAdd = 0x6B;
constexpr int kVkSeparator = 0x6C;
constexpr int kVkSubtract = 0x6D;
constexpr int kVkDecimal = 0x6E;
constexpr int kVkDivide = 0x6F;
constexpr int kVkF1 = 0x70;  // F1..F24 are 0x70..0x87
constexpr int kVkNumLock = 0x90;
constexpr int kVkScroll = 0x91;

// The virtual-key code of an SDL key (its SDL_Keycode and SDL_Scancode values);
// 0 for a key without one. Either Ctrl gives 17, either Shift 16, either Alt 18;
// the numpad's Enter gives 13.
int VirtualKeyFromSdl(int32_t sdl_keycode, int32_t sdl_scancode);

}  // namespace mirt::platform
