// The blitter's per-pixel rules, one table row per case, each drawn through the real
// entry points on tiny Surfaces.
#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/images/blitter.h"
#include "graphics/images/blitter_pixel.h"
#include "graphics/images/blitter_test_surfaces.h"

namespace mirt {
namespace {

using blit_test::MakeSurface;

// Chooses the entry point that draws the row: Blit, BlitSilhouette or BlitThroughStencil.
enum class Op { kBlit, kSilhouette, kStencil };

struct PixelCase {
    const char* name;
    Op op;
    int32_t type;
    uint32_t source;
    // Used by types 2, 4 and 5 only. Black draws the source and white keeps the destination; what
    // lies between depends on the type.
    uint32_t mask;
    uint32_t destination;
    // For type 1, values up to 1 copy the source, 2 to 255 give the destination a weight of T - 1,
    // and 256 or more keep the destination. Types 3, 4 and 5 have rows showing that it has no
    // effect or leaving it at 0.
    int32_t transmittance;
    // Read by the kStencil rows only: white shows the new pixel, black keeps the old one, and
    // other words mix the two.
    uint32_t stencil;
    // The whole word is compared, and the top byte tells which path ran: a copy carries the
    // source's top byte, a mix leaves 0, and an untouched destination keeps its own.
    uint32_t expected;
};

constexpr uint32_t kMagenta = 0x00FF00FF;

// The source is 2 x 1: pixel 0, the first in memory, is the colour key (magenta); the
// case's pixel sits at column 1 and is drawn alone onto a 1 x 1 destination.
const PixelCase kCases[] = {
    // Type 1.
    {"opaque T0 copies the whole word", Op::kBlit, 1, 0xAB123456, 0, 0x00654321, 0, 0, 0xAB123456},
    {"opaque T1 has weight 0: exact copy", Op::kBlit, 1, 0xAB123456, 0, 0x00654321, 1, 0, 0xAB123456},
    // s + floor((d - s) * 254 / 256): red 16 -> 240 gives 238, green 240 -> 16 gives 17.
    {"opaque T255 mixes with weight 254", Op::kBlit, 1, 0x5510F080, 0, 0x00F01080, 255, 0, 0x00EE1180},
    {"opaque T128 mixes with weight 127", Op::kBlit, 1, 0x00000000, 0, 0x00FFFFFF, 128, 0, 0x007E7E7E},
    {"opaque T256 keeps the destination", Op::kBlit, 1, 0x00123456, 0, 0x33654321, 256, 0, 0x33654321},
    {"opaque T1000 keeps the destination", Op::kBlit, 1, 0x00123456, 0, 0x33654321, 1000, 0, 0x33654321},
    {"opaque negative T copies", Op::kBlit, 1, 0xAB123456, 0, 0x00654321, -5, 0, 0xAB123456},
    // Type 2.
    {"masked white keeps d (T0)", Op::kBlit, 2, 0x00123456, 0x00FFFFFF, 0x77654321, 0, 0, 0x77654321},
    {"masked white keeps d (T200)", Op::kBlit, 2, 0x00123456, 0x00FFFFFF, 0x77654321, 200, 0, 0x77654321},
    {"masked black T0 copies the whole word", Op::kBlit, 2, 0xAB123456, 0x00000000, 0x00654321, 0, 0, 0xAB123456},
    {"masked black with a top byte mixes at weight 0", Op::kBlit, 2, 0xAB123456, 0xFF000000, 0x00654321, 0, 0,
     0x00123456},
    {"masked white with a top byte mixes at weight 255", Op::kBlit, 2, 0x00000000, 0xFFFFFFFF, 0x00FFFFFF, 0, 0,
     0x00FEFEFE},
    {"masked grey T0", Op::kBlit, 2, 0x00000000, 0x00808080, 0x00FFFFFF, 0, 0, 0x007F7F7F},
    // weight 128 + floor(127 * 128 / 256) = 191, then floor(255 * 191 / 256) = 190.
    {"masked grey T128", Op::kBlit, 2, 0x00000000, 0x00808080, 0x00FFFFFF, 128, 0, 0x00BEBEBE},
    {"masked per-channel weights", Op::kBlit, 2, 0x00102030, 0x00FF0080, 0x00F0E0D0, 0, 0, 0x00EF2080},
    {"masked black T255 mixes with weight 254", Op::kBlit, 2, 0x5510F080, 0x00000000, 0x00F01080, 255, 0,
     0x00EE1180},
    // Type 3.
    {"colour key pixel leaves d", Op::kBlit, 3, kMagenta, 0, 0x00654321, 0, 0, 0x00654321},
    {"colour key ignores the top byte", Op::kBlit, 3, 0x12000000 | kMagenta, 0, 0x00654321, 0, 0, 0x00654321},
    {"other colour copies the whole word", Op::kBlit, 3, 0xAB123456, 0, 0x00654321, 200, 0, 0xAB123456},
    {"one step off the key copies", Op::kBlit, 3, 0x00FF00FE, 0, 0x00654321, 0, 0, 0x00FF00FE},
    // Type 4.
    {"additive grey mask saturates", Op::kBlit, 4, 0x00C0C0C0, 0x00808080, 0x00808080, 0, 0, 0x00FFFFFF},
    {"additive white mask keeps d", Op::kBlit, 4, 0x00C0C0C0, 0x00FFFFFF, 0x00808080, 0, 0, 0x00808080},
    {"additive black mask copies", Op::kBlit, 4, 0xAB123456, 0x00000000, 0x00808080, 0, 0, 0xAB123456},
    {"additive: the whole mask word decides", Op::kBlit, 4, 0x00102030, 0x01FFFFFF, 0x00203040, 0, 0, 0x00305070},
    {"additive ignores T", Op::kBlit, 4, 0x00102030, 0x00808080, 0x00203040, 255, 0, 0x00305070},
    // Type 5.
    {"subtractive floors at 0", Op::kBlit, 5, 0x00404040, 0x00808080, 0x00808080, 0, 0, 0x00000000},
    {"subtractive d + s - 255", Op::kBlit, 5, 0x00C0C0C0, 0x00808080, 0x00808080, 0, 0, 0x00414141},
    {"subtractive: the colour bytes decide", Op::kBlit, 5, 0x00C0C0C0, 0xFFFFFFFF, 0x00808080, 0, 0, 0x00808080},
    {"subtractive black mask copies", Op::kBlit, 5, 0xAB123456, 0x22000000, 0x00808080, 0, 0, 0xAB123456},
    // Other types draw nothing.
    {"empty type draws nothing", Op::kBlit, 0, 0x00123456, 0, 0x00654321, 0, 0, 0x00654321},
    {"filter type draws nothing", Op::kBlit, 10001, 0x00123456, 0, 0x00654321, 0, 0, 0x00654321},
    // Silhouettes.
    {"silhouette opaque T0 is black", Op::kSilhouette, 1, 0x00123456, 0, 0x77FFFFFF, 0, 0, 0x00000000},
    {"silhouette opaque T128 scales by 127", Op::kSilhouette, 1, 0x00123456, 0, 0x77FFFFFF, 128, 0, 0x007E7E7E},
    {"silhouette opaque T256 keeps d", Op::kSilhouette, 1, 0x00123456, 0, 0x77FFFFFF, 256, 0, 0x77FFFFFF},
    {"silhouette masked white keeps d", Op::kSilhouette, 2, 0x00123456, 0x00FFFFFF, 0x77FFFFFF, 0, 0, 0x77FFFFFF},
    {"silhouette masked black is black", Op::kSilhouette, 2, 0x00123456, 0x00000000, 0x77FFFFFF, 0, 0, 0x00000000},
    {"silhouette masked grey", Op::kSilhouette, 2, 0x00123456, 0x00808080, 0x77FFFFFF, 0, 0, 0x007F7F7F},
    {"silhouette key colour keeps d", Op::kSilhouette, 3, kMagenta, 0, 0x77FFFFFF, 0, 0, 0x77FFFFFF},
    {"silhouette other colour is black", Op::kSilhouette, 3, 0x00123456, 0, 0x77FFFFFF, 0, 0, 0x00000000},
    {"silhouette additive draws nothing", Op::kSilhouette, 4, 0x00123456, 0x0, 0x77FFFFFF, 0, 0, 0x77FFFFFF},
    {"silhouette subtractive draws nothing", Op::kSilhouette, 5, 0x00123456, 0x0, 0x77FFFFFF, 0, 0, 0x77FFFFFF},
    // Through a stencil.
    {"stencil white shows the new pixel", Op::kStencil, 1, 0xAB123456, 0, 0x00654321, 0, 0x00FFFFFF, 0xAB123456},
    {"stencil black keeps the old pixel", Op::kStencil, 1, 0xAB123456, 0, 0x33654321, 0, 0x00000000, 0x33654321},
    {"stencil grey mixes old and new", Op::kStencil, 1, 0x00FFFFFF, 0, 0x00000000, 0, 0x00808080, 0x007F7F7F},
    {"stencil with a top byte mixes", Op::kStencil, 1, 0x00FFFFFF, 0, 0x00000000, 0, 0xFFFFFFFF, 0x00FEFEFE},
    {"stencil of a mixed pixel", Op::kStencil, 1, 0x00000000, 0, 0x00FFFFFF, 128, 0x00FFFFFF, 0x007E7E7E},
    {"stencil masked white keeps d", Op::kStencil, 2, 0x00123456, 0x00FFFFFF, 0x33654321, 0, 0x00FFFFFF,
     0x33654321},
    {"stencil masked black shows s", Op::kStencil, 2, 0xAB123456, 0x00000000, 0x33654321, 0, 0x00FFFFFF,
     0xAB123456},
    {"stencil key colour keeps d", Op::kStencil, 3, kMagenta, 0, 0x33654321, 0, 0x00FFFFFF, 0x33654321},
    {"stencil other colour shows s", Op::kStencil, 3, 0xAB123456, 0, 0x33654321, 0, 0x00FFFFFF, 0xAB123456},
    {"stencil additive draws nothing", Op::kStencil, 4, 0x00123456, 0, 0x33654321, 0, 0x00FFFFFF, 0x33654321},
};

TEST(BlitArithmetic, TableOfPixelRules) {
    // SCOPED_TRACE puts the row's name into a failure message, and EXPECT_EQ lets the remaining
    // rows run after one fails.
    for (const PixelCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // Only these types read a mask, so only they get a mask plane; the mask value of the other
        // rows is never used.
        const bool masked = c.type == 2 || c.type == 4 || c.type == 5;
        auto source = MakeSurface(2, 1, 1, 0, masked, 0);
        // Written in every row, not just type 3, so a blit that read column 0 instead of column 1
        // would bring magenta into the result.
        source->Pixel(0, 0) = kMagenta;
        source->Pixel(1, 0) = c.source;
        if (masked) source->MaskPixel(1, 0) = c.mask;
        // The type is set last, on a surface that already has pixels. The rows of type 0 and 10001
        // therefore draw nothing because of their type, not because the image is missing.
        source->set_type(c.type);
        auto destination = MakeSurface(1, 1, 1, c.destination);
        auto stencil = MakeSurface(1, 1, 1, c.stencil);
        switch (c.op) {
            // The source rectangle 1, 0, 2, 1 has exclusive right and bottom edges, so it holds
            // the single pixel at column 1.
            case Op::kBlit: Blit(*destination, 0, 0, *source, 1, 0, 2, 1, c.transmittance); break;
            case Op::kSilhouette: BlitSilhouette(*destination, 0, 0, *source, 1, 0, 2, 1, c.transmittance); break;
            case Op::kStencil:
                BlitThroughStencil(*destination, 0, 0, *source, 1, 0, 2, 1, c.transmittance, *stencil);
                break;
        }
        EXPECT_EQ(destination->Pixel(0, 0), c.expected) << std::hex << "got 0x" << destination->Pixel(0, 0);
    }
}

TEST(BlitArithmetic, MixByStencilFollowsTheStencilWord) {
    // Pure white and pure black return one input untouched, top byte included: 0xAB from the new
    // pixel, 0x11 from the old one.
    EXPECT_EQ(MixByStencil(0x11223344, 0xAB123456, 0x00FFFFFF), 0xAB123456u);
    EXPECT_EQ(MixByStencil(0x11223344, 0xAB123456, 0x00000000), 0x11223344u);
    // Old 0, new 255: 0 + floor(255 * k / 256) with k = 0x10, 0x80, 0xFF per channel.
    EXPECT_EQ(MixByStencil(0x00000000, 0x00FFFFFF, 0x001080FF), 0x000F7FFEu);
}

// Every mix of two bytes with any weight lies between them and follows the floor rule.
TEST(BlitArithmetic, ChannelMixFloorsTowardsMinusInfinity) {
    // The steps of 5 and 3 both land on 0 and 255, so the extremes are covered while the run stays
    // short; the weight takes all 256 values.
    for (uint32_t s = 0; s < 256; s += 5) {
        for (uint32_t d = 0; d < 256; d += 3) {
            for (uint32_t w = 0; w < 256; ++w) {
                // Signed on purpose, since d may be below s. C++ division rounds towards zero: for
                // s = 5, d = 0, w = 1 the product is -5, which plain division would turn into 0
                // and the result into 5, while the floor is -1 and the result 4.
                const int32_t diff = static_cast<int32_t>(d) - static_cast<int32_t>(s);
                const int32_t product = diff * static_cast<int32_t>(w);
                // floor(product / 256) with an arithmetic shift, computed independently.
                const int32_t floor_div = product >= 0 ? product / 256 : -((-product + 255) / 256);
                // Rising and falling mixes are not symmetric: at weight 255, s = 0 and d = 255
                // give 254, but s = 255 and d = 0 give exactly 0. ASSERT_EQ stops at the first
                // mismatch, which avoids a flood of messages from over a million combinations.
                ASSERT_EQ(blit::MixChannel(s, d, w), static_cast<uint32_t>(static_cast<int32_t>(s) + floor_div))
                    << s << " " << d << " " << w;
            }
        }
    }
}

TEST(BlitArithmetic, ChannelWeightsFromMaskAndTransmittance) {
    // An opaque pixel follows the mask rule with a mask of 0: floor(255 * T / 256) is 0 for both 0
    // and 1, 254 for 255, and 255 for 256.
    EXPECT_EQ(blit::OpaqueWeightWord(0), 0u);
    EXPECT_EQ(blit::OpaqueWeightWord(1), 0u);
    EXPECT_EQ(blit::OpaqueWeightWord(255), 0x00FEFEFEu);
    EXPECT_EQ(blit::OpaqueWeightWord(256), 0x00FFFFFFu);
    // The weight is m + floor((255 - m) * T / 256), so transmittance can only move it towards
    // keeping the destination: 0 with 255 gives 254, and 100 with 256 gives 100 + 155 = 255.
    EXPECT_EQ(blit::ChannelWeight(0, 255), 254u);
    EXPECT_EQ(blit::ChannelWeight(255, 0), 255u);
    EXPECT_EQ(blit::ChannelWeight(255, 255), 255u);
    EXPECT_EQ(blit::ChannelWeight(100, 256), 255u);
    // With T = 0 the mask word passes through with its top byte. That byte makes the word differ
    // from plain black, so such a pixel is mixed at weight 0 instead of copied whole.
    EXPECT_EQ(blit::MaskWeightWord(0xAB000000, 0), 0xAB000000u);
    // Each channel is weighted on its own: FF stays FF, 00 becomes floor(255 * 128 / 256) = 127 =
    // 7F, and 80 becomes 128 + 63 = 191 = BF.
    EXPECT_EQ(blit::MaskWeightWord(0x00FF0080, 128), 0x00FF7FBFu);
}

#if defined(__x86_64__)
// MMX belongs to the x86-64 baseline, so the answer is certain there; on other processors the test
// is not built.
TEST(BlitArithmetic, MmxIsReportedOnX86_64) { EXPECT_TRUE(ProcessorHasMmx()); }
#endif

}  // namespace
}  // namespace mirt
