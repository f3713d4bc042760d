#pragma once
// Frame records and images with a CharacterTable for the sprite and particle tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/images/character_table.h"
#include "graphics/images/surface.h"

namespace mirt::test {

// A shown frame of 8 x 8 pixels at (left, 0) with the display time.
inline CharacterFrame Shown(int32_t time, int32_t loop_mode = 0, int32_t left = 0) {
    CharacterFrame f;
    f.x = left;
    f.width = 8;
    f.height = 8;
    f.time = time;
    f.loop_mode = loop_mode;
    return f;
}
inline CharacterFrame Jump(int32_t to) {
    CharacterFrame f;
    f.x = to;
    f.operation = kFrameJump;
    return f;
}
inline CharacterFrame Switch(int32_t to) {
    CharacterFrame f;
    f.x = to;
    f.operation = kFrameSwitchCharacter;
    f.time = 1;  // never all zero: an all-zero record would end the character
    return f;
}

inline ::testing::AssertionResult SameRect(const Rect& a, const Rect& b) {
    if (a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.left << ", " << a.top << ", " << a.right << ", "
                                         << a.bottom << ") is not (" << b.left << ", " << b.top << ", "
                                         << b.right << ", " << b.bottom << ")";
}

// Gives `image` a colour plane and a CharacterTable with these characters (each ended
// by an all-zero record, as the image files store them).
inline void GiveCharacters(Surface& image, const std::vector<std::vector<CharacterFrame>>& characters) {
    if (!image.has_colour_plane()) image.Create(64, 64, 32);
    std::vector<uint8_t> bytes;
    auto put = [&bytes](int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
    };
    for (const auto& frames : characters) {
        for (const CharacterFrame& f : frames) {
            for (int32_t v : {f.x, f.y, f.width, f.height, f.time, f.loop_mode, f.reserved, f.operation}) put(v);
        }
        for (int i = 0; i < 8; ++i) put(0);
    }
    image.characters().Read(bytes.data(), bytes.size());
}

}  // namespace mirt::test
