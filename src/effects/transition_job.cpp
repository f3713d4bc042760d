/*
 * Reads a routine's settings from the window and moves pixels for the patterns. The setting
 * readers fall back to fixed values when the window has no configuration, so their callers need no
 * null test. CopyNew, CopyNewColumns and DrawPictureAt write to the screen Surface and cut their
 * work to the job's rectangle first, while CopyScreen and RecomposeForParticles cover the whole
 * picture.
 */
#include "effects/transition_job.h"

#include <algorithm>
#include <mutex>

#include "graphics/images/blitter.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/window_base.h"
#include "shell/system_config.h"

namespace mirt::effects {

// The fallback 2 matches the default in TransitionJob; with it the catch-up pacing leaves no step
// out.
int32_t TransitionModeOf(const WindowBase& window) {
    const SystemConfig* config = window.config();
    return config != nullptr ? config->transition_mode.load() : 2;
}

int32_t WaitTypeOf(const WindowBase& window) {
    const SystemConfig* config = window.config();
    return config != nullptr ? config->transition_wait_type : 0;
}

bool TransitionSkipOf(const WindowBase& window) {
    const SystemConfig* config = window.config();
    return config != nullptr && config->transition_skip.load() != 0;
}

bool StopRequestedOf(const WindowBase& window) {
    const SystemConfig* config = window.config();
    return config != nullptr && (config->quit_flag.load() != 0 || config->host_destroyed.load() != 0);
}

// The lock covers just this read, so the mode may change as soon as the answer is returned.
bool ParticlesOn() {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    return Particles().mode != kParticlesOff;
}

Rect Intersect(const Rect& r, const Rect& clip) {
    return ClipRect(r.left, r.top, r.right, r.bottom, clip);
}

Rect ClipRect(int64_t left, int64_t top, int64_t right, int64_t bottom, const Rect& clip) {
    const int64_t l = std::max<int64_t>(left, clip.left);
    const int64_t t = std::max<int64_t>(top, clip.top);
    const int64_t r = std::min<int64_t>(right, clip.right);
    const int64_t b = std::min<int64_t>(bottom, clip.bottom);
    if (r <= l || b <= t) return Rect{};
    // Past the empty test all four bounds lie within `clip`, so narrowing to 32 bits loses
    // nothing. Left -5 and right 20 against a clip of 0 to 10 give 0 to 10.
    return Rect{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                static_cast<int32_t>(b)};
}

void CopyNew(const TransitionJob& job, const Rect& area) {
    const Rect r = Intersect(area, job.rect);
    if (RectIsEmpty(r)) return;
    BlitPlain(job.screen, r.left, r.top, job.fresh, r.left, r.top, r.right, r.bottom);
}

void CopyNewColumns(const TransitionJob& job, int64_t first, int64_t step, int64_t count) {
    const Rect& r = job.rect;
    if (RectIsEmpty(r) || step <= 0 || count <= 0) return;
    // The first and last of the columns inside the rectangle.
    const int64_t j_low = first >= r.left ? 0 : (r.left - first + step - 1) / step;
    // The -1 is needed because division rounds toward zero and could let in a column right of the
    // rectangle. For a rectangle from 10 to 20, first 3, step 4 and count 10, j runs from 2 to 4:
    // columns 11, 15 and 19.
    const int64_t j_high = std::min<int64_t>(count - 1, first >= r.right ? -1 : (r.right - 1 - first) / step);
    if (j_high < j_low) return;
    const int64_t x_low = first + j_low * step;
    const int64_t x_high = first + j_high * step;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint32_t* from = job.fresh.Row(y);
        uint32_t* to = job.screen.Row(y);
        for (int64_t x = x_low; x <= x_high; x += step) to[x] = from[x];
    }
}

void DrawPictureAt(const TransitionJob& job, const Surface& picture, const Rect& from, int64_t x,
                   int64_t y, const Rect& clip) {
    // The destination area, cut to the clip and the rectangle; the source moves along.
    const Rect limit = Intersect(clip, job.rect);
    const Rect target = ClipRect(x, y, x + (static_cast<int64_t>(from.right) - from.left),
                                 y + (static_cast<int64_t>(from.bottom) - from.top), limit);
    if (RectIsEmpty(target)) return;
    // What was cut off at the left or top is skipped in the source too: at x = -30 with the limit
    // starting at 0, reading starts 30 columns into `from`.
    const int64_t source_left = from.left + (target.left - x);
    const int64_t source_top = from.top + (target.top - y);
    BlitPlain(job.screen, target.left, target.top, picture, static_cast<int32_t>(source_left),
              static_cast<int32_t>(source_top),
              static_cast<int32_t>(source_left + (target.right - target.left)),
              static_cast<int32_t>(source_top + (target.bottom - target.top)));
}

bool CopyScreen(const TransitionJob& job, Surface& copy) {
    if (!copy.Create(job.screen.width(), job.screen.height(), job.screen.depth())) return false;
    BlitPlain(copy, 0, 0, job.screen, 0, 0, job.screen.width(), job.screen.height());
    return true;
}

void RecomposeForParticles(const TransitionJob& job) {
    GraphicLayerManager* manager = job.window.layer_manager();
    if (manager == nullptr || !ParticlesOn()) return;
    // Only the new picture changes here; the particles reach the screen when a later step copies
    // from it.
    manager->ComposeAllLocked(job.fresh, WholeWindow(job));
}

}  // namespace mirt::effects
