#pragma once
// The result of an image decoder: a 32-bit plane in the Surface layout (0x00RRGGBB,
// rows bottom-up, width * 4 bytes a row) and, for images with an alpha channel, a mask
// plane of the same size (255 - alpha in blue, green and red; alpha in the fourth byte).
#include <cstdint>
#include <memory>

namespace mirt {

struct DecodedImage {
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint32_t[]> pixels;
    std::unique_ptr<uint32_t[]> mask;  // null when the image has no alpha channel

    // Allocates the plane (and mask when asked), zeroed unless the caller writes every
    // pixel itself; false when the size is not allowed or memory runs out.
    bool Allocate(int32_t w, int32_t h, bool with_mask, bool zeroed = true);
    uint32_t* BottomUpRow(int32_t row_from_bottom) {
        return pixels.get() + static_cast<size_t>(row_from_bottom) * static_cast<size_t>(width);
    }
};

}  // namespace mirt
