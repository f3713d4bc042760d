// Clipping of the blits, the clip rectangle, overlapping copies within one Surface and
// Surfaces without planes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>

#include "graphics/images/blitter.h"
#include "graphics/images/blitter_pixel.h"
#include "graphics/images/blitter_test_surfaces.h"

namespace mirt {
namespace {

using blit_test::MakeSurface;

// Draws small Surfaces onto one another and checks the destination word by word against positions
// worked out by hand. The clipping tests number the source pixels by position, start from a
// destination filled with a marker, and compare the whole destination, so a pixel drawn outside
// the expected region fails just like a missing or shifted one. The overlap test has no hand-made
// answer: it blits from a separate copy and takes that result as the expected one. The stencil and
// silhouette tests use plain colours, since there only the area reached matters.
constexpr uint32_t kUntouched = 0x00DEAD00;

// Source pixel (x, y) holds y * 1000 + x + 1, so every copied pixel names its origin.
std::unique_ptr<Surface> NumberedSource(int32_t width, int32_t height, int32_t type = kSurfaceOpaque) {
    // Only kSurfaceMasked gets a mask plane here, and it is filled with 0. A test that wants
    // another masked type makes the source masked first and changes the type afterwards.
    auto source = MakeSurface(width, height, type, 0, type == kSurfaceMasked, 0);
    for (int32_t y = 0; y < height; ++y) {
        // Pixel (10, 20) holds 20011. The numbers stay distinct up to 1000 columns, and the + 1
        // keeps pixel (0, 0) from holding 0.
        for (int32_t x = 0; x < width; ++x) source->Pixel(x, y) = static_cast<uint32_t>(y * 1000 + x + 1);
    }
    return source;
}

// Where each destination pixel came from: -1 for untouched, else the source number.
void ExpectCopiedRegion(const Surface& destination, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1,
                        int32_t source_dx, int32_t source_dy) {
    // The scan covers the whole destination, not just the expected region, so stray writes are
    // caught too.
    for (int32_t y = 0; y < destination.height(); ++y) {
        for (int32_t x = 0; x < destination.width(); ++x) {
            // The region is half-open: dx1 and dy1 are the first column and row outside. Four
            // zeros therefore mean that nothing may be drawn.
            const bool inside = x >= dx0 && x < dx1 && y >= dy0 && y < dy1;
            // The offsets lead from a destination position to its source position, so they equal
            // left - x and top - y. In the "inside" case they are 10 - 5 = 5 and 20 - 6 = 14, and
            // destination pixel (5, 6) must hold 20011.
            const uint32_t expected =
                inside ? static_cast<uint32_t>((y + source_dy) * 1000 + (x + source_dx) + 1) : kUntouched;
            // A failed ASSERT leaves only this helper. The calling test goes on, so later cases of
            // a table still run.
            ASSERT_EQ(destination.Pixel(x, y), expected) << "at " << x << "," << y;
        }
    }
}

TEST(BlitClip, NegativeDestinationXSkipsSourceColumns) {
    auto source = NumberedSource(100, 50);
    auto destination = MakeSurface(120, 60, kSurfaceOpaque, kUntouched);
    Blit(*destination, -10, 0, *source, 0, 0, 100, 50, 0);
    // Source columns 10..99 land on destination columns 0..89.
    ExpectCopiedRegion(*destination, 0, 0, 90, 50, 10, 0);
}

struct ClipCase {
    const char* name;
    // The position on the destination, then the source rectangle, whose right and bottom are
    // exclusive. Position and rectangle are given unclipped: with x 10 and left -4, source column
    // 0 lands on destination column 14.
    int32_t x, y, left, top, right, bottom;
    // Expected destination region and its offset into the source.
    int32_t dx0, dy0, dx1, dy1, sdx, sdy;
};

TEST(BlitClip, RectanglesAreLimitedToBothSurfaces) {
    // Source 100 x 50, destination 120 x 60.
    const ClipCase cases[] = {
        {"inside", 5, 6, 10, 20, 30, 25, 5, 6, 25, 11, 5, 14},
        {"negative y", 0, -7, 0, 0, 10, 10, 0, 0, 10, 3, 0, 7},
        {"negative source left", 10, 0, -4, 0, 10, 5, 14, 0, 24, 5, -14, 0},
        {"negative source top", 0, 10, 0, -3, 5, 10, 0, 13, 5, 23, 0, -13},
        {"right beyond the source", 0, 0, 90, 0, 500, 2, 0, 0, 10, 2, 90, 0},
        {"beyond the destination", 100, 55, 0, 0, 100, 50, 100, 55, 120, 60, -100, -55},
        {"entirely right of the destination", 120, 0, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0},
        {"entirely below the destination", 0, 60, 0, 0, 10, 10, 0, 0, 0, 0, 0, 0},
        {"empty rectangle", 0, 0, 5, 5, 5, 9, 0, 0, 0, 0, 0, 0},
        {"inverted rectangle", 0, 0, 9, 5, 5, 9, 0, 0, 0, 0, 0, 0},
        {"left beyond the source", 0, 0, 100, 0, 120, 5, 0, 0, 0, 0, 0, 0},
        {"far away", INT_MIN, INT_MIN, 0, 0, 100, 50, 0, 0, 0, 0, 0, 0},
        {"huge rectangle", INT_MAX, 0, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0, 0, 0, 0},
    };
    // Every way of drawing that copies whole words: the plain copy, type 1 at weight 0
    // and the masked types with a black mask.
    struct Drawing {
        int32_t type;
        int32_t transmittance;
    } const drawings[] = {{kSurfaceOpaque, 0}, {kSurfaceOpaque, 1}, {kSurfaceMasked, 0},
                          {kSurfaceMaskedAdditive, 0}, {kSurfaceMaskedSubtractive, 0}};
    auto source = NumberedSource(100, 50, kSurfaceMasked);
    for (const Drawing& drawing : drawings) {
        // The pixels and the black mask are made once and serve every type; the opaque runs simply
        // have a mask plane they do not need.
        source->set_type(drawing.type);
        for (const ClipCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", type " << drawing.type << " T " << drawing.transmittance);
            // Each case needs a fresh marker background, or pixels of the case before would show
            // up as wrong.
            auto destination = MakeSurface(120, 60, kSurfaceOpaque, kUntouched);
            Blit(*destination, c.x, c.y, *source, c.left, c.top, c.right, c.bottom, drawing.transmittance);
            ExpectCopiedRegion(*destination, c.dx0, c.dy0, c.dx1, c.dy1, c.sdx, c.sdy);
        }
    }
}

TEST(BlitClip, ClipRectangleCutsDestinationAndMovesSource) {
    auto source = NumberedSource(100, 50);
    auto destination = MakeSurface(120, 60, kSurfaceOpaque, kUntouched);
    // The clip is in destination coordinates. Its corner (20, 10) lies 10 columns and 5 rows into
    // the blit, so it must show source pixel (10, 5), which holds 5011.
    BlitClipped(*destination, 10, 5, *source, 0, 0, 100, 50, Rect{20, 10, 40, 30}, 0);
    ExpectCopiedRegion(*destination, 20, 10, 40, 30, -10, -5);

    // The composition's "everything" clip lets the blit clip to the Surfaces alone.
    auto whole = MakeSurface(120, 60, kSurfaceOpaque, kUntouched);
    // The width of this clip, INT_MAX - INT_MIN, does not fit in 32 bits. The result must match
    // the unclipped blit at x -10.
    BlitClipped(*whole, -10, 0, *source, 0, 0, 100, 50, Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0);
    ExpectCopiedRegion(*whole, 0, 0, 90, 50, 10, 0);

    auto empty = MakeSurface(120, 60, kSurfaceOpaque, kUntouched);
    // Left equals right, so the clip has no columns although it is 10 rows high.
    BlitClipped(*empty, 0, 0, *source, 0, 0, 100, 50, Rect{30, 30, 30, 40}, 0);
    ExpectCopiedRegion(*empty, 0, 0, 0, 0, 0, 0);
}

TEST(BlitClip, ClippedSilhouetteDarkensOnlyInsideTheClip) {
    // Both Surfaces are white, so an ordinary copy would change nothing; only a silhouette can
    // turn the clipped pixels black.
    auto source = MakeSurface(10, 10, kSurfaceOpaque, 0x00FFFFFF);
    auto destination = MakeSurface(10, 10, kSurfaceOpaque, 0x00FFFFFF);
    BlitSilhouetteClipped(*destination, 0, 0, *source, 0, 0, 10, 10, Rect{2, 3, 5, 7}, 0);
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 3 && y < 7;
            ASSERT_EQ(destination->Pixel(x, y), inside ? 0u : 0x00FFFFFFu) << x << "," << y;
        }
    }
}

// A blit of a Surface onto itself gives what a blit from an untouched copy gives, for
// every direction of overlap.
TEST(BlitClip, OverlappingBlitsWithinOneSurfaceReadTheSourceFirst) {
    std::mt19937 random(7);
    // The sign of a shift decides which pixels are in danger. With {1, 0}, a plain left-to-right
    // loop would overwrite pixel 5 before reading it as the source of pixel 6.
    const int32_t shifts[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {3, 2}, {-2, -3}, {5, -1}, {0, 0}};
    for (int32_t type : {kSurfaceOpaque, kSurfaceMasked, kSurfaceColourKey, kSurfaceMaskedAdditive}) {
        for (int32_t t : {0, 100}) {
            for (const auto& shift : shifts) {
                SCOPED_TRACE(::testing::Message() << "type " << type << " t " << t << " shift " << shift[0] << ","
                                                  << shift[1]);
                const bool masked = type != kSurfaceOpaque && type != kSurfaceColourKey;
                auto surface = MakeSurface(23, 17, type, 0, masked, 0);
                blit_test::FillRandom(*surface, random);
                auto copy = MakeSurface(23, 17, type, 0, masked, 0);
                std::copy(surface->pixels(), surface->pixels() + surface->pixel_count(), copy->pixels());
                // Both sources need the same mask, or the two blits would weigh their pixels
                // differently.
                if (masked) std::copy(surface->mask(), surface->mask() + surface->pixel_count(), copy->mask());

                // This destination is always opaque while `surface` keeps the tested type, so the
                // comparison also expects the destination's type to make no difference.
                auto expected = MakeSurface(23, 17, kSurfaceOpaque, 0);
                std::copy(surface->pixels(), surface->pixels() + surface->pixel_count(), expected->pixels());
                // The rectangle is 15 x 11 pixels. Shift {5, -1} puts it on columns 9 to 23 of a
                // Surface 23 wide, so overlap and clipping by one column are tested together.
                Blit(*expected, 4 + shift[0], 3 + shift[1], *copy, 4, 3, 19, 14, t);
                Blit(*surface, 4 + shift[0], 3 + shift[1], *surface, 4, 3, 19, 14, t);
                ASSERT_EQ(blit_test::Pixels(*surface), blit_test::Pixels(*expected));
            }
        }
    }
}

TEST(BlitClip, MissingPlanesDrawNothing) {
    auto destination = MakeSurface(4, 4, kSurfaceOpaque, kUntouched);
    Surface empty;  // no planes at all
    empty.set_type(kSurfaceOpaque);
    Blit(*destination, 0, 0, empty, 0, 0, 4, 4, 0);
    // A masked type without its mask plane.
    auto unmasked = MakeSurface(4, 4, kSurfaceMasked, 0x00123456);
    Blit(*destination, 0, 0, *unmasked, 0, 0, 4, 4, 0);
    unmasked->set_type(kSurfaceMaskedAdditive);
    Blit(*destination, 0, 0, *unmasked, 0, 0, 4, 4, 0);
    // One comparison covers all three blits above, since none of them may change any of the 16
    // pixels.
    EXPECT_EQ(blit_test::Pixels(*destination), std::vector<uint32_t>(16, kUntouched));
    // An empty destination is never written.
    auto source = MakeSurface(4, 4, kSurfaceOpaque, 0x00123456);
    Surface no_destination;
    // There are no pixels to compare here; the two calls only have to return.
    Blit(no_destination, 0, 0, *source, 0, 0, 4, 4, 0);
    BlitSilhouette(no_destination, 0, 0, *source, 0, 0, 4, 4, 0);
}

TEST(BlitClip, StencilSmallerThanTheDestinationLimitsTheArea) {
    auto source = MakeSurface(8, 8, kSurfaceOpaque, 0x00123456);
    auto destination = MakeSurface(8, 8, kSurfaceOpaque, kUntouched);
    auto stencil = MakeSurface(3, 2, kSurfaceOpaque, 0x00FFFFFF);
    BlitThroughStencil(*destination, 0, 0, *source, 0, 0, 8, 8, 0, *stencil);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            // White stencil pixels let the source through whole. The destination outside the 3 x 2
            // stencil keeps its marker, so a missing stencil pixel counts as closed.
            ASSERT_EQ(destination->Pixel(x, y), x < 3 && y < 2 ? 0x00123456u : kUntouched) << x << "," << y;
        }
    }
}

// The stencil is read at the destination's own positions, not the source's.
TEST(BlitClip, StencilIsReadAtDestinationPositions) {
    auto source = MakeSurface(4, 4, kSurfaceOpaque, 0x00FFFFFF);
    auto destination = MakeSurface(8, 8, kSurfaceOpaque, 0);
    auto stencil = MakeSurface(8, 8, kSurfaceOpaque, 0);
    // The only open pixel. With the blit placed at (4, 4) it lets source pixel (1, 2) through;
    // read at source positions 0 to 3, the stencil would be black throughout and nothing would
    // appear.
    stencil->Pixel(5, 6) = 0x00FFFFFF;
    BlitThroughStencil(*destination, 4, 4, *source, 0, 0, 4, 4, 0, *stencil);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            ASSERT_EQ(destination->Pixel(x, y), x == 5 && y == 6 ? 0x00FFFFFFu : 0u) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace mirt
