#pragma once
// The soft rule wipe's two pictures held channel by channel, so that a level is drawn in
// one vector pass that computes each pixel's weight once for its three channels (the row
// form computes it for four channels of a packed word and splits the word twice).
//
// Prepare copies the rectangle's pixels of the old and the new picture and the rule values
// into groups of 32 pixels: the rule values, then blue, green and red of the old picture,
// then those of the new one, 32 bytes each, the colour bytes offset by 128 and the pixels
// of a group in the order the vector unpacking gives them back. A level is then, pixel for
// pixel, BlendRowByRule of the two pictures: out = a + ((b - a) * w >> 8) per channel with
// w = clamp(v + offset, 0, 256), computed as ((256 - w) * a + w * b) >> 8 by one
// multiply-add of byte pairs (exact: the sum lies in 0..65280), the two ends (w 0 and 256)
// taken from the pictures. The pixels of a row past its last whole group are blended from
// the pictures themselves.
//
// The vector pass needs AVX2; without it Prepare declines and the rows are blended as
// before. The new picture must not change while the planes are used (the wipe draws from
// the rows instead while particles re-compose it every level).
#include <cstdint>
#include <memory>

#include "graphics/images/surface.h"

namespace mirt::effects {

class SoftRulePlanes {
public:
    // `rule_values` holds one value a pixel of `r`, row by row. False when the vector pass
    // is not available here or the memory cannot be had.
    bool Prepare(const Surface& old_picture, const Surface& new_picture, const Rect& r, const uint8_t* rule_values);

    // Rewrites the rectangle of `screen` for the level with `offset` (pixels a, b of the
    // two pictures, weight clamp(v + offset, 0, 256)).
    void DrawLevel(Surface& screen, const Surface& old_picture, const Surface& new_picture, const uint8_t* rule_values,
                   int32_t offset) const;

    static constexpr int32_t kGroupPixels = 32;
    static constexpr size_t kGroupBytes = 7 * kGroupPixels;

private:
    Rect rect_;
    int32_t groups_ = 0;  // whole groups of a row
    std::unique_ptr<uint8_t[]> planes_;  // rows x groups_ groups
};

}  // namespace mirt::effects
