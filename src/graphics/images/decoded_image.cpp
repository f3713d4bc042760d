/*
 * Allocates the planes a decoder fills, all or nothing: a refused size or a failed allocation
 * leaves both pointers null.
 */
#include "graphics/images/decoded_image.h"

#include <new>

#include "graphics/images/surface.h"

namespace mirt {

bool DecodedImage::Allocate(int32_t w, int32_t h, bool with_mask, bool zeroed) {
    pixels.reset();
    mask.reset();
    if (!SurfaceSizeAllowed(w, h)) return false;
    width = w;
    height = h;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The trailing () zeroes the array; without it the words are indeterminate until written.
    // nothrow turns exhausted memory into a null pointer.
    pixels.reset(zeroed ? new (std::nothrow) uint32_t[count]() : new (std::nothrow) uint32_t[count]);
    if (!pixels) return false;
    if (with_mask) {
        mask.reset(zeroed ? new (std::nothrow) uint32_t[count]() : new (std::nothrow) uint32_t[count]);
        if (!mask) {
            pixels.reset();
            return false;
        }
    }
    return true;
}

}  // namespace mirt
