// The commands that set up a layer's scroll, fade, zoom and rotation (the frame tick runs
// them) and the two waits for scrolls and fades. A timed command given a time of 0 or
// less reaches its target at once and starts no animation.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "script/commands/graphic_layer_commands.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "shell/saturate.h"

namespace mirt {
namespace {

// The value kept in scroll_mode. GraphicScrollWait counts only kScrollStop as running; a wrapping
// scroll has no end to wait for.
constexpr int32_t kScrollNone = 0;
constexpr int32_t kScrollStop = 1;
constexpr int32_t kScrollWrap = 2;
// The value kept in rotate_mode. RotateTowards computes the same rate for both running modes, so
// this value alone tells them apart.
constexpr int32_t kRotateNone = 0;
constexpr int32_t kRotateToTarget = 1;
constexpr int32_t kRotateEndless = 2;

// Parameter 0 is the layer number. The result is null when the engine has no layer manager or the
// layer is not found, and the commands below then return without changing anything.
GraphicLayer* ExistingLayer(EngineState& engine, const ParameterArea& params) {
    return engine.layer_manager != nullptr ? engine.layer_manager->FindLayer(params.Number(0)) : nullptr;
}

// Places the layer at once (its old and new areas dirty) with no scroll running.
void PlaceWithoutScroll(GraphicLayer& layer, double x, double y) {
    layer.Invalidate();
    layer.x = x;
    layer.y = y;
    // The speeds and bounds keep their old values; the mode alone says that no scroll runs.
    layer.scroll_mode = kScrollNone;
    layer.Invalidate();
}

// GraphicScroll with a target: a straight line from the current position to (tx, ty),
// at the speed that arrives in `time` ms, or at `distance` pixels per `time` ms.
void ScrollToTarget(GraphicLayer& layer, int32_t time, bool by_distance, int32_t distance, int32_t tx,
                    int32_t ty) {
    const double dx = tx - layer.x;
    const double dy = ty - layer.y;
    // Already on the target. Without this return a distance scroll would divide by d = 0 below and
    // get NaN speeds.
    if (dx == 0.0 && dy == 0.0) return;
    if (time <= 0) {
        PlaceWithoutScroll(layer, tx, ty);
        return;
    }
    if (by_distance) {
        // The sign of the distance is dropped, as the direction comes from dx and dy alone. From
        // (0, 0) to (300, 400) with distance 100 and time 1000, d is 500 and the speeds are 0.06
        // and 0.08 pixels per ms. That is 0.1 along the line, so the layer needs 5000 ms to
        // arrive.
        const double s = std::abs(static_cast<double>(distance));
        const double d = std::sqrt(dx * dx + dy * dy);
        layer.scroll_speed_x = (1.0 / d) * s * dx / time;
        layer.scroll_speed_y = (1.0 / d) * s * dy / time;
    } else {
        // Both axes arrive together: 300 pixels across and 100 down in 2000 ms give 0.15 and 0.05
        // pixels per ms.
        layer.scroll_speed_x = dx / time;
        layer.scroll_speed_y = dy / time;
    }
    // The bounds run from the current whole-pixel position to the target, so the tick
    // stops the layer on the target.
    const int64_t xi = TruncateToInt(layer.x);
    const int64_t yi = TruncateToInt(layer.y);
    if (xi < tx) {
        layer.scroll_bounds.left = SaturateToInt32(xi);
        layer.scroll_bounds.right = tx;
    } else {
        // A move to the left comes here, and so does one that stays within the same whole pixel.
        // The right edge is one pixel further because truncation drops the fraction: from x =
        // 100.5 to 40 the bounds are 40 and 101, so the start lies between them. The 64-bit xi
        // keeps xi + 1 from overflowing before it is saturated.
        layer.scroll_bounds.left = tx;
        layer.scroll_bounds.right = SaturateToInt32(xi + 1);
    }
    if (yi < ty) {
        layer.scroll_bounds.top = SaturateToInt32(yi);
        layer.scroll_bounds.bottom = ty;
    } else {
        layer.scroll_bounds.top = ty;
        layer.scroll_bounds.bottom = SaturateToInt32(yi + 1);
    }
    // This replaces a scroll that was already running, a wrapping one included. The caller holds
    // DrawLock, so the frame thread does not see the new speeds with the old bounds.
    layer.scroll_mode = kScrollStop;
}

// The bounded shapes of GraphicScroll and GraphicScrollLoop: (n, vx, vy, l, t, r, b) with
// speeds in pixels per second, or (n, time, dx, dy, l, t, r, b).
void ScrollInBounds(GraphicLayer& layer, int32_t argc, const ParameterArea& params, int32_t mode) {
    // The callers let only 7 or 8 parameters through. The form with 8 has a time in front of the
    // movement, which puts its bounds one place later.
    const int first_bound = argc == 7 ? 3 : 4;
    const Rect bounds{params.Number(first_bound), params.Number(first_bound + 1),
                      params.Number(first_bound + 2), params.Number(first_bound + 3)};
    if (argc == 7) {
        // Speeds are stored in pixels per millisecond, so a parameter of 50 becomes 0.05. This
        // form has no time and therefore no instant case.
        layer.scroll_speed_x = params.Number(1) * 0.001;
        layer.scroll_speed_y = params.Number(2) * 0.001;
        layer.scroll_bounds = bounds;
        layer.scroll_mode = mode;
        return;
    }
    const int32_t time = params.Number(1);
    const int32_t dx = params.Number(2);
    const int32_t dy = params.Number(3);
    // The bounds are stored before the time is looked at, so an instant scroll leaves them in the
    // layer too.
    layer.scroll_bounds = bounds;
    if (time <= 0) {
        // An instant stopping scroll ends on the bounds' edge it runs towards; an instant
        // wrapping scroll has no place to end, so the layer stays.
        if (mode == kScrollStop) {
            // Only the sign of dx and dy matters here: with bounds from 0 to 200, a dx of 5 puts x
            // at 200 and a dx of -5 puts it at 0. An axis with no movement keeps its coordinate.
            double x = dx > 0 ? bounds.right : dx < 0 ? bounds.left : layer.x;
            double y = dy > 0 ? bounds.bottom : dy < 0 ? bounds.top : layer.y;
            // This changes only an axis without movement whose coordinate lies outside the bounds.
            // The script may give the edges in either order, and std::clamp needs its lower limit
            // first, hence the min and max.
            x = std::clamp<double>(x, std::min(bounds.left, bounds.right), std::max(bounds.left, bounds.right));
            y = std::clamp<double>(y, std::min(bounds.top, bounds.bottom), std::max(bounds.top, bounds.bottom));
            PlaceWithoutScroll(layer, x, y);
        } else {
            layer.scroll_mode = kScrollNone;
        }
        return;
    }
    // dx and dy are the distance covered per `time`, not a target. The cast keeps slow speeds: 3
    // pixels in 1000 ms is 0.003, where integer division would give 0.
    layer.scroll_speed_x = static_cast<double>(dx) / time;
    layer.scroll_speed_y = static_cast<double>(dy) / time;
    layer.scroll_mode = mode;
}

// A wrapping scroll must not count, or GraphicScrollWait could sleep on it without end.
bool Scrolling(const GraphicLayer& layer) { return layer.scroll_mode == kScrollStop; }
// A rate of 0 is the only mark of a layer that is not fading, so whatever ends a fade has to reset
// the rate.
bool Fading(const GraphicLayer& layer) { return layer.fade_rate != 0.0; }

// Zoom is off only when both factors are exactly 1.0. A script's 1000 times 0.001 rounds to
// exactly 1.0, so the plain comparison works.
void SetZoomOn(GraphicLayer& layer) { layer.zoom_on = !(layer.zoom_x == 1.0 && layer.zoom_y == 1.0); }

// A rotation to `target` in `time` ms in the given mode.
void RotateTowards(GraphicLayer& layer, int32_t target, int32_t time, int32_t mode) {
    layer.rotate_target = target;
    // This holds for the endless mode too: with no time to derive a speed from, the layer just
    // takes the target angle and stands still.
    if (time <= 0) {
        layer.angle = target;
        layer.rotate_rate = 0.0;
        layer.rotate_mode = kRotateNone;
        layer.Invalidate();
        return;
    }
    // The rate is signed and per millisecond. The difference is not reduced to the shorter way
    // round: from 350 to 10 the layer turns through -340, not +20.
    layer.rotate_rate = (target - layer.angle) / time;
    layer.rotate_mode = mode;
}

}  // namespace

// The number of parameters picks the shape: 1 ends a wrapping scroll, 4 goes to a target in a
// given time, 5 goes there at a given speed, 7 and 8 scroll within bounds. With another count
// nothing happens.
std::optional<ScriptValue> CommandGraphicScroll(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1 && argc != 4 && argc != 5 && argc != 7 && argc != 8) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params);
    if (layer == nullptr) return std::nullopt;
    // The frame thread changes the animation fields under this lock, so the fields are read and
    // written together while it is held.
    std::lock_guard<DrawLock> guard(TheDrawLock());
    switch (argc) {
        case 1:
            // The scroll is not cut off: it keeps its speed and bounds and now ends at them, and
            // from here on GraphicScrollWait waits for it. A stopping scroll is left as it is.
            if (layer->scroll_mode == kScrollWrap) layer->scroll_mode = kScrollStop;
            break;
        case 4:
            ScrollToTarget(*layer, params.Number(1), false, 0, params.Number(2), params.Number(3));
            break;
        case 5:
            ScrollToTarget(*layer, params.Number(1), true, params.Number(2), params.Number(3), params.Number(4));
            break;
        default:
            ScrollInBounds(*layer, argc, params, kScrollStop);
            break;
    }
    return std::nullopt;
}

// Takes the same bounded shapes as GraphicScroll and differs only in the mode. GraphicScroll with
// just the layer number later gives such a scroll an end.
std::optional<ScriptValue> CommandGraphicScrollLoop(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 7 && argc != 8) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params);
    if (layer == nullptr) return std::nullopt;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    ScrollInBounds(*layer, argc, params, kScrollWrap);
    return std::nullopt;
}

// Here the parameters are all layer numbers. DrawLock is not taken, because the wait takes it for
// each check and must sleep without it.
std::optional<ScriptValue> CommandGraphicScrollWait(EngineState& engine, int32_t argc, ParameterArea& params) {
    WaitWhileLayersAnimate(engine, argc, params, Scrolling);
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicTransmittance(EngineState& engine, int32_t argc,
                                                       ParameterArea& params) {
    if (argc != 2) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params);
    if (layer == nullptr) return std::nullopt;
    {
        // The block releases the lock before WaitForFrame. The frame thread needs DrawLock for its
        // own work, so holding it across the wait would keep the awaited frame from being drawn.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        layer->transmittance = params.Number(1);
        layer->Invalidate();
    }
    WaitForFrame(engine);
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicTransmittanceScroll(EngineState& engine, int32_t argc,
                                                             ParameterArea& params) {
    if (argc != 3) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params);
    if (layer == nullptr) return std::nullopt;
    const int32_t target = params.Number(1);
    const int32_t time = params.Number(2);
    std::lock_guard<DrawLock> guard(TheDrawLock());
    layer->fade_target = target;
    if (time <= 0) {
        layer->transmittance = target;
        layer->fade_rate = 0.0;
        layer->Invalidate();
        return std::nullopt;
    }
    // The rate is signed and per millisecond: from 0 to 200 in 100 ms it is 2. A target equal to
    // the present value gives 0, so the layer does not count as fading. Nothing is invalidated, as
    // the picture has not changed yet.
    layer->fade_rate = (target - layer->transmittance) / time;
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicTransmittanceScrollWait(EngineState& engine, int32_t argc,
                                                                 ParameterArea& params) {
    WaitWhileLayersAnimate(engine, argc, params, Fading);
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicScale(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 3) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params);
    if (layer == nullptr) return std::nullopt;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    layer->Invalidate();  // what the layer covers now
    // Factors come in thousandths: 1500 gives 1.5 and 500 gives 0.5.
    layer->zoom_x = params.Number(1) * 0.001;
    layer->zoom_y = params.Number(2) * 0.001;
    SetZoomOn(*layer);
    layer->Invalidate();
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicScaleCenter(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 3) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params);
    if (layer == nullptr) return std::nullopt;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    layer->zoom_centre_x = params.Number(1);
    layer->zoom_centre_y = params.Number(2);
    // The centre has no effect on a layer drawn at its own size, so only a zoomed layer needs
    // redrawing.
    if (layer->zoom_on) layer->Invalidate();
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicScaleScroll(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 4) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params);
    if (layer == nullptr) return std::nullopt;
    const int32_t time = params.Number(3);
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // A layer with zoom off starts from 1.0, whatever factors are left in its fields, so that the
    // rates below are measured from the size it shows.
    if (!layer->zoom_on) {
        layer->zoom_x = 1.0;
        layer->zoom_y = 1.0;
    }
    layer->zoom_target_x = params.Number(1) * 0.001;
    layer->zoom_target_y = params.Number(2) * 0.001;
    if (time <= 0) {
        layer->Invalidate();
        layer->zoom_x = layer->zoom_target_x;
        layer->zoom_y = layer->zoom_target_y;
        // Clearing the rates and the flag also ends a zoom animation started earlier, which would
        // otherwise move the factors on from here.
        layer->zoom_rate_x = 0.0;
        layer->zoom_rate_y = 0.0;
        layer->zoom_scrolling = false;
        SetZoomOn(*layer);
        layer->Invalidate();
        return std::nullopt;
    }
    // The rates are per millisecond: from 1.0 to 2.0 in 500 ms is 0.002. Each axis has its own
    // rate, so both reach their targets at the same time.
    layer->zoom_rate_x = (layer->zoom_target_x - layer->zoom_x) / time;
    layer->zoom_rate_y = (layer->zoom_target_y - layer->zoom_y) / time;
    layer->zoom_scrolling = true;
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicRotate(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 2) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params);
    if (layer == nullptr) return std::nullopt;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // A running rotation is ended first; otherwise the next ticks would turn the layer away from
    // the angle set here.
    layer->rotate_mode = kRotateNone;
    layer->rotate_rate = 0.0;
    layer->rotate_target = 0;
    layer->Invalidate();  // what the layer covers now
    layer->angle = params.Number(1);
    layer->Invalidate();
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicRotateCenter(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 3) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params);
    if (layer == nullptr) return std::nullopt;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // Moving the centre shifts a turned layer, so the area it covers is marked before and after.
    // Unlike the zoom centre, this is done whatever the angle is.
    layer->Invalidate();
    layer->rotation_centre_x = params.Number(1);
    layer->rotation_centre_y = params.Number(2);
    layer->Invalidate();
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicRotateScroll(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 3) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params);
    if (layer == nullptr) return std::nullopt;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    RotateTowards(*layer, params.Number(1), params.Number(2), kRotateToTarget);
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicRotateScrollLoop(EngineState& engine, int32_t argc,
                                                          ParameterArea& params) {
    if (argc != 1 && argc != 3) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params);
    if (layer == nullptr) return std::nullopt;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // With only the layer number the rotation stops where it is. The angle is kept, and a rotation
    // started by GraphicRotateScroll is ended as well.
    if (argc == 1) {
        layer->rotate_mode = kRotateNone;
        layer->rotate_target = 0;
        layer->rotate_rate = 0.0;
        layer->Invalidate();
        return std::nullopt;
    }
    // Target and time serve to set the speed here: from angle 0, a target of 360 in 180 ms gives 2
    // per ms.
    RotateTowards(*layer, params.Number(1), params.Number(2), kRotateEndless);
    return std::nullopt;
}

}  // namespace mirt
