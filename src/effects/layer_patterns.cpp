#include "effects/layer_patterns.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "effects/transition_pacer.h"
#include "effects/transition_patterns.h"
#include "graphics/gpu/display_device.h"
#include "graphics/gpu/transition_layer.h"
#include "graphics/gpu/transition_rules.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/window/window_base.h"
#include "platform/clock.h"

namespace mirt::effects {

namespace {

// About one period of the frame thread: a shake's offset is drawn at least once.
constexpr uint32_t kShakeFrameMs = 15;
constexpr int64_t kRuleLevels = 256;

// The transmittance of the layer at step k.
using TransmittanceAt = std::function<double(int64_t)>;

// A step changes the layer's transmittance; the steps, their pacing and their due times
// are those of the type's software pattern, which draws nothing here.
class LayerFade final : public TransitionPattern {
public:
    LayerFade(TransitionLayer& layer, std::unique_ptr<TransitionPattern> schedule, TransmittanceAt at)
        : layer_(layer), schedule_(std::move(schedule)), at_(std::move(at)) {
        pacing = schedule_->pacing;
        steps = schedule_->steps;
        step_ms = schedule_->step_ms;
        mode = schedule_->mode;
    }
    StepArea Draw(int64_t k) override {
        layer_.SetTransmittance(at_(k));
        return StepArea();
    }
    uint64_t Due(int64_t k) const override { return schedule_->Due(k); }

private:
    TransitionLayer& layer_;
    std::unique_ptr<TransitionPattern> schedule_;
    TransmittanceAt at_;
};

// The rule wipes' 256 levels over the whole time: level k + 1 is due at (k + 1) x m / 256.
class RuleLevels final : public TransitionPattern {
public:
    RuleLevels(TransitionLayer& layer, uint32_t time) : layer_(layer), time_(time) {
        pacing = Pacing::kScheduled;
        steps = kRuleLevels;
    }
    StepArea Draw(int64_t k) override {
        layer_.SetTransmittance(static_cast<double>(k + 1) * 1000.0 / 257.0);
        return StepArea();
    }
    uint64_t Due(int64_t k) const override { return (static_cast<uint64_t>(k + 1) * time_) >> 8; }

private:
    TransitionLayer& layer_;
    uint32_t time_;
};

// Types 29 to 32: the layer moves out by k pixels at step k, due at k x m / W.
class LayerSlide final : public TransitionPattern {
public:
    LayerSlide(const TransitionJob& job, int32_t type, TransitionLayer& layer) : layer_(layer), time_(job.time) {
        const Rect& r = job.rect;
        extent_ = type <= 30 ? static_cast<int64_t>(r.right) - r.left : static_cast<int64_t>(r.bottom) - r.top;
        dx_ = type == 29 ? -1 : type == 30 ? 1 : 0;
        dy_ = type == 31 ? -1 : type == 32 ? 1 : 0;
        pacing = Pacing::kScheduled;
        steps = time_ == 0 ? 0 : extent_;
    }
    StepArea Draw(int64_t k) override {
        layer_.SetPosition(static_cast<double>(dx_ * k), static_cast<double>(dy_ * k));
        return StepArea();
    }
    uint64_t Due(int64_t k) const override {
        return MulDiv(static_cast<uint64_t>(k), time_, static_cast<uint64_t>(extent_));
    }

private:
    TransitionLayer& layer_;
    uint32_t time_;
    int64_t extent_ = 0;
    int64_t dx_ = 0;
    int64_t dy_ = 0;
};

// How far the rectangle's starting edge of a wipe lies from the window's edge on the
// same side, and the window's extent across the wipe: the rule images run over the
// whole window.
struct WipeFrame {
    int64_t offset;
    int64_t extent;
};

WipeFrame FrameOfWipe(const TransitionJob& job, bool columns, bool forward) {
    const Rect& r = job.rect;
    if (columns) return {forward ? r.left : static_cast<int64_t>(job.width) - r.right, job.width};
    return {forward ? r.top : static_cast<int64_t>(job.height) - r.bottom, job.height};
}

// The transmittance at step k of the rule-driven types 1 and 3 to 14, and of the fade.
TransmittanceAt TransmittanceOf(const TransitionJob& job, int32_t type, const TransitionPattern& schedule) {
    if (type == 1 || (type >= 7 && type <= 10)) return [](int64_t k) { return 62.5 * static_cast<double>(k); };
    if (type == 2) {
        // Step k shows level k + 1 of n: the old picture fades over the new one.
        const double n = static_cast<double>(schedule.steps);
        return [n](int64_t k) { return 1000.0 * static_cast<double>(k + 1) / (n + 1.0); };
    }
    if (type <= 6) {
        // The band of step k begins p pixels from the window's edge; the share of the
        // window's bands passed so far.
        const int64_t band = HardWipeBand(job).band;
        const WipeFrame frame = FrameOfWipe(job, type <= 4, type == 3 || type == 5);
        const int64_t units = frame.extent / band;
        return [band, frame, units](int64_t k) {
            if (units <= 0) return 1000.0;
            const int64_t p = frame.offset + k * band;
            return 1000.0 * static_cast<double>(p / band) / static_cast<double>(units);
        };
    }
    // Feathered wipes: the front 16 pixels a step, measured from the window's edge, over
    // the window's extent and the 256-pixel edge.
    const WipeFrame frame = FrameOfWipe(job, type <= 12, type == 11 || type == 13);
    const double e = static_cast<double>(frame.extent + 256);
    return [frame, e](int64_t k) { return 1000000.0 * static_cast<double>(frame.offset + 16 * k) / e / e; };
}

// The common frame of the layer path: the old picture on the layer with its rule, the
// frame thread drawing again, `run` stepping the layer, the layer deleted.
bool RunOnLayer(const TransitionJob& job, const std::vector<uint32_t>* rule, int32_t rule_mode,
                const std::function<void(TransitionLayer&)>& run) {
    GraphicLayerManager* manager = job.window.layer_manager();
    if (manager == nullptr) return false;
    std::vector<uint32_t> old_picture;
    int32_t picture_width = 0;
    int32_t picture_height = 0;
    if (!TakeOldPicture(*manager, job.window.config(), &old_picture, &picture_width, &picture_height)) return false;
    std::unique_ptr<TransitionLayer> layer =
        TransitionLayer::Begin(*manager, job.width, job.height, old_picture, picture_width, picture_height, rule,
                               job.width, job.height, rule_mode);
    if (!layer) return false;
    // From here the frame thread draws every tick: the layer over the new picture.
    job.window.effect_running.store(0);
    run(*layer);
    layer->End();
    return true;
}

// The same with the steps of a pattern made for the layer, run by the pacer.
bool RunPatternOnLayer(const TransitionJob& job, const std::vector<uint32_t>* rule, int32_t rule_mode,
                       const std::function<std::unique_ptr<TransitionPattern>(TransitionLayer&)>& make) {
    return RunOnLayer(job, rule, rule_mode, [&](TransitionLayer& layer) {
        std::unique_ptr<TransitionPattern> pattern = make(layer);
        if (!pattern) return;
        TransitionPacer pacer(job, false);
        pacer.Run(*pattern);
    });
}

// Each offset in the view for one step, then back at 0.
void ShakeTheView(const TransitionJob& job, GraphicLayerManager& manager, const std::vector<ShakeOffset>& offsets) {
    auto set_offset = [&](int64_t x, int64_t y) {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        // Beyond the window's side everything is black anyway.
        manager.view_offset_x = static_cast<float>(std::clamp<int64_t>(x, -job.width, job.width));
        manager.view_offset_y = static_cast<float>(std::clamp<int64_t>(y, -job.height, job.height));
        manager.view_offset_z = 0.0f;
    };
    const TransitionPacer pacer(job, false);
    for (const ShakeOffset& offset : offsets) {
        const uint32_t step_start = platform::TickCount();
        set_offset(offset.x, offset.y);
        pacer.Pause(kShakeFrameMs);
        pacer.PauseRestOfStep(step_start, job.time);
    }
    set_offset(0, 0);
}

}  // namespace

bool LayerPathAvailable() { return DisplayDevice::HasDevice(); }

bool RunTransitionOnLayer(const TransitionJob& job, int32_t type) {
    const bool faded = type >= 1 && type <= 14;
    const bool slid = type >= 29 && type <= 32;
    if (!LayerPathAvailable() || (!faded && !slid) || RectIsEmpty(job.rect)) return false;
    if (slid) {
        return RunPatternOnLayer(job, nullptr, kRuleNone,
                                 [&](TransitionLayer& layer) { return std::make_unique<LayerSlide>(job, type, layer); });
    }
    std::vector<uint32_t> rule;
    const bool ruled = BuildTransitionRule(type, job.width, job.height, &rule);
    if (type != 2 && !ruled) return false;
    return RunPatternOnLayer(job, ruled ? &rule : nullptr, ruled ? kRuleHard : kRuleNone,
                             [&](TransitionLayer& layer) -> std::unique_ptr<TransitionPattern> {
                                 std::unique_ptr<TransitionPattern> schedule = FindTransitionType(type)->make(job, type);
                                 if (!schedule) return nullptr;
                                 TransmittanceAt at = TransmittanceOf(job, type, *schedule);
                                 return std::make_unique<LayerFade>(layer, std::move(schedule), std::move(at));
                             });
}

bool RunRuleWipeOnLayer(const TransitionJob& job, int32_t type, const Surface& rule) {
    if (!LayerPathAvailable() || (type != 1 && type != 2) || RectIsEmpty(job.rect)) return false;
    std::vector<uint32_t> values;
    if (!RuleImageForWindow(rule, job.width, job.height, &values)) return false;
    return RunPatternOnLayer(job, &values, type == 1 ? kRuleHard : kRuleSoft,
                             [&](TransitionLayer& layer) { return std::make_unique<RuleLevels>(layer, job.time); });
}

void ShakeView(const TransitionJob& job, const std::vector<ShakeOffset>& offsets) {
    GraphicLayerManager* manager = job.window.layer_manager();
    if (manager == nullptr) return;
    // A frozen screen draws no frame: the picture it shows is shaken on the transition
    // layer, and the screen is released at the end, as the software shake does.
    if (job.window.effect_running.load() != 0 &&
        RunOnLayer(job, nullptr, kRuleNone, [&](TransitionLayer&) { ShakeTheView(job, *manager, offsets); }))
        return;
    ShakeTheView(job, *manager, offsets);
}

}  // namespace mirt::effects
