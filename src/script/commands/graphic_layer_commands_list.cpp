// The commands that show, hide, delete, swap, create filter layers, move, copy between
// layers, cache the composed picture and set a layer's text rectangle.
#include <algorithm>
#include <mutex>

#include "graphics/images/blitter.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/window_base.h"
#include "script/commands/graphic_layer_commands.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "shell/saturate.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// The existing layer named by parameter i, or null.
GraphicLayer* ExistingLayer(EngineState& engine, const ParameterArea& params, int i) {
    return engine.layer_manager != nullptr ? engine.layer_manager->FindLayer(params.Number(i)) : nullptr;
}

// Deletes a layer of the engine's manager; the engine forgets it as its text window.
void DeleteLayerOf(EngineState& engine, GraphicLayer* layer) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    if (engine.current_text_layer == layer) engine.current_text_layer = nullptr;
    engine.layer_manager->DeleteLayer(layer->number);
}

// The frame wait of the moving and copying commands, passed over in the fastest
// transition mode.
void WaitForFrameUnlessFastest(EngineState& engine) {
    if (engine.config().transition_mode.load() != 0) WaitForFrame(engine);
}

// Shows or hides the layer named by the only parameter and redraws; the layer, or null
// when there is none.
GraphicLayer* SetShown(EngineState& engine, int32_t argc, const ParameterArea& params, bool shown) {
    if (argc != 1) return nullptr;
    GraphicLayer* layer = ExistingLayer(engine, params, 0);
    if (layer == nullptr) return nullptr;
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        layer->SetVisible(shown);
    }
    RedrawUnlessSkipping(engine);
    return layer;
}

// Copies the source rectangle of one layer's image into another's at (x, y).
void CopyBetweenLayers(EngineState& engine, GraphicLayer& destination, int32_t x, int32_t y,
                       const GraphicLayer& source, int64_t left, int64_t top, int64_t right,
                       int64_t bottom) {
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        BlitPlain(destination.surface, x, y, source.surface, SaturateToInt32(left), SaturateToInt32(top),
                  SaturateToInt32(right), SaturateToInt32(bottom));
        destination.surface.MarkTilesStale(Rect{x, y, SaturateToInt32(int64_t{x} + right - left),
                                                SaturateToInt32(int64_t{y} + bottom - top)});
        const WindowBase* window = LayerCommandScreenOf(engine).window;
        GraphicLayerManager* manager =
            window != nullptr && window->layer_manager() != nullptr ? window->layer_manager()
                                                                    : engine.layer_manager;
        manager->AddDirtyRect(x, y, SaturateToInt32(int64_t{x} + right - left),
                              SaturateToInt32(int64_t{y} + bottom - top));
        // The rectangle is in the layer's image; a layer placed elsewhere or transformed
        // shows the copy somewhere else on the screen.
        if (destination.x != 0.0 || destination.y != 0.0 || destination.IsTransformed())
            destination.Invalidate();
    }
    WaitForFrameUnlessFastest(engine);
}

// GraphicCopy and GraphicCopy2: destination layer, x, y, source layer, then the source
// rectangle as its two corners, or (`sized`) as its corner and its size.
void CopyCommand(EngineState& engine, int32_t argc, const ParameterArea& params, bool sized) {
    if (argc != 8) return;
    GraphicLayer* destination = ExistingLayer(engine, params, 0);
    GraphicLayer* source = ExistingLayer(engine, params, 3);
    if (destination == nullptr || source == nullptr) return;
    const int64_t left = params.Number(4);
    const int64_t top = params.Number(5);
    const int64_t right = sized ? left + params.Number(6) : params.Number(6);
    const int64_t bottom = sized ? top + params.Number(7) : params.Number(7);
    CopyBetweenLayers(engine, *destination, params.Number(1), params.Number(2), *source, left, top, right, bottom);
}

}  // namespace

std::optional<ScriptValue> CommandGraphicShow(EngineState& engine, int32_t argc, ParameterArea& params) {
    SetShown(engine, argc, params, true);
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicHide(EngineState& engine, int32_t argc, ParameterArea& params) {
    SetShown(engine, argc, params, false);
    return std::nullopt;
}

// The layer is hidden (and the screen redrawn) before it goes.
std::optional<ScriptValue> CommandGraphicDelete(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (GraphicLayer* layer = SetShown(engine, argc, params, false)) DeleteLayerOf(engine, layer);
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicSwap(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 2 || engine.layer_manager == nullptr) return std::nullopt;
    GraphicLayerManager& manager = *engine.layer_manager;
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        GraphicLayer* a = manager.FindLayer(params.Number(0));
        GraphicLayer* b = manager.FindLayer(params.Number(1));
        if (a == nullptr && b == nullptr) return std::nullopt;
        // A missing layer stands in empty for the exchange and goes again afterwards, so
        // the existing layer simply takes the other number.
        GraphicLayer* stand_in = nullptr;
        if (a == nullptr) a = stand_in = manager.CreateLayer(params.Number(0));
        if (b == nullptr) b = stand_in = manager.CreateLayer(params.Number(1));
        a->Invalidate();
        b->Invalidate();
        manager.SwapLayers(a, b);
        a->Invalidate();
        b->Invalidate();
        if (stand_in != nullptr) {
            // The stand-in now holds the other layer's former place: the first of its
            // number, which DeleteLayer takes.
            if (manager.FindLayer(stand_in->number) == stand_in) DeleteLayerOf(engine, stand_in);
        }
    }
    RedrawUnlessSkipping(engine);
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicFilter(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 2 || engine.layer_manager == nullptr) return std::nullopt;
    const int32_t number = params.Number(0);
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        if (GraphicLayer* old = engine.layer_manager->FindLayer(number)) DeleteLayerOf(engine, old);
        GraphicLayer* layer = engine.layer_manager->CreateLayer(number);
        layer->visible = true;
        switch (params.Number(1)) {
            case 1: layer->surface.set_type(kSurfaceFilterSepia); break;
            case 2: layer->surface.set_type(kSurfaceFilterGrayscale); break;
            case 3: layer->surface.set_type(kSurfaceFilterNegative); break;
            case 4: layer->surface.set_type(kSurfaceFilterNone); break;
            default: break;
        }
        layer->Invalidate();
    }
    WaitForFrame(engine);
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicMove(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 3) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params, 0);
    if (layer == nullptr) return std::nullopt;
    layer->MoveTo(params.Number(1), params.Number(2));
    WaitForFrameUnlessFastest(engine);
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicCopy(EngineState& engine, int32_t argc, ParameterArea& params) {
    CopyCommand(engine, argc, params, false);
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicCopy2(EngineState& engine, int32_t argc, ParameterArea& params) {
    CopyCommand(engine, argc, params, true);
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicCache(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1 || engine.layer_manager == nullptr) return std::nullopt;
    int32_t width = engine.config().window_width;
    int32_t height = engine.config().window_height;
    if (const WindowBase* window = LayerCommandScreenOf(engine).window) {
        width = window->client_width;
        height = window->client_height;
    }
    engine.layer_manager->Snapshot(params.Number(0), width, height);
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicCacheDelete(EngineState& engine, int32_t argc, ParameterArea&) {
    if (argc == 0 && engine.layer_manager != nullptr) engine.layer_manager->DropSnapshot();
    return std::nullopt;
}

std::optional<ScriptValue> CommandGraphicTextRect(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 5) return std::nullopt;
    GraphicLayer* layer = ExistingLayer(engine, params, 0);
    if (layer == nullptr) return std::nullopt;
    layer->text_rect = Rect{params.Number(1), params.Number(2), params.Number(3), params.Number(4)};
    layer->HomeTextCursor();
    return std::nullopt;
}

}  // namespace mirt
