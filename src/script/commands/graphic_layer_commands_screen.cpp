/*
 * Puts the changes of the layer commands on the screen: by a redraw at once, by waiting for one
 * frame, or by sleeping until the listed layers stand still. The window and the frame thread used
 * for this live in two fields of the engine, and each function copes with either being null. The
 * long wait checks the layers under DrawLock and sleeps without it, so the frame thread can move
 * them between two checks.
 */
#include "script/commands/graphic_layer_commands_screen.h"

#include <algorithm>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/script_frame.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// These requests come from outside the script and must end a wait even while its layers still
// move.
bool RequestStopsWait(const SystemConfig& config) {
    return config.load_request.load() != 0 || config.return_to_title_request.load() != 0 ||
           config.host_destroyed.load() != 0 || config.quit_flag.load() != 0;
}

bool AnyListedLayerAnimates(const EngineState& engine, int32_t argc, const ParameterArea& params,
                            const std::function<bool(const GraphicLayer&)>& animating) {
    const GraphicLayerManager* manager = engine.layer_manager;
    if (manager == nullptr) return false;
    // The frame thread changes the animation fields under DrawLock.
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // The count is cut to the capacity of the parameter area, so a larger argc cannot read past
    // it. Numbers without a layer are skipped below.
    const int32_t count = std::min<int32_t>(argc, ParameterArea::kCapacity);
    for (int32_t i = 0; i < count; ++i) {
        const GraphicLayer* layer = manager->FindLayer(params.Number(i));
        if (layer != nullptr && animating(*layer)) return true;
    }
    return false;
}

}  // namespace

void BindLayerCommandScreen(EngineState& engine, LayerCommandScreen screen) {
    engine.command_window = screen.window;
    engine.command_frame_thread = screen.frame_thread;
}

LayerCommandScreen LayerCommandScreenOf(const EngineState& engine) {
    return LayerCommandScreen{engine.command_window, engine.command_frame_thread};
}

void RedrawUnlessSkipping(EngineState& engine) {
    if (engine.config().skip_draw_smooth == 1 && engine.IsSkipping()) return;
    if (WindowBase* window = LayerCommandScreenOf(engine).window) window->RedrawLocked();
}

void WaitForFrame(EngineState& engine) {
    if (FrameThread* frame_thread = LayerCommandScreenOf(engine).frame_thread) {
        frame_thread->WaitFrame();
        return;
    }
    // No frame thread to wake: still let a drawing thread finish what it is doing.
    std::lock_guard<DrawLock> guard(TheDrawLock());
}

void WaitWhileLayersAnimate(EngineState& engine, int32_t argc, const ParameterArea& params,
                            const std::function<bool(const GraphicLayer&)>& animating) {
    const SystemConfig& config = engine.config();
    auto skip_mode_two = [&engine] {
        return engine.top_frame != nullptr && engine.top_frame->skip_mode == 2;
    };
    // The frame thread says when it has drawn a frame (the animations move only then), and
    // requests and inputs say when they change: the wait sleeps until one of them.
    for (;;) {
        // The version is read before the checks. A change that comes between a check and the sleep
        // then differs from `seen` and ends the sleep at once; read afterwards, it would be
        // missed, and the sleep has no timeout.
        const uint64_t seen = platform::SharedStateVersion();
        if (!AnyListedLayerAnimates(engine, argc, params, animating)) break;
        if (RequestStopsWait(config)) break;
        if (skip_mode_two() && engine.IsSkipping()) break;
        platform::WaitForSharedStateChange(seen, platform::kWaitInfinite);
    }
    // Input made during the wait is used up here so that it does not act on what follows. This
    // happens even when nothing was moving and the loop ended on its first pass.
    if (skip_mode_two()) return;
    if (WindowBase* window = LayerCommandScreenOf(engine).window) {
        window->decide_key.Consume();
        window->left_button.Consume();
        window->right_button.Consume();
    }
}

}  // namespace mirt
