/*
 * Turns an effect type and amplitude into a fixed list of offsets, and draws a picture displaced
 * by one of them. Each offset is measured from the resting position, not from the previous step,
 * so the caller passes the same unshifted picture every time.
 */
#include "effects/shake.h"

#include <algorithm>

#include "graphics/images/blitter.h"

namespace mirt::effects {

std::vector<ShakeOffset> ShakeOffsets(int32_t type, int32_t amplitude) {
    const int64_t a = amplitude;
    if (type >= 1 && type <= 4) {
        ShakeOffset first;
        switch (type) {
            case 1: first = {0, a}; break;
            case 2: first = {a, 0}; break;
            case 3: first = {a, -a}; break;
            default: first = {-a, -a}; break;
        }
        const ShakeOffset back{-first.x, -first.y};
        return {first, back, first, back};
    }
    if (type == 5 || type == 6) {
        // a / 2 rounds toward zero, as does c.
        const int64_t b = type == 5 ? a / 2 : a;
        // With amplitude 10, type 5 gives b = 5 and c = 2, type 6 gives b = 10 and c = 5.
        const int64_t c = type == 5 ? b / 2 : a / 2;
        return {{-b, -b}, {b, -b}, {-b, b}, {b, b}, {-c, -c}, {b, b},
                {b, -b},  {-b, -b}, {-b, c}, {0, -b}, {-c, b}, {b, -b}};
    }
    return {};
}

uint32_t ShakeDefaultStepMs(int32_t type) { return type >= 5 ? 50 : 100; }

void DrawShiftedPicture(const TransitionJob& job, const Surface& picture, ShakeOffset offset) {
    const int32_t w = job.screen.width();
    const int32_t h = job.screen.height();
    // The clamp makes the narrowing to 32 bits lossless and keeps the covered edges on the screen:
    // at width 800, x = -900 becomes -800 and covers nothing.
    const int32_t x = static_cast<int32_t>(std::clamp<int64_t>(offset.x, -w, w));
    const int32_t y = static_cast<int32_t>(std::clamp<int64_t>(offset.y, -h, h));
    // Black only where the shifted picture leaves the screen uncovered.
    const Rect covered{std::max(x, 0), std::max(y, 0), std::min(w, w + x), std::min(h, h + y)};
    job.screen.FillRect(Rect{0, 0, w, covered.top}, 0);
    job.screen.FillRect(Rect{0, covered.bottom, w, h}, 0);
    job.screen.FillRect(Rect{0, covered.top, covered.left, covered.bottom}, 0);
    job.screen.FillRect(Rect{covered.right, covered.top, w, covered.bottom}, 0);
    BlitPlain(job.screen, x, y, picture, 0, 0, picture.width(), picture.height());
}

}  // namespace mirt::effects
