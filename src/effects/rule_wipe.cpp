// The rule-image wipes: each pixel of the rectangle changes at the level its rule value
// gives, bright values first. Type 1 switches a pixel at once (new once v + s >= 255),
// type 2 blends it over about 128 levels (weight v + 2s - 255). Every drawn level
// rewrites the whole rectangle from the two pictures, so a late level can simply be
// left out.
#include <algorithm>
#include <vector>

#include "effects/blend_rows.h"
#include "effects/transition_patterns.h"
#include "graphics/images/blitter.h"

namespace mirt::effects {

namespace {

constexpr int64_t kLevels = 256;

// The rule picture read at window coordinates: the rule image itself when it covers the
// window, else the image stretched to the window's size.
const Surface* RulePictureForWindow(const TransitionJob& job, const Surface& rule, Surface& stretched) {
    if (rule.width() >= job.width && rule.height() >= job.height) return &rule;
    // The stretch reads an opaque picture: take the colour plane alone.
    Surface opaque;
    if (!opaque.Create(rule.width(), rule.height(), 32)) return nullptr;
    std::copy(rule.pixels(), rule.pixels() + rule.pixel_count(), opaque.pixels());
    if (!stretched.Create(job.width, job.height, 32)) return nullptr;
    StretchBlit(stretched, 0, 0, job.width, job.height, opaque, 0, 0, rule.width(), rule.height());
    return &stretched;
}

class RuleWipe final : public TransitionPattern {
public:
    RuleWipe(const TransitionJob& job, int32_t type) : job_(job), soft_(type == 2) {
        pacing = Pacing::kScheduledSkipLate;
        steps = kLevels;
    }
    bool Prepare(const Surface& rule) {
        if (!CopyScreen(job_, old_)) return false;
        Surface stretched;
        const Surface* picture = RulePictureForWindow(job_, rule, stretched);
        if (picture == nullptr) return false;
        const Rect& r = job_.rect;
        width_ = r.right - r.left;
        values_.assign(static_cast<size_t>(width_) * static_cast<size_t>(r.bottom - r.top), 0);
        uint8_t* out = values_.data();
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const uint32_t* row = picture->Row(y);
            for (int32_t x = r.left; x < r.right; ++x) {
                const uint32_t p = row[x];
                *out++ = static_cast<uint8_t>(((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3);
            }
        }
        return true;
    }

    // Step k is level s = k + 1.
    StepArea Draw(int64_t k) override {
        RecomposeForParticles(job_);
        const Rect& r = job_.rect;
        const int32_t s = static_cast<int32_t>(k + 1);
        const uint8_t* rule = values_.data();
        for (int32_t y = r.top; y < r.bottom; ++y, rule += width_) {
            uint32_t* to = job_.screen.Row(y) + r.left;
            const uint32_t* old = old_.Row(y) + r.left;
            const uint32_t* fresh = job_.fresh.Row(y) + r.left;
            if (soft_) BlendRowByRule(to, old, fresh, rule, width_, 2 * s - 255);
            else SelectRowByRule(to, old, fresh, rule, width_, 255 - s);
        }
        return StepArea(r);
    }
    uint64_t Due(int64_t k) const override { return (static_cast<uint64_t>(k + 1) * job_.time) >> 8; }

private:
    const TransitionJob& job_;
    bool soft_;
    Surface old_;
    std::vector<uint8_t> values_;  // the rule value of every pixel of the rectangle
    int32_t width_ = 0;
};

}  // namespace

std::unique_ptr<TransitionPattern> MakeRuleWipe(const TransitionJob& job, int32_t type, const Surface& rule) {
    return Prepared(std::make_unique<RuleWipe>(job, type), rule);
}

}  // namespace mirt::effects
