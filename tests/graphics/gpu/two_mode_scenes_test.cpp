// Golden scenes drawn in both modes: the software composition into a Surface and the
// GPU composition read back from the device's target agree within the tolerance
// (4 a channel; 6 for zoomed or turned smooth images, a band of 3 pixels along their
// outline left out, where the software's truncated positions move the edge).
#include <functional>

#include "graphics/gpu/gpu_composition.h"
#include "graphics/gpu/gpu_fixture.h"
#include "graphics/gpu/texture_tiles.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/layer_composition.h"
#include "graphics/layers/sprite.h"

namespace mirt {
namespace {

// A smooth picture: neighbouring pixels differ by at most 1 in every channel.
void Smooth(Surface& s, int32_t w, int32_t h) {
    // ASSERT_TRUE returns from the enclosing function and so needs a void one, which is why the
    // picture comes back through a reference. It leaves only this helper: the calling test goes on
    // after a failure.
    ASSERT_TRUE(s.Create(w, h, 32));
    // Red and green stay within 40 to 239 and blue is 120, so no pixel is black and a place left
    // undrawn on the black target shows up as a difference.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            s.Pixel(x, y) = (static_cast<uint32_t>(40 + x % 200) << 16) | (static_cast<uint32_t>(40 + y % 200) << 8) | 120u;
}

// A sharp picture of 8 x 8 blocks in four colours, never black.
void Blocks(Surface& s, int32_t w, int32_t h) {
    ASSERT_TRUE(s.Create(w, h, 32));
    const uint32_t colours[4] = {0xE04020, 0x20C040, 0x3050F0, 0xF0F0A0};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) s.Pixel(x, y) = colours[((x / 8) + (y / 8)) % 4];
}

// A mask of three vertical bands: black (drawn), grey, white (not drawn).
void ThreeBandMask(Surface& s) {
    // The surface must already have its size, since the bands are computed from width() and
    // height().
    ASSERT_TRUE(s.CreateMaskPlane());
    for (int32_t y = 0; y < s.height(); ++y)
        for (int32_t x = 0; x < s.width(); ++x) {
            // Integer division gives the band: at width 150, columns 0 to 49 give 0, 50 to 99 give
            // 1 and 100 to 149 give 2.
            const int band = x * 3 / s.width();
            s.MaskPixel(x, y) = band == 0 ? 0x000000u : band == 1 ? 0x808080u : 0xFFFFFFu;
        }
}

// Places a visible layer but gives it no picture. The caller fills layer->surface through the
// returned pointer, or leaves it without pixels, as Filter does.
GraphicLayer* Layer(GraphicLayerManager& m, int32_t number, double x, double y) {
    GraphicLayer* layer = m.CreateLayer(number);
    layer->x = x;
    layer->y = y;
    layer->visible = true;
    return layer;
}

GraphicLayer* Background(GraphicLayerManager& m) {
    GraphicLayer* layer = Layer(m, 0, 0, 0);
    Smooth(layer->surface, 320, 240);
    return layer;
}

// A filter layer gets a surface type but no pixels of its own: it changes what the layers with
// lower numbers have drawn, so its number decides what it covers.
GraphicLayer* Filter(GraphicLayerManager& m, int32_t number, int32_t kind, bool visible = true) {
    GraphicLayer* layer = Layer(m, number, 0, 0);
    layer->surface.set_type(kind);
    layer->visible = visible;
    return layer;
}

struct Scene {
    const char* name;
    std::function<void(GraphicLayerManager&)> build;
    // Selects the looser limit of 6 and the outline band. A scene that sets it must start from
    // Background, because the band is found by comparing with a picture of Background alone.
    bool transformed = false;
};

void Masked(GraphicLayerManager& m, double t) {
    Background(m);
    GraphicLayer* l = Layer(m, 1, 40, 30);
    Blocks(l->surface, 120, 90);
    // The mask rises by 2 a column, from 0 at x = 0 to 238 at x = 119, so one scene covers many
    // mixing weights at once and never reaches the white that draws nothing.
    ASSERT_TRUE(l->surface.CreateMaskPlane());
    for (int32_t y = 0; y < 90; ++y)
        for (int32_t x = 0; x < 120; ++x) l->surface.MaskPixel(x, y) = static_cast<uint32_t>((x * 2) & 0xFF) * 0x010101u;
    l->surface.set_type(kSurfaceMasked);
    l->transmittance = t;
}

void Classes(GraphicLayerManager& m, int32_t type) {
    Background(m);
    GraphicLayer* l = Layer(m, 1, 30, 40);
    Blocks(l->surface, 150, 60);
    ThreeBandMask(l->surface);
    l->surface.set_type(type);
}

// The upper layer is partly transparent, so a filter above must work on the already mixed colours.
// Filtering each layer separately would not be the same test.
void TwoLayersUnder(GraphicLayerManager& m) {
    Background(m);
    GraphicLayer* l = Layer(m, 1, 60, 40);
    Blocks(l->surface, 100, 80);
    l->transmittance = 400;
}

void Transformed(GraphicLayerManager& m, double zoom, double angle) {
    Background(m);
    GraphicLayer* l = Layer(m, 1, 100, 50);
    Smooth(l->surface, 100, 80);
    // A zoom of 1.0 leaves zoom_on unset, so the pure rotation scenes run without the zoom
    // switched on. The zoom centre (50, 40) is the middle of the 100 x 80 picture.
    if (zoom != 1.0) {
        l->zoom_on = true;
        l->zoom_x = zoom;
        l->zoom_y = zoom;
        l->zoom_centre_x = 50;
        l->zoom_centre_y = 40;
    }
    l->angle = angle;
    l->rotation_centre_x = 30;
    l->rotation_centre_y = 20;
}

// The sprite keeps a pointer to the image, not a copy, so the image must outlive every composition
// of the layer. The function returns a value, hence EXPECT_TRUE rather than ASSERT_TRUE below.
Sprite* AddSprite(GraphicLayer& layer, Surface& image, int32_t x, int32_t y) {
    auto* sprite = new Sprite();
    sprite->image = &image;
    sprite->source_rect = Rect{0, 0, image.width(), image.height()};
    sprite->x = x;
    sprite->y = y;
    sprite->visible = true;
    EXPECT_TRUE(layer.AddSprite(sprite));
    return sprite;
}

// Built once on first use and kept until the process ends, so sprites of several scenes and
// managers can point at the same image.
Surface& SpriteImage() {
    static Surface* image = [] {
        auto* s = new Surface();
        Blocks(*s, 24, 16);
        return s;
    }();
    return *image;
}

// The rows run in this order on one device, each with a fresh manager. Order matters for the last
// row, which needs a full picture drawn before it; new scenes belong above it.
const Scene kScenes[] = {
    {"opaque", [](GraphicLayerManager& m) { Blocks(Layer(m, 1, 10, 20)->surface, 200, 150); }},
    {"masked at 1", [](GraphicLayerManager& m) { Masked(m, 1); }},
    {"masked at 500", [](GraphicLayerManager& m) { Masked(m, 500); }},
    {"masked at 999", [](GraphicLayerManager& m) { Masked(m, 999); }},
    {"opaque at 500", [](GraphicLayerManager& m) {
         Background(m);
         GraphicLayer* l = Layer(m, 1, 20, 20);
         Blocks(l->surface, 100, 100);
         l->transmittance = 500;
     }},
    {"colour key", [](GraphicLayerManager& m) {
         Background(m);
         GraphicLayer* l = Layer(m, 1, 50, 50);
         Blocks(l->surface, 64, 64);
         // pixels()[0] is the bottom left pixel, as rows lie bottom-up in memory; here it is
         // 0xF0F0A0, colour (0 + 7) % 4 = 3. Pixel (10, 10), otherwise 0x3050F0, gets that key
         // colour with a top byte of 0x7F, to check that the top byte does not stop it matching.
         l->surface.Pixel(10, 10) = 0x7F000000u | (l->surface.pixels()[0] & 0xFFFFFF);
         l->surface.set_type(kSurfaceColourKey);
     }},
    {"additive", [](GraphicLayerManager& m) { Classes(m, kSurfaceMaskedAdditive); }},
    {"subtractive", [](GraphicLayerManager& m) { Classes(m, kSurfaceMaskedSubtractive); }},
    {"sepia over two layers", [](GraphicLayerManager& m) { TwoLayersUnder(m); Filter(m, 5, kSurfaceFilterSepia); }},
    {"grayscale over two layers", [](GraphicLayerManager& m) { TwoLayersUnder(m); Filter(m, 5, kSurfaceFilterGrayscale); }},
    {"negative over two layers", [](GraphicLayerManager& m) { TwoLayersUnder(m); Filter(m, 5, kSurfaceFilterNegative); }},
    {"hidden filter", [](GraphicLayerManager& m) { TwoLayersUnder(m); Filter(m, 5, kSurfaceFilterNegative, false); }},
    {"stacked filters, a layer above", [](GraphicLayerManager& m) {
         TwoLayersUnder(m);
         Filter(m, 5, kSurfaceFilterGrayscale);
         Filter(m, 6, kSurfaceFilterNegative);
         Blocks(Layer(m, 7, 200, 150)->surface, 40, 40);
     }},
    {"zoom 2.0", [](GraphicLayerManager& m) { Transformed(m, 2.0, 0); }, true},
    {"zoom 0.5", [](GraphicLayerManager& m) { Transformed(m, 0.5, 0); }, true},
    {"rotation 250", [](GraphicLayerManager& m) { Transformed(m, 1.0, 250); }, true},
    {"rotation 500", [](GraphicLayerManager& m) { Transformed(m, 1.0, 500); }, true},
    {"zoom and rotation", [](GraphicLayerManager& m) { Transformed(m, 1.5, 250); }, true},
    {"sprite on a zoomed layer", [](GraphicLayerManager& m) {
         Transformed(m, 2.0, 0);
         // Transformed returns nothing, so its layer is looked up again by the number it was
         // created with.
         AddSprite(*m.FindLayer(1), SpriteImage(), 5, 5);
     }, true},
    {"layer at 1000 with sprites", [](GraphicLayerManager& m) {
         Background(m);
         GraphicLayer* l = Layer(m, 1, 30, 30);
         Blocks(l->surface, 100, 100);
         l->transmittance = 1000;
         AddSprite(*l, SpriteImage(), 10, 10);
     }},
    {"layer at 1000 with opaque sprites", [](GraphicLayerManager& m) {
         Background(m);
         GraphicLayer* l = Layer(m, 1, 30, 30);
         Blocks(l->surface, 100, 100);
         l->transmittance = 1000;
         // Besides this switch the scene differs from the one before by a second sprite. The
         // sprites are 24 x 16 and cover columns 10 to 33 and 60 to 83, so they do not overlap.
         l->sprites_opaque = true;
         AddSprite(*l, SpriteImage(), 10, 10);
         AddSprite(*l, SpriteImage(), 60, 40);
     }},
    // After frames whose first picture covered the whole target, one that does not:
    // the rest of the target is cleared to black again.
    {"small opaque after full pictures", [](GraphicLayerManager& m) { Blocks(Layer(m, 1, 100, 60)->surface, 50, 40); }},
};

class TwoModeScenesTest : public GpuFixture {
protected:
    std::vector<uint32_t> Software(GraphicLayerManager& m) {
        Surface target;
        EXPECT_TRUE(target.Create(width, height, 32));
        // With flags 0 this draws only while Direct3D drawing is not active, so a test that
        // switches that on must switch it off before calling Software again.
        m.Compose(target, Rect{0, 0, width, height}, kHighestLayerNumber, kLowestLayerNumber, 0);
        std::vector<uint32_t> pixels(target.pixels(), target.pixels() + target.pixel_count());
        // A plain copy carries the source's top byte into the target, so it is cleared here; some
        // tests compare whole words.
        for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
        return pixels;
    }
    std::vector<uint32_t> Gpu(GraphicLayerManager& m) {
        BeginScreenFrame(*device, 0, 0, 0);
        EXPECT_TRUE(ComposeLayersOn(*device, m, kHighestLayerNumber, kLowestLayerNumber, kComposeDirect3D));
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(device->ReadTarget(&pixels));
        return pixels;
    }
    // Pixels within 3 of a place where the software picture's layer outline runs (the
    // background of these scenes is never where the transformed layer is).
    std::vector<bool> OutlineBand(const std::vector<uint32_t>& background, const std::vector<uint32_t>& picture) {
        std::vector<bool> covered(picture.size());
        // A pixel counts as covered when it differs from the background alone, so the outline is
        // taken from the software picture and not computed from zoom and angle.
        for (size_t i = 0; i < picture.size(); ++i) covered[i] = picture[i] != background[i];
        std::vector<bool> band(picture.size(), false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool c = covered[static_cast<size_t>(y * width + x)];
                // A pixel joins the band when its 7 x 7 neighbourhood holds one of the other kind.
                // With a layer starting at column 100, columns 97 to 102 are in the band. The
                // inner break ends one row of the search, and the band test in this condition ends
                // the rest.
                for (int dy = -3; dy <= 3 && !band[static_cast<size_t>(y * width + x)]; ++dy)
                    for (int dx = -3; dx <= 3; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        // Neighbours outside the picture are skipped, so the edge of the screen
                        // does not count as an outline.
                        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                        if (covered[static_cast<size_t>(ny * width + nx)] != c) {
                            band[static_cast<size_t>(y * width + x)] = true;
                            break;
                        }
                    }
            }
        return band;
    }
};

TEST_F(TwoModeScenesTest, BothModesShowTheSamePicture) {
    for (const Scene& scene : kScenes) {
        GraphicLayerManager manager;
        scene.build(manager);
        const std::vector<uint32_t> soft = Software(manager);
        const std::vector<uint32_t> gpu = Gpu(manager);
        ASSERT_EQ(soft.size(), gpu.size());
        std::vector<bool> band;
        if (scene.transformed) {
            GraphicLayerManager plain;
            Background(plain);
            band = OutlineBand(Software(plain), soft);
        }
        size_t where = 0;
        // Untransformed scenes pass no band, so their edges are compared too.
        const int diff = MaxChannelDifference(soft, gpu, scene.transformed ? &band : nullptr, &where);
        const int x = static_cast<int>(where % static_cast<size_t>(width));
        // Both pictures are stored bottom row first: index 0 is the left end of row height - 1.
        // The flip gives the screen position for the message.
        const int y = height - 1 - static_cast<int>(where / static_cast<size_t>(width));
        EXPECT_LE(diff, scene.transformed ? 6 : 4)
            << scene.name << " at (" << x << ", " << y << "): software " << std::hex << soft[where] << " gpu " << gpu[where];
    }
}

TEST_F(TwoModeScenesTest, SoftwareCompositionWhileDirect3DDrawsIsTheScreensPicture) {
    // The save thumbnail's composition (flag 8) while the GPU draws: the same picture,
    // filters included; a composition without flag 4 or 8 draws nothing then.
    GraphicLayerManager manager;
    TwoLayersUnder(manager);
    Filter(manager, 5, kSurfaceFilterSepia);
    // The GPU picture is taken before the switch below, so both pictures come from the same
    // unchanged layers.
    const std::vector<uint32_t> gpu = Gpu(manager);
    SetDirect3DDrawingActive(true);
    Surface thumbnail;
    ASSERT_TRUE(thumbnail.Create(width, height, 32));
    EXPECT_FALSE(manager.Compose(thumbnail, Rect{0, 0, width, height}, kHighestLayerNumber, kLowestLayerNumber, 0));
    EXPECT_EQ(thumbnail.pixels()[0], 0u);
    EXPECT_TRUE(manager.Compose(thumbnail, kFullClip, kHighestLayerNumber, kLowestLayerNumber, kComposeSoftwareInD3D));
    // The switch is not part of the manager, so it is put back before leaving; left on, it would
    // make later compositions with flags 0 draw nothing.
    SetDirect3DDrawingActive(false);
    std::vector<uint32_t> soft(thumbnail.pixels(), thumbnail.pixels() + thumbnail.pixel_count());
    for (uint32_t& p : soft) p &= 0x00FFFFFFu;
    EXPECT_LE(MaxChannelDifference(soft, gpu), 4);
}

TEST_F(TwoModeScenesTest, GraphicCacheStandsForItsLayersInBothModes) {
    GraphicLayerManager manager;
    Background(manager);
    GraphicLayer* l = Layer(manager, 1, 20, 20);
    Blocks(l->surface, 80, 80);
    Blocks(Layer(manager, 30, 150, 100)->surface, 40, 40);
    // The snapshot must come before the moves below, while layer 1 is still at x = 20. Layer 30
    // lies above number 20 and stays out of it.
    ASSERT_TRUE(manager.Snapshot(20, width, height));
    // Layer 1 moves, but the cache holds it where it was; layer 30 is drawn live.
    l->x = 120;
    manager.FindLayer(30)->x = 200;
    const std::vector<uint32_t> soft = Software(manager);
    const std::vector<uint32_t> gpu = Gpu(manager);
    // Agreement alone would also hold if both modes ignored the cache, so one pixel is checked as
    // well: at (30, 30) the cached block is 0x3050F0, while the bare background would be 0x464678.
    EXPECT_LE(MaxChannelDifference(soft, gpu), 4);
    // The picture shows layer 1 at its old place.
    EXPECT_EQ(soft[static_cast<size_t>((height - 1 - 30) * width + 30)], l->surface.Pixel(10, 10) & 0xFFFFFF);
}

TEST_F(TwoModeScenesTest, ChangedPixelsReachTheScreenAndReleasedSurfacesLeaveNoTexture) {
    GraphicLayerManager manager;
    GraphicLayer* l = Layer(manager, 1, 0, 0);
    Blocks(l->surface, 128, 128);
    Gpu(manager);
    // Read after the first frame, so the upload of the whole image, 128 x 128 x 4 = 65536 bytes,
    // is not counted below.
    const uint64_t before = device->bytes_uploaded();
    // A 32 x 32 copy into the image: only its tiles go up again.
    for (int32_t y = 32; y < 64; ++y)
        for (int32_t x = 32; x < 64; ++x) l->surface.Pixel(x, y) = 0x123456;
    // The loop wrote straight into the pixels, so the changed area is reported here. Right and
    // bottom are exclusive, as in the loop; a rectangle reaching into further tiles would raise
    // the byte count expected below.
    l->surface.MarkTilesStale(Rect{32, 32, 64, 64});
    const std::vector<uint32_t> gpu = Gpu(manager);
    EXPECT_EQ(device->bytes_uploaded() - before, 32u * 32u * 4u);
    EXPECT_EQ(gpu[static_cast<size_t>((height - 1 - 40) * width + 40)], 0x123456u);
    // A frame without changes sends nothing.
    Gpu(manager);
    EXPECT_EQ(device->bytes_uploaded() - before, 32u * 32u * 4u);
    // A released image queues its texture; the queue empties on the device.
    InstallTileDropFunction();
    // The queue is emptied before Release, so that the count of 1 below can only come from this
    // image.
    for (const auto& t : TakeQueuedTextureReleases()) device->DeleteTexture(t);  // earlier tests' images
    l->surface.Release();
    const std::vector<platform::GpuTexture> queued = TakeQueuedTextureReleases();
    EXPECT_EQ(queued.size(), 1u);
    for (const auto& t : queued) device->DeleteTexture(t);
}

}  // namespace
}  // namespace mirt
