#pragma once
// ClickRegion: one thing a ClickRegionWait can be ended by or can light up: a screen
// rectangle, a mouse button, a key, a typed key sequence, a window message, or a hover
// area that is only lit. A plain record, zero-filled when created; the setters fill the
// kind and its data, callers set the remaining fields directly.
#include <array>
#include <cstdint>
#include <span>

namespace mirt {

class Sprite;
class SoundVoice;

// Region kinds.
inline constexpr int32_t kRegionRect = 0;
inline constexpr int32_t kRegionMouseButton = 1;
inline constexpr int32_t kRegionKey = 2;
inline constexpr int32_t kRegionKeySequence = 3;
inline constexpr int32_t kRegionMessage = 4;
inline constexpr int32_t kRegionHover = 5;

// Buttons of a mouse-button region.
inline constexpr int32_t kRegionButtonLeft = 1;
inline constexpr int32_t kRegionButtonRight = 2;
inline constexpr int32_t kRegionButtonMiddle = 3;
inline constexpr int32_t kRegionWheelForward = 4;
inline constexpr int32_t kRegionWheelBackward = 5;

// Region states.
inline constexpr int32_t kRegionStateNormal = 1;
inline constexpr int32_t kRegionStateFocused = 2;
inline constexpr int32_t kRegionStateDisabled = 4;

inline constexpr int kKeySequenceLength = 16;

struct ClickRegion {
    // Kind 0 with the rectangle (game-screen pixels, all four edges inclusive).
    void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Kind 1. The rectangle stays as it is: all zero means anywhere.
    void SetMouseButton(int32_t button);
    // Kind 2; auto-repeated key messages do not match.
    void SetKey(int32_t key_code);
    // Kind 2; auto-repeats match when `accept_repeat` is set.
    void SetKeyRepeat(int32_t key_code, bool accept_repeat);
    // Kind 3: up to 16 key codes in typing order, 0 = none. They are kept with the last
    // typed key first, as the wait's key history is.
    void SetKeySequence(std::span<const int32_t> keys_in_typing_order);
    // Kind 4: the window message that triggers the region.
    void SetMessage(uint32_t message);

    // True when (x, y) lies in the rectangle, edges included.
    bool Contains(int32_t px, int32_t py) const;
    // The rectangle's centre, toward zero; computed wide so the full plane fits.
    int32_t CentreX() const;
    int32_t CentreY() const;
    // A rectangle that keyboard navigation may land on.
    bool IsNavigable() const { return kind == kRegionRect && disabled == 0 && not_navigable == 0; }

    int32_t kind = kRegionRect;
    int32_t id = 0;          // what a wait returns; negative ids are allowed
    int32_t user_value = 0;  // kept for the caller
    int32_t key = 0;         // key code (kind 2) or button (kind 1)
    std::array<int32_t, kKeySequenceLength> key_sequence{};  // kind 3, last typed key first
    bool accept_repeat = false;  // kind 2
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t disabled = 0;       // non-zero: disabled
    int32_t not_navigable = 0;  // non-zero: keyboard navigation passes over it
    uint32_t message = 0;       // kind 4
    int32_t state = 0;          // kRegionState*; 0 until the wait first sets it
    bool select_cursor = false;  // the select cursor shows while the mouse is over it
    bool no_hover_link = false;  // while focused, its centre lights no hover area
    bool no_trigger = false;     // can be hit, but is neither focused by a key nor triggered

    // Not owned; each may be null.
    Sprite* normal_sprite = nullptr;
    Sprite* focused_sprite = nullptr;
    Sprite* disabled_sprite = nullptr;
    SoundVoice* hover_sound = nullptr;
    SoundVoice* decide_sound = nullptr;
    SoundVoice* refusal_sound = nullptr;

    // Neighbours for link navigation (regions of the same wait, or null).
    ClickRegion* up_link = nullptr;
    ClickRegion* down_link = nullptr;
    ClickRegion* left_link = nullptr;
    ClickRegion* right_link = nullptr;
};

}  // namespace mirt
