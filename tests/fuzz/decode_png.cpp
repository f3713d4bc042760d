// Fuzz target: the PNG decoder, as a colour image and as a mask.
#include <cstddef>
#include <cstdint>

#include "graphics/images/png_decoder.h"
#include "graphics/images/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mirt::Surface surface;
    surface.LoadPng(data, size);
    mirt::Surface masked;
    masked.Create(7, 5, 32);
    masked.MaskFromPng(data, size);
    return 0;
}
