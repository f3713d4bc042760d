#pragma once
// Small Surfaces for the blitter tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "graphics/images/surface.h"

namespace mirt::blit_test {

// A width x height Surface of the given type, colour plane filled with `colour` and, when
// `with_mask`, a mask plane filled with `mask`.
inline std::unique_ptr<Surface> MakeSurface(int32_t width, int32_t height, int32_t type, uint32_t colour,
                                            bool with_mask = false, uint32_t mask = 0) {
    auto surface = std::make_unique<Surface>();
    EXPECT_TRUE(surface->Create(width, height, 32));
    surface->Fill(colour);
    if (with_mask) {
        EXPECT_TRUE(surface->CreateMaskPlane());
        for (size_t i = 0; i < surface->pixel_count(); ++i) surface->mask()[i] = mask;
    }
    surface->set_type(type);
    return surface;
}

// Fills the colour plane (and the mask plane when present) with random words.
inline void FillRandom(Surface& surface, std::mt19937& random) {
    for (size_t i = 0; i < surface.pixel_count(); ++i) surface.pixels()[i] = random();
    if (surface.has_mask_plane()) {
        for (size_t i = 0; i < surface.pixel_count(); ++i) surface.mask()[i] = random();
    }
}

inline std::vector<uint32_t> Pixels(const Surface& surface) {
    return std::vector<uint32_t>(surface.pixels(), surface.pixels() + surface.pixel_count());
}

}  // namespace mirt::blit_test
