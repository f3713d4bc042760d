// The rule-image wipes: each pixel of the rectangle changes at the level its rule value
// gives, bright values first. Type 1 switches a pixel at once (new once v + s >= 255),
// type 2 blends it over about 128 levels (weight v + 2s - 255). Every drawn level
// rewrites the whole rectangle from the two pictures, so a late level can simply be
// left out. The soft wipe holds the pictures channel by channel for its levels (see
// rule_planes.h) unless particles re-compose the new picture at every level.
#include <algorithm>
#include <vector>

#include "effects/blend_rows.h"
#include "effects/rule_planes.h"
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

// The rule value of each pixel of a row: (r + g + b) / 3, the quotient as a product
// (exact for sums up to 765) so that the loop runs on vectors.
void RuleValues(const uint32_t* __restrict row, int32_t n, uint8_t* __restrict out) {
    for (int32_t x = 0; x < n; ++x) {
        const uint32_t p = row[x];
        const uint32_t sum = (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF);
        out[x] = static_cast<uint8_t>((sum * 43691u) >> 17);
    }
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
        for (int32_t y = r.top; y < r.bottom; ++y, out += width_) RuleValues(picture->Row(y) + r.left, width_, out);
        planes_ready_ = soft_ && !ParticlesOn() && planes_.Prepare(old_, job_.fresh, r, values_.data());
        return true;
    }

    // Step k is level s = k + 1.
    StepArea Draw(int64_t k) override {
        const Rect& r = job_.rect;
        const int32_t s = static_cast<int32_t>(k + 1);
        if (planes_ready_ && !ParticlesOn()) {
            planes_.DrawLevel(job_.screen, old_, job_.fresh, values_.data(), 2 * s - 255);
            return StepArea(r);
        }
        RecomposeForParticles(job_);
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
    SoftRulePlanes planes_;
    bool planes_ready_ = false;
};

}  // namespace

std::unique_ptr<TransitionPattern> MakeRuleWipe(const TransitionJob& job, int32_t type, const Surface& rule) {
    return Prepared(std::make_unique<RuleWipe>(job, type), rule);
}

}  // namespace mirt::effects
