#pragma once
// Helpers of the image tests: the fixture pictures, a PNG writer and a plain libpng
// reference decode to compare the engine's decoder with.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/images/surface.h"
#include "support/temp_game.h"

namespace mirt::test {

inline std::vector<uint8_t> Fixture(const std::string& name) {
    auto bytes = ReadFileBytes(std::string(MIRT_SOURCE_DIR) + "/tests/graphics/images/fixtures/" + name);
    return bytes ? *bytes : std::vector<uint8_t>{};
}

// The colours of the fixture pictures (pN: colour (x * 3 + y * 5) % N of this table,
// p2: colour (x + 2y) % 3 % 2), 13 x 7 pixels, as 0x00RRGGBB.
inline constexpr int kFixtureWidth = 13;
inline constexpr int kFixtureHeight = 7;
inline uint32_t FixtureColour(int picture, int x, int y) {
    static const uint32_t colours[24] = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF,
        0x804020, 0x112233, 0xC86432, 0x1E0203, 0xFA8007, 0x5AB4F0, 0x424242, 0xDEADBE,
        0x0AC81E, 0x636301, 0x053CFA, 0x8C8D8E, 0x21004D, 0xF0E6DC, 0x4080C0, 0x074DB1};
    if (picture == 2) return colours[(x + y * 2) % 3 % 2];
    return colours[(x * 3 + y * 5) % picture];
}

// The whole colour plane as rows from the top, for comparisons with readable failures.
inline std::vector<uint32_t> PlaneFromTop(const Surface& s, bool mask = false) {
    std::vector<uint32_t> out;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) out.push_back(mask ? s.MaskPixel(x, y) : s.Pixel(x, y));
    return out;
}

// Writes a PNG of the given header from rows of raw samples (already packed as the PNG
// stores them, big-endian 16-bit samples included).
inline std::vector<uint8_t> WritePng(int width, int height, int colour_type, int bit_depth, bool interlaced,
                                     const std::vector<std::vector<uint8_t>>& rows,
                                     const std::vector<png_color>& palette = {}) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bit_depth, colour_type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    std::vector<png_bytep> pointers;
    for (const auto& r : rows) pointers.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// libpng's own decode of a PNG to 8-bit RGBA rows from the top (palette and grey
// expanded, 16-bit stripped, no transparency chunk applied), as 0xAARRGGBB words.
inline std::vector<uint32_t> ReferenceDecode(const std::vector<uint8_t>& file, int* width, int* height) {
    struct Reader {
        const std::vector<uint8_t>* f;
        size_t pos;
    } reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint32_t> out;
    std::vector<uint8_t> bytes;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep data, png_size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->pos + n > r->f->size()) png_error(p, "short");
        std::memcpy(data, r->f->data() + r->pos, n);
        r->pos += n;
    });
    png_read_info(png, info);
    const int colour_type = png_get_color_type(png, info);
    png_set_strip_16(png);
    if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    if (!(colour_type & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *width = static_cast<int>(png_get_image_width(png, info));
    *height = static_cast<int>(png_get_image_height(png, info));
    const size_t row_bytes = png_get_rowbytes(png, info);
    bytes.resize(row_bytes * static_cast<size_t>(*height));
    std::vector<png_bytep> rows;
    for (int y = 0; y < *height; ++y) rows.push_back(bytes.data() + row_bytes * static_cast<size_t>(y));
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        out.push_back((uint32_t{bytes[i + 3]} << 24) | (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) |
                      bytes[i + 2]);
    }
    return out;
}

}  // namespace mirt::test
