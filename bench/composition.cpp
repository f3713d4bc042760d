// Composition benchmark: full-window recomposition of eight layers (opaque, masked with
// transmittance, colour key, additive, filter) at 640x480, against one memcpy of the
// window; and the processor time the frame thread spends on a static screen.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/window_base.h"

namespace {

// Measures layer composition with plain wall-clock loops: each repeats its work until a time limit
// passes and divides the elapsed time by the count. BuildScene fills a layer manager with eight
// numbered layers, used first for drawing into a bare surface and later for an idle window. The
// loops that compose directly hold the draw lock throughout. The last part hands the window to a
// frame thread and compares process CPU time with wall time while the main thread sleeps.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Fills a surface with random colours and, on request, a grey mask: one random byte is repeated in
// three channels, so 0x5A becomes 0x5A5A5A.
void FillImage(mirt::Surface& surface, int type, std::mt19937& random, bool mask) {
    surface.Create(kWidth, kHeight, 32);
    for (size_t i = 0; i < surface.pixel_count(); ++i) surface.pixels()[i] = random() & 0xFFFFFF;
    if (mask) {
        surface.CreateMaskPlane();
        for (size_t i = 0; i < surface.pixel_count(); ++i) {
            const uint32_t m = random() & 0xFF;
            surface.mask()[i] = m | (m << 8) | (m << 16);
        }
    }
    surface.set_type(type);
}

// Numbers the layers from 1 in the order of the table. The names array in main follows the same
// order, so the two must be changed together.
void BuildScene(mirt::GraphicLayerManager& manager) {
    std::mt19937 random(7);
    struct LayerSpec {
        int type;
        bool mask;
        double transmittance;
    } specs[] = {
        {mirt::kSurfaceOpaque, false, 0.0},   {mirt::kSurfaceMasked, true, 300.0},
        {mirt::kSurfaceOpaque, false, 500.0}, {mirt::kSurfaceMasked, true, 0.0},
        {mirt::kSurfaceColourKey, false, 0.0}, {mirt::kSurfaceMaskedAdditive, true, 0.0},
        {mirt::kSurfaceMasked, true, 700.0},  {mirt::kSurfaceFilterSepia, false, 0.0},
    };
    int number = 1;
    for (const LayerSpec& spec : specs) {
        mirt::GraphicLayer* layer = manager.CreateLayer(number++);
        layer->visible = true;
        layer->transmittance = spec.transmittance;
        // A filter layer gets only its type and no picture of its own. The test works as long as
        // the types that need a picture have values below kSurfaceFilterSepia.
        if (spec.type >= mirt::kSurfaceFilterSepia)
            layer->surface.set_type(spec.type);
        else
            FillImage(layer->surface, spec.type, random, spec.mask);
    }
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    mirt::GraphicLayerManager manager;
    BuildScene(manager);
    mirt::Surface target;
    target.Create(kWidth, kHeight, 32);
    const mirt::Rect window{0, 0, kWidth, kHeight};

    // Compositions per second.
    int compositions = 0;
    auto start = std::chrono::steady_clock::now();
    {
        // Taken once around the whole loop, so the cost of locking is not counted in each
        // composition.
        std::lock_guard<mirt::DrawLock> guard(mirt::TheDrawLock());
        while (SecondsSince(start) < 2.0) {
            manager.ComposeAll(target, window);
            ++compositions;
        }
    }
    const double compose_seconds = SecondsSince(start) / compositions;

    // Each layer alone, to show where the time goes.
    const char* names[] = {"opaque", "masked T300", "opaque T500", "masked", "colour key",
                           "additive", "masked T700", "sepia filter"};
    for (int number = 1; number <= 8; ++number) {
        int runs = 0;
        const auto layer_start = std::chrono::steady_clock::now();
        // Lives for one pass of the for loop, so the lock is released before the next layer takes
        // it again.
        std::lock_guard<mirt::DrawLock> guard(mirt::TheDrawLock());
        while (SecondsSince(layer_start) < 0.3) {
            // Passing the same number as both ends of the range limits the composition to that one
            // layer.
            manager.Compose(target, window, number, number, 0);
            ++runs;
        }
        std::printf("  layer %d (%s): %.3f ms\n", number, names[number - 1],
                    SecondsSince(layer_start) * 1000.0 / runs);
    }

    // One memcpy of the window, for scale.
    std::vector<uint32_t> from(static_cast<size_t>(kWidth) * kHeight, 1);
    std::vector<uint32_t> to(from.size());
    int copies = 0;
    start = std::chrono::steady_clock::now();
    while (SecondsSince(start) < 1.0) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        // Feeds a copied value back into the input, so each copy depends on the one before and the
        // compiler cannot drop the repeats. The modulo keeps the index inside the picture.
        from[static_cast<size_t>(copies) % from.size()] = to[7];
        ++copies;
    }
    const double copy_seconds = SecondsSince(start) / copies;

    std::printf("composition of 8 layers at %dx%d: %.1f per second (%.3f ms)\n", kWidth, kHeight,
                1.0 / compose_seconds, compose_seconds * 1000.0);
    std::printf("memcpy of the window: %.3f ms; composition / memcpy = %.1f\n", copy_seconds * 1000.0,
                compose_seconds / copy_seconds);

    // Idle: the frame thread ticking a static screen for 5 seconds.
    mirt::WindowBase idle_window;
    idle_window.CreateSurfaces();
    BuildScene(*idle_window.layer_manager());
    // Takes the dirty state left by building the scene before the thread starts, so the setup is
    // not measured as a change on screen.
    idle_window.layer_manager()->TakeDirty();
    mirt::FrameThread frames;
    frames.SetWindow(&idle_window);
    // std::clock counts processor time for the whole process, not one thread. The main thread
    // sleeps meanwhile, so the difference is essentially the frame thread's: 0.05 s over 5 s would
    // print as 1 %.
    const std::clock_t cpu_start = std::clock();
    start = std::chrono::steady_clock::now();
    frames.Start();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // Stopped before the clocks and counters are read, so the figures cover the same stretch of
    // time.
    frames.Stop();
    const double wall = SecondsSince(start);
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    frames.SetWindow(nullptr);
    std::printf("static screen: %u frames in %.2f s, %llu compositions, CPU %.3f %% of one core\n",
                frames.frame_count(), wall,
                static_cast<unsigned long long>(idle_window.layer_manager()->composition_count()),
                100.0 * cpu / wall);
    return 0;
}
