/*
 * Shows the old screen on a layer of its own while the caller fades or moves it away.
 * TakeOldPicture and RuleImageForWindow supply the pixels, Begin puts them into the layer's tiles,
 * and End or the destructor removes the layer. The layer is looked up by number under the draw
 * lock on each call instead of being kept as a pointer, so a layer deleted elsewhere is simply not
 * found.
 */
#include "graphics/gpu/transition_layer.h"

#include <mutex>

#include "graphics/gpu/display_device.h"
#include "graphics/gpu/gpu_composition.h"
#include "graphics/gpu/texture_tiles.h"
#include "graphics/images/blitter.h"
#include "graphics/layers/frame_thread.h"

namespace mirt {

// Waits for a new snapshot only if the present one doesn't show the screen. Without a device it
// returns false and leaves the outputs alone.
bool TakeOldPicture(GraphicLayerManager& manager, const SystemConfig* config, std::vector<uint32_t>* pixels,
                    int32_t* width, int32_t* height) {
    if (!DisplayDevice::HasDevice()) return false;
    if (!DisplayDevice::SnapshotShowsScreen()) WaitForDirect3DSnapshot(manager, config);
    return DisplayDevice::SnapshotImage(pixels, width, height);
}

bool RuleImageForWindow(const Surface& rule, int32_t width, int32_t height, std::vector<uint32_t>* pixels) {
    if (pixels == nullptr || !rule.has_colour_plane() || width <= 0 || height <= 0) return false;
    Surface source;
    if (!source.Create(rule.width(), rule.height(), 32)) return false;
    std::copy(rule.pixels(), rule.pixels() + rule.pixel_count(), source.pixels());
    Surface stretched;
    if (!stretched.Create(width, height, 32)) return false;
    // Equal sizes are copied directly, which keeps each rule value exact.
    if (rule.width() == width && rule.height() == height) {
        std::copy(source.pixels(), source.pixels() + source.pixel_count(), stretched.pixels());
    } else {
        StretchBlit(stretched, 0, 0, width, height, source, 0, 0, source.width(), source.height());
    }
    // Written only after every step has succeeded, so a failure leaves the caller's pixels
    // unchanged.
    pixels->assign(stretched.pixels(), stretched.pixels() + stretched.pixel_count());
    return true;
}

std::unique_ptr<TransitionLayer> TransitionLayer::Begin(GraphicLayerManager& manager, int32_t width, int32_t height,
                                                        const std::vector<uint32_t>& old_picture, int32_t picture_width,
                                                        int32_t picture_height, const std::vector<uint32_t>* rule,
                                                        int32_t rule_width, int32_t rule_height, int32_t rule_mode) {
    // Held throughout, so code that takes the draw lock cannot see a half-prepared layer.
    std::lock_guard<DrawLock> guard(TheDrawLock());
    GraphicLayer* layer = manager.FindLayer(kTransitionLayerNumber);
    if (layer == nullptr) layer = manager.CreateLayer(kTransitionLayerNumber);
    if (layer == nullptr) return nullptr;
    if (layer->surface.width() != width || layer->surface.height() != height || !layer->surface.has_colour_plane()) {
        if (!layer->surface.Create(width, height, 32)) {
            manager.DeleteLayer(kTransitionLayerNumber);
            return nullptr;
        }
    }
    // From here on, destroying the result deletes the layer; the failure above has to do so
    // itself.
    std::unique_ptr<TransitionLayer> result(new TransitionLayer(manager));
    layer->x = 0;
    layer->y = 0;
    layer->transmittance = 0;
    // The type is set before the picture is stored, because the store records it and a later
    // change would re-make the texels. The rule mode is reset because the layer may be a reused
    // one.
    layer->surface.set_type(kSurfaceOpaque);
    layer->surface.set_rule_mode(kRuleNone);
    if (!old_picture.empty() &&
        old_picture.size() >= static_cast<size_t>(picture_width) * static_cast<size_t>(picture_height))
        TilesFromSnapshot(layer->surface, old_picture.data(), picture_width, picture_height);
    // The rule must follow the picture, which sets alpha to 255 and creates the tiles whose alpha
    // is replaced here.
    if (rule != nullptr && !rule->empty() &&
        rule->size() >= static_cast<size_t>(rule_width) * static_cast<size_t>(rule_height)) {
        SetTileAlphaFromImage(layer->surface, rule->data(), rule_width, rule_height);
        // Every mode other than soft counts as hard.
        layer->surface.set_rule_mode(rule_mode == kRuleSoft ? kRuleSoft : kRuleHard);
    }
    layer->SetVisible(true);
    return result;
}

TransitionLayer::~TransitionLayer() { End(); }

void TransitionLayer::SetTransmittance(double transmittance) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    if (GraphicLayer* layer = manager_.FindLayer(kTransitionLayerNumber)) layer->transmittance = transmittance;
}

void TransitionLayer::SetPosition(double x, double y) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    if (GraphicLayer* layer = manager_.FindLayer(kTransitionLayerNumber)) {
        layer->x = x;
        layer->y = y;
    }
}

void TransitionLayer::End() {
    // After an explicit End the destructor does nothing; otherwise it could delete the layer of a
    // later transition, which has the same number.
    if (ended_) return;
    ended_ = true;
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        manager_.DeleteLayer(kTransitionLayerNumber);
        manager_.MarkAllDirty();
    }
    // Called after the block has released the draw lock.
    DisplayDevice::RequestRedraw();
}

}  // namespace mirt
