// Type 2: the cross-fade. With TransitionWaitType 0 it runs 2^e steps of s ms each,
// more and shorter steps the finer the effect quality and the longer the time, and
// catches up by leaving steps out when it is late; otherwise 256 levels spread over the
// time, a late level left out.
#include <mutex>

#include "effects/blend_rows.h"
#include "effects/transition_patterns.h"
#include "graphics/images/blitter.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/window_base.h"

namespace mirt::effects {

namespace {

struct FadeSteps {
    int32_t shift;     // e: 2^e steps
    uint32_t step_ms;  // s
};

// The stepped fade's steps by the effect quality and the time m; about 8 x m in all.
FadeSteps SteppedFade(int32_t mode, uint32_t m) {
    // `from`: the lowest time for e = 8 down to 4; below them e = 3 from `e3_from` on
    // (every time when the quality has no e = 2), else e = 2.
    auto pick = [m](const uint32_t* from, bool has_e2, uint32_t e3_from) -> FadeSteps {
        for (int i = 0; i < 5; ++i)
            if (m >= from[i]) return FadeSteps{8 - i, m >> (5 - i)};
        if (!has_e2 || m >= e3_from) return FadeSteps{3, m};
        return FadeSteps{2, m * 2};
    };
    static constexpr uint32_t kSpeed[5] = {4225, 2113, 1057, 529, 265};
    static constexpr uint32_t kNormal[5] = {2049, 1025, 513, 257, 129};
    static constexpr uint32_t kQuality[5] = {513, 257, 129, 65, 33};
    switch (mode) {
        case 0: return pick(kSpeed, true, 66);
        case 1: return pick(kNormal, true, 32);
        case 2: return pick(kQuality, false, 0);
        default: return FadeSteps{3, m};
    }
}

class CrossFade final : public TransitionPattern {
public:
    explicit CrossFade(const TransitionJob& job) : job_(job) {
        mode = job.mode;
        if (job.wait_type == 0) {
            const FadeSteps fade = SteppedFade(job.mode, job.time);
            shift_ = fade.shift;
            pacing = Pacing::kCatchUp;
            step_ms = fade.step_ms;
        } else {
            shift_ = 8;
            pacing = Pacing::kScheduledSkipLate;
        }
        steps = int64_t{1} << shift_;
    }
    bool Prepare() { return CopyScreen(job_, old_); }

    // Step k shows level k + 1 of 2^e.
    StepArea Draw(int64_t k) override {
        KeepParticlesMoving();
        const Rect& r = job_.rect;
        const uint32_t weight = static_cast<uint32_t>(k + 1) << (8 - shift_);
        const int32_t n = r.right - r.left;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            BlendRow(job_.screen.Row(y) + r.left, old_.Row(y) + r.left, job_.fresh.Row(y) + r.left, n, weight);
        }
        return StepArea(r);
    }
    uint64_t Due(int64_t k) const override { return (static_cast<uint64_t>(k + 1) * job_.time) >> 8; }

private:
    // While snow or sakura falls, the new picture is composed again each step; in the
    // finer qualities the old picture (frozen without its particles) gets the particles
    // drawn onto it as well, so they move in both.
    void KeepParticlesMoving() {
        GraphicLayerManager* manager = job_.window.layer_manager();
        if (manager == nullptr) return;
        std::lock_guard<DrawLock> guard(TheDrawLock());
        if (Particles().mode == kParticlesOff) return;
        manager->ComposeAll(job_.fresh, WholeWindow(job_));
        Surface& frozen = job_.window.work_surface;
        if ((job_.mode == 1 || job_.mode == 2) && frozen.has_colour_plane()) {
            BlitPlain(old_, 0, 0, frozen, 0, 0, frozen.width(), frozen.height());
            manager->DrawParticleLayers(old_, WholeWindow(job_));
        }
    }

    const TransitionJob& job_;
    Surface old_;
    int32_t shift_ = 3;
};

}  // namespace

std::unique_ptr<TransitionPattern> MakeCrossFade(const TransitionJob& job, int32_t) {
    return Prepared(std::make_unique<CrossFade>(job));
}

}  // namespace mirt::effects
