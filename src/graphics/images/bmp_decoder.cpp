/*
 * Turns the bytes of a BMP file in memory into 0x00RRGGBB pixels. The header is first reduced to
 * one plain description, which the later steps read instead of the file's own fields. Format,
 * dimensions and the position of the pixel data are checked against that description before the
 * image is allocated, and the order matters because the uncompressed decoder does no bounds checks
 * of its own. The run-length decoder instead checks its position as it reads, since its data has
 * no length known beforehand. Both write through bottom-up rows, the usual row order of the
 * format.
 */
#include "graphics/images/bmp_decoder.h"

#include <array>
#include <bit>

#include "shell/byte_io.h"
#include "graphics/images/surface.h"

namespace mirt {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kLargestHeaderBytes = 124;

constexpr uint32_t kCompressionNone = 0;
constexpr uint32_t kCompressionRle8 = 1;
constexpr uint32_t kCompressionRle4 = 2;
constexpr uint32_t kCompressionBitFields = 3;
constexpr uint32_t kCompressionAlphaBitFields = 6;

// One colour channel of a bit-field pixel: where it sits and how wide it is.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // Takes the span from the lowest to the highest set bit, so 0x07E0 gives shift 5 and 6 bits. A
    // zero mask returns early because shifting by its 32 trailing zeros would be undefined; bits
    // stays 0 and Extract then yields 0.
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        bits = 32 - std::countl_zero(m >> shift);
    }
    // The channel scaled to 8 bits: narrower fields repeat their bits, wider ones keep
    // their top 8 bits.
    uint32_t Extract(uint32_t pixel) const {
        if (bits == 0) return 0;
        uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
        uint32_t out = 0;
        // Lays copies of v from the top bit down until 8 bits are filled, cutting the last copy
        // short. The 5-bit value 22 gives 22 << 3 = 176, then 22 >> 2 = 5, together 181; full
        // scale 31 becomes 255.
        for (int filled = 0; filled < 8; filled += bits) {
            const int room = 8 - filled;
            out |= (room >= bits) ? (v << (room - bits)) : (v >> (bits - room));
        }
        return out & 0xFF;
    }
};

// Width and height are 64-bit and hold whatever the file claims until DecodeBmp checks them. The
// defaults count too: the 12-byte header path leaves compression, colours_used and top_down
// untouched.
struct BmpInfo {
    uint32_t header_size = 0;
    int64_t width = 0;
    int64_t height = 0;  // rows, always positive here
    bool top_down = false;
    uint32_t bit_count = 0;
    uint32_t compression = kCompressionNone;
    uint32_t colours_used = 0;
    std::array<uint32_t, 3> masks{};  // red, green, blue
    size_t palette_offset = 0;
    size_t palette_entry_bytes = 4;
    uint64_t pixel_offset = 0;
};

bool ReadInfo(const uint8_t* data, size_t size, BmpInfo& info) {
    // 18 bytes cover the file header and the 4-byte size field that opens the next header.
    if (size < kFileHeaderBytes + 4 || data[0] != 'B' || data[1] != 'M') return false;
    info.pixel_offset = ReadU32(data + 10);
    const uint8_t* h = data + kFileHeaderBytes;
    info.header_size = ReadU32(h);
    if (!RangeInside(kFileHeaderBytes, info.header_size, size)) return false;

    // The short header has unsigned 16-bit dimensions, so it cannot mark a top-down image, and its
    // palette entries take 3 bytes instead of 4.
    if (info.header_size == kCoreHeaderBytes) {
        info.width = ReadU16(h + 4);
        info.height = ReadU16(h + 6);
        info.bit_count = ReadU16(h + 10);
        info.palette_entry_bytes = 3;
        info.palette_offset = kFileHeaderBytes + kCoreHeaderBytes;
        return true;
    }
    // 16 bytes is the least that still holds the bit count, read without a further check from
    // bytes 14 and 15.
    if (info.header_size < 16 || info.header_size > kLargestHeaderBytes) return false;
    // A field beyond the end of a shorter header reads as 0, which means no compression and a
    // full-size colour table.
    const auto field = [&](uint32_t offset) -> uint32_t {
        return offset + 4 <= info.header_size ? ReadU32(h + offset) : 0;
    };
    info.width = static_cast<int32_t>(field(4));
    // A negative height marks rows stored top to bottom. Widening to 64 bits before negating keeps
    // -2147483648 from overflowing.
    const int64_t height = static_cast<int32_t>(field(8));
    info.top_down = height < 0;
    info.height = height < 0 ? -height : height;
    info.bit_count = ReadU16(h + 14);
    info.compression = field(16);
    info.colours_used = field(32);
    info.palette_offset = kFileHeaderBytes + info.header_size;
    // OS/2 2.x headers reuse compression values 3 and 4 for formats we do not read.
    const bool windows_header = info.header_size == kInfoHeaderBytes || info.header_size == 52 ||
                                info.header_size == 56 || info.header_size == 108 ||
                                info.header_size == kLargestHeaderBytes;
    if (!windows_header && info.compression > kCompressionRle4) return false;

    if (info.compression == kCompressionBitFields || info.compression == kCompressionAlphaBitFields) {
        if (info.header_size >= 52) {
            info.masks = {ReadU32(h + 40), ReadU32(h + 44), ReadU32(h + 48)};
        } else {
            // The masks follow a 40-byte header (three, or four with alpha).
            const size_t mask_bytes = info.compression == kCompressionAlphaBitFields ? 16 : 12;
            if (!RangeInside(info.palette_offset, mask_bytes, size)) return false;
            const uint8_t* m = data + info.palette_offset;
            info.masks = {ReadU32(m), ReadU32(m + 4), ReadU32(m + 8)};
            // The colour table starts after the masks, so its offset moves past all of them,
            // including the alpha mask that is skipped unread.
            info.palette_offset += mask_bytes;
        }
    } else if (info.bit_count == 16) {
        info.masks = {0x7C00, 0x03E0, 0x001F};
    } else if (info.bit_count == 32) {
        info.masks = {0xFF0000, 0x00FF00, 0x0000FF};
    }
    return true;
}

bool FormatSupported(const BmpInfo& info) {
    switch (info.compression) {
    case kCompressionNone:
        return info.bit_count == 1 || info.bit_count == 4 || info.bit_count == 8 || info.bit_count == 16 ||
               info.bit_count == 24 || info.bit_count == 32;
    case kCompressionRle8:
        // Run-length data is accepted only bottom-up, because DecodeRunLength counts rows from the
        // bottom and never looks at top_down.
        return info.bit_count == 8 && !info.top_down;
    case kCompressionRle4:
        return info.bit_count == 4 && !info.top_down;
    case kCompressionBitFields:
    case kCompressionAlphaBitFields:
        return info.bit_count == 16 || info.bit_count == 32;
    default:
        return false;
    }
}

// The colour table as 0x00RRGGBB words; entries the file does not hold are black.
std::array<uint32_t, 256> ReadPalette(const uint8_t* data, size_t size, const BmpInfo& info) {
    std::array<uint32_t, 256> palette{};
    if (info.bit_count > 8) return palette;
    const uint32_t full = 1u << info.bit_count;
    // Zero means a full table, and a larger count is cut to what the bit depth can index, which
    // keeps the loop inside the 256 entries.
    uint32_t entries = (info.colours_used == 0 || info.colours_used > full) ? full : info.colours_used;
    // Also keeps the subtraction below from wrapping round.
    if (info.palette_offset >= size) return palette;
    const size_t available = (size - info.palette_offset) / info.palette_entry_bytes;
    if (entries > available) entries = static_cast<uint32_t>(available);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = data + info.palette_offset + i * info.palette_entry_bytes;
        palette[i] = (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
    }
    return palette;
}

// Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, which round up to 16
// bytes.
uint64_t RowBytes(const BmpInfo& info) {
    return (static_cast<uint64_t>(info.width) * info.bit_count + 31) / 32 * 4;
}

bool PixelDataPresent(size_t size, const BmpInfo& info) {
    if (info.compression == kCompressionRle8 || info.compression == kCompressionRle4) {
        return info.pixel_offset < size;
    }
    // The whole block must be there, padding of the last row included, since DecodeUncompressed is
    // not given the file size.
    return RangeInside(info.pixel_offset, RowBytes(info) * static_cast<uint64_t>(info.height), size);
}

bool DecodeUncompressed(const uint8_t* data, const BmpInfo& info, const std::array<uint32_t, 256>& palette,
                        DecodedImage& out) {
    const uint64_t stride = RowBytes(info);
    const Channel red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]);
    const int32_t w = out.width;
    const int32_t rows = out.height;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* src = data + info.pixel_offset + stride * static_cast<uint64_t>(r);
        // The first stored row of a top-down file is the top of the picture, hence the last
        // bottom-up row.
        uint32_t* dst = out.BottomUpRow(info.top_down ? rows - 1 - r : r);
        switch (info.bit_count) {
        case 1:
            // The leftmost pixel is the high bit of its byte: x = 10 reads byte 1, shifted right
            // by 5.
            for (int32_t x = 0; x < w; ++x) dst[x] = palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int32_t x = 0; x < w; ++x) dst[x] = palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
            break;
        case 8:
            for (int32_t x = 0; x < w; ++x) dst[x] = palette[src[x]];
            break;
        case 24:
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* p = src + 3 * static_cast<size_t>(x);
                dst[x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            }
            break;
        case 16:
        case 32: {
            const bool wide = info.bit_count == 32;
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t v = wide ? ReadU32(src + 4 * static_cast<size_t>(x))
                                        : ReadU16(src + 2 * static_cast<size_t>(x));
                dst[x] = (red.Extract(v) << 16) | (green.Extract(v) << 8) | blue.Extract(v);
            }
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// Run-length encoded 4- and 8-bit images. Pixels the stream skips stay black; a stream
// that ends without its end mark keeps what it drew.
bool DecodeRunLength(const uint8_t* data, size_t size, const BmpInfo& info,
                     const std::array<uint32_t, 256>& palette, DecodedImage& out) {
    const bool four_bit = info.compression == kCompressionRle4;
    const int64_t w = out.width;
    const int64_t h = out.height;
    int64_t x = 0;
    int64_t y = 0;  // from the bottom
    // x advances even past the right edge, so an overlong run is clipped there and does not spill
    // into the next row.
    const auto put = [&](uint32_t index) {
        if (x < w && y < h) out.BottomUpRow(static_cast<int32_t>(y))[x] = palette[index & 0xFF];
        ++x;
    };
    size_t pos = static_cast<size_t>(info.pixel_offset);
    while (pos + 2 <= size && y < h) {
        const uint8_t count = data[pos];
        const uint8_t value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            // In 4-bit files the two halves of the byte alternate, high half first: count 3 with
            // 0x5A draws 5, 10, 5.
            for (int i = 0; i < count; ++i) put(four_bit ? ((i & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // move
            if (pos + 2 > size) break;
            // Both offsets are unsigned, so a move goes only right and up; one that passes the top
            // row ends the loop.
            x += data[pos];
            y += data[pos + 1];
            pos += 2;
        } else {  // literal run of `value` pixels, padded to a whole word
            const size_t bytes = four_bit ? (value + 1u) / 2 : value;
            if (!RangeInside(pos, bytes, size)) break;
            for (int i = 0; i < value; ++i) {
                const uint8_t b = data[pos + (four_bit ? static_cast<size_t>(i / 2) : static_cast<size_t>(i))];
                put(four_bit ? ((i & 1) ? b & 15 : b >> 4) : b);
            }
            // Five 4-bit pixels take 3 bytes and advance 4. If the padding byte is absent at the
            // end of the file, pos lands one past size and the loop condition stops the reading.
            pos += bytes + (bytes & 1);
        }
    }
    return true;
}

}  // namespace

// Clears out before anything else, so a refused file does not leave an earlier picture behind. The
// size check must precede PixelDataPresent, whose row arithmetic converts width and height to
// unsigned.
bool DecodeBmp(const uint8_t* data, size_t size, DecodedImage& out) {
    out = DecodedImage{};
    if (!data) return false;
    BmpInfo info;
    if (!ReadInfo(data, size, info) || !FormatSupported(info)) return false;
    if (!SurfaceSizeAllowed(info.width, info.height) || !PixelDataPresent(size, info)) return false;
    if (!out.Allocate(static_cast<int32_t>(info.width), static_cast<int32_t>(info.height), false)) return false;
    const std::array<uint32_t, 256> palette = ReadPalette(data, size, info);
    const bool ok = (info.compression == kCompressionRle8 || info.compression == kCompressionRle4)
                        ? DecodeRunLength(data, size, info, palette, out)
                        : DecodeUncompressed(data, info, palette, out);
    if (!ok) out = DecodedImage{};
    return ok;
}

}  // namespace mirt
