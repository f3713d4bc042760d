#pragma once
// The wait for the player between pieces of text (EngineState::KeyWaitLoop, shared by the
// key-wait commands and the page-full wait of text output), with the system areas it
// offers, the key-wait icon, the layers shown or hidden while it waits, and hiding the
// text windows until a click (EngineState::HideTextWindowsUntilClick).
//
// The loop runs on the script thread and blocks in a ClickRegionWait installed on the
// game window (GameWindowOf); without a game window it returns at once.
#include <cstdint>

#include "platform/window.h"

namespace mirt {

class GraphicLayer;

// Result ids of the key wait's regions.
inline constexpr int32_t kKeyWaitClick = 0;
inline constexpr int32_t kKeyWaitWindowErase = 1;
inline constexpr int32_t kKeyWaitHistory = 2;
inline constexpr int32_t kKeyWaitWheelUp = 4;
inline constexpr int32_t kKeyWaitWheelDown = 5;
inline constexpr int32_t kKeyWaitSkipArea = 6;
inline constexpr int32_t kKeyWaitReadSkipArea = 7;
inline constexpr int32_t kKeyWaitAutoArea = 8;
inline constexpr int32_t kKeyWaitRightClick = 9;
inline constexpr int32_t kKeyWaitSkipKey = 10;
inline constexpr int32_t kKeyWaitHistoryPage = 11;
inline constexpr int32_t kKeyWaitFirstScriptArea = 12;

// The window message of the game menu's hide-text-window item; it acts as the
// window-erase key.
inline constexpr uint32_t kMsgHideTextWindows = platform::kMsgApp + 100;

// Where the key-wait icon goes on a text window, by the window's keyWaitIconMode: 0 the
// bottom-right corner of the text rectangle less 30 each way, 1 the icon point itself,
// 2 relative to the rectangle's top-left, 3 to its bottom-right, 4 to the text cursor.
// Other modes place it as mode 0.
void KeyWaitIconPosition(const GraphicLayer& text_window, int32_t* x, int32_t* y);

}  // namespace mirt
