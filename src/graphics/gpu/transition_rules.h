#pragma once
// The rule images of the Direct3D transitions that wipe by a rule (the transition
// layer's hard rule mode): one value 0..255 per pixel of the window, in the low byte of
// a bottom-up 32-bit word, as the layer's texel alpha takes it. A pixel shows the old
// picture while its value is not above the layer's threshold, so the pixels with the
// highest values give way to the new picture first.
//   1        ordered dissolve: 15 x k for the cell position that is entry k of the
//            dissolve order (4 x 4 cells counted from the window's edge);
//   3 to 6   hard wipes: ramps across the window (right, left, down, up);
//   7 to 10  blinds: ramps across 16-pixel cells;
//   11 to 14 feathered wipes: the lines a 256-pixel front passes, scattered 17 apart.
#include <cstdint>
#include <vector>

namespace mirt {

// The rule image of transition `type` for a window of width x height; false (and no
// pixels) for a type without one or an empty window.
bool BuildTransitionRule(int32_t type, int32_t width, int32_t height, std::vector<uint32_t>* rule);

}  // namespace mirt
