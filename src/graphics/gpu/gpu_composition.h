#pragma once
// The Direct3D form of the layer composition: the layers of a manager drawn as texture
// tiles into the GPU device's target, from the lowest number to the highest, on the
// frame thread. Filter layers filter the frame drawn so far (as the software filters
// do), zoomed and rotated layers are transformed by their world matrix about the same
// image points the software caches keep in place, sprites are drawn through their
// source rectangles, and a GraphicCache snapshot stands for the layers it holds.
#include <cstdint>

#include "graphics/layers/graphic_layer_manager.h"
#include "platform/gpu_device.h"
#include "platform/gpu_matrix.h"

namespace mirt {

struct SystemConfig;

// Installs the GPU composition as the flag-4 path of GraphicLayerManager::Compose.
void InstallDirect3DComposer();

// The composition itself (frame thread, DrawLock held); false without a device.
bool ComposeDirect3D(GraphicLayerManager& manager, const Rect& clip, int32_t highest, int32_t lowest,
                     uint32_t flags);
// The same on a given device (the device's owner thread).
bool ComposeLayersOn(platform::GpuDevice& device, GraphicLayerManager& manager, int32_t highest, int32_t lowest,
                     uint32_t flags);
// One layer image, one sprite.
void DrawLayerDirect3D(platform::GpuDevice& device, GraphicLayer& layer);
void DrawSpriteDirect3D(platform::GpuDevice& device, GraphicLayer& layer, Sprite& sprite);
// The world matrix of a zoomed or rotated layer drawn at (x, y): the zoom centre and
// the (zoomed) rotation centre are points of the layer image that keep their place.
platform::Matrix4 LayerWorldMatrix(const GraphicLayer& layer);
// 1 (point) for a layer drawn pixel for pixel, 2 (linear) when zoomed, scrolling or
// turned by other than a multiple of half a turn.
int32_t LayerFilterMode(const GraphicLayer& layer);

// The whole Direct3D frame of a redraw on the frame thread: begin, compose, the
// snapshot when requested, present. False when no frame was drawn.
bool RedrawDirect3D(GraphicLayerManager& manager, Surface& target, const Rect& rect);
// Keeps the frame just composed as the snapshot image and clears the request.
bool SnapshotDirect3D(GraphicLayerManager& manager);

// The frame thread's tick while the screen is frozen (no frame is drawn): a snapshot or
// capture request is answered with the picture the window shows, the frame drawn last.
void ServeFrozenScreen(GraphicLayerManager& manager);

// The script thread's wait for a snapshot of the screen (DrawStop, a transition, a
// load): sets the request and waits until the frame thread served it, with the next
// frame or, on a frozen screen, with the picture shown. It also ends when the device
// goes, on the quit or host-destroyed request, or after a second. True when the
// snapshot was taken.
bool WaitForDirect3DSnapshot(GraphicLayerManager& manager, const SystemConfig* config);

}  // namespace mirt
