/*
 * Draws test pictures pixel by pixel on a 32-bit surface, exports them as BMP bytes and wraps one
 * in an MTG file.
 */
#include "support/game_images.h"

#include "graphics/images/mtg_writer.h"
#include "graphics/images/surface.h"

namespace mirt::test {

std::vector<uint8_t> BmpImage(int width, int height, const std::function<uint32_t(int, int)>& colour) {
    Surface picture;
    // A surface that cannot be created gives an empty image.
    if (!picture.Create(width, height, 32)) return {};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.Pixel(x, y) = colour(x, y) & 0x00FFFFFFu;
    std::vector<uint8_t> bytes;
    picture.ExportBmp(bytes);
    return bytes;
}

uint32_t SystemImageColour(int x, int y) {
    // The last pixel, (15, 7), gives 0xF0E040, so no part overflows its byte.
    return static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 32) << 8 | 0x40;
}

std::vector<uint8_t> SystemImageMtg() {
    MtgContents contents;
    contents.colour = BmpImage(kSystemImageWidth, kSystemImageHeight, SystemImageColour);
    std::vector<uint8_t> file;
    WriteMtg(contents, file);
    return file;
}

}  // namespace mirt::test
