// The six image-loading commands. Each finds or creates its layer, loads by the shape of
// its parameters (n, file / n, file, mask / n, file, x, y / n, file, mask, x, y), applies
// its surface-type and visibility rules and redraws.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "script/commands/graphic_layer_commands.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// What a masked image becomes after the load.
enum class MaskedBlend { Keep, Additive, Subtractive };
// When the layer is shown or hidden.
enum class Visibility {
    Show,                // shown after a load of a fitting shape
    HideBeforeAndAfter,  // hidden first whatever the count, and again after the load
    HideAfter,           // hidden after a load of a fitting shape only
};

struct LoadVariant {
    MaskedBlend blend;
    Visibility visibility;
};

void LoadColourAndMask(GraphicLayer& layer, const std::string& file, const std::string& mask) {
    if (mask.empty()) {
        layer.LoadImage(file);
        // No mask: the first pixel in memory is the transparent colour. A failed load stays
        // empty rather than a keyed image without pixels.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        if (layer.surface.has_colour_plane()) layer.surface.set_type(kSurfaceColourKey);
        return;
    }
    layer.LoadImageWithMask(file, mask);
}

void ApplyBlend(GraphicLayer& layer, MaskedBlend blend) {
    if (blend == MaskedBlend::Keep) return;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    if (layer.surface.type() != kSurfaceMasked) return;
    layer.surface.set_type(blend == MaskedBlend::Additive ? kSurfaceMaskedAdditive
                                                          : kSurfaceMaskedSubtractive);
}

void SetVisibleLocked(GraphicLayer& layer, bool visible) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    layer.SetVisible(visible);
}

GraphicLayer* FindOrCreateLayer(GraphicLayerManager& manager, int32_t number) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    if (GraphicLayer* layer = manager.FindLayer(number)) return layer;
    return manager.CreateLayer(number);
}

std::optional<ScriptValue> RunLoad(EngineState& engine, int32_t argc, ParameterArea& params,
                                   LoadVariant variant) {
    GraphicLayerManager* manager = engine.layer_manager;
    if (manager == nullptr || argc < 1) return std::nullopt;
    const int32_t number = params.Number(0);
    GraphicLayer* layer = FindOrCreateLayer(*manager, number);
    if (variant.visibility == Visibility::HideBeforeAndAfter) SetVisibleLocked(*layer, false);

    const bool hidden_variant = variant.visibility != Visibility::Show;
    const std::string file = params.Text(1);
    bool loaded = true;
    switch (argc) {
        case 2:
            layer->LoadImage(file);
            break;
        case 3:
            LoadColourAndMask(*layer, file, params.Text(2));
            break;
        case 4:
            layer->LoadImage(file);
            layer->MoveTo(params.Number(2), params.Number(3));
            break;
        case 5:
            if (hidden_variant) layer->MoveTo(params.Number(3), params.Number(4));
            LoadColourAndMask(*layer, file, params.Text(2));
            if (!hidden_variant) layer->MoveTo(params.Number(3), params.Number(4));
            break;
        default:
            loaded = false;
            break;
    }
    if (loaded) {
        ApplyBlend(*layer, variant.blend);
        SetVisibleLocked(*layer, variant.visibility == Visibility::Show);
    }

    const std::vector<int32_t>& opaque = engine.config().sprite_without_graphic_attribute;
    if (std::find(opaque.begin(), opaque.end(), number) != opaque.end()) layer->sprites_opaque = true;
    RedrawUnlessSkipping(engine);
    return std::nullopt;
}

}  // namespace

std::optional<ScriptValue> CommandGraphicLoad(EngineState& engine, int32_t argc, ParameterArea& params) {
    return RunLoad(engine, argc, params, {MaskedBlend::Keep, Visibility::Show});
}

std::optional<ScriptValue> CommandGraphicLoadADD(EngineState& engine, int32_t argc, ParameterArea& params) {
    return RunLoad(engine, argc, params, {MaskedBlend::Additive, Visibility::Show});
}

std::optional<ScriptValue> CommandGraphicLoadSUB(EngineState& engine, int32_t argc, ParameterArea& params) {
    return RunLoad(engine, argc, params, {MaskedBlend::Subtractive, Visibility::Show});
}

std::optional<ScriptValue> CommandGraphicLoadHide(EngineState& engine, int32_t argc, ParameterArea& params) {
    return RunLoad(engine, argc, params, {MaskedBlend::Keep, Visibility::HideBeforeAndAfter});
}

std::optional<ScriptValue> CommandGraphicLoadHideADD(EngineState& engine, int32_t argc,
                                                     ParameterArea& params) {
    return RunLoad(engine, argc, params, {MaskedBlend::Additive, Visibility::HideAfter});
}

std::optional<ScriptValue> CommandGraphicLoadHideSUB(EngineState& engine, int32_t argc,
                                                     ParameterArea& params) {
    return RunLoad(engine, argc, params, {MaskedBlend::Subtractive, Visibility::HideAfter});
}

}  // namespace mirt
