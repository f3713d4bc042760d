// Types 23 to 28 (two bands of the new picture moving at once across the halves, or out
// from a centre line) and 29 to 32 (the old picture sliding out of the rectangle).
#include <algorithm>

#include "effects/transition_patterns.h"

namespace mirt::effects {

namespace {

// Copies the new picture in as two bands per step, one in each half of the rectangle or one on
// each side of its centre line. The constructor fixes the band thickness and step count; Draw
// derives both bands from the step index alone and repaints no earlier band, so the picture builds
// up from what previous steps left.
class BandWipe final : public TransitionPattern {
public:
    BandWipe(const TransitionJob& job, int32_t type) : job_(job), type_(type) {
        const Rect& r = job.rect;
        const int64_t width = static_cast<int64_t>(r.right) - r.left;
        const int64_t height = static_cast<int64_t>(r.bottom) - r.top;
        uint64_t m = job.time;
        if (job.wait_type < 2) {
            // Halving thickness and time together keeps the speed but makes the steps finer: mode
            // 0 with time 500 goes 64/500, 32/250, 16/125, 8/62 and stops, as 62 is not above 66.
            // Modes other than 0 to 2 keep the full 64 pixels.
            const uint64_t above = job.mode == 0 ? 66 : job.mode == 1 ? 33 : job.mode == 2 ? 16 : UINT64_MAX;
            while (m > above && band_ > 1) band_ /= 2, m /= 2;
        } else {
            // The rectangle's width, for the row types too.
            band_ = width * 10 / static_cast<int64_t>(m + 1) + 1;
        }
        int64_t n = 0;
        // An empty rectangle gets no steps. Otherwise band_ is at least 1 here, because the width
        // formula adds 1 last: width 640 and time 1000 give 6400 / 1001 + 1 = 7, so type 23 takes
        // 640 / 7 = 91 steps.
        if (width > 0 && height > 0) {
            switch (type) {
                case 23: case 24: n = width / band_; break;
                case 25: case 26: n = height / band_; break;
                // Bands leave the centre both ways at once, so half the extent is enough.
                case 27: n = width / 2 / band_; break;
                default: n = height / 2 / band_; break;
            }
        }
        pacing = PacingOfWaitType(job.wait_type);
        steps = n;
        step_ms = static_cast<uint32_t>(m);
    }

    StepArea Draw(int64_t k) override {
        const Rect& r = job_.rect;
        const int64_t d = k * band_;
        const int64_t b = band_;
        // Both halves use the same floored midpoint and so meet without gap or overlap; an odd
        // extent gives its extra pixel to the lower or right half.
        const int64_t mid_y = r.top + (static_cast<int64_t>(r.bottom) - r.top) / 2;
        const int64_t mid_x = r.left + (static_cast<int64_t>(r.right) - r.left) / 2;
        Rect first, second;
        switch (type_) {
            // Types 23 to 26 run their bands in opposite directions: for x from 0 to 640 and band
            // 8, step 2 fills 16 to 24 above and 616 to 624 below.
            case 23:
                first = ClipRect(r.left + d, r.top, r.left + d + b, mid_y, r);
                second = ClipRect(r.right - d - b, mid_y, r.right - d, r.bottom, r);
                break;
            case 24:
                first = ClipRect(r.right - d - b, r.top, r.right - d, mid_y, r);
                second = ClipRect(r.left + d, mid_y, r.left + d + b, r.bottom, r);
                break;
            case 25:
                first = ClipRect(r.left, r.top + d, mid_x, r.top + d + b, r);
                second = ClipRect(mid_x, r.bottom - d - b, r.right, r.bottom - d, r);
                break;
            case 26:
                first = ClipRect(r.left, r.bottom - d - b, mid_x, r.bottom - d, r);
                second = ClipRect(mid_x, r.top + d, r.right, r.top + d + b, r);
                break;
            case 27:
                first = ClipRect(mid_x - d - b, r.top, mid_x - d, r.bottom, r);
                second = ClipRect(mid_x + d, r.top, mid_x + d + b, r.bottom, r);
                break;
            default:
                first = ClipRect(r.left, mid_y - d - b, r.right, mid_y - d, r);
                second = ClipRect(r.left, mid_y + d, r.right, mid_y + d + b, r);
                break;
        }
        CopyNew(job_, first);
        CopyNew(job_, second);
        return StepArea(first).Add(second);
    }
    // Spreads job.time evenly over the steps, whatever thickness was chosen.
    uint64_t Due(int64_t k) const override {
        return MulDiv(static_cast<uint64_t>(k), job_.time, static_cast<uint64_t>(steps));
    }

private:
    // Held by reference, so the job must outlive the pattern.
    const TransitionJob& job_;
    int32_t type_;
    int64_t band_ = 64;
};

// Moves the old picture out one pixel per step. Each Draw rebuilds the whole rectangle from i and
// the copy in old_, so it needs no earlier step's result.
class Slide final : public TransitionPattern {
public:
    Slide(const TransitionJob& job, int32_t type) : job_(job), type_(type) {
        const Rect& r = job.rect;
        const int64_t extent = type <= 30 ? static_cast<int64_t>(r.right) - r.left
                                          : static_cast<int64_t>(r.bottom) - r.top;
        pacing = Pacing::kFollowClock;
        steps = RectIsEmpty(r) ? 0 : extent;
        step_ms = job.time;
        mode = job.mode;
    }
    // Must succeed before the first Draw, which overwrites the old picture on the screen.
    bool Prepare() { return CopyScreen(job_, old_); }

    // The old picture moved out by i pixels, the part it uncovered from the new one (the
    // same picture as the whole rectangle from new with old drawn over it).
    StepArea Draw(int64_t i) override {
        RecomposeForParticles(job_);
        const Rect& r = job_.rect;
        switch (type_) {
            case 29:
                // With x from 0 to 640 and i = 100, the old picture starts at -100 and still
                // covers 0 to 540; the new one fills 540 to 640.
                DrawPictureAt(job_, old_, r, r.left - i, r.top, r);
                CopyNew(job_, ClipRect(r.right - i, r.top, r.right, r.bottom, r));
                break;
            case 30:
                DrawPictureAt(job_, old_, r, r.left + i, r.top, r);
                CopyNew(job_, ClipRect(r.left, r.top, r.left + i, r.bottom, r));
                break;
            case 31:
                DrawPictureAt(job_, old_, r, r.left, r.top - i, r);
                CopyNew(job_, ClipRect(r.left, r.bottom - i, r.right, r.bottom, r));
                break;
            default:
                DrawPictureAt(job_, old_, r, r.left, r.top + i, r);
                CopyNew(job_, ClipRect(r.left, r.top, r.right, r.top + i, r));
                break;
        }
        return StepArea(r);
    }

private:
    const TransitionJob& job_;
    int32_t type_;
    Surface old_;
};

}  // namespace

std::unique_ptr<TransitionPattern> MakeBandWipe(const TransitionJob& job, int32_t type) {
    return std::make_unique<BandWipe>(job, type);
}

std::unique_ptr<TransitionPattern> MakeSlide(const TransitionJob& job, int32_t type) {
    return Prepared(std::make_unique<Slide>(job, type));
}

}  // namespace mirt::effects
