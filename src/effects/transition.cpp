// The entry points: the frame every transition and shake shares (the rectangle, the
// settings, the effect-running flag that keeps the frame thread from redrawing, the new
// picture composed, the final redraw), around the patterns and the pacer.
#include "effects/transition.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "effects/layer_patterns.h"
#include "effects/shake.h"
#include "effects/transition_patterns.h"
#include "graphics/gpu/display_device.h"
#include "graphics/images/blitter.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/main_window.h"
#include "platform/clock.h"

namespace mirt {

namespace {

using effects::TransitionJob;

constexpr int32_t kUnknownTypeDefaultMs = 1000;
constexpr int32_t kUserTransitionDefaultMs = 1000;

// The drawing area: the window, limited to the Surfaces a routine reads and writes.
Rect DrawableArea(const WindowBase& window) {
    const int32_t w = std::min({window.client_width, window.window_surface.width(),
                                window.composition_surface.width()});
    const int32_t h = std::min({window.client_height, window.window_surface.height(),
                                window.composition_surface.height()});
    if (!window.window_surface.has_colour_plane() || !window.composition_surface.has_colour_plane())
        return Rect{};
    return Rect{0, 0, std::max(w, 0), std::max(h, 0)};
}

// None: the whole window. A given rectangle is clipped to the window; an inverted one
// stays empty, so no step draws.
Rect TransitionRect(const WindowBase& window, const Rect* rect) {
    const Rect area = DrawableArea(window);
    if (rect == nullptr) return area;
    return effects::Intersect(*rect, area);
}

// The step time after the effect-quality setting: a quarter at speed, half at normal
// (at least 1 ms in both), as given in quality.
uint32_t TimeForMode(int32_t time, int32_t mode) {
    const uint32_t t = static_cast<uint32_t>(std::max(time, 0));
    if (mode == 0) return std::max<uint32_t>(t / 4, 1);
    if (mode == 1) return std::max<uint32_t>(t / 2, 1);
    return t;
}

void SetEffectRunning(WindowBase& window) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    window.effect_running.store(1);
}

// The end of every transition, early or not: the frame thread may draw again, and the
// whole screen is redrawn from the layers, which shows the new picture. The display
// device's frame thread draws it: the transition ends once that frame is drawn, as a
// redraw in normal mode is done when it returns.
void FinishTransition(WindowBase& window) {
    window.effect_running.store(0);
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        if (GraphicLayerManager* manager = window.layer_manager()) manager->MarkAllDirty();
        window.Redraw();
    }
    if (effects::LayerPathAvailable()) DisplayDevice::WaitFrame();
}

// Runs a pattern in the software path; a pattern that could not be made presents the
// window as it is.
void RunPattern(const TransitionJob& job, std::unique_ptr<effects::TransitionPattern> pattern) {
    if (!pattern) {
        job.window.Present(nullptr);
        return;
    }
    effects::TransitionPacer pacer(job, true);
    pacer.Run(*pattern);
}

// A shake's step time: the given one, or with TransitionWaitType 1 the given time spread
// over the steps; the type's default when none is given.
uint32_t ShakeStepMs(const WindowBase& window, int32_t type, int32_t step_ms, size_t steps) {
    if (step_ms < 0) return effects::ShakeDefaultStepMs(type);
    if (effects::WaitTypeOf(window) == 1) return static_cast<uint32_t>(std::max(step_ms, 1)) / static_cast<uint32_t>(steps);
    return static_cast<uint32_t>(step_ms);
}

TransitionJob MakeJob(WindowBase& window, const Rect& rect, uint32_t time) {
    const Rect area = DrawableArea(window);
    return TransitionJob{window, window.window_surface, window.composition_surface, rect, area.right, area.bottom,
                         time, effects::TransitionModeOf(window), effects::WaitTypeOf(window)};
}

}  // namespace

bool TransitionRun(MainWindow& window, int32_t type, int32_t time_ms, const Rect* rect) {
    const Rect area = TransitionRect(window, rect);
    const effects::TransitionType* entry = effects::FindTransitionType(type);
    if (time_ms < 0) time_ms = entry != nullptr ? entry->default_ms : kUnknownTypeDefaultMs;
    GraphicLayerManager* manager = window.layer_manager();
    if (manager == nullptr) return false;
    SetEffectRunning(window);
    bool ran = false;
    const int32_t mode = effects::TransitionModeOf(window);
    if (!effects::TransitionSkipOf(window) && mode != -1) {
        const uint32_t time = TimeForMode(time_ms, mode);
        manager->ComposeAllLocked(window.composition_surface, area);
        if (entry != nullptr) {
            const TransitionJob job = MakeJob(window, area, time);
            if (!effects::RunTransitionOnLayer(job, type)) RunPattern(job, entry->make(job, type));
            ran = true;
        }
    }
    FinishTransition(window);
    return ran;
}

bool UserTransitionRun(MainWindow& window, int32_t type, const Surface* rule, int32_t time_ms,
                       const Rect* rect) {
    const Rect area = TransitionRect(window, rect);
    GraphicLayerManager* manager = window.layer_manager();
    if (manager == nullptr) return false;
    if (time_ms < 0) time_ms = kUserTransitionDefaultMs;
    SetEffectRunning(window);
    bool ran = false;
    if (!effects::TransitionSkipOf(window) && effects::TransitionModeOf(window) != -1) {
        manager->ComposeAllLocked(window.composition_surface, area);
        // A rule image that did not load has no pixels to read: the final redraw shows
        // the new picture at once.
        if ((type == 1 || type == 2) && rule != nullptr && rule->has_colour_plane() && rule->width() > 0 &&
            rule->height() > 0) {
            const TransitionJob job = MakeJob(window, area, static_cast<uint32_t>(time_ms));
            if (!effects::RunRuleWipeOnLayer(job, type, *rule)) RunPattern(job, effects::MakeRuleWipe(job, type, *rule));
            ran = true;
        }
    }
    FinishTransition(window);
    return ran;
}

bool EffectRun(MainWindow& window, int32_t type, int32_t step_ms, int32_t amplitude) {
    const Rect whole = DrawableArea(window);
    const std::vector<effects::ShakeOffset> offsets = effects::ShakeOffsets(type, amplitude);
    if (effects::LayerPathAvailable()) {
        // The frame thread keeps drawing, every layer shifted by the view offset.
        if (effects::TransitionSkipOf(window) || window.layer_manager() == nullptr || offsets.empty()) return false;
        effects::ShakeView(MakeJob(window, whole, ShakeStepMs(window, type, step_ms, offsets.size())), offsets);
        return true;
    }
    auto compose_whole = [&window, &whole] {
        if (GraphicLayerManager* manager = window.layer_manager())
            manager->ComposeAll(window.composition_surface, whole);
    };
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        compose_whole();
        window.effect_running.store(1);
    }
    bool ran = false;
    if (!effects::TransitionSkipOf(window) && window.layer_manager() != nullptr && !offsets.empty() &&
        !RectIsEmpty(whole)) {
        const uint32_t step = ShakeStepMs(window, type, step_ms, offsets.size());
        const TransitionJob job = MakeJob(window, whole, step);
        Surface picture;
        if (effects::CopyScreen(job, picture)) {
            const effects::TransitionPacer pacer(job, true);
            for (const effects::ShakeOffset& offset : offsets) {
                const uint32_t step_start = platform::TickCount();
                effects::DrawShiftedPicture(job, picture, offset);
                window.Present(nullptr);
                pacer.PauseRestOfStep(step_start, step);
            }
            BlitPlain(window.window_surface, 0, 0, picture, 0, 0, picture.width(), picture.height());
            window.Present(nullptr);
        }
        ran = true;
    }
    window.effect_running.store(0);
    std::lock_guard<DrawLock> guard(TheDrawLock());
    compose_whole();
    if (GraphicLayerManager* manager = window.layer_manager()) manager->MarkAllDirty();
    return ran;
}

}  // namespace mirt
