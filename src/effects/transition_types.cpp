#include "effects/transition_patterns.h"

#include <array>

namespace mirt::effects {

namespace {

constexpr std::array<TransitionType, 32> kTypes = {{
    {50, MakeDissolve},        // 1
    {100, MakeCrossFade},      // 2
    {50, MakeHardWipe},        // 3 left to right
    {50, MakeHardWipe},        // 4 right to left
    {50, MakeHardWipe},        // 5 top to bottom
    {50, MakeHardWipe},        // 6 bottom to top
    {100, MakeBlinds},         // 7 columns, left to right
    {100, MakeBlinds},         // 8 columns, right to left
    {100, MakeBlinds},         // 9 rows, top to bottom
    {100, MakeBlinds},         // 10 rows, bottom to top
    {50, MakeFeatheredWipe},   // 11 left to right
    {50, MakeFeatheredWipe},   // 12 right to left
    {50, MakeFeatheredWipe},   // 13 top to bottom
    {50, MakeFeatheredWipe},   // 14 bottom to top
    {50, MakeSoftDiagonal},    // 15 from the top-left corner
    {50, MakeSoftDiagonal},    // 16 from the top-right corner
    {50, MakeSoftDiagonal},    // 17 from the bottom-left corner
    {50, MakeSoftDiagonal},    // 18 from the bottom-right corner
    {50, MakeSquares},         // 19 64-pixel squares
    {10, MakeSquares},         // 20 32-pixel squares
    {100, MakeQuarterSplit},   // 21 up, right, left, down
    {100, MakeQuarterSplit},   // 22 left, up, down, right
    {100, MakeBandWipe},       // 23 upper half rightward, lower half leftward
    {100, MakeBandWipe},       // 24 upper half leftward, lower half rightward
    {100, MakeBandWipe},       // 25 left half downward, right half upward
    {100, MakeBandWipe},       // 26 left half upward, right half downward
    {100, MakeBandWipe},       // 27 outward from the vertical centre line
    {100, MakeBandWipe},       // 28 outward from the horizontal centre line
    {1000, MakeSlide},         // 29 out to the left
    {1000, MakeSlide},         // 30 out to the right
    {1000, MakeSlide},         // 31 out upward
    {1000, MakeSlide},         // 32 out downward
}};

}  // namespace

const TransitionType* FindTransitionType(int32_t type) {
    if (type < 1 || type > static_cast<int32_t>(kTypes.size())) return nullptr;
    return &kTypes[static_cast<size_t>(type - 1)];
}

}  // namespace mirt::effects
