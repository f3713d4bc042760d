// The sepia, grayscale and negative filters of the software composition.
#include <algorithm>
#include <atomic>
#include <vector>

#include "graphics/images/blitter.h"
#include "graphics/images/blitter_pixel.h"

namespace mirt {
namespace {

// Set while the display device holds a Direct3D device; its pixel shaders filter then.
std::atomic<bool> g_direct3d_device_exists{false};

template <typename PixelFunction>
void FilterRect(Surface& surface, const Rect& rect, PixelFunction filter) {
    if (g_direct3d_device_exists.load(std::memory_order_relaxed) || !surface.has_colour_plane()) return;
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, surface.width());
    const int32_t bottom = std::min(rect.bottom, surface.height());
    for (int32_t y = top; y < bottom; ++y) {
        uint32_t* row = surface.Row(y);
        for (int32_t x = left; x < right; ++x) row[x] = filter(row[x]);
    }
}

}  // namespace

namespace blit {

namespace {

// The three luminance terms of each byte value, (v / 255) * weight with the weight in
// single precision and the product in extended precision.
struct SepiaTerms {
    long double blue[256], green[256], red[256];
    SepiaTerms() {
        for (int v = 0; v < 256; ++v) {
            const long double unit = static_cast<long double>(v) / 255.0L;
            blue[v] = unit * static_cast<long double>(0.114f);
            red[v] = unit * static_cast<long double>(0.299f);
            green[v] = unit * static_cast<long double>(0.587f);
        }
    }
};

const SepiaTerms& Terms() {
    static const SepiaTerms terms;
    return terms;
}

}  // namespace

// The luminance is summed in extended precision, and red and green pass through single
// precision before they are clamped, which decides the last step of some channels
// (white gives green 252 and blue 213).
uint32_t SepiaPixel(uint32_t p) {
    const SepiaTerms& terms = Terms();
    const long double luma = terms.blue[p & 0xFF] + terms.red[(p >> 16) & 0xFF] + terms.green[(p >> 8) & 0xFF];
    const long double red = std::clamp(static_cast<long double>(static_cast<float>(luma + 0.078512)), 0.0L, 1.0L);
    const long double green = std::clamp(static_cast<long double>(static_cast<float>(luma - 0.00868)), 0.0L, 1.0L);
    const long double blue = std::clamp(luma - 0.161252, 0.0L, 1.0L);
    const auto to_byte = [](long double v) { return static_cast<uint32_t>(v * 255.0L); };
    return (p & 0xFF000000u) | (to_byte(red) << 16) | (to_byte(green) << 8) | to_byte(blue);
}

}  // namespace blit

void FilterSepia(Surface& surface, const Rect& rect) {
    // Pictures repeat colours: a small cache of the last results, keyed by colour,
    // spares the floating-point work for most pixels of flat areas.
    constexpr size_t kCacheSize = 4096;
    struct Entry {
        uint32_t colour = 0xFFFFFFFFu;  // no colour has a top byte, so nothing matches
        uint32_t result = 0;
    };
    std::vector<Entry> cache(kCacheSize);
    FilterRect(surface, rect, [&cache](uint32_t p) {
        const uint32_t colour = p & blit::kColourBits;
        Entry& entry = cache[(colour ^ (colour >> 12)) & (kCacheSize - 1)];
        if (entry.colour != colour) {
            entry.colour = colour;
            entry.result = blit::SepiaPixel(colour);
        }
        return (p & 0xFF000000u) | entry.result;
    });
}

void FilterGrayscale(Surface& surface, const Rect& rect) {
    FilterRect(surface, rect, [](uint32_t p) { return blit::GrayscalePixel(p); });
}

void FilterNegative(Surface& surface, const Rect& rect) {
    FilterRect(surface, rect, [](uint32_t p) { return blit::NegativePixel(p); });
}

void SetDirect3DDeviceExists(bool exists) { g_direct3d_device_exists.store(exists, std::memory_order_relaxed); }

}  // namespace mirt
