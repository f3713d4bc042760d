// GPU frame benchmark, side by side with the software composition in one run: the time
// of one frame of eight layers at 640x480 (opaque, masked with transmittance, colour
// key, sepia, rotated, zoomed, a layer with sprites, a masked layer on top), composed by
// the processor (into the composition Surface, copied to the window Surface) and by the
// GPU (into its target, waited for with glFinish); and the bytes sent to the GPU per
// frame while a 32x32 sprite moves or a 32x32 copy into a layer runs every frame, against
// one full frame of 640x480x4 bytes. Runs on SDL's offscreen driver (Mesa's llvmpipe
// where there is no GPU).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "graphics/gpu/display_device.h"
#include "graphics/gpu/gpu_composition.h"
#include "graphics/gpu/texture_tiles.h"
#include "graphics/images/blitter.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "platform/game_window.h"
#include "platform/gpu_device.h"
#include "platform/present.h"
#include "platform/window.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFullFrameBytes = kWidth * kHeight * 4.0;

void Fill(mirt::Surface& s, int w, int h, int type, std::mt19937& random, bool mask) {
    s.Create(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) s.Pixel(x, y) = ((x * 3) << 16 | (y * 2) << 8 | (x ^ y)) & 0xFFFFFF;
    if (mask) {
        s.CreateMaskPlane();
        for (size_t i = 0; i < s.pixel_count(); ++i) {
            const uint32_t m = random() & 0xFF;
            s.mask()[i] = m * 0x010101u;
        }
    }
    s.set_type(type);
}

mirt::Surface g_sprite_image;

void BuildScene(mirt::GraphicLayerManager& m) {
    std::mt19937 random(7);
    auto layer = [&](int n) {
        mirt::GraphicLayer* l = m.CreateLayer(n);
        l->visible = true;
        return l;
    };
    Fill(layer(1)->surface, kWidth, kHeight, mirt::kSurfaceOpaque, random, false);
    mirt::GraphicLayer* masked = layer(2);
    Fill(masked->surface, kWidth, kHeight, mirt::kSurfaceMasked, random, true);
    masked->transmittance = 300;
    Fill(layer(3)->surface, kWidth, kHeight, mirt::kSurfaceColourKey, random, false);
    layer(4)->surface.set_type(mirt::kSurfaceFilterSepia);
    mirt::GraphicLayer* rotated = layer(5);
    Fill(rotated->surface, 320, 240, mirt::kSurfaceOpaque, random, false);
    rotated->x = 160;
    rotated->y = 120;
    rotated->angle = 250;
    rotated->rotation_centre_x = 160;
    rotated->rotation_centre_y = 120;
    mirt::GraphicLayer* zoomed = layer(6);
    Fill(zoomed->surface, 320, 240, mirt::kSurfaceOpaque, random, false);
    zoomed->zoom_on = true;
    zoomed->zoom_x = 1.5;
    zoomed->zoom_y = 1.5;
    mirt::GraphicLayer* with_sprites = layer(7);
    Fill(with_sprites->surface, 64, 64, mirt::kSurfaceOpaque, random, false);
    Fill(g_sprite_image, 32, 32, mirt::kSurfaceOpaque, random, false);
    for (int i = 0; i < 20; ++i) {
        auto* sprite = new mirt::Sprite();
        sprite->image = &g_sprite_image;
        sprite->source_rect = mirt::Rect{0, 0, 32, 32};
        sprite->x = (i * 37) % 600;
        sprite->y = (i * 53) % 440;
        sprite->visible = true;
        with_sprites->AddSprite(sprite);
    }
    mirt::GraphicLayer* top = layer(8);
    Fill(top->surface, kWidth, kHeight, mirt::kSurfaceMasked, random, true);
    top->transmittance = 600;
}

template <typename F>
double MillisecondsPerFrame(int frames, F&& frame) {
    frame();  // warm up: caches, tiles, textures
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
}

// The median frame time of each of two ways of drawing the same frame: blocks of
// frames of one and of the other in turn, each block after a frame of warming up (the
// software caches of turned and zoomed layers are made again after the other way drew),
// so that a machine whose load changes meanwhile weighs on both alike.
template <typename A, typename B>
std::pair<double, double> MedianSideBySide(int blocks, int frames, A&& a, B&& b) {
    std::vector<double> times_a, times_b;
    for (int i = 0; i < blocks; ++i) {
        times_a.push_back(MillisecondsPerFrame(frames, a));
        times_b.push_back(MillisecondsPerFrame(frames, b));
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    return {median(times_a), median(times_b)};
}


}  // namespace

int main() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!mirt::platform::InitWindowSystem()) {
        std::fprintf(stderr, "no video\n");
        return 1;
    }
    mirt::platform::GameWindowOptions options;
    options.client_width = kWidth;
    options.client_height = kHeight;
    options.opengl = true;
    const mirt::platform::WindowHandle window = mirt::platform::CreateGameWindow(
        options, [](mirt::platform::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
            return mirt::platform::DefaultWindowProc(w, m, wp, lp);
        });
    mirt::platform::SetPresenterRendering(window, false);
    mirt::platform::GpuCreateStatus status{};
    std::string error;
    auto device = mirt::platform::GpuDevice::Create(window, kWidth, kHeight, mirt::PixelShaderTexts(), &status, &error);
    if (device == nullptr) {
        std::fprintf(stderr, "no GPU device: %s\n", error.c_str());
        return 1;
    }
    mirt::InstallTileDropFunction();
    mirt::GraphicLayerManager manager;
    BuildScene(manager);
    mirt::Surface composition, window_surface;
    composition.Create(kWidth, kHeight, 32);
    window_surface.Create(kWidth, kHeight, 32);
    const mirt::Rect all{0, 0, kWidth, kHeight};

    const int frames = 30;
    const auto [software, gpu] = MedianSideBySide(
        7, 10,
        [&] {
            manager.Compose(composition, all, mirt::kHighestLayerNumber, mirt::kLowestLayerNumber, 0);
            mirt::BlitPlain(window_surface, 0, 0, composition, 0, 0, kWidth, kHeight);
        },
        [&] {
            mirt::BeginScreenFrame(*device, 0, 0, 0);
            mirt::ComposeLayersOn(*device, manager, mirt::kHighestLayerNumber, mirt::kLowestLayerNumber,
                                  mirt::kComposeDirect3D);
            device->Finish();
        });
    if (std::getenv("MIRT_BENCH_LAYERS")) {
        for (int n = 1; n <= 8; ++n) {
            const double one = MillisecondsPerFrame(frames, [&] {
                mirt::BeginScreenFrame(*device, 0, 0, 0);
                mirt::ComposeLayersOn(*device, manager, n, n, mirt::kComposeDirect3D);
                device->Finish();
            });
            std::printf("layer %d alone: %.2f ms\n", n, one);
        }
        const double empty = MillisecondsPerFrame(frames, [&] {
            mirt::BeginScreenFrame(*device, 0, 0, 0);
            device->Finish();
        });
        std::printf("clear alone: %.2f ms\n", empty);
        const double finish = MillisecondsPerFrame(frames, [&] { device->Finish(); });
        std::printf("finish alone: %.2f ms\n", finish);
    }
    std::printf("frame of 8 layers at 640x480 (medians of 7 blocks in turn): normal mode %.2f ms, Direct3D mode %.2f ms, "
                "ratio %.3f (goal <= 0.5)\n",
                software, gpu, gpu / software);

    // A sprite that moves every frame: nothing is sent again.
    mirt::Sprite* moving = manager.FindLayer(7)->sprites[0];
    uint64_t before = device->bytes_uploaded();
    for (int i = 0; i < frames; ++i) {
        moving->x = (moving->x + 3) % 600;
        mirt::BeginScreenFrame(*device, 0, 0, 0);
        mirt::ComposeLayersOn(*device, manager, mirt::kHighestLayerNumber, mirt::kLowestLayerNumber, mirt::kComposeDirect3D);
    }
    const double sprite_bytes = static_cast<double>(device->bytes_uploaded() - before) / frames;
    // A 32x32 copy into the opaque layer every frame, at a place that moves.
    mirt::Surface& target = manager.FindLayer(1)->surface;
    before = device->bytes_uploaded();
    for (int i = 0; i < frames; ++i) {
        const int x = (i * 29) % 600;
        const int y = (i * 17) % 440;
        mirt::BlitPlain(target, x, y, g_sprite_image, 0, 0, 32, 32);
        target.MarkTilesStale(mirt::Rect{x, y, x + 32, y + 32});
        mirt::BeginScreenFrame(*device, 0, 0, 0);
        mirt::ComposeLayersOn(*device, manager, mirt::kHighestLayerNumber, mirt::kLowestLayerNumber, mirt::kComposeDirect3D);
    }
    const double copy_bytes = static_cast<double>(device->bytes_uploaded() - before) / frames;
    device->Finish();
    std::printf("bytes sent per frame, moving 32x32 sprite: %.0f (%.2f %% of a full frame of %.0f)\n", sprite_bytes,
                100.0 * sprite_bytes / kFullFrameBytes, kFullFrameBytes);
    std::printf("bytes sent per frame, 32x32 copy into a layer: %.0f (%.2f %% of a full frame; goal <= 5 %%)\n", copy_bytes,
                100.0 * copy_bytes / kFullFrameBytes);
    device.reset();
    mirt::platform::DestroyWindowObject(window);
    mirt::platform::ShutdownWindowSystem();
    return 0;
}
