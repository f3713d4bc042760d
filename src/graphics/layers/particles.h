#pragma once
// Snow and sakura: the particle image, the spawning of new particles on the particle
// layers, and the switching of the effect on and off. The falling itself is the
// sprite movement of the frame tick (GraphicLayerManager::Tick).
#include <cstdint>

#include "graphics/layers/graphic_layer_manager.h"

namespace mirt {

class GraphicLayer;
class Surface;

// The process-wide particle image: its characters 0..9 are the shapes of the depths
// 0..9. It lives for the whole process, so falling particles never see it freed.
Surface& ParticleImage();

// Step 1 of the frame tick: takes `elapsed_ms` off the spawn countdown and returns how
// many particles are due on each particle layer. Nothing is due while the effect is off
// or for a tick of 0 ms. An interval below 1 counts as 1 ms; at most one layer's worth
// of sprites is due at once, however long the tick.
int32_t TakeParticleSpawns(ParticleState& state, uint32_t elapsed_ms);

// Adds up to `count` particles of `depth` (0 the nearest) to `layer` in the manner of
// state.mode, showing that character of `image`, and makes the layer visible. A layer
// with no free sprite slot takes no more (and shows no message); an image without the
// depth's character spawns nothing. Sakura also turns the wind. Returns the number added.
int32_t SpawnParticles(GraphicLayer& layer, int depth, int32_t count, ParticleState& state,
                       Surface& image);

// Snow on: the spawn area, the particle layers (at most ten; missing layers are
// created) and the interval; the countdown starts at 0. The caller loads the image.
void StartSnow(GraphicLayerManager& manager, int32_t interval, const Rect& area,
               const int32_t* layers, int32_t layer_count);
// Sakura on: as snow over the whole window (0, 0, width, height); each particle layer
// gets a work surface of the window's size (its stencil).
void StartSakura(GraphicLayerManager& manager, int32_t interval, const int32_t* layers,
                 int32_t layer_count, int32_t width, int32_t height);
// Spawning stops; particles already falling fall on until they leave the area.
void StopParticles();
// Spawning stops and every particle layer is hidden and deleted; the table is cleared.
void StopParticlesAndDeleteLayers(GraphicLayerManager& manager);

}  // namespace mirt
