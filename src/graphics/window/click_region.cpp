/*
 * Fills click regions with what a wait matches against and answers questions about their
 * rectangle. Each setter writes the kind and that kind's own data and leaves the other fields
 * alone, so a region turned into a mouse-button region keeps the rectangle it had.
 */
#include "graphics/window/click_region.h"

namespace mirt {

void ClickRegion::SetRect(int32_t new_left, int32_t new_top, int32_t new_right, int32_t new_bottom) {
    kind = kRegionRect;
    left = new_left;
    top = new_top;
    right = new_right;
    bottom = new_bottom;
}

void ClickRegion::SetMouseButton(int32_t button) {
    kind = kRegionMouseButton;
    key = button;
}

void ClickRegion::SetKey(int32_t key_code) { SetKeyRepeat(key_code, false); }

void ClickRegion::SetKeyRepeat(int32_t key_code, bool repeat) {
    kind = kRegionKey;
    key = key_code;
    accept_repeat = repeat;
}

void ClickRegion::SetKeySequence(std::span<const int32_t> keys_in_typing_order) {
    kind = kRegionKeySequence;
    std::array<int32_t, kKeySequenceLength> typed{};
    // Codes past the sixteenth are dropped.
    for (size_t i = 0; i < keys_in_typing_order.size() && i < typed.size(); ++i)
        typed[i] = keys_in_typing_order[i];
    // Reversed, then moved up past the zeros that end a shorter sequence, so the last
    // typed key comes first.
    std::array<int32_t, kKeySequenceLength> reversed{};
    for (size_t i = 0; i < typed.size(); ++i) reversed[i] = typed[typed.size() - 1 - i];
    // Typed 65, 66 gives fourteen zeros, 66, 65 in reversed; first becomes 14 and the result is
    // 66, 65 and zeros. With no keys first reaches 16 and nothing is copied.
    size_t first = 0;
    while (first < reversed.size() && reversed[first] == 0) ++first;
    key_sequence.fill(0);
    for (size_t i = first; i < reversed.size(); ++i) key_sequence[i - first] = reversed[i];
}

void ClickRegion::SetMessage(uint32_t new_message) {
    kind = kRegionMessage;
    message = new_message;
}

bool ClickRegion::Contains(int32_t px, int32_t py) const {
    // A rectangle with left beyond right, or top beyond bottom, contains no point.
    return px >= left && px <= right && py >= top && py <= bottom;
}

int32_t ClickRegion::CentreX() const {
    // Half the width, cut to a whole number, is added to the left edge: 10 and 21 give 10 + 5 =
    // 15. In 32 bits the subtraction could overflow.
    const int64_t l = left;
    return static_cast<int32_t>(l + (static_cast<int64_t>(right) - l) / 2);
}

int32_t ClickRegion::CentreY() const {
    const int64_t t = top;
    return static_cast<int32_t>(t + (static_cast<int64_t>(bottom) - t) / 2);
}

}  // namespace mirt
