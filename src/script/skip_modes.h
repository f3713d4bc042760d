#pragma once
// The modes that let the game run ahead: skip mode (everything passes), read-skip (only
// statements already read pass) and auto mode (key waits end by themselves), the four
// icons that show them, and the input that cancels them. The mode bytes live in
// SystemConfig, shared with the game menu on the window thread; the skip test itself is
// EngineState::IsSkipping.
#include <array>
#include <cstdint>

namespace mirt {

class EngineState;
class Sprite;
class WindowBase;

// The mode icons, in their fixed order.
inline constexpr int kModeIconAuto = 0;
inline constexpr int kModeIconReadSkip = 1;
inline constexpr int kModeIconSkip = 2;
inline constexpr int kModeIconAlreadyRead = 3;
inline constexpr int kModeIconCount = 4;

// One icon: a cell of the sprite layer's image shown on a layer. All five values 0 mean
// undefined.
struct ModeIcon {
    int32_t layer = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t sprite_layer = 0;
    int32_t cell = 0;
    Sprite* sprite = nullptr;  // while shown; owned by the layer

    bool IsDefined() const { return layer != 0 || x != 0 || y != 0 || sprite_layer != 0 || cell != 0; }
};
using ModeIcons = std::array<ModeIcon, kModeIconCount>;

// True when EngineState::UpdateModeIcons(auto, read-skip, skip) has nothing to do: each of
// the three icons is shown exactly while its mode is on, or is undefined and not shown
// (there is nothing to show). Checked before every statement, so that the icons are
// touched only when one of them is out of step with its mode.
inline bool ModeIconsFollow(const ModeIcons& icons, bool auto_on, bool read_skip_on, bool skip_on) {
    auto follows = [](const ModeIcon& icon, bool on) {
        if (icon.sprite == nullptr) return !on || !icon.IsDefined();
        return on == icon.IsDefined();
    };
    return follows(icons[kModeIconAuto], auto_on) && follows(icons[kModeIconReadSkip], read_skip_on) &&
           follows(icons[kModeIconSkip], skip_on);
}

// The game window the engine reads input from and redraws, or null (a test engine, or
// before the window exists).
WindowBase* GameWindowOf(const EngineState& engine);

// Marks the pending decide-key, Space, left and right presses taken.
void ConsumePendingPresses(WindowBase& window);

// The executor's check before each statement: a new decide-key press or left click turns
// off each mode whose cancel byte is 1, a new Space press or right click turns all three
// off; then Space presses and right clicks are marked taken (the others are left for the
// waits).
void CancelModesByNewInput(EngineState& engine);

// UpdateModeIcons with the three mode bytes as they are now.
void UpdateModeIconsFromFlags(EngineState& engine);

}  // namespace mirt
