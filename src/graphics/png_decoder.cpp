/*
 * Decodes a PNG held in memory into bottom-up 32-bit pixels, with a mask when the image has an
 * alpha channel. DecodePng checks the signature and sets up libpng, ReadRows fills a Header and a
 * RowBuffer, and ConvertRows turns those into the output. A libpng error jumps from OnError back
 * to the setjmp in ReadRows, which then returns false. Objects that need destructors are therefore
 * owned by DecodePng, which also destroys the libpng structures on both outcomes.
 */
#include "graphics/png_decoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

#include "graphics/surface.h"

namespace mirt {

namespace {

constexpr size_t kSignatureBytes = 8;

// pos never exceeds size, since it only grows by lengths already checked against the rest; size -
// pos therefore cannot wrap.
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
        // Does not return: OnError jumps out, so the copy below runs only when enough bytes are
        // left.
        png_error(png, "read past the end of the image");
    }
    std::memcpy(out, reader->data + reader->pos, length);
    reader->pos += length;
}

// libpng requires an error handler that does not return. The 1 makes setjmp in ReadRows yield
// non-zero; the message is dropped.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Replaces libpng's default handler, which would print the warning; decoding simply goes on.
void OnWarning(png_structp, png_const_charp) {}

// What the rows look like after libpng's transformations.
enum class RowLayout { kIndexed, kGrey, kBgr, kBgra };

// Owns both arrays; the entries of rows point into bytes. A partly filled buffer is fine to
// destroy, as delete[] accepts null.
struct RowBuffer {
    uint8_t* bytes = nullptr;
    png_bytep* rows = nullptr;
    ~RowBuffer() {
        delete[] rows;
        delete[] bytes;
    }
};

// The table has an entry for each value of a byte, so no sample can index past it. Entries the
// palette does not fill stay 0, which is black.
struct Header {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 0;
    int colour_type = 0;
    size_t row_bytes = 0;
    RowLayout layout = RowLayout::kBgr;
    uint32_t table[256] = {};  // palette or grey ramp, 0x00RRGGBB
};

// Everything that can longjmp lives here; it owns no C++ objects with destructors.
bool ReadRows(png_structp png, png_infop info, Header& header, RowBuffer& buffer) {
    // Errors raised by the libpng calls below return here. Header and buffer belong to the caller,
    // so arrays allocated before the jump are still freed there.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    int interlace = 0;
    png_get_IHDR(png, info, &header.width, &header.height, &header.bit_depth, &header.colour_type, &interlace,
                 nullptr, nullptr);
    // Tested before any memory is sized from these numbers.
    if (!SurfaceSizeAllowed(header.width, header.height)) return false;

    // Cuts samples to 8 bits, but header.bit_depth still says 16, which is why the code below
    // tests for >= 8 and caps the depth at 8.
    if (header.bit_depth == 16) png_set_strip_16(png);
    switch (header.colour_type) {
    case PNG_COLOR_TYPE_GRAY: {
        // Spreads 1-, 2- and 4-bit samples to one byte each without scaling them, so each byte can
        // serve directly as a table index.
        png_set_packing(png);
        header.layout = RowLayout::kGrey;
        // Grey levels evenly spread from black to white over the sample range.
        const int levels = header.bit_depth >= 8 ? 256 : 1 << header.bit_depth;
        for (int i = 0; i < levels; ++i) {
            // For 2-bit samples there are 4 levels: 0, 85, 170 and 255.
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
            // Keeps the count within what the depth can address and within the table: a 4-bit
            // image uses at most 16 entries.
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
        header.layout = RowLayout::kBgr;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        png_set_bgr(png);
        header.layout = RowLayout::kBgra;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // Yields four bytes per pixel with equal red, green and blue, so no swap to BGR order is
        // needed.
        png_set_gray_to_rgb(png);
        header.layout = RowLayout::kBgra;
        break;
    default:
        return false;
    }
    // Gives 7 passes for an interlaced image and 1 otherwise. Like the other transformations it
    // must be requested before png_read_update_info, which fixes the row size asked for next.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    header.row_bytes = png_get_rowbytes(png, info);
    const size_t pixel_bytes = header.layout == RowLayout::kBgra  ? 4
                               : header.layout == RowLayout::kBgr ? 3
                                                                  : 1;
    // ConvertRows reads pixel_bytes * width bytes of each row, so a shorter row is refused.
    if (header.row_bytes < pixel_bytes * header.width) return false;
    const uint64_t total = static_cast<uint64_t>(header.row_bytes) * header.height;
    // Not zeroed: libpng writes every byte of every row before a decode succeeds.
    buffer.bytes = new (std::nothrow) uint8_t[total];
    buffer.rows = new (std::nothrow) png_bytep[header.height];
    if (!buffer.bytes || !buffer.rows) return false;
    for (png_uint_32 y = 0; y < header.height; ++y) buffer.rows[y] = buffer.bytes + header.row_bytes * y;
    // Each pass goes over the same rows, because an interlaced pass fills in only part of the
    // pixels and relies on what earlier passes left there.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < header.height; ++y) png_read_row(png, buffer.rows[y], nullptr);
    }
    return true;
}

// PNG rows run from the top down and the output from the bottom up: with 3 rows, source row 0 goes
// to output row 2. The mask is flipped the same way.
void ConvertRows(const Header& header, const RowBuffer& buffer, DecodedImage& out) {
    const int32_t w = out.width;
    const int32_t h = out.height;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = buffer.rows[y];
        uint32_t* dst = out.BottomUpRow(h - 1 - y);
        uint32_t* mask = out.mask ? out.mask.get() + static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) : nullptr;
        switch (header.layout) {
        case RowLayout::kIndexed:
        case RowLayout::kGrey:
            for (int32_t x = 0; x < w; ++x) dst[x] = header.table[src[x]];
            break;
        case RowLayout::kBgr:
            for (int32_t x = 0; x < w; ++x, src += 3) dst[x] = (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) | src[0];
            break;
        case RowLayout::kBgra:
            for (int32_t x = 0; x < w; ++x, src += 4) {
                dst[x] = (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) | src[0];
                const uint32_t alpha = src[3];
                const uint32_t m = 255 - alpha;
                // Alpha sits in the top byte and its inverse in the other three: alpha 200 gives
                // 55, packed as 0xC8373737. The colour is not multiplied by alpha.
                mask[x] = (alpha << 24) | (m << 16) | (m << 8) | m;
            }
            break;
        }
    }
}

}  // namespace

bool DecodePng(const uint8_t* data, size_t size, DecodedImage& out) {
    // Emptied first, so a refused file does not leave an earlier picture in out.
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
    // Starts at 0 although the signature was already compared: that check consumed nothing, and
    // libpng reads the signature itself.
    MemoryReader reader{data, size, 0};
    png_set_read_fn(png, &reader, ReadFromMemory);

    auto header = std::make_unique<Header>();
    RowBuffer buffer;
    bool ok = ReadRows(png, info, *header, buffer);
    png_destroy_read_struct(&png, &info, nullptr);
    // A mask is requested only for kBgra, the one layout whose branch in ConvertRows writes to it.
    if (ok) ok = out.Allocate(static_cast<int32_t>(header->width), static_cast<int32_t>(header->height),
                              header->layout == RowLayout::kBgra);
    if (ok) ConvertRows(*header, buffer, out);
    return ok;
}

}  // namespace mirt
