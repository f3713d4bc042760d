// Cost of one step of each transition family, of a rule-wipe level and of a shake step
// on a 640 x 480 picture, next to memcpy of the frame, and of the cross-fade step next to
// pixman's OVER with a solid mask. Each family is measured at its costliest step (the
// middle one, where the soft edges and the bands lie fully inside the picture). Prints
// the ratios at the end (step time / reference time: at most 3 x memcpy keeps every
// step well inside a 16 ms frame).
//
//   bench_effects [--benchmark_filter=...] [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "effects/shake.h"
#include "effects/transition_patterns.h"
#include "graphics/window/window_base.h"
#include "ratio_reporter.h"

#if MIRT_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace mirt;
using namespace mirt::effects;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr size_t kFrameBytes = size_t{kWidth} * kHeight * 4;

// A window with random old and new pictures, and a grey rule image.
struct Scene {
    WindowBase window;
    Surface rule;
    Scene() {
        window.client_width = kWidth;
        window.client_height = kHeight;
        window.CreateSurfaces();
        std::mt19937 random(5);
        for (size_t i = 0; i < window.window_surface.pixel_count(); ++i) {
            window.window_surface.pixels()[i] = random() & 0x00FFFFFF;
            window.composition_surface.pixels()[i] = random() & 0x00FFFFFF;
        }
        rule.Create(kWidth, kHeight, 32);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) rule.Pixel(x, y) = static_cast<uint32_t>((x + y) % 256) * 0x010101u;
    }
    TransitionJob Job(uint32_t time, int32_t mode = 2, int32_t wait_type = 0) {
        return TransitionJob{window, window.window_surface, window.composition_surface, Rect{0, 0, kWidth, kHeight},
                             kWidth, kHeight, time, mode, wait_type};
    }
};

Scene& Shared() {
    static Scene* scene = new Scene();
    return *scene;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}

void Memcpy(benchmark::State& state) {
    std::vector<uint32_t> from(kFrameBytes / 4, 0x123456), to(kFrameBytes / 4);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(Memcpy);

// One step of transition `type` (the middle one) with the step time and settings that
// give its finest bands.
void TransitionStep(benchmark::State& state) {
    const int32_t type = static_cast<int32_t>(state.range(0));
    Scene& scene = Shared();
    const TransitionJob job = scene.Job(type >= 29 ? 1000 : 100);
    std::unique_ptr<TransitionPattern> pattern = FindTransitionType(type)->make(job, type);
    const int64_t k = pattern->steps / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern->Draw(k));
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(TransitionStep)->DenseRange(1, 32);

// A middle level of the hard (1) and soft (2) rule wipes.
void RuleWipeLevel(benchmark::State& state) {
    Scene& scene = Shared();
    const TransitionJob job = scene.Job(1000);
    std::unique_ptr<TransitionPattern> pattern = MakeRuleWipe(job, static_cast<int32_t>(state.range(0)), scene.rule);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pattern->Draw(127));
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(RuleWipeLevel)->Arg(1)->Arg(2);

// What a rule wipe does once before its first level: the old picture copied, the rule
// values read, and for the soft wipe both pictures set out channel by channel.
void RuleWipePrepare(benchmark::State& state) {
    Scene& scene = Shared();
    const TransitionJob job = scene.Job(1000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MakeRuleWipe(job, static_cast<int32_t>(state.range(0)), scene.rule));
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(RuleWipePrepare)->Arg(1)->Arg(2);

void ShakeStep(benchmark::State& state) {
    Scene& scene = Shared();
    const TransitionJob job = scene.Job(100);
    Surface picture;
    CopyScreen(job, picture);
    for (auto _ : state) {
        DrawShiftedPicture(job, picture, ShakeOffset{5, -5});
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(ShakeStep);

#if MIRT_HAVE_PIXMAN
// The cross-fade's work done by pixman: OVER of the new picture through a solid half
// mask onto the old one.
void PixmanFade(benchmark::State& state) {
    Scene& scene = Shared();
    Surface old;
    CopyScreen(scene.Job(100), old);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                                      scene.window.composition_surface.pixels(), kWidth * 4);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, old.pixels(), kWidth * 4);
    const pixman_color_t half{0, 0, 0, 0x8000};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, source, mask, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(mask);
    pixman_image_unref(target);
    pixman_image_unref(source);
    SetBytes(state);
}
BENCHMARK(PixmanFade);
#endif

std::vector<std::string> Steps(int first, int last) {
    std::vector<std::string> names;
    for (int t = first; t <= last; ++t) names.push_back("TransitionStep/" + std::to_string(t));
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    mirt::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCostliest step of each family over memcpy of the frame:\n");
    const struct { const char* name; int first, last; } families[] = {
        {"type 1 dissolve", 1, 1},        {"type 2 cross-fade", 2, 2},     {"types 3-6 hard wipes", 3, 6},
        {"types 7-10 blinds", 7, 10},     {"types 11-14 feathered", 11, 14}, {"types 15-18 soft diagonal", 15, 18},
        {"types 19-20 squares", 19, 20},  {"types 21-22 quarters", 21, 22}, {"types 23-28 bands", 23, 28},
        {"types 29-32 slides", 29, 32},
    };
    for (const auto& f : families) reporter.PrintCost(f.name, "Memcpy", Steps(f.first, f.last), 3.0);
    reporter.PrintCost("rule wipe hard", "Memcpy", {"RuleWipeLevel/1"}, 3.0);
    reporter.PrintCost("rule wipe soft", "Memcpy", {"RuleWipeLevel/2"}, 3.0);
    reporter.PrintCost("shake", "Memcpy", {"ShakeStep"}, 3.0);
    std::printf("\nOnce before the first level (no goal):\n");
    reporter.PrintCost("rule wipe hard, preparing", "Memcpy", {"RuleWipePrepare/1"}, 0);
    reporter.PrintCost("rule wipe soft, preparing", "Memcpy", {"RuleWipePrepare/2"}, 0);
    reporter.PrintCost("cross-fade step vs pixman OVER solid mask", "PixmanFade", {"TransitionStep/2"}, 1.5);
    benchmark::Shutdown();
    return 0;
}
