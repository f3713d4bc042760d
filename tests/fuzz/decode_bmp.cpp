// Fuzz target: the BMP decoder, as a colour image and as a mask.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/images/bmp_decoder.h"
#include "graphics/images/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mirt::DecodedImage image;
    mirt::DecodeBmp(data, size, image);

    mirt::Surface surface;
    if (surface.LoadBmp(data, size)) surface.MaskFromBmp(data, size);
    mirt::Surface masked;
    masked.Create(7, 5, 32);
    masked.MaskFromBmp(data, size);
    return 0;
}
