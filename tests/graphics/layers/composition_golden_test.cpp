// Software composition of small scenes, checked pixel by pixel against the blend and
// transform formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/layer_composition.h"

namespace mirt {
namespace {

// Composes small layer stacks into an 8 by 6 target and compares the pixels with results worked
// out separately from the formulas. The Composition fixture holds the manager and the target; a
// test creates layers through Layer, gives them planes with Paint and PaintMask, calls ComposeAll
// and reads the target. Higher layer numbers are drawn over lower ones. The tests cover blending
// by type, rotation and zoom caches, dirty rectangles, sprites, clipping, snapshots and particle
// layers. Particle layer numbers are kept in a global record, so tests that set them clear it at
// the end.
constexpr uint32_t kWhite = 0xFFFFFF;
// The three channels differ, so a blend that mixes up channels cannot match by chance.
constexpr uint32_t kBackground = 0x336699;

// The type is set last because Create makes the Surface opaque, and because Fill may ignore or
// follow the type.
void Paint(Surface& surface, int32_t width, int32_t height, int32_t type, uint32_t colour) {
    ASSERT_TRUE(surface.Create(width, height, 32));
    surface.Fill(colour);
    surface.set_type(type);
}

// Needs a Surface that already has its size, so it is called after Paint. It writes the words
// directly, whatever the type.
void PaintMask(Surface& surface, uint32_t mask) {
    ASSERT_TRUE(surface.CreateMaskPlane());
    for (size_t i = 0; i < surface.pixel_count(); ++i) surface.mask()[i] = mask;
}

uint32_t Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// s + floor((d - s) * w / 256) per channel, with one weight for all three.
uint32_t Mix(uint32_t s, uint32_t d, int w) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const int sc = static_cast<int>(Channel(s, shift));
        const int dc = static_cast<int>(Channel(d, shift));
        // The floor matters when the destination is darker: s = 255, d = 51, w = 158 gives -204 *
        // 158 / 256 = -125.9, floored to -126, so the result is 129. Cutting toward zero would
        // give 130.
        const int v = sc + static_cast<int>(std::floor((dc - sc) * w / 256.0));
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

class Composition : public ::testing::Test {
protected:
    void SetUp() override { Paint(target, 8, 6, kSurfaceOpaque, kBackground); }
    // Sets up a visible layer without a picture. Its type and planes come from a later Paint on
    // its surface.
    GraphicLayer* Layer(int32_t number, int32_t x, int32_t y) {
        GraphicLayer* layer = manager.CreateLayer(number);
        layer->x = x;
        layer->y = y;
        layer->visible = true;
        return layer;
    }
    bool ComposeAll() { return manager.ComposeAll(target, kFullClip); }
    GraphicLayerManager manager;
    Surface target;
};

TEST_F(Composition, OpaqueLayerIsCopied) {
    GraphicLayer* layer = Layer(1, 2, 1);
    Paint(layer->surface, 3, 2, kSurfaceOpaque, 0x102030);
    ASSERT_TRUE(ComposeAll());
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(target.Pixel(x, y), inside ? 0x102030u : kBackground) << x << "," << y;
        }
}

TEST_F(Composition, MaskedLayerMixesByMaskAndTransmittance) {
    GraphicLayer* layer = Layer(1, 0, 0);
    Paint(layer->surface, 2, 2, kSurfaceMasked, 0xFF0000);
    PaintMask(layer->surface, 0x404040);
    layer->surface.MaskPixel(1, 0) = kWhite;  // transparent
    layer->transmittance = 500.0;
    ASSERT_TRUE(ComposeAll());
    const int level = static_cast<int>(500.0 * 0.255);  // 127
    EXPECT_EQ(layer->transmittance_level, level);
    // The mask is inverted, with white meaning transparent, and transmittance closes part of the
    // remaining distance to 255: 64 + 191 * 127 / 256 = 64 + 94 = 158.
    const int weight = std::min(255, 0x40 + (255 - 0x40) * level / 256);
    EXPECT_EQ(target.Pixel(0, 0), Mix(0xFF0000, kBackground, weight));
    // A white mask must leave the pixel exactly alone. Mixing with weight 255 would turn the
    // background's green from 102 into 101.
    EXPECT_EQ(target.Pixel(1, 0), kBackground);
    EXPECT_EQ(target.Pixel(1, 1), Mix(0xFF0000, kBackground, weight));
    EXPECT_EQ(target.Pixel(2, 0), kBackground);
}

TEST_F(Composition, ColourKeySkipsTheKeyColour) {
    GraphicLayer* layer = Layer(1, 1, 1);
    Paint(layer->surface, 3, 2, kSurfaceColourKey, 0xFF00FF);
    layer->surface.Pixel(1, 0) = 0x00AA00;
    layer->surface.Pixel(2, 1) = 0xFF00FF | 0x01000000u;  // the key whatever its top byte
    ASSERT_TRUE(ComposeAll());
    EXPECT_EQ(target.Pixel(1, 1), kBackground);
    EXPECT_EQ(target.Pixel(2, 1), 0x00AA00u);
    // This is layer pixel (2, 1), shifted by the layer position (1, 1). Its top byte differs from
    // the key, so only the lower 24 bits may be compared.
    EXPECT_EQ(target.Pixel(3, 2), kBackground);
}

TEST_F(Composition, AdditiveAndSubtractiveLayers) {
    target.Fill(0x808080);
    GraphicLayer* add = Layer(1, 0, 0);
    Paint(add->surface, 2, 1, kSurfaceMaskedAdditive, 0xC0C0C0);
    PaintMask(add->surface, 0x808080);
    add->surface.MaskPixel(1, 0) = 0;  // black mask copies
    GraphicLayer* sub = Layer(2, 0, 1);
    Paint(sub->surface, 2, 1, kSurfaceMaskedSubtractive, 0x404040);
    PaintMask(sub->surface, 0x808080);
    sub->surface.MaskPixel(1, 0) = kWhite;  // white mask keeps the destination
    ASSERT_TRUE(ComposeAll());
    EXPECT_EQ(target.Pixel(0, 0), 0xFFFFFFu);  // min(255, 128 + 192)
    // Adding would saturate to white here, so 0xC0C0C0 shows that the black mask replaced the
    // destination.
    EXPECT_EQ(target.Pixel(1, 0), 0xC0C0C0u);
    EXPECT_EQ(target.Pixel(0, 1), 0x000000u);  // max(0, 128 + 64 - 255)
    EXPECT_EQ(target.Pixel(1, 1), 0x808080u);
}

TEST_F(Composition, FilterLayerActsOnTheLayersBelowOnly) {
    target.Fill(kWhite);
    GraphicLayer* red = Layer(1, 0, 0);
    Paint(red->surface, 2, 1, kSurfaceOpaque, 0xFF0000);
    GraphicLayer* green = Layer(2, 2, 0);
    Paint(green->surface, 2, 1, kSurfaceOpaque, 0x00FF00);
    GraphicLayer* filter = Layer(3, 0, 0);
    // The filter layer gets no picture and no size. Its type alone makes it work on what has been
    // composed so far.
    filter->surface.set_type(kSurfaceFilterGrayscale);
    GraphicLayer* blue = Layer(4, 0, 1);
    Paint(blue->surface, 4, 1, kSurfaceOpaque, 0x0000FF);
    ASSERT_TRUE(ComposeAll());
    EXPECT_EQ(target.Pixel(0, 0), 0x4C4C4Cu);  // (3 * 255) / 10 = 76
    EXPECT_EQ(target.Pixel(3, 0), 0x999999u);  // (6 * 255) / 10 = 153
    EXPECT_EQ(target.Pixel(5, 0), 0xFFFFFFu);
    // Layer 4 is composed after the filter at 3, so its blue is not turned grey.
    EXPECT_EQ(target.Pixel(0, 1), 0x0000FFu);
    // Hidden, the filter does nothing.
    filter->visible = false;
    // The earlier pass left filtered pixels in the target, so it is reset before composing again.
    target.Fill(kWhite);
    ASSERT_TRUE(ComposeAll());
    EXPECT_EQ(target.Pixel(0, 0), 0xFF0000u);
}

// The rotation cache as the formulas define it: pixel (i, j) in storage order takes
// source pixel (sx, sy); mask black where the source was hit.
void ExpectRotationCache(const GraphicLayer& layer) {
    const Surface& source = layer.surface;
    const int64_t w = source.width();
    const int64_t h = source.height();
    // The square has to hold the image at any angle, so its side is the diagonal plus one, cut to
    // an integer. A 3 by 4 image gives 5 + 1 = 6.
    const double d = std::sqrt(static_cast<double>(w * w + h * h)) + 1.0;
    const int side = static_cast<int>(d);
    const double half = d / 2.0;
    // Angles are in thousandths of a half turn: 500 is 90 degrees and 1000 is 180.
    const double theta = layer.angle * 0.0031415926535897933;
    const Surface& cache = layer.rotation_cache;
    ASSERT_EQ(cache.width(), side);
    ASSERT_EQ(cache.height(), side);
    EXPECT_EQ(cache.type(), kSurfaceMasked);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const double dx = i - half;
            const double dy = j - half;
            // Maps a cache pixel back to the source. The cast cuts toward zero, so a position of
            // -0.4 becomes 0 and still counts as inside; a floor would give a different edge.
            const int sx = static_cast<int>(std::cos(theta) * dx - std::sin(theta) * dy + half - (d - w) / 2.0);
            const int sy = static_cast<int>(std::sin(theta) * dx + std::cos(theta) * dy + half - (d - h) / 2.0);
            const size_t at = static_cast<size_t>(j * side + i);
            if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
                EXPECT_EQ(cache.mask()[at], 0u) << i << "," << j;
                // Both sides are read in storage order, bottom row first. Going through Pixel
                // would flip y and with it the direction of rotation.
                EXPECT_EQ(cache.pixels()[at], source.pixels()[static_cast<size_t>(sy * w + sx)]) << i << "," << j;
            } else {
                EXPECT_EQ(cache.mask()[at], kWhite) << i << "," << j;
            }
        }
}

TEST_F(Composition, RotatedThreeByFourImageGetsASixBySixCache) {
    // The larger target leaves room for the whole 6 by 6 cache around the layer at (5, 5).
    Paint(target, 16, 16, kSurfaceOpaque, kBackground);
    GraphicLayer* layer = Layer(1, 5, 5);
    Paint(layer->surface, 3, 4, kSurfaceOpaque, 0);
    // Gives each source pixel its own colour, for example 0x400003 at (2, 3), so a wrong source
    // position cannot pass.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) layer->surface.Pixel(x, y) = static_cast<uint32_t>(0x100000 * (y + 1) + x + 1);
    // A quarter turn, a half turn, an eighth and a negative angle. The change of angle makes the
    // same layer render its cache again in each pass.
    for (double angle : {500.0, 1000.0, 250.0, -333.0}) {
        layer->angle = angle;
        layer->rotation_centre_x = 1;
        layer->rotation_centre_y = 2;
        target.Fill(kBackground);
        ASSERT_TRUE(ComposeAll());
        ExpectRotationCache(*layer);
        // The cache lands at the layer position less the draw offset, mask applied.
        const int left = static_cast<int>(layer->x - layer->draw_offset_x);
        const int top = static_cast<int>(layer->y - layer->draw_offset_y);
        const Surface& cache = layer->rotation_cache;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const int cx = x - left;
                const int cy = y - top;
                uint32_t expected = kBackground;
                // The mask in this cache is either black or white, so a pixel is copied whole or
                // the background stays.
                if (cache.Contains(cx, cy) && cache.MaskPixel(cx, cy) == 0) expected = cache.Pixel(cx, cy);
                EXPECT_EQ(target.Pixel(x, y), expected) << angle << " " << x << "," << y;
            }
    }
}

TEST_F(Composition, RotationPivotKeepsTheCentreInPlace) {
    GraphicLayer* layer = Layer(1, 0, 0);
    Paint(layer->surface, 3, 4, kSurfaceOpaque, 0);
    layer->angle = 500.0;
    layer->rotation_centre_x = 1;
    layer->rotation_centre_y = 2;
    UpdateTransformCaches(*layer);
    const double d = 6.0;
    const double half = d / 2.0;
    const double s = std::sin(500.0 * 0.0031415926535897933);
    const double c = std::cos(500.0 * 0.0031415926535897933);
    // The first term is an integer division, so the margin (6 - 3) / 2 is 1 and not 1.5. That
    // gives u = 1 + 1 - 3 = -1 and, one line down, v = 1 + 2 - 3 = 0.
    const double u = (6 - 3) / 2 + 1 - half;
    const double v = (6 - 4) / 2 + 2 - half;
    EXPECT_EQ(layer->draw_offset_x, static_cast<int>(c * u - s * v + half) - 1.0);
    EXPECT_EQ(layer->draw_offset_y, static_cast<int>(s * u + c * v + half) - 2.0);
}

TEST_F(Composition, ZoomedLayerIsStretchedAroundItsCentre) {
    GraphicLayer* layer = Layer(1, 2, 2);
    Paint(layer->surface, 2, 2, kSurfaceOpaque, 0);
    layer->surface.Pixel(0, 0) = 0x111111;
    layer->surface.Pixel(1, 0) = 0x222222;
    layer->surface.Pixel(0, 1) = 0x333333;
    layer->surface.Pixel(1, 1) = 0x444444;
    layer->zoom_on = true;
    layer->zoom_x = 2.0;
    layer->zoom_y = 2.0;
    layer->zoom_centre_x = 1;
    layer->zoom_centre_y = 1;
    ASSERT_TRUE(ComposeAll());
    EXPECT_EQ(layer->zoom_cache.width(), 4);
    EXPECT_EQ(layer->draw_offset_x, 1.0);  // 1 * 2 - 1
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // The layer is at 2 and the draw offset is 1, so the stretched picture starts at 1.
            // Halving the cache position gives the source pixel, which covers a 2 by 2 block.
            const int sx = x - 1;
            const int sy = y - 1;
            uint32_t expected = kBackground;
            if (sx >= 0 && sx < 4 && sy >= 0 && sy < 4) expected = layer->surface.Pixel(sx / 2, sy / 2);
            EXPECT_EQ(target.Pixel(x, y), expected) << x << "," << y;
        }
}

TEST_F(Composition, RotationCacheIsReusedUntilItsParametersChange) {
    GraphicLayer* layer = Layer(1, 2, 2);
    Paint(layer->surface, 3, 3, kSurfaceOpaque, 0x0000AA);
    layer->angle = 1000.0;
    ASSERT_TRUE(ComposeAll());
    // Painting the source does not mark the cache as stale, so the old colour must survive the
    // next composition.
    layer->surface.Fill(0x00AA00);
    layer->x = 3;  // a move reuses the cache
    ASSERT_TRUE(ComposeAll());
    // A 3 by 3 image gives a side of 5, so (2, 2) is the middle of the cache and is hit by the
    // source.
    EXPECT_EQ(layer->rotation_cache.Pixel(2, 2), 0x0000AAu);
    layer->rotation_centre_x = 1;  // a new centre renders it again
    ASSERT_TRUE(ComposeAll());
    EXPECT_EQ(layer->rotation_cache.Pixel(2, 2), 0x00AA00u);
}

TEST_F(Composition, DirtyRectangleOfATransformedLayerCoversWhatItDraws) {
    Paint(target, 120, 120, kSurfaceOpaque, kBackground);
    GraphicLayer* layer = Layer(1, 40, 40);
    Paint(layer->surface, 30, 8, kSurfaceOpaque, 0xABCDEF);
    layer->angle = 250.0;
    layer->rotation_centre_x = 0;
    layer->rotation_centre_y = 0;
    layer->zoom_on = true;
    layer->zoom_x = 1.5;
    layer->zoom_y = 1.0;
    // Throws away what was marked while the layer was set up, so that the next call returns only
    // the rectangle of Invalidate.
    manager.TakeDirty();
    layer->Invalidate();
    const Rect dirty = manager.TakeDirty();
    ASSERT_TRUE(ComposeAll());
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            // Only changed pixels must lie inside. The dirty rectangle may be larger than what was
            // drawn.
            if (target.Pixel(x, y) == kBackground) continue;
            EXPECT_TRUE(x >= dirty.left && x < dirty.right && y >= dirty.top && y < dirty.bottom)
                << x << "," << y;
        }
    // A move marks what is on the screen now as well as the new place.
    layer->MoveTo(70, 70);
    // Joins the place last drawn with the new one. Without the old part, the picture would stay
    // behind on the screen after a move.
    const Rect moved = manager.TakeDirty();
    EXPECT_LE(moved.left, layer->last_drawn_rect.left);
    EXPECT_LE(moved.top, layer->last_drawn_rect.top);
    EXPECT_GE(moved.right, layer->TransformedScreenRect().right);
}

TEST_F(Composition, FullTransmittanceHidesTheImageAndSpritesUnlessOpaque) {
    Surface icon;
    Paint(icon, 1, 1, kSurfaceOpaque, 0x000000);
    GraphicLayer* layer = Layer(1, 0, 0);
    Paint(layer->surface, 8, 6, kSurfaceOpaque, 0xFFFFFF);
    layer->transmittance = 1000.0;
    Sprite* sprite = new Sprite();
    sprite->image = &icon;
    sprite->visible = true;
    sprite->x = 3;
    sprite->y = 2;
    sprite->width = sprite->height = 1;
    sprite->source_rect = Rect{0, 0, 1, 1};
    layer->AddSprite(sprite);
    ASSERT_TRUE(ComposeAll());
    EXPECT_EQ(target.Pixel(0, 0), kBackground);
    // The sprite does not vanish completely: black mixed at weight 254 gives 0x326597 where the
    // background is 0x336699.
    EXPECT_EQ(target.Pixel(3, 2), Mix(0, kBackground, 254));  // level 255
    layer->sprites_opaque = true;
    ASSERT_TRUE(ComposeAll());
    EXPECT_EQ(target.Pixel(3, 2), 0u);
}

TEST_F(Composition, EmptyClipComposesNothing) {
    GraphicLayer* layer = Layer(1, 0, 0);
    Paint(layer->surface, 8, 6, kSurfaceOpaque, 0x123456);
    // Left equals right, so the clip has no width. Compose reports this with false and leaves the
    // target alone.
    EXPECT_FALSE(manager.Compose(target, Rect{3, 3, 3, 9}, kHighestLayerNumber, kLowestLayerNumber, 0));
    EXPECT_EQ(target.Pixel(4, 4), kBackground);
    EXPECT_TRUE(manager.Compose(target, Rect{3, 3, 4, 4}, kHighestLayerNumber, kLowestLayerNumber, 0));
    EXPECT_EQ(target.Pixel(3, 3), 0x123456u);
    EXPECT_EQ(target.Pixel(4, 3), kBackground);
}

TEST_F(Composition, SnapshotStandsForTheLayersBelowItsTopInFullCompositionsOnly) {
    GraphicLayer* low = Layer(10, 0, 0);
    Paint(low->surface, 8, 6, kSurfaceOpaque, 0xAA0000);
    GraphicLayer* particles = Layer(30, 0, 0);
    Paint(particles->surface, 1, 1, kSurfaceOpaque, 0x00BB00);
    particles->visible = true;
    // Registers layer 30 as a particle layer, which is how DrawParticleLayers below finds it.
    ParticleLayers().layers[0] = 30;
    // Layer 10 is below the top of 20 and is captured with its red fill; layer 30 is above it and
    // is still composed live.
    ASSERT_TRUE(manager.Snapshot(20, 8, 6));
    low->surface.Fill(0x0000CC);  // changed after the snapshot
    ASSERT_TRUE(ComposeAll());
    EXPECT_EQ(target.Pixel(5, 5), 0xAA0000u);
    EXPECT_EQ(target.Pixel(0, 0), 0x00BB00u);
    // A particle layer composed alone shows only itself.
    target.Fill(kBackground);
    manager.DrawParticleLayers(target, kFullClip);
    EXPECT_EQ(target.Pixel(5, 5), kBackground);
    EXPECT_EQ(target.Pixel(0, 0), 0x00BB00u);
    manager.DropSnapshot();
    // With the snapshot gone, layer 10 is composed from its surface again and the blue fill
    // appears.
    ASSERT_TRUE(ComposeAll());
    EXPECT_EQ(target.Pixel(5, 5), 0x0000CCu);
    // The record outlives this fixture, so leaving it set would make layer 30 a particle layer in
    // later tests too.
    ParticleLayers().Clear();
}

TEST_F(Composition, ParticleStencilIsWhiteWhereNothingCoversTheLayer) {
    GraphicLayer* flakes = Layer(30, 0, 0);
    GraphicLayer* cover = Layer(40, 2, 1);
    Paint(cover->surface, 3, 2, kSurfaceOpaque, 0x123456);
    GraphicLayer* other_particles = Layer(50, 0, 0);
    Paint(other_particles->surface, 8, 6, kSurfaceOpaque, 0x777777);
    ParticleLayers().layers[0] = 30;
    ParticleLayers().layers[1] = 50;
    // The numbers must be registered first, because they decide which layers get a stencil and
    // which are ignored as cover.
    manager.BuildParticleStencils(8, 6);
    const Surface& stencil = flakes->work_surface;
    ASSERT_TRUE(stencil.has_colour_plane());
    EXPECT_EQ(stencil.Pixel(0, 0), kWhite);
    EXPECT_EQ(stencil.Pixel(2, 1), 0u);  // covered by the layer above
    // Layer 50 is opaque and above the flakes over the whole area, so this pixel would be black if
    // particle layers counted as cover.
    EXPECT_EQ(stencil.Pixel(5, 3), kWhite);  // the other particle layer does not cover
    ParticleLayers().Clear();
}

}  // namespace
}  // namespace mirt
