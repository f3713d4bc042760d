/*
 * Draws a manager's layers through the GPU and hands a picture of the result to a waiting thread.
 * RedrawDirect3D begins a frame, calls the manager's Compose, which comes back through the
 * installed hook to ComposeDirect3D, then serves a pending snapshot and presents. The waiting
 * thread and the frame thread meet in snapshot_request and the snapshot serial: the waiter sets
 * the request, the frame thread clears it once the picture is kept.
 */
#include "graphics/gpu/gpu_composition.h"

#include <cmath>

#include "graphics/gpu/display_device.h"
#include "graphics/gpu/tile_textures.h"
#include "graphics/layers/layer_composition.h"
#include "shell/system_config.h"

namespace mirt {

namespace {

// Radians per angle unit: 1000 units are half a turn, so an angle of 500 gives about 1.5708, a
// quarter turn.
constexpr float kThousandthPiF = 0.0031415926535897933f;
constexpr uint32_t kSnapshotPollMs = 10;
constexpr uint32_t kSnapshotWaitMs = 1000;

// The negated test also sends a NaN to 0, which a plain t <= 0.0 would let through.
float Clamp1000(double t) {
    if (!(t > 0.0)) return 0.0f;
    if (t >= 1000.0) return 1000.0f;
    return static_cast<float>(t);
}

platform::GpuProgram FilterProgram(int32_t kind) {
    if (kind == kSurfaceFilterSepia) return platform::GpuProgram::kFilterSepia;
    if (kind == kSurfaceFilterGrayscale) return platform::GpuProgram::kFilterGrayscale;
    return platform::GpuProgram::kFilterNegative;
}

bool SmoothDefault() { return DisplayDevice::fit() && DisplayDevice::full_screen_request(); }

}  // namespace

// RedrawDirect3D reaches ComposeDirect3D only through this hook, so it must be set before the
// first Direct3D redraw.
void InstallDirect3DComposer() { SetDirect3DComposer(&ComposeDirect3D); }

int32_t LayerFilterMode(const GraphicLayer& layer) {
    // The fraction is dropped before the test: 500.7 counts as 500 and, unzoomed and unscrolled,
    // gives point filtering; 250 gives linear.
    const int32_t angle = TruncateToInt(layer.angle);
    if (!layer.zoom_on && angle % 500 == 0 && layer.scroll_mode == 0) return kFilterModePoint;
    return kFilterModeLinear;
}

platform::Matrix4 LayerWorldMatrix(const GraphicLayer& layer) {
    using namespace platform;
    const float x = static_cast<float>(layer.x - layer.origin_x);
    const float y = static_cast<float>(layer.y - layer.origin_y);
    Matrix4 world = MatrixIdentity();
    // Screen point of the rotation centre once the zoom has acted on the image.
    double pivot_x = x + layer.rotation_centre_x;
    double pivot_y = y + layer.rotation_centre_y;
    if (layer.zoom_on) {
        const float cx = x + static_cast<float>(layer.zoom_centre_x);
        const float cy = y + static_cast<float>(layer.zoom_centre_y);
        world = MatrixMultiply(world, MatrixTranslation(-cx, -cy, 0.0f));
        world = MatrixMultiply(world, MatrixScaling(static_cast<float>(layer.zoom_x), static_cast<float>(layer.zoom_y), 1.0f));
        world = MatrixMultiply(world, MatrixTranslation(cx, cy, 0.0f));
        // The rotation centre moves with the zoom. With x 100, zoom centre 10, rotation centre 30
        // and zoom 2, cx is 110 and the pivot 110 + 20 * 2 = 150, where the scaling above puts
        // that image point.
        pivot_x = cx + (layer.rotation_centre_x - layer.zoom_centre_x) * layer.zoom_x;
        pivot_y = cy + (layer.rotation_centre_y - layer.zoom_centre_y) * layer.zoom_y;
    }
    if (layer.angle != 0.0) {
        const float px = static_cast<float>(pivot_x);
        const float py = static_cast<float>(pivot_y);
        // The turn is appended after the zoom, so its pivot must be given in zoomed screen
        // coordinates.
        world = MatrixMultiply(world, MatrixTranslation(-px, -py, 0.0f));
        world = MatrixMultiply(world, MatrixRotationZ(static_cast<float>(layer.angle) * kThousandthPiF));
        world = MatrixMultiply(world, MatrixTranslation(px, py, 0.0f));
    }
    return world;
}

void DrawLayerDirect3D(platform::GpuDevice& device, GraphicLayer& layer) {
    Surface& surface = layer.surface;
    layer.transmittance_level = TransmittanceLevel(layer.transmittance);
    TileDrawOptions options;
    options.transmittance = Clamp1000(layer.transmittance);
    options.smooth_default = SmoothDefault();
    if (layer.IsTransformed()) {
        const platform::Matrix4 world = LayerWorldMatrix(layer);
        // The options hold only a pointer to the matrix, so the draw has to happen inside this
        // block.
        options.world = &world;
        options.filter_mode = LayerFilterMode(layer);
        DrawTiles(device, surface, static_cast<float>(layer.x - layer.origin_x),
                  static_cast<float>(layer.y - layer.origin_y), options);
        return;
    }
    // Drawn pixel for pixel at the truncated position, as the software drawing does.
    options.filter_mode = LayerFilterMode(layer);
    DrawTiles(device, surface, static_cast<float>(TruncateToInt(layer.x)), static_cast<float>(TruncateToInt(layer.y)),
              options);
}

void DrawSpriteDirect3D(platform::GpuDevice& device, GraphicLayer& layer, Sprite& sprite) {
    Surface* image = sprite.image;
    if (image == nullptr) return;
    // The fill writes the sprite's colour into the image itself, so it must come before the tiles
    // are drawn from it.
    if (sprite.kind == kSpriteOriginalFont) image->FillRect(sprite.source_rect, sprite.color);
    TileDrawOptions options;
    options.transmittance = layer.sprites_opaque ? 0.0f : Clamp1000(layer.transmittance);
    options.smooth_default = SmoothDefault();
    // Sprites keep their place and size on a zoomed or turned layer, as in software.
    options.filter_mode = kFilterModePoint;
    // The sum is truncated once, not term by term: 10.6 - 0 + 5 gives 15.
    const int32_t x = TruncateToInt(layer.x - layer.origin_x + sprite.x);
    const int32_t y = TruncateToInt(layer.y - layer.origin_y + sprite.y);
    DrawTilesClipped(device, *image, static_cast<float>(x), static_cast<float>(y), sprite.source_rect, options);
}

bool ComposeDirect3D(GraphicLayerManager& manager, const Rect&, int32_t highest, int32_t lowest, uint32_t flags) {
    platform::GpuDevice* device = DisplayDevice::ThreadDevice();
    if (device == nullptr) return false;
    return ComposeLayersOn(*device, manager, highest, lowest, flags);
}

bool ComposeLayersOn(platform::GpuDevice& gpu, GraphicLayerManager& manager, int32_t highest, int32_t lowest,
                     uint32_t flags) {
    platform::GpuDevice* device = &gpu;
    // The walk relies on the list being in ascending number order: it skips to the first layer in
    // range and stops at the first one above it.
    GraphicLayer* layer = manager.first();
    while (layer != nullptr && layer->number < lowest) layer = layer->next;
    // Used only when composition starts at the very bottom; for a partial range the picture would
    // bring in layers below lowest.
    if (const Surface* cache = manager.snapshot(); cache != nullptr && lowest == kLowestLayerNumber) {
        // The GraphicCache picture stands for every layer up to its top. Its tiles are a
        // cache of the image, kept beside it.
        TileDrawOptions options;
        DrawTiles(*device, const_cast<Surface&>(*cache), 0.0f, 0.0f, options);
        while (layer != nullptr && layer->number <= manager.snapshot_top()) layer = layer->next;
    }
    for (; layer != nullptr && layer->number <= highest; layer = layer->next) {
        if (!ComposesLayer(*layer, flags)) continue;
        const int32_t kind = layer->surface.type();
        // A filter changes what is already in the target, so layers above it, and its own sprites
        // drawn next, keep their colours.
        if (kind >= kSurfaceFilterSepia) {
            if (kind <= kSurfaceFilterNegative) device->FilterTarget(FilterProgram(kind));
        } else {
            DrawLayerDirect3D(*device, *layer);
        }
        ForEachDrawnSprite(*layer, [&](Sprite& sprite) { DrawSpriteDirect3D(*device, *layer, sprite); });
    }
    return true;
}

bool SnapshotDirect3D(GraphicLayerManager& manager) {
    DisplayDevice::TakeSnapshot();
    // Cleared only after the picture is taken: WaitForDirect3DSnapshot compares the serial as soon
    // as it sees the request gone, and would report failure if the flag fell first.
    manager.snapshot_request.store(false);
    return true;
}

bool RedrawDirect3D(GraphicLayerManager& manager, Surface& target, const Rect& rect) {
    if (DisplayDevice::ThreadDevice() == nullptr) return false;
    // When no frame can be begun, a pending request stays set for a later tick, while Present
    // still runs.
    if (DisplayDevice::BeginFrame(manager.view_offset_x, manager.view_offset_y, manager.view_offset_z)) {
        manager.Compose(target, rect, kHighestLayerNumber, kLowestLayerNumber, kComposeDirect3D);
        if (manager.snapshot_request.load()) SnapshotDirect3D(manager);
    }
    DisplayDevice::Present();
    return true;
}

void ServeFrozenScreen(GraphicLayerManager& manager) {
    if (DisplayDevice::ThreadDevice() == nullptr) return;
    if (manager.snapshot_request.load()) SnapshotDirect3D(manager);
    DisplayDevice::ServeCaptureFromTarget();
}

bool WaitForDirect3DSnapshot(GraphicLayerManager& manager, const SystemConfig* config) {
    if (!DisplayDevice::HasDevice()) return false;
    // Read before the request is set; a snapshot served in between would otherwise already be
    // counted and look like none.
    const uint32_t before = DisplayDevice::snapshot_serial();
    manager.snapshot_request.store(true);
    DisplayDevice::RequestRedraw();
    // Waited in real time: the frame thread runs on the real clock whatever clock the
    // calling thread has.
    for (uint32_t waited = 0; manager.snapshot_request.load(); waited += kSnapshotPollMs) {
        // Each round counts as 10 ms however long it really waited, so the loop gives up after at
        // most 100 waits.
        const bool give_up = !DisplayDevice::HasDevice() ||
                             (config != nullptr && (config->quit_flag.load() != 0 || config->host_destroyed.load() != 0)) ||
                             waited >= kSnapshotWaitMs;
        if (give_up) {
            // Withdraws the request so that no later frame takes a snapshot for a caller that has
            // left.
            manager.snapshot_request.store(false);
            return false;
        }
        DisplayDevice::WaitSnapshotTaken(kSnapshotPollMs);
    }
    // A cleared request alone proves nothing, since another waiter giving up clears the same flag;
    // only a changed serial does.
    return DisplayDevice::snapshot_serial() != before;
}

}  // namespace mirt
