#include "graphics/images/png_decoder.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <new>

#include "graphics/images/surface.h"

namespace mirt {

namespace {

constexpr size_t kSignatureBytes = 8;
// Rows of blue, green, red, fourth byte are read straight into 0x00RRGGBB words.
static_assert(std::endian::native == std::endian::little);

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Hands libpng the bytes it asks for. A read past the end of the buffer is a damaged
// file: libpng stops there (an error ends the decode) instead of reading filler, which
// a chunk with a huge length would otherwise make it skip through for a long time.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    const size_t available = reader->size - reader->pos;
    if (length > available) {
        std::memset(out, 0, length);
        png_error(png, "read past the end of the image");
    }
    std::memcpy(out, reader->data + reader->pos, length);
    reader->pos += length;
}

[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// What the rows look like after libpng's transformations. Indexed and grey rows hold
// one byte a pixel and are mapped through a table; the others are read straight into
// the 32-bit plane (blue, green, red, then 0 or alpha).
enum class RowLayout { kIndexed, kGrey, kBgrx, kBgra };

struct RowBuffer {
    uint8_t* bytes = nullptr;
    png_bytep* rows = nullptr;
    ~RowBuffer() {
        delete[] rows;
        delete[] bytes;
    }
};

struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    size_t row_bytes = 0;
    RowLayout layout = RowLayout::kBgrx;
    uint32_t table[256] = {};  // palette or grey ramp, 0x00RRGGBB
};

// Everything that can longjmp lives here; it owns no C++ objects with destructors (the
// buffers belong to the caller, which frees them however this ends).
bool ReadRows(png_structp png, png_infop info, Header& header, RowBuffer& buffer, DecodedImage& out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &header.width, &header.height, &header.bit_depth, &header.colour_type, &interlace,
                 nullptr, nullptr);
    if (!SurfaceSizeAllowed(header.width, header.height)) return false;

    if (header.bit_depth == 16) png_set_strip_16(png);
    switch (header.colour_type) {
    case PNG_COLOR_TYPE_GRAY: {
        png_set_packing(png);
        header.layout = RowLayout::kGrey;
        // Grey levels evenly spread from black to white over the sample range.
        const int levels = header.bit_depth >= 8 ? 256 : 1 << header.bit_depth;
        for (int i = 0; i < levels; ++i) {
            const uint32_t g = static_cast<uint32_t>(i * 255 / (levels - 1));
            header.table[i] = (g << 16) | (g << 8) | g;
        }
        break;
    }
    case PNG_COLOR_TYPE_PALETTE: {
        png_set_packing(png);
        header.layout = RowLayout::kIndexed;
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) == PNG_INFO_PLTE && palette) {
            count = std::min(count, 1 << std::min(header.bit_depth, 8));
            for (int i = 0; i < count; ++i) {
                header.table[i] = (uint32_t{palette[i].red} << 16) | (uint32_t{palette[i].green} << 8) |
                                  palette[i].blue;
            }
        }
        break;
    }
    case PNG_COLOR_TYPE_RGB:
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        header.layout = RowLayout::kBgrx;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        png_set_bgr(png);
        header.layout = RowLayout::kBgra;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        header.layout = RowLayout::kBgra;
        break;
    default:
        return false;
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    header.row_bytes = png_get_rowbytes(png, info);
    const bool direct = header.layout == RowLayout::kBgrx || header.layout == RowLayout::kBgra;
    if (header.row_bytes < (direct ? 4 : 1) * static_cast<size_t>(header.width)) return false;
    if (direct && header.row_bytes != 4 * static_cast<size_t>(header.width)) return false;
    // Not zeroed: libpng writes every byte of every row before a decode succeeds.
    if (!out.Allocate(static_cast<int32_t>(header.width), static_cast<int32_t>(header.height),
                      header.layout == RowLayout::kBgra, false)) {
        return false;
    }
    buffer.rows = new (std::nothrow) png_bytep[header.height];
    if (!buffer.rows) return false;
    if (direct) {
        // Rows from the top go to the plane bottom-up.
        for (png_uint_32 y = 0; y < header.height; ++y)
            buffer.rows[y] = reinterpret_cast<png_bytep>(out.BottomUpRow(static_cast<int32_t>(header.height - 1 - y)));
    } else {
        const uint64_t total = static_cast<uint64_t>(header.row_bytes) * header.height;
        buffer.bytes = new (std::nothrow) uint8_t[total];
        if (!buffer.bytes) return false;
        for (png_uint_32 y = 0; y < header.height; ++y) buffer.rows[y] = buffer.bytes + header.row_bytes * y;
    }
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < header.height; ++y) png_read_row(png, buffer.rows[y], nullptr);
    }
    return true;
}

// Finishes the plane: table lookups for indexed and grey rows; for rows with alpha the
// mask (255 - alpha in blue, green and red, alpha kept in the fourth byte) and a colour
// plane whose fourth byte is 0.
void FinishRows(const Header& header, const RowBuffer& buffer, DecodedImage& out) {
    const size_t count = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
    switch (header.layout) {
    case RowLayout::kIndexed:
    case RowLayout::kGrey:
        for (int32_t y = 0; y < out.height; ++y) {
            const uint8_t* src = buffer.rows[y];
            uint32_t* dst = out.BottomUpRow(out.height - 1 - y);
            for (int32_t x = 0; x < out.width; ++x) dst[x] = header.table[src[x]];
        }
        break;
    case RowLayout::kBgrx:
        break;
    case RowLayout::kBgra: {
        uint32_t* colour = out.pixels.get();
        uint32_t* mask = out.mask.get();
        for (size_t i = 0; i < count; ++i) {
            const uint32_t alpha = colour[i] >> 24;
            mask[i] = (alpha << 24) | ((255 - alpha) * 0x010101u);
            colour[i] &= 0x00FFFFFFu;
        }
        break;
    }
    }
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, DecodedImage& out) {
    out = DecodedImage{};
    if (!data || size < kSignatureBytes || png_sig_cmp(data, 0, kSignatureBytes) != 0) return false;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    png_set_user_limits(png, kMaxSurfaceSide, kMaxSurfaceSide);
    MemoryReader reader{data, size, 0};
    png_set_read_fn(png, &reader, ReadFromMemory);

    auto header = std::make_unique<Header>();
    RowBuffer buffer;
    const bool ok = ReadRows(png, info, *header, buffer, out);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        out = DecodedImage{};
        return false;
    }
    FinishRows(*header, buffer, out);
    return true;
}

}  // namespace mirt
