/*
 * Sends changed texels to the GPU and draws a Surface page by page, with one quad per page or two
 * passes for the masked additive and subtractive types. Both public draw functions lead to Draw,
 * which calls PrepareTileTextures, cuts the source to the part each page draws and leaves the
 * choice of program and blending to DrawPagePart. The textures are held in the pages of the
 * Surface's store and are valid for one device generation only. Textures of dropped stores come
 * back through the release queue and are deleted here.
 */
#include "graphics/gpu/tile_textures.h"

#include <algorithm>

namespace mirt {

namespace {

using platform::GpuBlend;
using platform::GpuFilter;
using platform::GpuProgram;
using platform::GpuVertex;



GpuFilter FilterFor(const TileDrawOptions& o) {
    switch (o.filter_mode) {
        case kFilterModeDefault:
        case kFilterModePoint: return o.smooth_default ? GpuFilter::kLinear : GpuFilter::kPoint;
        case kFilterModeLinear: return GpuFilter::kLinear;
        case kFilterModeAnisotropic: return GpuFilter::kAnisotropic;
        default: return GpuFilter::kKeep;
    }
}

// Corners go top-left, top-right, bottom-left, bottom-right; position and texture coordinates must
// keep the same order or the image twists.
std::array<GpuVertex, 4> Quad(float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                              uint32_t colour) {
    return {GpuVertex{x, y, 0, colour, u0, v0}, GpuVertex{x + w, y, 0, colour, u1, v0},
            GpuVertex{x, y + h, 0, colour, u0, v1}, GpuVertex{x + w, y + h, 0, colour, u1, v1}};
}

// Draws the part `source` of one page (in Surface pixels) with source's top-left at
// (x, y) through the passes of the Surface's type.
void DrawPagePart(platform::GpuDevice& device, const Surface& surface, const TilePage& page, const Rect& source,
                  float x, float y, uint32_t colour, GpuFilter filter, const platform::Matrix4* world) {
    // Coordinates are fractions of the page's area, not of its drawn part. A page holding 0..2048
    // and drawing 0..2047 ends at u = 2047/2048, and its last texel serves only as a neighbour for
    // smooth filtering.
    const float pw = static_cast<float>(page.area.right - page.area.left);
    const float ph = static_cast<float>(page.area.bottom - page.area.top);
    const auto quad = Quad(x, y, static_cast<float>(source.right - source.left),
                           static_cast<float>(source.bottom - source.top),
                           static_cast<float>(source.left - page.area.left) / pw,
                           static_cast<float>(source.top - page.area.top) / ph,
                           static_cast<float>(source.right - page.area.left) / pw,
                           static_cast<float>(source.bottom - page.area.top) / ph, colour);
    const int32_t type = surface.type();
    // Here the alpha byte is a class, not an opacity, so alpha blending would misread it. One pass
    // copies the texels of class 0xFF, the next adds or subtracts those of class 0x80. Returning
    // here means the rule mode has no effect on these types.
    if (type == kSurfaceMaskedAdditive || type == kSurfaceMaskedSubtractive) {
        device.DrawQuad(quad, page.texture, GpuProgram::kClassCopy, GpuBlend::kNone, filter, world);
        if (type == kSurfaceMaskedAdditive)
            device.DrawQuad(quad, page.texture, GpuProgram::kClassAdd, GpuBlend::kAdd, filter, world);
        else
            device.DrawQuad(quad, page.texture, GpuProgram::kClassSubtract, GpuBlend::kReverseSubtract, filter, world);
        return;
    }
    // Tested before the opaque shortcut: an opaque Surface at transmittance 0 would otherwise be
    // copied without its rule.
    if (surface.rule_mode() == kRuleHard || surface.rule_mode() == kRuleSoft) {
        device.DrawQuad(quad, page.texture, surface.rule_mode() == kRuleHard ? GpuProgram::kHardRule : GpuProgram::kSoftRule,
                        GpuBlend::kAlpha, filter, world);
        return;
    }
    // Texels that are either opaque or clear need no blending: an opaque image drawn
    // fully is copied, a colour-keyed one copies its opaque texels (its transmittance
    // plays no part, as in software). Smooth filtering mixes texels, so it blends.
    const bool sharp = filter != GpuFilter::kLinear && filter != GpuFilter::kAnisotropic;
    // Even transmittance 1 gives alpha 254 and so takes the blended path at the end.
    if (sharp && type == kSurfaceOpaque && (colour >> 24) == 255u) {
        device.DrawQuad(quad, page.texture, GpuProgram::kCopy, GpuBlend::kNone, filter, world);
        return;
    }
    // ColourKeyTexel yields alpha 0 or 255, the same values as the skip and copy classes, so the
    // class program fits here too.
    if (sharp && type == kSurfaceColourKey) {
        device.DrawQuad(quad, page.texture, GpuProgram::kClassCopy, GpuBlend::kNone, filter, world);
        return;
    }
    device.DrawQuad(quad, page.texture, GpuProgram::kTextured, GpuBlend::kAlpha, filter, world);
}

void Draw(platform::GpuDevice& device, Surface& surface, float x, float y, const Rect& source,
          const TileDrawOptions& options) {
    // Preparing can replace the store when the size has changed, so the store is fetched only
    // afterwards.
    if (!PrepareTileTextures(device, surface)) return;
    TileStore* store = TilesOf(surface);
    // The colour-keyed, masked additive and subtractive images ignore the
    // transmittance, except that a layer at 1000 is not drawn (as in software).
    const int32_t type = surface.type();
    const bool classes = type == kSurfaceMaskedAdditive || type == kSurfaceMaskedSubtractive || type == kSurfaceColourKey;
    if (classes && options.transmittance >= 1000.0f) return;
    const uint32_t colour = DiffuseColour(classes ? 0.0f : options.transmittance);
    const GpuFilter filter = FilterFor(options);
    // A source of 2000..2100 crosses the page border at 2047: with x = 0 the first page draws 47
    // pixels at 0 and the second draws 53 at 47.
    for (const TilePage& page : store->pages()) {
        const Rect part = RectIntersection(page.drawn, source);
        // A page whose texture could not be made is left out while the others are drawn; the next
        // preparation tries it again.
        if (RectIsEmpty(part) || !page.texture) continue;
        DrawPagePart(device, surface, page, part, x + static_cast<float>(part.left - source.left),
                     y + static_cast<float>(part.top - source.top), colour, filter, options.world);
    }
}

}  // namespace

bool PrepareTileTextures(platform::GpuDevice& device, Surface& surface) {
    if (!CreateTiles(surface)) return false;
    TileStore* store = TilesOf(surface);
    if (store == nullptr) return false;
    bool fresh = false;
    if (store->generation != device.generation()) {
        // Textures of another context are gone with it: make them all again.
        for (TilePage& page : store->pages()) page.texture = {};
        store->generation = device.generation();
        store->TakePending();
        fresh = true;
    }
    for (TilePage& page : store->pages()) {
        if (page.texture) continue;
        page.texture = device.CreateTexture(page.area.right - page.area.left, page.area.bottom - page.area.top);
        fresh = true;
    }
    // A new texture has no contents yet, and the pending rectangle may cover just the latest
    // change, so one new page makes the whole Surface be sent.
    const Rect pending = fresh ? Rect{0, 0, store->width(), store->height()} : store->TakePending();
    // Clears the record, or the same texels would be sent again on the next draw.
    if (fresh) store->TakePending();
    if (RectIsEmpty(pending)) return true;
    for (TilePage& page : store->pages()) {
        // Cutting against area rather than drawn sends the shared border texels to both
        // neighbours. A change in column 2047 of a 3000-wide Surface goes to both pages; otherwise
        // the seam would show old colours.
        const Rect block = RectIntersection(page.area, pending);
        if (RectIsEmpty(block) || !page.texture) continue;
        // The block is read in place from the full-width texels, so the store's width is passed as
        // the row length. For the page starting at column 2047, the source offset in row 0 is 2047
        // and the target column is 0.
        const uint32_t* first = store->texels() + static_cast<size_t>(block.top) * static_cast<size_t>(store->width()) +
                                static_cast<size_t>(block.left);
        device.UpdateTexture(page.texture, block.left - page.area.left, block.top - page.area.top,
                             block.right - block.left, block.bottom - block.top, first, store->width());
    }
    return true;
}

void DrawTiles(platform::GpuDevice& device, Surface& surface, float x, float y, const TileDrawOptions& options) {
    Draw(device, surface, x, y, Rect{0, 0, surface.width(), surface.height()}, options);
}

void DrawTilesClipped(platform::GpuDevice& device, Surface& surface, float x, float y, const Rect& source,
                      const TileDrawOptions& options) {
    const Rect inside = RectIntersection(source, Rect{0, 0, surface.width(), surface.height()});
    if (RectIsEmpty(inside)) return;
    // Moves the target by what was cut off: a source starting at -10 and drawn at x = 100 puts
    // column 0 at 110.
    Draw(device, surface, x + static_cast<float>(inside.left - source.left),
         y + static_cast<float>(inside.top - source.top), inside, options);
}

void ReleaseQueuedTextures(platform::GpuDevice& device) {
    // The queue is emptied before the first deletion, so its lock is not held during device calls.
    for (const platform::GpuTexture& texture : TakeQueuedTextureReleases()) device.DeleteTexture(texture);
}

}  // namespace mirt
