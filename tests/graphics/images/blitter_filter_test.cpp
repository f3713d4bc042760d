// The sepia, grayscale and negative filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "graphics/images/blitter.h"
#include "graphics/images/blitter_pixel.h"
#include "graphics/images/blitter_rows.h"
#include "graphics/images/blitter_test_surfaces.h"

namespace mirt {
namespace {

using blit_test::MakeSurface;

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

TEST(BlitFilter, PixelResults) {
    struct Case {
        const char* name;
        uint32_t (*filter)(uint32_t);
        uint32_t in, out;
    } const cases[] = {
        {"gray of pure red", blit::GrayscalePixel, Rgb(255, 0, 0), Rgb(76, 76, 76)},
        {"gray of pure green", blit::GrayscalePixel, Rgb(0, 255, 0), Rgb(153, 153, 153)},
        {"gray of pure blue", blit::GrayscalePixel, Rgb(0, 0, 255), Rgb(25, 25, 25)},
        {"gray keeps the top byte", blit::GrayscalePixel, 0xAB000000 | Rgb(255, 255, 255),
         0xAB000000 | Rgb(255, 255, 255)},
        {"negative", blit::NegativePixel, 0x12000000 | Rgb(1, 128, 255), 0x12000000 | Rgb(254, 127, 0)},
        // red clamps to 1, green trunc((1 - 0.00868) * 255), blue trunc((1 - 0.161252) * 255).
        {"sepia of white", blit::SepiaPixel, Rgb(255, 255, 255), Rgb(255, 252, 213)},
        {"sepia of black", blit::SepiaPixel, 0x77000000, 0x77000000 | Rgb(20, 0, 0)},
        {"sepia keeps the top byte", blit::SepiaPixel, 0xFF000000 | Rgb(255, 255, 255),
         0xFF000000 | Rgb(255, 252, 213)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.filter(c.in), c.out) << c.name << std::hex << " got 0x" << c.filter(c.in);
    }
}

// Sepia against an independent evaluation of the formula, over every colour: the
// luminance in extended precision, red and green through single precision.
TEST(BlitFilter, SepiaFollowsTheFormulaForEveryColour) {
    for (uint32_t p = 0; p < (1u << 24); ++p) {
        const long double b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
        const long double y = b / 255.0L * 0.114f + r / 255.0L * 0.299f + g / 255.0L * 0.587f;
        const auto clamp01 = [](long double v) { return v < 0 ? 0.0L : v > 1 ? 1.0L : v; };
        const uint32_t red = static_cast<uint32_t>(clamp01(static_cast<float>(y + 0.078512)) * 255.0L);
        const uint32_t green = static_cast<uint32_t>(clamp01(static_cast<float>(y - 0.00868)) * 255.0L);
        const uint32_t blue = static_cast<uint32_t>(clamp01(y - 0.161252) * 255.0L);
        ASSERT_EQ(blit::SepiaPixel(p), Rgb(red, green, blue)) << std::hex << p;
    }
}

// Grayscale against its integer formula over every colour.
TEST(BlitFilter, GrayscaleFollowsTheFormulaForEveryColour) {
    for (uint32_t p = 0; p < (1u << 24); ++p) {
        const uint32_t g = (3 * ((p >> 16) & 0xFF) + 6 * ((p >> 8) & 0xFF) + (p & 0xFF)) / 10;
        ASSERT_EQ(blit::GrayscalePixel(p), Rgb(g, g, g)) << std::hex << p;
    }
}

// The vector forms of each filter give the per-pixel result for every colour, with every
// top byte kept, and runs of every length below a vector step handled by the tail. (The
// filters use the AVX2 forms, which run the SSE2 code on a processor without AVX2.)
TEST(BlitFilter, RowFormsMatchThePixelRulesForEveryColour) {
    if (!blit::RowsUseAvx2()) std::printf("no AVX2 here: the AVX2 forms run the SSE2 code\n");
    struct Form {
        const char* name;
        void (*row)(uint32_t*, int32_t);
        uint32_t (*pixel)(uint32_t);
    } const forms[] = {
        {"sepia SSE2", blit::SepiaRowSse2, blit::SepiaPixel},
        {"sepia AVX2", blit::SepiaRowAvx2, blit::SepiaPixel},
        {"grayscale SSE2", blit::GrayscaleRowSse2, blit::GrayscalePixel},
        {"grayscale AVX2", blit::GrayscaleRowAvx2, blit::GrayscalePixel},
        {"negative SSE2", blit::NegativeRowSse2, blit::NegativePixel},
        {"negative AVX2", blit::NegativeRowAvx2, blit::NegativePixel},
    };
    constexpr uint32_t kRun = 4093;  // not a multiple of 4 or 8: every run ends in a tail
    std::vector<uint32_t> row(kRun);
    for (const Form& form : forms) {
        for (uint32_t first = 0; first < (1u << 24); first += kRun) {
            const uint32_t n = std::min(kRun, (1u << 24) - first);
            for (uint32_t k = 0; k < n; ++k) row[k] = ((first + k) * 0x9E3779B1u & 0xFF000000u) | (first + k);
            form.row(row.data(), static_cast<int32_t>(n));
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t in = ((first + k) * 0x9E3779B1u & 0xFF000000u) | (first + k);
                ASSERT_EQ(row[k], form.pixel(in)) << form.name << std::hex << " 0x" << in;
            }
        }
        for (int32_t n = 0; n < 9; ++n) {  // short runs, all tail
            std::vector<uint32_t> little(static_cast<size_t>(n) + 1, 0x12345678u);
            form.row(little.data(), n);
            for (int32_t k = 0; k < n; ++k) ASSERT_EQ(little[static_cast<size_t>(k)], form.pixel(0x12345678u)) << form.name;
            ASSERT_EQ(little[static_cast<size_t>(n)], 0x12345678u) << form.name << ": wrote past the run";
        }
    }
}

// The whole-Surface filters give the per-pixel results, top bytes kept, also where
// colours repeat with different top bytes.
TEST(BlitFilter, SurfaceFiltersApplyThePixelRules) {
    std::mt19937 random(8);
    auto surface = MakeSurface(64, 48, kSurfaceOpaque, 0);
    for (size_t i = 0; i < surface->pixel_count(); ++i) {
        // A few hundred colours, so that colours repeat with different top bytes.
        const uint32_t colour = (random() % 300) * 0x010203u & 0x00FFFFFFu;
        surface->pixels()[i] = (random() << 24) | colour;
    }
    const auto before = blit_test::Pixels(*surface);
    struct {
        void (*filter)(Surface&, const Rect&);
        uint32_t (*pixel)(uint32_t);
    } const filters[] = {{FilterSepia, blit::SepiaPixel},
                         {FilterGrayscale, blit::GrayscalePixel},
                         {FilterNegative, blit::NegativePixel}};
    for (const auto& f : filters) {
        std::copy(before.begin(), before.end(), surface->pixels());
        f.filter(*surface, Rect{0, 0, 64, 48});
        for (size_t i = 0; i < before.size(); ++i) {
            ASSERT_EQ(surface->pixels()[i], f.pixel(before[i])) << std::hex << before[i];
        }
    }
}

TEST(BlitFilter, NegativeTwiceGivesBackThePicture) {
    std::mt19937 random(5);
    auto surface = MakeSurface(31, 7, kSurfaceOpaque, 0);
    blit_test::FillRandom(*surface, random);
    const auto before = blit_test::Pixels(*surface);
    FilterNegative(*surface, Rect{0, 0, 31, 7});
    EXPECT_NE(blit_test::Pixels(*surface), before);
    FilterNegative(*surface, Rect{0, 0, 31, 7});
    EXPECT_EQ(blit_test::Pixels(*surface), before);
}

TEST(BlitFilter, RectangleIsLimitedToTheSurface) {
    auto whole = MakeSurface(6, 5, kSurfaceOpaque, Rgb(255, 0, 0));
    FilterGrayscale(*whole, Rect{-5, -5, 10000, 10000});
    EXPECT_EQ(blit_test::Pixels(*whole), std::vector<uint32_t>(30, Rgb(76, 76, 76)));

    auto part = MakeSurface(6, 5, kSurfaceOpaque, Rgb(255, 0, 0));
    FilterGrayscale(*part, Rect{1, 2, 4, 3});
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 4 && y == 2;
            ASSERT_EQ(part->Pixel(x, y), inside ? Rgb(76, 76, 76) : Rgb(255, 0, 0)) << x << "," << y;
        }
    }
    // Inverted and empty rectangles and a Surface without planes change nothing.
    FilterNegative(*part, Rect{4, 4, 1, 1});
    FilterSepia(*part, Rect{2, 2, 2, 5});
    EXPECT_EQ(part->Pixel(2, 2), Rgb(76, 76, 76));
    Surface empty;
    FilterSepia(empty, Rect{0, 0, 10, 10});
}

TEST(BlitFilter, FiltersStandStillWhileADirect3DDeviceExists) {
    auto surface = MakeSurface(2, 2, kSurfaceOpaque, Rgb(255, 0, 0));
    SetDirect3DDeviceExists(true);
    FilterGrayscale(*surface, Rect{0, 0, 2, 2});
    FilterNegative(*surface, Rect{0, 0, 2, 2});
    FilterSepia(*surface, Rect{0, 0, 2, 2});
    SetDirect3DDeviceExists(false);
    EXPECT_EQ(blit_test::Pixels(*surface), std::vector<uint32_t>(4, Rgb(255, 0, 0)));
    FilterNegative(*surface, Rect{0, 0, 2, 2});
    EXPECT_EQ(surface->Pixel(0, 0), Rgb(0, 255, 255));
}

}  // namespace
}  // namespace mirt
