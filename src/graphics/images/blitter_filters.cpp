// The sepia, grayscale and negative filters of the software composition.
#include <algorithm>
#include <atomic>

#include "graphics/images/blitter.h"
#include "graphics/images/blitter_rows.h"

namespace mirt {
namespace {

// Set while the display device holds a Direct3D device; its pixel shaders filter then.
std::atomic<bool> g_direct3d_device_exists{false};

void FilterRect(Surface& surface, const Rect& rect, void (*filter_row)(uint32_t*, int32_t)) {
    if (g_direct3d_device_exists.load(std::memory_order_relaxed) || !surface.has_colour_plane()) return;
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, surface.width());
    const int32_t bottom = std::min(rect.bottom, surface.height());
    if (left >= right) return;
    for (int32_t y = top; y < bottom; ++y) filter_row(surface.Row(y) + left, right - left);
}

}  // namespace

void FilterSepia(Surface& surface, const Rect& rect) { FilterRect(surface, rect, blit::SepiaRow); }

void FilterGrayscale(Surface& surface, const Rect& rect) { FilterRect(surface, rect, blit::GrayscaleRow); }

void FilterNegative(Surface& surface, const Rect& rect) { FilterRect(surface, rect, blit::NegativeRow); }

void SetDirect3DDeviceExists(bool exists) { g_direct3d_device_exists.store(exists, std::memory_order_relaxed); }

}  // namespace mirt
