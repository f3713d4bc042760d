#pragma once
// Drawing texture tiles on the GPU device (frame thread): the pages of a Surface's
// tiles become textures, stale texels are sent with one block write per page, and the
// Surface is drawn whole or through a source rectangle with a transmittance, a world
// matrix and a filter mode, by its type: colour with alpha blending (types 1 to 3),
// the rule programs (rule modes 1 and 2), or the copy-then-add / copy-then-subtract
// passes of the masked additive and subtractive types.
#include <cstdint>

#include "graphics/gpu/texture_tiles.h"
#include "platform/gpu_device.h"
#include "platform/gpu_matrix.h"

namespace mirt {

// Filter modes of a draw: 0 and 1 point (smooth in full screen with keep-resolution),
// 2 linear, 3 anisotropic; others leave the texture's filter as it was.
inline constexpr int32_t kFilterModeDefault = 0;
inline constexpr int32_t kFilterModePoint = 1;
inline constexpr int32_t kFilterModeLinear = 2;
inline constexpr int32_t kFilterModeAnisotropic = 3;

struct TileDrawOptions {
    float transmittance = 0.0f;
    const platform::Matrix4* world = nullptr;
    int32_t filter_mode = kFilterModePoint;
    bool smooth_default = false;  // modes 0 and 1 draw smoothly (fit full screen)
};

// Brings the Surface's page textures up to date on `device` (makes them, writes the
// stale block); false when the Surface has no tiles to draw.
bool PrepareTileTextures(platform::GpuDevice& device, Surface& surface);
// The whole Surface with its top-left at (x, y).
void DrawTiles(platform::GpuDevice& device, Surface& surface, float x, float y,
               const TileDrawOptions& options);
// The source rectangle of the Surface with its top-left at (x, y).
void DrawTilesClipped(platform::GpuDevice& device, Surface& surface, float x, float y, const Rect& source,
                      const TileDrawOptions& options);
// Deletes the textures of dropped tiles (call once per frame on the device's thread).
void ReleaseQueuedTextures(platform::GpuDevice& device);

}  // namespace mirt
