// The transitions that only copy pieces of the new picture onto the screen: the ordered
// dissolve (type 1), the hard wipes (3 to 6), the blinds (7 to 10) and the feathered
// wipes (11 to 14).
#include <array>

#include "effects/transition_patterns.h"

namespace mirt::effects {

namespace {

// The order in which the 16 positions of a 4 x 4 cell change.
constexpr std::array<std::array<int32_t, 2>, 16> kDissolveOrder = {{
    {0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}, {3, 3}, {1, 3}, {3, 1},
    {1, 0}, {1, 2}, {3, 0}, {3, 2}, {0, 1}, {2, 3}, {2, 1}, {0, 3},
}};

class Dissolve final : public TransitionPattern {
public:
    explicit Dissolve(const TransitionJob& job) : job_(job) {
        pacing = PacingOfWaitType(job.wait_type);
        steps = 16;
        step_ms = job.time;
    }
    StepArea Draw(int64_t k) override {
        const Rect& r = job_.rect;
        const int32_t dx = kDissolveOrder[static_cast<size_t>(k)][0];
        const int32_t dy = kDissolveOrder[static_cast<size_t>(k)][1];
        for (int64_t y = static_cast<int64_t>(r.top) + dy; y < r.bottom; y += 4) {
            const uint32_t* from = job_.fresh.Row(static_cast<int32_t>(y));
            uint32_t* to = job_.screen.Row(static_cast<int32_t>(y));
            for (int64_t x = static_cast<int64_t>(r.left) + dx; x < r.right; x += 4) to[x] = from[x];
        }
        return StepArea(r);
    }
    uint64_t Due(int64_t k) const override { return (static_cast<uint64_t>(k) * job_.time) >> 4; }

private:
    const TransitionJob& job_;
};

// Types 3 to 6: one band of b lines a step, in the type's direction.
class HardWipe final : public TransitionPattern {
public:
    HardWipe(const TransitionJob& job, int32_t type) : job_(job), type_(type) {
        const WipeBand wipe = HardWipeBand(job);
        band_ = wipe.band;
        const uint32_t m = wipe.step_ms;
        const Rect& r = job.rect;
        extent_ = type <= 4 ? static_cast<int64_t>(r.right) - r.left : static_cast<int64_t>(r.bottom) - r.top;
        pacing = PacingOfWaitType(job.wait_type);
        steps = extent_ > 0 ? (extent_ + band_ - 1) / band_ : 0;
        step_ms = m;
        time_ = m;
    }
    StepArea Draw(int64_t k) override {
        const Rect& r = job_.rect;
        const int64_t near = k * band_;
        const int64_t far = (k + 1) * band_;
        Rect band;
        switch (type_) {
            case 3: band = ClipRect(r.left + near, r.top, r.left + far, r.bottom, r); break;
            case 4: band = ClipRect(r.right - far, r.top, r.right - near, r.bottom, r); break;
            case 5: band = ClipRect(r.left, r.top + near, r.right, r.top + far, r); break;
            default: band = ClipRect(r.left, r.bottom - far, r.right, r.bottom - near, r); break;
        }
        CopyNew(job_, band);
        return StepArea(band);
    }
    uint64_t Due(int64_t k) const override {
        return MulDiv(static_cast<uint64_t>(k) * static_cast<uint64_t>(band_), time_, static_cast<uint64_t>(extent_));
    }

private:
    const TransitionJob& job_;
    int32_t type_;
    int64_t band_ = 8;
    int64_t extent_ = 0;
    uint32_t time_ = 0;
};

// Types 7 to 10: 16 passes, each copying one line of every 16-pixel cell.
class Blinds final : public TransitionPattern {
public:
    Blinds(const TransitionJob& job, int32_t type) : job_(job), type_(type) {
        pacing = PacingOfWaitType(job.wait_type);
        steps = 16;
        step_ms = job.time;
    }
    StepArea Draw(int64_t k) override {
        const Rect& r = job_.rect;
        const bool columns = type_ == 7 || type_ == 8;
        const bool backward = type_ == 8 || type_ == 10;
        const int64_t start = columns ? r.left : r.top;
        const int64_t end = columns ? r.right : r.bottom;
        // The first line of the pass inside the rectangle: start + k, or start - k moved
        // into the rectangle by whole cells (the cell's first line, then its last, ...).
        const int64_t line = backward ? start + (16 - k) % 16 : start + k;
        if (columns) {
            CopyNewColumns(job_, line, 16, (end - line + 15) / 16);
        } else {
            for (int64_t row = line; row < end; row += 16) CopyNew(job_, ClipRect(r.left, row, r.right, row + 1, r));
        }
        return StepArea(r);
    }
    uint64_t Due(int64_t k) const override { return static_cast<uint64_t>(k) * job_.time / 16; }

private:
    const TransitionJob& job_;
    int32_t type_;
};

// Types 11 to 14: a front 16 pixels a step, with 16 lines 17 pixels apart behind it.
class FeatheredWipe final : public TransitionPattern {
public:
    FeatheredWipe(const TransitionJob& job, int32_t type) : job_(job), type_(type) {
        const Rect& r = job.rect;
        const bool columns = type <= 12;
        extent_ = columns ? static_cast<int64_t>(r.right) - r.left : static_cast<int64_t>(r.bottom) - r.top;
        forward_ = type == 11 || type == 13;
        pacing = PacingOfWaitType(job.wait_type);
        if (extent_ <= 0) steps = 0;
        else if (forward_) steps = (extent_ + 256 + 15) / 16;  // front < far edge + 256
        else steps = (extent_ + 255) / 16 + 1;                 // front >= near edge - 256
        step_ms = job.time;
    }
    StepArea Draw(int64_t k) override {
        const Rect& r = job_.rect;
        const bool columns = type_ <= 12;
        const int64_t low = columns ? r.left : r.top;
        const int64_t high = columns ? r.right : r.bottom;
        const int64_t front = forward_ ? low + 16 * k : high - 1 - 16 * k;
        // The lines front - 17i (or + 17i), i = 0 to 15, from the farthest one on.
        const int64_t farthest = forward_ ? front - 17 * 15 : front;
        if (columns) {
            CopyNewColumns(job_, farthest, 17, 16);
        } else {
            for (int64_t i = 0; i < 16; ++i) {
                const int64_t row = farthest + 17 * i;
                if (row >= low && row < high) CopyNew(job_, ClipRect(r.left, row, r.right, row + 1, r));
            }
        }
        return StepArea(r);
    }
    uint64_t Due(int64_t k) const override {
        const uint64_t span = static_cast<uint64_t>(extent_ + (forward_ ? 256 : 255));
        return MulDiv(16 * static_cast<uint64_t>(k), job_.time, span);
    }

private:
    const TransitionJob& job_;
    int32_t type_;
    int64_t extent_ = 0;
    bool forward_ = true;
};

}  // namespace

WipeBand HardWipeBand(const TransitionJob& job) {
    WipeBand wipe{8, job.time};
    if (job.wait_type < 2 && job.mode == 2) {
        // Quality: finer bands in proportionally shorter steps.
        uint32_t& m = wipe.step_ms;
        if (m >= 128) wipe.band = 1, m /= 8;
        else if (m >= 64) wipe.band = 2, m /= 4;
        else if (m >= 32) wipe.band = 4, m /= 2;
    }
    return wipe;
}

std::unique_ptr<TransitionPattern> MakeDissolve(const TransitionJob& job, int32_t) {
    return std::make_unique<Dissolve>(job);
}

std::unique_ptr<TransitionPattern> MakeHardWipe(const TransitionJob& job, int32_t type) {
    return std::make_unique<HardWipe>(job, type);
}

std::unique_ptr<TransitionPattern> MakeBlinds(const TransitionJob& job, int32_t type) {
    return std::make_unique<Blinds>(job, type);
}

std::unique_ptr<TransitionPattern> MakeFeatheredWipe(const TransitionJob& job, int32_t type) {
    return std::make_unique<FeatheredWipe>(job, type);
}

}  // namespace mirt::effects
