#include "graphics/images/blitter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/images/blitter_pixel.h"
#include "graphics/images/blitter_rows.h"

namespace mirt {
namespace {

using blit::kColourBits;

enum class BlitMode { kDraw, kSilhouette, kStencil };

// The drawn area after clipping: destination top-left, source top-left, size.
struct BlitArea {
    int32_t x = 0, y = 0;
    int32_t left = 0, top = 0;
    int32_t width = 0, height = 0;
};

// The clipping rules of every blit. Wide integers keep the sums of extreme coordinates
// (the composition passes clip edges of +-2^31) from overflowing.
bool ClipBlit(const Surface& destination, int64_t x, int64_t y, const Surface& source, int64_t left,
              int64_t top, int64_t right, int64_t bottom, BlitArea& area) {
    if (x < 0) { left -= x; x = 0; }
    if (y < 0) { top -= y; y = 0; }
    if (left < 0) { x -= left; left = 0; }
    if (top < 0) { y -= top; top = 0; }
    right = std::min<int64_t>(right, source.width());
    bottom = std::min<int64_t>(bottom, source.height());
    if (x - left + right > destination.width()) right = destination.width() - x + left;
    if (y - top + bottom > destination.height()) bottom = destination.height() - y + top;
    if (left >= right || top >= bottom) return false;
    area.x = static_cast<int32_t>(x);
    area.y = static_cast<int32_t>(y);
    area.left = static_cast<int32_t>(left);
    area.top = static_cast<int32_t>(top);
    area.width = static_cast<int32_t>(right - left);
    area.height = static_cast<int32_t>(bottom - top);
    return true;
}

bool TypeDrawnInMode(int32_t type, BlitMode mode) {
    switch (type) {
        case kSurfaceOpaque:
        case kSurfaceMasked:
        case kSurfaceColourKey:
            return true;
        case kSurfaceMaskedAdditive:
        case kSurfaceMaskedSubtractive:
            return mode == BlitMode::kDraw;
        default:
            return false;
    }
}

bool TypeUsesMask(int32_t type) {
    return type == kSurfaceMasked || type == kSurfaceMaskedAdditive || type == kSurfaceMaskedSubtractive;
}

// Rows of a plane walked from the top of an area downwards: bottom-up planes step
// backwards through memory, a private top-down copy forwards.
struct RowWalk {
    const uint32_t* first = nullptr;
    ptrdiff_t step = 0;
    const uint32_t* Row(int32_t j) const { return first + step * j; }
};

bool SameMemory(const Surface& a, const Surface& b) { return a.pixels() == b.pixels(); }

bool AreasOverlap(const BlitArea& a) {
    return a.x < a.left + a.width && a.left < a.x + a.width && a.y < a.top + a.height && a.top < a.y + a.height;
}

// The plain copy, overlap-safe within one plane: rows go in the order that reads every
// source row before the copy of another row can overwrite it.
void CopyArea(Surface& destination, const Surface& source, const BlitArea& area) {
    const int32_t last = area.height - 1;
    if (!SameMemory(destination, source) && area.width == source.width() && area.width == destination.width()) {
        // Whole rows of two planes: one block.
        std::memcpy(destination.Row(area.y + last), source.Row(area.top + last),
                    static_cast<size_t>(area.width) * static_cast<size_t>(area.height) * 4);
        return;
    }
    const uint32_t* first_source = source.Row(area.top) + area.left;
    uint32_t* first_destination = destination.Row(area.y) + area.x;
    // Row j + 1 lies at a lower address than row j. A copy towards higher addresses goes
    // from row 0 (the highest) on, a copy towards lower addresses from the last row.
    // Between two planes any order is safe: from the last row, so that memory is read
    // and written towards higher addresses, which the processor fetches ahead best.
    const bool top_row_first = SameMemory(destination, source) && first_destination > first_source;
    for (int32_t i = 0; i < area.height; ++i) {
        const int32_t j = top_row_first ? i : last - i;
        blit::CopyRow(destination.Row(area.y + j) + area.x, source.Row(area.top + j) + area.left, area.width);
    }
}

void DrawRows(Surface& destination, const Surface& source, const BlitArea& area, int32_t t, BlitMode mode,
              const Surface* stencil) {
    const int32_t type = source.type();
    const int32_t n = area.width;
    // Read before anything is drawn, in case the source is the destination.
    const uint32_t key = source.pixels()[0] & kColourBits;

    const ptrdiff_t source_step = -static_cast<ptrdiff_t>(source.width());
    RowWalk colour{source.Row(area.top) + area.left, source_step};
    std::vector<uint32_t> copy;
    if (SameMemory(destination, source) && AreasOverlap(area)) {
        copy.resize(static_cast<size_t>(n) * static_cast<size_t>(area.height));
        for (int32_t j = 0; j < area.height; ++j) {
            std::memcpy(copy.data() + static_cast<size_t>(j) * n, colour.Row(j), static_cast<size_t>(n) * 4);
        }
        colour = RowWalk{copy.data(), n};
    }
    RowWalk mask;
    if (TypeUsesMask(type)) mask = RowWalk{source.MaskRow(area.top) + area.left, source_step};

    const uint32_t uniform = blit::OpaqueWeightWord(t);
    // Every row is drawn from what was read before (the source is copied aside when it
    // overlaps the destination), so the rows go from the last one, towards higher
    // addresses, which the processor fetches ahead best.
    for (int32_t j = area.height - 1; j >= 0; --j) {
        uint32_t* d = destination.Row(area.y + j) + area.x;
        const uint32_t* s = colour.Row(j);
        const uint32_t* m = mask.first != nullptr ? mask.Row(j) : nullptr;
        switch (mode) {
            case BlitMode::kDraw:
                switch (type) {
                    case kSurfaceOpaque: blit::BlendRowUniform(d, s, n, uniform); break;
                    case kSurfaceMasked: blit::BlendRowMasked(d, s, m, n, t); break;
                    case kSurfaceColourKey: blit::ColourKeyRow(d, s, n, key); break;
                    case kSurfaceMaskedAdditive: blit::AdditiveRow(d, s, m, n); break;
                    case kSurfaceMaskedSubtractive: blit::SubtractiveRow(d, s, m, n); break;
                }
                break;
            case BlitMode::kSilhouette:
                switch (type) {
                    case kSurfaceOpaque: blit::SilhouetteRowUniform(d, n, uniform); break;
                    case kSurfaceMasked: blit::SilhouetteRowMasked(d, m, n, t); break;
                    case kSurfaceColourKey: blit::ColourKeySilhouetteRow(d, s, n, key); break;
                }
                break;
            case BlitMode::kStencil: {
                const uint32_t* k = stencil->Row(area.y + j) + area.x;
                switch (type) {
                    case kSurfaceOpaque: blit::StencilRowUniform(d, s, k, n, uniform); break;
                    case kSurfaceMasked: blit::StencilRowMasked(d, s, m, k, n, t); break;
                    case kSurfaceColourKey: blit::StencilColourKeyRow(d, s, k, n, key); break;
                }
                break;
            }
        }
    }
}

void RunBlit(Surface& destination, int64_t x, int64_t y, const Surface& source, int64_t left, int64_t top,
             int64_t right, int64_t bottom, int32_t transmittance, BlitMode mode, const Surface* stencil) {
    const int32_t type = source.type();
    if (!TypeDrawnInMode(type, mode)) return;
    if (!destination.has_colour_plane() || !source.has_colour_plane()) return;
    if (TypeUsesMask(type) && !source.has_mask_plane()) return;
    const int32_t t = blit::ClampTransmittance(transmittance);
    // A type-1 weight of white keeps every destination pixel.
    if (type == kSurfaceOpaque && blit::OpaqueWeightWord(t) == blit::kWhite) return;

    BlitArea area;
    if (!ClipBlit(destination, x, y, source, left, top, right, bottom, area)) return;
    if (mode == BlitMode::kStencil) {
        // The stencil should match the destination; never read past a smaller one.
        if (stencil == nullptr || !stencil->has_colour_plane()) return;
        area.width = std::min(area.width, stencil->width() - area.x);
        area.height = std::min(area.height, stencil->height() - area.y);
        if (area.width <= 0 || area.height <= 0) return;
    }
    if (mode == BlitMode::kDraw && type == kSurfaceOpaque && t == 0) {
        CopyArea(destination, source, area);
        return;
    }
    DrawRows(destination, source, area, t, mode, stencil);
}

// Cuts the destination area to the clip rectangle and moves the source rectangle by the
// same amounts.
void ClipToRect(int64_t& x, int64_t& y, int64_t& left, int64_t& top, int64_t& right, int64_t& bottom,
                const Rect& clip) {
    const int64_t dest_right = x + right - left;
    const int64_t dest_bottom = y + bottom - top;
    if (x < clip.left) { left += clip.left - x; x = clip.left; }
    if (y < clip.top) { top += clip.top - y; y = clip.top; }
    if (dest_right > clip.right) right -= dest_right - clip.right;
    if (dest_bottom > clip.bottom) bottom -= dest_bottom - clip.bottom;
}

}  // namespace

void Blit(Surface& destination, int32_t x, int32_t y, const Surface& source, int32_t left, int32_t top,
          int32_t right, int32_t bottom, int32_t transmittance) {
    RunBlit(destination, x, y, source, left, top, right, bottom, transmittance, BlitMode::kDraw, nullptr);
}

void BlitPlain(Surface& destination, int32_t x, int32_t y, const Surface& source, int32_t left, int32_t top,
               int32_t right, int32_t bottom) {
    RunBlit(destination, x, y, source, left, top, right, bottom, 0, BlitMode::kDraw, nullptr);
}

void BlitClipped(Surface& destination, int32_t x, int32_t y, const Surface& source, int32_t left,
                 int32_t top, int32_t right, int32_t bottom, const Rect& clip, int32_t transmittance) {
    int64_t dx = x, dy = y, l = left, t = top, r = right, b = bottom;
    ClipToRect(dx, dy, l, t, r, b, clip);
    RunBlit(destination, dx, dy, source, l, t, r, b, transmittance, BlitMode::kDraw, nullptr);
}

void BlitSilhouette(Surface& destination, int32_t x, int32_t y, const Surface& source, int32_t left,
                    int32_t top, int32_t right, int32_t bottom, int32_t transmittance) {
    RunBlit(destination, x, y, source, left, top, right, bottom, transmittance, BlitMode::kSilhouette, nullptr);
}

void BlitSilhouetteClipped(Surface& destination, int32_t x, int32_t y, const Surface& source,
                           int32_t left, int32_t top, int32_t right, int32_t bottom, const Rect& clip,
                           int32_t transmittance) {
    int64_t dx = x, dy = y, l = left, t = top, r = right, b = bottom;
    ClipToRect(dx, dy, l, t, r, b, clip);
    RunBlit(destination, dx, dy, source, l, t, r, b, transmittance, BlitMode::kSilhouette, nullptr);
}

void BlitThroughStencil(Surface& destination, int32_t x, int32_t y, const Surface& source, int32_t left,
                        int32_t top, int32_t right, int32_t bottom, int32_t transmittance,
                        const Surface& stencil) {
    RunBlit(destination, x, y, source, left, top, right, bottom, transmittance, BlitMode::kStencil, &stencil);
}

bool ProcessorHasMmx() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has_mmx = __builtin_cpu_supports("mmx");
    return has_mmx;
#else
    return false;
#endif
}

uint32_t MixByStencil(uint32_t destination_pixel, uint32_t new_pixel, uint32_t stencil_pixel) {
    return blit::StencilMixPixel(destination_pixel, new_pixel, stencil_pixel);
}

}  // namespace mirt
