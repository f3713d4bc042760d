// The smoothing stretch.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "graphics/images/blitter.h"
#include "graphics/images/blitter_test_surfaces.h"

namespace mirt {
namespace {

using blit_test::MakeSurface;

constexpr uint32_t kUntouched = 0x00DEAD00;

uint32_t Grey(uint32_t v) { return v | (v << 8) | (v << 16); }

TEST(BlitStretch, EqualSizesCopyExactlyWithTheTopByteCleared) {
    std::mt19937 random(1);
    auto source = MakeSurface(13, 9, kSurfaceOpaque, 0);
    blit_test::FillRandom(*source, random);
    auto destination = MakeSurface(13, 9, kSurfaceOpaque, 0);
    StretchBlit(*destination, 0, 0, 13, 9, *source, 0, 0, 13, 9);
    for (size_t i = 0; i < source->pixel_count(); ++i) {
        ASSERT_EQ(destination->pixels()[i], source->pixels()[i] & 0x00FFFFFF) << i;
    }
}

TEST(BlitStretch, HalvingAveragesBlocksAndDoublingRepeatsPixels) {
    // Two columns 0 and 255, two rows: halving to 1 x 1 gives the rounded mean.
    auto source = MakeSurface(2, 2, kSurfaceOpaque, 0);
    source->Pixel(0, 0) = Grey(0);
    source->Pixel(1, 0) = Grey(255);
    source->Pixel(0, 1) = Grey(255);
    source->Pixel(1, 1) = Grey(255);
    auto one = MakeSurface(1, 1, kSurfaceOpaque, 0);
    StretchBlit(*one, 0, 0, 1, 1, *source, 0, 0, 2, 2);
    EXPECT_EQ(one->Pixel(0, 0), Grey(191));  // (0 + 3 * 255) / 4 = 191.25

    auto big = MakeSurface(4, 4, kSurfaceOpaque, 0);
    StretchBlit(*big, 0, 0, 4, 4, *source, 0, 0, 2, 2);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) ASSERT_EQ(big->Pixel(x, y), source->Pixel(x / 2, y / 2)) << x << "," << y;
    }
}

TEST(BlitStretch, ThirdsBlendNeighbours) {
    // 2 source pixels onto 3: the middle one straddles both halves equally.
    auto source = MakeSurface(2, 1, kSurfaceOpaque, 0);
    source->Pixel(0, 0) = Grey(0);
    source->Pixel(1, 0) = Grey(90);
    auto destination = MakeSurface(3, 1, kSurfaceOpaque, 0);
    StretchBlit(*destination, 0, 0, 3, 1, *source, 0, 0, 2, 1);
    EXPECT_EQ(destination->Pixel(0, 0), Grey(0));
    EXPECT_EQ(destination->Pixel(1, 0), Grey(45));
    EXPECT_EQ(destination->Pixel(2, 0), Grey(90));
}

// A destination partly outside its Surface draws the visible part exactly as the whole
// stretch would have drawn it.
TEST(BlitStretch, ClippedDestinationKeepsTheMapping) {
    std::mt19937 random(2);
    auto source = MakeSurface(7, 5, kSurfaceOpaque, 0);
    blit_test::FillRandom(*source, random);
    auto whole = MakeSurface(17, 11, kSurfaceOpaque, kUntouched);
    StretchBlit(*whole, 0, 0, 17, 11, *source, 0, 0, 7, 5);
    auto clipped = MakeSurface(10, 6, kSurfaceOpaque, kUntouched);
    StretchBlit(*clipped, -7, -5, 17, 11, *source, 0, 0, 7, 5);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 10; ++x) ASSERT_EQ(clipped->Pixel(x, y), whole->Pixel(x + 7, y + 5)) << x << "," << y;
    }
}

TEST(BlitStretch, SourceOutsideItsSurfaceIsLeftOutOfTheAverage) {
    auto source = MakeSurface(2, 2, kSurfaceOpaque, Grey(200));
    auto destination = MakeSurface(2, 2, kSurfaceOpaque, kUntouched);
    // Source rectangle (-2, -2, 4 x 4): the destination's top-left pixel covers only
    // pixels outside the source and stays as it was; the others average real pixels.
    StretchBlit(*destination, 0, 0, 2, 2, *source, -2, -2, 4, 4);
    EXPECT_EQ(destination->Pixel(0, 0), kUntouched);
    EXPECT_EQ(destination->Pixel(1, 0), kUntouched);
    EXPECT_EQ(destination->Pixel(0, 1), kUntouched);
    EXPECT_EQ(destination->Pixel(1, 1), Grey(200));
}

TEST(BlitStretch, DrawsNothingForOtherTypesAndBadRectangles) {
    auto source = MakeSurface(4, 4, kSurfaceMasked, Grey(9), true, 0);
    auto destination = MakeSurface(4, 4, kSurfaceOpaque, kUntouched);
    StretchBlit(*destination, 0, 0, 4, 4, *source, 0, 0, 4, 4);
    source->set_type(kSurfaceColourKey);
    StretchBlit(*destination, 0, 0, 4, 4, *source, 0, 0, 4, 4);
    source->set_type(kSurfaceOpaque);
    StretchBlit(*destination, 0, 0, 4, 4, *source, 5, 0, 4, 4);   // source x beyond the width
    StretchBlit(*destination, 0, 0, 4, 4, *source, 0, 5, 4, 4);   // source y beyond the height
    StretchBlit(*destination, 0, 0, 0, 4, *source, 0, 0, 4, 4);   // no width
    StretchBlit(*destination, 0, 0, 4, 4, *source, 0, 0, 4, -4);  // negative source height
    StretchBlit(*destination, 4, 0, 4, 4, *source, 0, 0, 4, 4);   // right of the destination
    StretchBlit(*destination, 0, 0, 4, 4, *source, 0, 0, 1 << 30, 4);
    EXPECT_EQ(blit_test::Pixels(*destination), std::vector<uint32_t>(16, kUntouched));
    // The composition's plane-by-plane stretch: the same source marked opaque is drawn.
    StretchBlit(*destination, 0, 0, 4, 4, *source, 0, 0, 4, 4);
    EXPECT_EQ(blit_test::Pixels(*destination), std::vector<uint32_t>(16, Grey(9)));
}

TEST(BlitStretch, OntoItself) {
    auto surface = MakeSurface(4, 1, kSurfaceOpaque, 0);
    for (int32_t x = 0; x < 4; ++x) surface->Pixel(x, 0) = Grey(static_cast<uint32_t>(x * 10));
    StretchBlit(*surface, 0, 0, 4, 1, *surface, 0, 0, 2, 1);
    EXPECT_EQ(surface->Pixel(0, 0), Grey(0));
    EXPECT_EQ(surface->Pixel(1, 0), Grey(0));
    EXPECT_EQ(surface->Pixel(2, 0), Grey(10));
    EXPECT_EQ(surface->Pixel(3, 0), Grey(10));
}

}  // namespace
}  // namespace mirt
