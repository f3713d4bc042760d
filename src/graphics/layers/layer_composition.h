#pragma once
// Layer composition: turns a manager's layer list into a picture. The software path
// draws every layer and its sprites from the lowest number to the highest into a target
// Surface with the blitter, limited to a clip rectangle; zoomed and rotated layers are
// drawn from cache images that are re-rendered only when their parameters change.
// The composition itself is GraphicLayerManager::Compose (graphic_layer_manager.h).
#include <cstdint>

#include "graphics/layers/graphic_layer.h"

namespace mirt {

class GraphicLayerManager;

// Whether Direct3D drawing is active (the display device has its device). Then a
// composition without the Direct3D or software-in-Direct3D flag does nothing, the
// GraphicCache snapshot is not made and the particle layers are not drawn alone.
void SetDirect3DDrawingActive(bool active);
bool Direct3DDrawingActive();

// The GPU composition (composition flag 4), installed by the display device; without
// one a flag-4 composition draws nothing.
using Direct3DComposer = bool (*)(GraphicLayerManager& manager, const Rect& clip, int32_t highest,
                                  int32_t lowest, uint32_t flags);
void SetDirect3DComposer(Direct3DComposer composer);

// Whether a composition with these flags draws the layer: visible, and not a particle
// layer when those are left out.
bool ComposesLayer(const GraphicLayer& layer, uint32_t flags);
// Calls draw(sprite) for every sprite of the layer that a composition draws, in slot
// order.
template <typename Draw>
void ForEachDrawnSprite(GraphicLayer& layer, Draw&& draw) {
    for (int32_t i = 0; i < layer.sprite_count; ++i) {
        Sprite* sprite = layer.sprites[static_cast<size_t>(i)];
        if (sprite != nullptr && sprite->image != nullptr && sprite->visible) draw(*sprite);
    }
}

// The transmittance level 0..255 of a layer transmittance 0..1000 (255 draws nothing).
int32_t TransmittanceLevel(double transmittance);

// Re-renders the zoom and rotation caches of a transformed layer when one of their
// parameters changed, and sets its draw offset (the caller holds DrawLock).
void UpdateTransformCaches(GraphicLayer& layer);

}  // namespace mirt
