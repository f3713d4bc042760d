#pragma once
// Decoder of BMP file images: OS/2 core and Windows info headers (40 to 124 bytes),
// 1, 4 and 8 bits with a colour table, 16 bits (555 and bit fields), 24 and 32 bits
// (also bit fields), RLE4 and RLE8, bottom-up and top-down files. Every header field,
// offset and size is checked against the buffer.
#include <cstddef>
#include <cstdint>

#include "graphics/images/decoded_image.h"

namespace mirt {

// Decodes a whole BMP file image (starting with "BM") into a 32-bit bottom-up plane.
// False on anything it cannot read safely; `out` then holds no planes.
bool DecodeBmp(const uint8_t* data, size_t size, DecodedImage& out);

}  // namespace mirt
