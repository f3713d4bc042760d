/*
 * Fills a window-sized image with one value per pixel, which decides how early that pixel changes
 * during a wipe or dissolve. BuildTransitionRule computes most types directly from the pixel's
 * position; for the feathered ones it first has FeatheredLines work out one value per column or
 * row and then looks it up. No state is kept between calls.
 */
#include "graphics/gpu/transition_rules.h"

#include <cstddef>

namespace mirt {

namespace {

// The cell positions of the ordered dissolve, in the order they are copied.
constexpr int kDissolveX[16] = {0, 2, 0, 2, 1, 3, 1, 3, 1, 1, 3, 3, 0, 2, 2, 0};
// Read together with kDissolveX: the 16 (x, y) pairs are all different, so they cover the 4 x 4
// cell exactly once. A repeated pair would leave another position at 0.
constexpr int kDissolveY[16] = {0, 2, 2, 0, 1, 3, 3, 1, 0, 2, 0, 2, 1, 3, 1, 3};

// Value of the blinds' line at offset `in_cell` (0..15) of its 16-pixel cell.
uint32_t BlindValue(int32_t in_cell, bool forward) {
    // 15.9375 is 255 / 16. Forward runs from 255 at offset 0 down to 15 at offset 15, backward
    // from 0 up to 239.
    return static_cast<uint32_t>(static_cast<int32_t>((forward ? 16 - in_cell : in_cell) * 15.9375));
}

// The feathered wipes: every line (column or row) of `extent` gets the value of the
// front position that copies it.
std::vector<uint32_t> FeatheredLines(int32_t extent, bool forward) {
    std::vector<uint32_t> values(static_cast<size_t>(extent), forward ? 0u : 255u);
    const int64_t e = static_cast<int64_t>(extent) + 256;
    for (int64_t f = 0; f < e; f += 16) {
        const int64_t step = f * 255 / e;
        const uint32_t v = static_cast<uint32_t>(forward ? 255 - step : step);
        for (int64_t i = 0; i < 16; ++i) {
            const int64_t line = f - 17 * i;
            if (line >= 0 && line < extent) values[static_cast<size_t>(line)] = v;
        }
    }
    return values;
}

}  // namespace

bool BuildTransitionRule(int32_t type, int32_t width, int32_t height, std::vector<uint32_t>* rule) {
    if (rule == nullptr) return false;
    rule->clear();
    const bool known = type == 1 || (type >= 3 && type <= 14);
    if (!known || width <= 0 || height <= 0) return false;
    rule->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    std::vector<uint32_t> lines;
    if (type >= 11) lines = FeatheredLines(type <= 12 ? width : height, type == 11 || type == 13);
    int32_t dissolve[4][4] = {};
    for (int k = 0; k < 16; ++k) dissolve[kDissolveY[k]][kDissolveX[k]] = 15 * k;
    for (int32_t y = 0; y < height; ++y) {
        // y counts from the top while the rows are stored bottom-up: at height 480, y = 0 fills
        // row 479.
        uint32_t* row = rule->data() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            const int64_t w = width;
            const int64_t h = height;
            uint32_t v = 0;
            switch (type) {
                case 1: v = static_cast<uint32_t>(dissolve[y % 4][x % 4]); break;
                // At width 640 this falls from 255 in column 0 to 0 in column 639; type 4 rises
                // from 0 to 254.
                case 3: v = static_cast<uint32_t>((w - x) * 255 / w); break;
                case 4: v = static_cast<uint32_t>(x * 255 / w); break;
                case 5: v = static_cast<uint32_t>((h - y) * 255 / h); break;
                case 6: v = static_cast<uint32_t>(y * 255 / h); break;
                case 7: v = BlindValue(x % 16, true); break;
                case 8: v = BlindValue(x % 16, false); break;
                case 9: v = BlindValue(y % 16, true); break;
                case 10: v = BlindValue(y % 16, false); break;
                case 11:
                case 12: v = lines[static_cast<size_t>(x)]; break;
                default: v = lines[static_cast<size_t>(y)]; break;
            }
            row[x] = v & 0xFFu;
        }
    }
    return true;
}

}  // namespace mirt
