// Types 19 and 20 (squares of the new picture in random order) and 21 and 22 (the old
// picture cut into quarters at the centre lines, moving out).
#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "effects/transition_patterns.h"
#include "platform/crt.h"

namespace mirt::effects {

namespace {

// Copies one square of the new picture per step. Prepare has to succeed before Draw or Due,
// because it fills order_ and sets steps.
class Squares final : public TransitionPattern {
public:
    Squares(const TransitionJob& job, int32_t type) : job_(job), side_(type == 19 ? 64 : 32) {
        const Rect& r = job.rect;
        if (!RectIsEmpty(r)) {
            // Rounded up so that a partial square at the far edge counts: 100 pixels with side 64
            // give 2 columns, the second clipped to 36 pixels in Draw.
            columns_ = (static_cast<int64_t>(r.right) - r.left + side_ - 1) / side_;
            rows_ = (static_cast<int64_t>(r.bottom) - r.top + side_ - 1) / side_;
        }
        pacing = PacingOfWaitType(job.wait_type);
        step_ms = job.time;
    }
    // The order table, shuffled with the engine's random numbers; false when it cannot
    // be had.
    bool Prepare() {
        const int64_t n = columns_ * rows_;
        // An empty rectangle leaves both counts at 0; returning here also keeps the modulo below
        // from dividing by zero.
        if (n == 0) return true;
        order_.reset(new (std::nothrow) int64_t[static_cast<size_t>(n)]);
        if (!order_) return false;
        for (int64_t q = 0; q < n; ++q) order_[static_cast<size_t>(q)] = q;
        // Entries are only swapped, so order_ stays a permutation of 0 to n - 1 and each square is
        // drawn exactly once over the n steps.
        for (int64_t i = 0; i < n; ++i) {
            const int64_t j = platform::Rand() % n;
            std::swap(order_[static_cast<size_t>(i)], order_[static_cast<size_t>(j)]);
        }
        steps = n;
        return true;
    }
    StepArea Draw(int64_t i) override {
        // Squares are numbered row by row: with 3 columns of side 64, q = 4 is column 1, row 1, at
        // 64, 64 from the rectangle's corner.
        const int64_t q = order_[static_cast<size_t>(i)];
        const int64_t x = job_.rect.left + (q % columns_) * side_;
        const int64_t y = job_.rect.top + (q / columns_) * side_;
        CopyNew(job_, ClipRect(x, y, x + side_, y + side_, job_.rect));
        return StepArea(job_.rect);
    }
    uint64_t Due(int64_t i) const override {
        return MulDiv(static_cast<uint64_t>(i), job_.time, static_cast<uint64_t>(steps));
    }

private:
    const TransitionJob& job_;
    int64_t side_;
    int64_t columns_ = 0;
    int64_t rows_ = 0;
    std::unique_ptr<int64_t[]> order_;
};

enum class Away { kUp, kDown, kLeft, kRight };

// Slides each old quarter outward within its own quarter's bounds and fills the space behind it
// with the new picture. Positions are computed from k and the saved old picture, not from the
// previous frame.
class QuarterSplit final : public TransitionPattern {
public:
    QuarterSplit(const TransitionJob& job, int32_t type) : job_(job) {
        const Rect& r = job.rect;
        // Halves round down, so an odd size leaves the extra pixel to the right or bottom
        // quarters: width 101 splits into 50 and 51.
        const int64_t hw = (static_cast<int64_t>(r.right) - r.left) / 2;
        const int64_t hh = (static_cast<int64_t>(r.bottom) - r.top) / 2;
        const int32_t cx = static_cast<int32_t>(r.left + hw);
        const int32_t cy = static_cast<int32_t>(r.top + hh);
        quarters_[0] = Rect{r.left, r.top, cx, cy};
        quarters_[1] = Rect{cx, r.top, r.right, cy};
        quarters_[2] = Rect{r.left, cy, cx, r.bottom};
        quarters_[3] = Rect{cx, cy, r.right, r.bottom};
        if (type == 21) {
            away_ = {Away::kUp, Away::kRight, Away::kLeft, Away::kDown};
            lagging_ = 2;
        } else {
            away_ = {Away::kLeft, Away::kUp, Away::kDown, Away::kRight};
            lagging_ = 3;
        }
        // Held in 64 bits so that m + 1 below cannot wrap to zero for the largest 32-bit time.
        uint64_t m = job.time;
        if (job.wait_type < 2) {
            sx_ = sy_ = 32;
            // Balance the steps of the two directions. A half under 32 pixels counts as
            // one unit, so narrow rectangles still divide.
            const int64_t units_x = std::max<int64_t>(1, hw / 32);
            const int64_t units_y = std::max<int64_t>(1, hh / 32);
            // The longer direction's step doubles until its count is under 1.75 times the other's.
            // With hw = 640 and hh = 240, units_y is 7 and 64000 / 32 / 7 = 285, so sx_ becomes
            // 64; 142 then ends the loop.
            if (hw / 32 <= hh / 32) {
                while (hh * 100 / sy_ / units_x >= 175) sy_ *= 2;
            } else {
                while (hw * 100 / sx_ / units_y >= 175) sx_ *= 2;
            }
            // Halving distance and time together keeps the speed while smoothing the motion: in
            // mode 1, 32 pixels per 100 ms become 8 per 25 ms. The lower bound of 2 keeps both
            // steps at 1 or more, as they divide below.
            const uint64_t above = job.mode == 0 ? 66 : job.mode == 1 ? 33 : job.mode == 2 ? 16 : UINT64_MAX;
            while (m > above && sx_ >= 2 && sy_ >= 2) sx_ /= 2, sy_ /= 2, m /= 2;
        } else {
            // The added 1 keeps the step above zero: hw = 400 with m = 1000 gives 4000 / 1001 + 1
            // = 4 pixels, hence 100 steps.
            sx_ = hw * 10 / static_cast<int64_t>(m + 1) + 1;
            sy_ = hh * 10 / static_cast<int64_t>(m + 1) + 1;
        }
        pacing = PacingOfWaitType(job.wait_type);
        // The direction needing more steps sets the count; the other one finishes earlier, and
        // clipping its strip to the quarter absorbs the excess.
        steps = RectIsEmpty(r) ? 0 : std::max(hw / sx_, hh / sy_);
        step_ms = static_cast<uint32_t>(m);
    }
    // The copy must be taken before the first Draw, which overwrites the screen it comes from.
    bool Prepare() { return CopyScreen(job_, old_); }

    StepArea Draw(int64_t k) override {
        for (size_t q = 0; q < quarters_.size(); ++q) {
            const Rect& quarter = quarters_[q];
            // The quarter has moved k steps, so a strip of k + 1 also covers one step's width of
            // the old picture; the lagging quarter's strip fills just the gap, and is empty at k =
            // 0.
            const int64_t widths = q == static_cast<size_t>(lagging_) ? k : k + 1;
            int64_t x = quarter.left;
            int64_t y = quarter.top;
            Rect strip;
            switch (away_[q]) {
                case Away::kUp:
                    y -= k * sy_;
                    strip = ClipRect(quarter.left, quarter.bottom - widths * sy_, quarter.right, quarter.bottom, quarter);
                    break;
                case Away::kDown:
                    y += k * sy_;
                    strip = ClipRect(quarter.left, quarter.top, quarter.right, quarter.top + widths * sy_, quarter);
                    break;
                case Away::kLeft:
                    x -= k * sx_;
                    strip = ClipRect(quarter.right - widths * sx_, quarter.top, quarter.right, quarter.bottom, quarter);
                    break;
                case Away::kRight:
                    x += k * sx_;
                    strip = ClipRect(quarter.left, quarter.top, quarter.left + widths * sx_, quarter.bottom, quarter);
                    break;
            }
            // The strip goes on after the old quarter because the two overlap wherever it is a
            // step wider than the gap.
            DrawPictureAt(job_, old_, quarter, x, y, quarter);
            CopyNew(job_, strip);
        }
        return StepArea(job_.rect);
    }
    // Spreads the steps over the full job_.time, not the m that the constructor may have halved
    // for step_ms.
    uint64_t Due(int64_t k) const override {
        return MulDiv(static_cast<uint64_t>(k), job_.time, static_cast<uint64_t>(steps));
    }

private:
    const TransitionJob& job_;
    Surface old_;
    std::array<Rect, 4> quarters_{};  // top-left, top-right, bottom-left, bottom-right
    std::array<Away, 4> away_{};
    int lagging_ = 2;  // the quarter whose strip is one step narrower
    int64_t sx_ = 32;
    int64_t sy_ = 32;
};

}  // namespace

std::unique_ptr<TransitionPattern> MakeSquares(const TransitionJob& job, int32_t type) {
    return Prepared(std::make_unique<Squares>(job, type));
}

std::unique_ptr<TransitionPattern> MakeQuarterSplit(const TransitionJob& job, int32_t type) {
    return Prepared(std::make_unique<QuarterSplit>(job, type));
}

}  // namespace mirt::effects
