#pragma once
// Decoder of PNG file images held in memory, through libpng. Every colour type and bit
// depth gives the same 32-bit bottom-up plane: 16-bit samples are stripped to 8, small
// grey and palette samples are widened, grey with alpha is read as RGBA, interlaced
// images are read in all their passes. libpng's errors end as a failed decode.
#include <cstddef>
#include <cstdint>

#include "graphics/images/decoded_image.h"

namespace mirt {

// Decodes a PNG file image. Images with an alpha channel (grey + alpha, RGBA) also get a
// mask plane (255 - alpha in blue, green and red). False on any error; `out` then holds
// no planes.
bool DecodePng(const uint8_t* data, size_t size, DecodedImage& out);

}  // namespace mirt
