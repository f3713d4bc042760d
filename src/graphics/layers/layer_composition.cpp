/*
 * Draws a manager's sorted layer list into a surface in software, from low numbers to high.
 * Compose does the drawing; the whole-stack, snapshot, particle and stencil methods call it with
 * their own number range and flags. Within a layer the image comes first, taken from the zoom or
 * rotation cache when the layer is transformed, and the sprites follow with the transmittance
 * level that the image step stored. BuildParticleStencils fills the work surfaces that DrawSprite
 * cuts particles with during DrawParticleLayers, so it has to run first for the stencils to count.
 * While Direct3D drawing is active, Compose refuses calls that carry neither Direct3D flag.
 */
#include "graphics/layers/layer_composition.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "graphics/images/blitter.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"

namespace mirt {

namespace {

// Layer angles count thousandths of a half turn: 500 becomes 1.5708 radians, a quarter turn.
constexpr double kThousandthPi = 0.0031415926535897933;
constexpr uint32_t kWhite = 0x00FFFFFF;

std::atomic<bool> g_direct3d_drawing{false};
std::atomic<Direct3DComposer> g_direct3d_composer{nullptr};

bool HasMaskKind(int32_t kind) {
    return kind == kSurfaceMasked || kind == kSurfaceMaskedAdditive ||
           kind == kSurfaceMaskedSubtractive;
}

// The doubles are compared exactly, which works because the cached values are plain copies of the
// layer's. The source picture is not part of the test: with equal parameters the caches count as
// valid until caches_built is cleared.
bool CachesValid(const GraphicLayer& layer) {
    return layer.caches_built && layer.cached_zoom_on == layer.zoom_on &&
           layer.cached_zoom_x == layer.zoom_x && layer.cached_zoom_y == layer.zoom_y &&
           layer.cached_zoom_centre_x == layer.zoom_centre_x &&
           layer.cached_zoom_centre_y == layer.zoom_centre_y &&
           layer.cached_angle == layer.angle &&
           layer.cached_rotation_centre_x == layer.rotation_centre_x &&
           layer.cached_rotation_centre_y == layer.rotation_centre_y;
}

// Makes `cache` a 32-bit surface of width x height, keeping it when the size matches.
bool SizeCache(Surface& cache, int32_t width, int32_t height) {
    // A kept surface still holds its old pixels, so the caller has to overwrite or mask out each
    // of them. On failure the cache stays released, which DrawLayerImage takes as nothing to draw.
    if (cache.has_colour_plane() && cache.width() == width && cache.height() == height) return true;
    cache.Release();
    if (width <= 0 || height <= 0 || !SurfaceSizeAllowed(width, height)) return false;
    return cache.Create(width, height, 32);
}

// The scaled size is truncated, so a 101 pixel wide image at zoom 0.5 gives a cache 50 wide, and a
// zoom that truncates to 0 leaves no cache.
void RenderZoomCache(GraphicLayer& layer) {
    Surface& source = layer.surface;
    const int32_t w = TruncateToInt(static_cast<double>(source.width()) * layer.zoom_x);
    const int32_t h = TruncateToInt(static_cast<double>(source.height()) * layer.zoom_y);
    Surface& cache = layer.zoom_cache;
    if (!SizeCache(cache, w, h) || !source.has_colour_plane()) {
        cache.Release();
        return;
    }
    const int32_t kind = source.type();
    // The source counts as opaque while it is stretched, so its colours are copied as they are
    // instead of being blended through its mask. The real kind is put back at the end and passed
    // on to the cache.
    source.set_type(kSurfaceOpaque);
    StretchBlit(cache, 0, 0, w, h, source, 0, 0, source.width(), source.height());
    // The mask is scaled by the same blit: with the planes of both surfaces swapped, the mask
    // stands where the colours are read and written. Both swaps must be undone before anything
    // else uses the surfaces.
    if (HasMaskKind(kind) && source.has_mask_plane() && cache.CreateMaskPlane()) {
        source.SwapPlanes();
        cache.SwapPlanes();
        cache.set_type(kSurfaceOpaque);
        StretchBlit(cache, 0, 0, w, h, source, 0, 0, source.width(), source.height());
        cache.SwapPlanes();
        source.SwapPlanes();
    }
    source.set_type(kind);
    cache.set_type(kind);
}

// Walks the destination pixels and turns each position back to a source position, so the result
// has no holes. The square's side is the diagonal plus one, so the picture fits at any angle: 30 x
// 40 gives d = 50 + 1 = 51, half = 25.5 and margins of 10.5 and 5.5.
void RenderRotationCache(GraphicLayer& layer, Surface& source) {
    const int64_t w = source.width();
    const int64_t h = source.height();
    const double d = std::sqrt(SumOfSquares(w, h)) + 1.0;
    const int32_t side = TruncateToInt(d);
    Surface& cache = layer.rotation_cache;
    if (!SizeCache(cache, side, side) || !source.has_colour_plane() || !cache.CreateMaskPlane()) {
        cache.Release();
        return;
    }
    const double half = d / 2.0;
    const double theta = layer.angle * kThousandthPi;
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    // Evaluated in the order of the formula, so the truncated positions match it.
    const double margin_x = (d - static_cast<double>(w)) / 2.0;
    const double margin_y = (d - static_cast<double>(h)) / 2.0;
    const int32_t kind = source.type();
    // A mask plane counts only for the masked kinds. For other kinds the pixels inside the picture
    // get mask 0, which shows them fully.
    const bool source_mask = HasMaskKind(kind) && source.has_mask_plane();
    const uint32_t* src = source.pixels();
    const uint32_t* src_mask = source.mask();
    uint32_t* dst = cache.pixels();
    uint32_t* dst_mask = cache.mask();
    // Rows are walked in storage order (bottom-up) in both images, so a positive angle
    // turns the picture clockwise on the screen.
    for (int32_t j = 0; j < side; ++j) {
        const double dy = j - half;
        for (int32_t i = 0; i < side; ++i) {
            const double dx = i - half;
            const int32_t sx = TruncateToInt(c * dx - s * dy + half - margin_x);
            const int32_t sy = TruncateToInt(s * dx + c * dy + half - margin_y);
            const size_t at = static_cast<size_t>(j) * static_cast<size_t>(side) + static_cast<size_t>(i);
            const bool inside = sx >= 0 && sy >= 0 && sx < w && sy < h;
            if (!inside) {
                // White in the mask hides the pixel. Its colour is not written and may be left
                // from an earlier angle, so the mask value alone keeps it off the screen.
                dst_mask[at] = kWhite;
                continue;
            }
            const size_t from = static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx);
            dst[at] = src[from];
            dst_mask[at] = source_mask ? src_mask[from] : 0;
        }
    }
    // The corners around the turned picture need the mask, so the cache is of the masked kind
    // whatever the source was.
    cache.set_type(kSurfaceMasked);
}

}  // namespace

void SetDirect3DDrawingActive(bool active) { g_direct3d_drawing.store(active, std::memory_order_relaxed); }
bool Direct3DDrawingActive() { return g_direct3d_drawing.load(std::memory_order_relaxed); }
void SetDirect3DComposer(Direct3DComposer composer) { g_direct3d_composer.store(composer); }

bool ComposesLayer(const GraphicLayer& layer, uint32_t flags) {
    if (!layer.visible) return false;
    return !((flags & kComposeSkipParticles) && ParticleLayers().Contains(layer.number));
}

// Level 255 is reached only from 1000 upwards: 500 gives 127 and 999.9 gives 254, so a layer just
// short of full transmittance is still drawn.
int32_t TransmittanceLevel(double transmittance) {
    if (transmittance < 0.0) return 0;
    if (transmittance >= 1000.0) return 255;
    return TruncateToInt(transmittance * 0.255);
}

// Zoom is rendered before rotation because the rotation reads the zoomed image when zoom is on.
// The parameters are recorded even if a render failed, so a cache that could not be made is not
// tried again on each draw, only after a parameter changes.
void UpdateTransformCaches(GraphicLayer& layer) {
    const bool valid = CachesValid(layer);
    if (!valid) {
        Surface* rotation_source = &layer.surface;
        if (layer.zoom_on) {
            RenderZoomCache(layer);
            rotation_source = &layer.zoom_cache;
        }
        if (layer.angle != 0.0) RenderRotationCache(layer, *rotation_source);
    }
    // The offsets follow from the same arithmetic the dirty rectangle uses.
    const TransformedPlacement placement = layer.ComputeTransformedPlacement();
    layer.draw_offset_x = placement.draw_offset_x;
    layer.draw_offset_y = placement.draw_offset_y;
    layer.cached_zoom_on = layer.zoom_on;
    layer.cached_zoom_x = layer.zoom_x;
    layer.cached_zoom_y = layer.zoom_y;
    layer.cached_zoom_centre_x = layer.zoom_centre_x;
    layer.cached_zoom_centre_y = layer.zoom_centre_y;
    layer.cached_angle = layer.angle;
    layer.cached_rotation_centre_x = layer.rotation_centre_x;
    layer.cached_rotation_centre_y = layer.rotation_centre_y;
    layer.caches_built = true;
}

void GraphicLayerManager::DrawLayerImage(GraphicLayer& layer, Surface& target, const Rect& clip,
                                         uint32_t flags) {
    // The level is stored before the early return because DrawSprite reads it: a layer without a
    // picture still passes its transmittance to its sprites.
    layer.transmittance_level = TransmittanceLevel(layer.transmittance);
    if (layer.transmittance_level == 255 || !layer.surface.has_colour_plane()) return;
    const Surface* image = &layer.surface;
    int32_t x = TruncateToInt(layer.x);
    int32_t y = TruncateToInt(layer.y);
    if (layer.IsTransformed()) {
        UpdateTransformCaches(layer);
        // The rotation cache already contains the zoom, so it wins when both are in effect. With
        // angle 0 it may hold an old picture, which is then not looked at.
        image = layer.angle != 0.0 ? &layer.rotation_cache : &layer.zoom_cache;
        if (!image->has_colour_plane()) return;
        x = TruncateToInt(layer.x - layer.draw_offset_x);
        y = TruncateToInt(layer.y - layer.draw_offset_y);
    }
    const int32_t w = image->width();
    const int32_t h = image->height();
    if (flags & kComposeSilhouette)
        BlitSilhouetteClipped(target, x, y, *image, 0, 0, w, h, clip, layer.transmittance_level);
    else
        BlitClipped(target, x, y, *image, 0, 0, w, h, clip, layer.transmittance_level);
    // The sums are made in 64 bits and capped, since a position near INT32_MAX plus the width
    // would overflow. The stored rectangle is the full one, not cut to the clip, and it keeps its
    // former value when nothing was drawn.
    const int64_t right = static_cast<int64_t>(x) + w;
    const int64_t bottom = static_cast<int64_t>(y) + h;
    layer.last_drawn_rect = Rect{x, y, static_cast<int32_t>(right > INT32_MAX ? INT32_MAX : right),
                                 static_cast<int32_t>(bottom > INT32_MAX ? INT32_MAX : bottom)};
}

void GraphicLayerManager::DrawSprite(GraphicLayer& layer, Sprite& sprite, Surface& target,
                                     uint32_t flags) {
    Surface* image = sprite.image;
    if (image == nullptr) return;
    // Paints the sprite's current colour into its area of the image before each blit.
    if (sprite.kind == kSpriteOriginalFont) image->FillRect(sprite.source_rect, sprite.color);
    int32_t transmittance = 0;
    if (layer.transmittance <= 0.0) transmittance = 0;
    else if (layer.transmittance < 1000.0) transmittance = layer.transmittance_level;
    else transmittance = 255;
    // This overrides the layer's level, so such sprites stay visible even at transmittance 1000,
    // where the layer's own image is skipped.
    if (layer.sprites_opaque) transmittance = 0;
    // The origin shifts the sprites only; DrawLayerImage places the image without it.
    const int32_t x = TruncateToInt(layer.x - layer.origin_x + sprite.x);
    const int32_t y = TruncateToInt(layer.y - layer.origin_y + sprite.y);
    const Rect& src = sprite.source_rect;
    // solo_draw is on only while DrawParticleLayers draws the layer. Without a work surface the
    // sprite falls through to the ordinary blits.
    if (layer.solo_draw && layer.work_surface.has_colour_plane())
        BlitThroughStencil(target, x, y, *image, src.left, src.top, src.right, src.bottom,
                           transmittance, layer.work_surface);
    else if (flags & kComposeSilhouette)
        BlitSilhouette(target, x, y, *image, src.left, src.top, src.right, src.bottom, transmittance);
    else
        Blit(target, x, y, *image, src.left, src.top, src.right, src.bottom, transmittance);
}

bool GraphicLayerManager::Compose(Surface& target, const Rect& clip, int32_t highest,
                                  int32_t lowest, uint32_t flags) {
    const bool direct3d = Direct3DDrawingActive();
    if (direct3d && !(flags & (kComposeDirect3D | kComposeSoftwareInD3D))) return false;
    if (RectIsEmpty(clip) && !direct3d) return false;
    // Tiles and shaders are drawn by the display device's path.
    if (flags & kComposeDirect3D) {
        // The pointer is loaded once, so the test and the call see the same composer even if it is
        // replaced in between. GPU compositions return here and are not counted.
        const Direct3DComposer composer = g_direct3d_composer.load();
        return composer != nullptr ? composer(*this, clip, highest, lowest, flags) : false;
    }
    ++composition_count_;

    GraphicLayer* layer = first_;
    while (layer != nullptr && layer->number < lowest) layer = layer->next;
    // The GraphicCache stands for the layers up to its top, but only in a composition
    // of the whole stack: partial ones (particle layers, stencils) draw their own layers.
    if (snapshot_ != nullptr && lowest == kLowestLayerNumber && !(flags & kComposeSilhouette)) {
        // With a snapshot up to number 10 and layers 5, 10 and 20, the snapshot is copied and only
        // layer 20 is drawn over it.
        BlitClipped(target, 0, 0, *snapshot_, 0, 0, snapshot_->width(), snapshot_->height(), clip, 0);
        while (layer != nullptr && layer->number <= snapshot_top_) layer = layer->next;
        if (layer == nullptr) return true;
    }
    for (; layer != nullptr && layer->number <= highest; layer = layer->next) {
        if (!ComposesLayer(*layer, flags)) continue;
        const int32_t kind = layer->surface.type();
        // A filter layer changes what is already in the target, so it affects the layers below it
        // but neither its own sprites nor the layers above.
        if (kind >= kSurfaceFilterSepia) {
            if (kind == kSurfaceFilterSepia) FilterSepia(target, clip);
            else if (kind == kSurfaceFilterGrayscale) FilterGrayscale(target, clip);
            else if (kind == kSurfaceFilterNegative) FilterNegative(target, clip);
        } else {
            DrawLayerImage(*layer, target, clip, flags);
        }
        ForEachDrawnSprite(*layer, [&](Sprite& sprite) { DrawSprite(*layer, sprite, target, flags); });
    }
    return true;
}

bool GraphicLayerManager::ComposeAll(Surface& target, const Rect& clip) {
    return Compose(target, clip, kHighestLayerNumber, kLowestLayerNumber, 0);
}

bool GraphicLayerManager::ComposeAllLocked(Surface& target, const Rect& clip) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    return ComposeAll(target, clip);
}

bool GraphicLayerManager::Snapshot(int32_t top, int32_t width, int32_t height) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // The old snapshot goes first; otherwise Compose would start from it instead of drawing the
    // layers anew. If the surface cannot be created, there is simply no snapshot and the result is
    // still true.
    snapshot_.reset();
    snapshot_top_ = 0;
    auto image = std::make_unique<Surface>();
    if (!image->Create(width, height, 32)) return true;
    // In Direct3D mode the layers are composed once in software too; the GPU draws the
    // picture in their place, so both modes show the same frozen layers.
    Compose(*image, kFullClip, top, kLowestLayerNumber, Direct3DDrawingActive() ? kComposeSoftwareInD3D : 0);
    snapshot_ = std::move(image);
    snapshot_top_ = top;
    return true;
}

void GraphicLayerManager::DrawParticleLayers(Surface& target, const Rect& clip) {
    if (Direct3DDrawingActive()) return;
    const ParticleLayerTable& particles = ParticleLayers();
    for (GraphicLayer* layer = last_; layer != nullptr; layer = layer->prev) {
        if (!layer->visible || !particles.Contains(layer->number)) continue;
        // The flag makes DrawSprite use the layer's stencil and must be cleared again, or later
        // full compositions would cut the sprites too.
        layer->solo_draw = true;
        Compose(target, clip, layer->number, layer->number, 0);
        layer->solo_draw = false;
    }
}

void GraphicLayerManager::BuildParticleStencils(int32_t width, int32_t height) {
    const ParticleLayerTable& particles = ParticleLayers();
    for (int32_t number : particles.layers) {
        if (number == -1) continue;
        GraphicLayer* layer = FindLayer(number);
        if (layer == nullptr || !layer->visible) continue;
        layer->EnsureWorkSurface(width, height);
        if (!layer->work_surface.has_colour_plane()) continue;
        // White lets particles through; the silhouettes of the layers above are then drawn into
        // it. For layer 5 that means numbers 6 and up, without other particle layers, so these do
        // not cut each other.
        layer->work_surface.Fill(kWhite);
        // Nothing can lie above the highest number, and number + 1 would overflow. The stencil
        // stays white.
        if (number == kHighestLayerNumber) continue;
        Compose(layer->work_surface, kFullClip, kHighestLayerNumber, number + 1,
                kComposeSilhouette | kComposeSkipParticles);
    }
}

}  // namespace mirt
