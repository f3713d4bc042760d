#pragma once
// Small pictures for test game folders: BMP file images drawn by a function, and the
// system.mtg every game folder needs.
#include <cstdint>
#include <functional>
#include <vector>

namespace mirt::test {

// A 24-bit BMP file image of width x height; `colour(x, y)` gives the pixel (y from the
// top) as 0x00RRGGBB.
std::vector<uint8_t> BmpImage(int width, int height, const std::function<uint32_t(int, int)>& colour);

// The colours of SystemImageMtg's picture.
inline constexpr int kSystemImageWidth = 16;
inline constexpr int kSystemImageHeight = 8;
uint32_t SystemImageColour(int x, int y);

// An MTG file with a small BMP picture as its colour part, for system.mtg.
std::vector<uint8_t> SystemImageMtg();

}  // namespace mirt::test
