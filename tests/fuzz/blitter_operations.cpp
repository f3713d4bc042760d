// Every blitter operation with arbitrary sizes, types, planes, rectangles and
// transmittances: nothing may be read or written outside the planes.
#include <fuzzer/FuzzedDataProvider.h>

#include <climits>
#include <cstdint>
#include <memory>

#include "graphics/images/blitter.h"
#include "graphics/images/surface.h"

namespace {

// The first draw picks the range: one value in eight of 0 to 7 takes the full 32-bit path.
int32_t Coordinate(FuzzedDataProvider& input) {
    // Mostly near the Surfaces, sometimes anywhere in the 32-bit range.
    if (input.ConsumeIntegralInRange(0, 7) == 0) return input.ConsumeIntegral<int32_t>();
    // Reaches 8 past the largest side of 40 and as far below zero, so rectangles may overlap
    // partly, miss, or come out empty or inverted.
    return input.ConsumeIntegralInRange(-48, 48);
}

// Draws from the shared input, so the order of calls decides which bytes shape which Surface. The
// result is never null but may lack either plane.
std::unique_ptr<mirt::Surface> MakeSurface(FuzzedDataProvider& input) {
    auto surface = std::make_unique<mirt::Surface>();
    // Sizes that Create refuses leave their numbers behind without a plane.
    const int32_t width = input.ConsumeIntegralInRange(-2, 40);
    const int32_t height = input.ConsumeIntegralInRange(-2, 40);
    // Exhausted input yields the range's minimum, 0, which skips Create and leaves no planes.
    if (input.ConsumeIntegralInRange(0, 9) != 0) {
        if (surface->Create(width, height, 32)) {
            for (size_t i = 0; i < surface->pixel_count(); ++i) {
                surface->pixels()[i] = input.ConsumeIntegral<uint32_t>();
            }
        }
        // The plane is tested first, so a Surface without one spends no input on the mask choice.
        if (surface->has_colour_plane() && input.ConsumeBool()) {
            surface->CreateMaskPlane();
            for (size_t i = 0; i < surface->pixel_count(); ++i) surface->mask()[i] = input.ConsumeIntegral<uint32_t>();
        }
    }
    static const int32_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, -1, 10001, 10002, 10003, 10004};
    // Chosen independently of the planes, so type and planes may disagree.
    surface->set_type(kTypes[input.ConsumeIntegralInRange<size_t>(0, sizeof(kTypes) / sizeof(kTypes[0]) - 1)]);
    return surface;
}

}  // namespace

// All operands are drawn before the operation is chosen, so each operation sees the same input
// layout. Results are not compared: a bad access shows only as a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    auto destination = MakeSurface(input);
    auto source = input.ConsumeBool() ? MakeSurface(input) : nullptr;  // null: the destination itself
    // Without a source, both arguments are the same Surface and the areas read and written may
    // overlap.
    const mirt::Surface& from = source ? *source : *destination;
    auto stencil = MakeSurface(input);
    const int32_t x = Coordinate(input), y = Coordinate(input);
    const int32_t left = Coordinate(input), top = Coordinate(input);
    const int32_t right = Coordinate(input), bottom = Coordinate(input);
    // Braces evaluate left to right, which keeps the draws in a fixed order.
    const mirt::Rect clip{Coordinate(input), Coordinate(input), Coordinate(input), Coordinate(input)};
    const int32_t t = input.ConsumeBool() ? input.ConsumeIntegralInRange(0, 256) : input.ConsumeIntegral<int32_t>();
    switch (input.ConsumeIntegralInRange(0, 9)) {
        case 0: mirt::Blit(*destination, x, y, from, left, top, right, bottom, t); break;
        case 1: mirt::BlitPlain(*destination, x, y, from, left, top, right, bottom); break;
        case 2: mirt::BlitClipped(*destination, x, y, from, left, top, right, bottom, clip, t); break;
        case 3: mirt::BlitSilhouette(*destination, x, y, from, left, top, right, bottom, t); break;
        case 4: mirt::BlitSilhouetteClipped(*destination, x, y, from, left, top, right, bottom, clip, t); break;
        case 5: mirt::BlitThroughStencil(*destination, x, y, from, left, top, right, bottom, t, *stencil); break;
        // Reuses right, bottom and half of clip as plain numbers, so no further draws are needed.
        case 6: mirt::StretchBlit(*destination, x, y, right, bottom, from, left, top, clip.right, clip.bottom); break;
        case 7: mirt::FilterSepia(*destination, clip); break;
        case 8: mirt::FilterGrayscale(*destination, clip); break;
        case 9: mirt::FilterNegative(*destination, clip); break;
    }
    return 0;
}
