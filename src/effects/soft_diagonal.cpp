// Types 15 to 18: a diagonal front at 45 degrees with a 255-pixel soft edge moves from
// one corner across the rectangle. Each step rewrites only the b + 255 pixels of every
// row around the front; the pixels behind it already hold the new picture.
#include <algorithm>

#include "effects/blend_rows.h"
#include "effects/transition_patterns.h"

namespace mirt::effects {

namespace {

constexpr int64_t kEdge = 255;

class SoftDiagonal final : public TransitionPattern {
public:
    SoftDiagonal(const TransitionJob& job, int32_t type) : job_(job) {
        from_left_ = type == 15 || type == 17;
        from_top_ = type == 15 || type == 16;
        uint32_t m = job.time;
        if (job.wait_type < 2) {
            if (job.mode == 0) {
                for (int i = 0; i < 4 && m < 32; ++i) m *= 2, band_ *= 2;
            } else if (job.mode == 2) {
                if (m > 128) band_ = 1, m /= 8;
                else if (m > 64) band_ = 2, m /= 4;
                else if (m > 32) band_ = 4, m /= 2;
                else if (m < 16) band_ = 16, m *= 2;
            }
        }
        const Rect& r = job.rect;
        const int64_t width = static_cast<int64_t>(r.right) - r.left;
        // The front runs until the last row's soft edge has left the rectangle.
        span_ = from_left_ ? width + r.bottom + kEdge : width + r.bottom + kEdge + 1;
        pacing = PacingOfWaitType(job.wait_type);
        steps = RectIsEmpty(r) ? 0 : from_left_ ? (span_ + band_ - 1) / band_ : span_ / band_ + 1;
        step_ms = m;
        time_ = m;
    }
    bool Prepare() { return CopyScreen(job_, old_); }

    StepArea Draw(int64_t k) override {
        const Rect& r = job_.rect;
        const int64_t front = from_left_ ? r.left - kEdge + k * band_ : r.right - k * band_;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            const int64_t j = from_top_ ? y - r.top : r.bottom - 1 - y;
            if (from_left_) {
                // b pixels of new, then the edge with the weight falling from 255 to 1.
                const int64_t xs = front - band_ - j;
                CopyRun(y, xs, xs + band_);
                BlendRun(y, xs + band_, old_, job_.fresh);
            } else {
                // The edge (new + (old - new) x u, u falling from 255), then b pixels of new.
                const int64_t xs = front + j;
                BlendRun(y, xs, job_.fresh, old_);
                CopyRun(y, xs + kEdge, xs + kEdge + band_);
            }
        }
        return StepArea(r);
    }
    uint64_t Due(int64_t k) const override {
        return MulDiv(static_cast<uint64_t>(k) * static_cast<uint64_t>(band_), time_, static_cast<uint64_t>(span_));
    }

private:
    void CopyRun(int32_t y, int64_t from, int64_t to) {
        const int64_t l = std::max<int64_t>(from, job_.rect.left);
        const int64_t r = std::min<int64_t>(to, job_.rect.right);
        if (r <= l) return;
        std::copy(job_.fresh.Row(y) + l, job_.fresh.Row(y) + r, job_.screen.Row(y) + l);
    }
    // The 255 edge pixels from x0 on: a + (b - a) x (255 - (x - x0)) / 256.
    void BlendRun(int32_t y, int64_t x0, const Surface& a, const Surface& b) {
        const int64_t l = std::max<int64_t>(x0, job_.rect.left);
        const int64_t r = std::min<int64_t>(x0 + kEdge, job_.rect.right);
        if (r <= l) return;
        BlendRowFalling(job_.screen.Row(y) + l, a.Row(y) + l, b.Row(y) + l, static_cast<int32_t>(r - l),
                        static_cast<int32_t>(kEdge - (l - x0)));
    }

    const TransitionJob& job_;
    Surface old_;
    bool from_left_ = true;
    bool from_top_ = true;
    int64_t band_ = 8;
    int64_t span_ = 1;
    uint32_t time_ = 0;
};

}  // namespace

std::unique_ptr<TransitionPattern> MakeSoftDiagonal(const TransitionJob& job, int32_t type) {
    return Prepared(std::make_unique<SoftDiagonal>(job, type));
}

}  // namespace mirt::effects
