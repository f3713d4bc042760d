/*
 * Turns the bytes of a cursor file into frames of 32-bit pixels with alpha in the top byte.
 * DecodeCursorFile sends a RIFF file of form ACON to DecodeAni, which splits it into chunks and
 * passes each icon chunk to DecodeCur; other input goes to DecodeCur directly. DecodeCur picks one
 * directory entry and hands its bitmap to DecodeDib. The Bytes views point into the caller's
 * buffer without owning it, so that buffer must stay alive and unchanged during the decoding.
 */
#include "shell/cursor_file.h"

#include <cstring>

#include "shell/byte_io.h"

namespace mirt {

namespace {

constexpr int kMaxCursorSide = 256;
constexpr uint32_t kMsPerJiffy60 = 1000;  // rates count 1/60 s: ms = jiffies * 1000 / 60

struct Bytes {
    const uint8_t* data;
    size_t size;
    bool Has(size_t offset, size_t length) const { return offset <= size && length <= size - offset; }
};

// Rows are padded to a multiple of four bytes: 33 pixels of 1 bit give (33 + 31) / 32 = 2 words,
// so 8 bytes.
size_t RowStride(int width, int bits) { return ((static_cast<size_t>(width) * bits + 31) / 32) * 4; }

// One device-independent bitmap of a cursor image (colour rows and AND mask, bottom-up).
bool DecodeDib(Bytes b, int hot_x, int hot_y, platform::CursorImage& out) {
    if (!b.Has(0, 40)) return false;
    const uint32_t header_size = ReadU32(b.data);
    const int32_t width = static_cast<int32_t>(ReadU32(b.data + 4));
    const int32_t double_height = static_cast<int32_t>(ReadU32(b.data + 8));
    const int bits = ReadU16(b.data + 14);
    const uint32_t compression = ReadU32(b.data + 16);
    const uint32_t colours_used = ReadU32(b.data + 32);
    if (header_size < 40 || !b.Has(0, header_size)) return false;
    // Besides rejecting odd sizes, these limits keep the stride and offset products further down
    // small.
    if (width <= 0 || width > kMaxCursorSide || double_height <= 0 || double_height > 2 * kMaxCursorSide) return false;
    if (compression != 0) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    // The stored height counts the colour rows and the mask rows together, so 64 means an image of
    // 32 rows; a stored 1 halves to 0 and is refused.
    const int height = double_height / 2;
    if (height <= 0) return false;

    size_t palette_count = 0;
    // A stored count of 0 means the full palette, for example 16 colours at 4 bits. The count also
    // shifts the start of the pixels, as each palette entry takes four bytes.
    if (bits <= 8) palette_count = colours_used ? colours_used : (1u << bits);
    if (palette_count > 256) return false;
    const size_t palette_at = header_size;
    const size_t colour_at = palette_at + palette_count * 4;
    const size_t colour_stride = RowStride(width, bits);
    const size_t mask_at = colour_at + colour_stride * height;
    const size_t mask_stride = RowStride(width, 1);
    if (!b.Has(palette_at, palette_count * 4) || !b.Has(colour_at, colour_stride * height)) return false;
    // A mask that is absent or cut short is no error: all pixels then count as unmasked.
    const bool has_mask = b.Has(mask_at, mask_stride * height);

    out.width = width;
    out.height = height;
    // A hot spot outside the image falls back to 0 on that axis.
    out.hot_x = hot_x < width ? hot_x : 0;
    out.hot_y = hot_y < height ? hot_y : 0;
    out.pixels.assign(static_cast<size_t>(width) * height, 0);

    // A 32-bit image with any non-zero alpha carries its own transparency.
    bool any_alpha = false;
    if (bits == 32) {
        // Alpha bytes that are all zero count as no alpha at all; taken literally they would make
        // the whole image invisible. The AND mask decides in that case.
        for (size_t i = 0; i < colour_stride * height && !any_alpha; i += 4) any_alpha = b.data[colour_at + i + 3] != 0;
    }
    for (int y = 0; y < height; ++y) {
        // Output rows run top-down: with a height of 32, y = 0 reads stored row 31.
        const uint8_t* row = b.data + colour_at + colour_stride * (height - 1 - y);
        const uint8_t* mask_row = has_mask ? b.data + mask_at + mask_stride * (height - 1 - y) : nullptr;
        for (int x = 0; x < width; ++x) {
            uint32_t rgb = 0;
            uint32_t alpha = 0xFF;
            if (bits <= 8) {
                const size_t bit = static_cast<size_t>(x) * bits;
                // Pixels are packed from the high bits down: at 4 bits, x = 3 starts at bit 12,
                // which is byte 1 with a shift of 8 - 4 - 4 = 0, its low half.
                const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // An index beyond the palette leaves the pixel black instead of reading past the
                // table.
                if (index < palette_count) {
                    const uint8_t* c = b.data + palette_at + index * 4;
                    rgb = static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
                }
            } else {
                const uint8_t* c = row + static_cast<size_t>(x) * (bits / 8);
                rgb = static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
                if (any_alpha) alpha = c[3];
            }
            const bool masked = mask_row && ((mask_row[x / 8] >> (7 - x % 8)) & 1);
            if (!any_alpha) {
                // AND mask 1 with colour 0 shows the screen; with a colour it would invert
                // the screen, which a colour cursor cannot do: it is drawn black.
                if (masked) {
                    alpha = rgb ? 0xFF : 0;
                    rgb = 0;
                } else {
                    alpha = 0xFF;
                }
            }
            out.pixels[static_cast<size_t>(y) * width + x] = alpha << 24 | rgb;
        }
    }
    return true;
}

bool DecodeCur(Bytes b, platform::CursorImage& out) {
    if (!b.Has(0, 6) || ReadU16(b.data) != 0) return false;
    const uint16_t type = ReadU16(b.data + 2);
    const uint16_t count = ReadU16(b.data + 4);
    if ((type != 1 && type != 2) || count == 0 || !b.Has(6, 16u * count)) return false;
    // The entry nearest to 32 x 32, the size the system shows cursors at.
    int best = -1;
    int best_distance = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = b.data + 6 + 16 * i;
        // The width byte cannot hold 256, so 0 stands for it. Only widths are compared, and on a
        // tie the earlier entry stays.
        const int w = e[0] ? e[0] : 256;
        const int distance = w > 32 ? w - 32 : 32 - w;
        if (best < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    const uint8_t* e = b.data + 6 + 16 * best;
    // Only type 2, a cursor, keeps a hot spot in these two fields; in an icon they hold other
    // values, so it gets 0, 0.
    const int hot_x = type == 2 ? ReadU16(e + 4) : 0;
    const int hot_y = type == 2 ? ReadU16(e + 6) : 0;
    const uint32_t length = ReadU32(e + 8);
    const uint32_t offset = ReadU32(e + 12);
    if (!b.Has(offset, length)) return false;
    return DecodeDib(Bytes{b.data + offset, length}, hot_x, hot_y, out);
}

struct Chunk {
    char id[4];
    Bytes body;
};

// The chunks of a RIFF body; false when one runs past the end.
bool ReadChunks(Bytes b, std::vector<Chunk>& chunks) {
    size_t at = 0;
    while (at + 8 <= b.size) {
        Chunk chunk;
        std::memcpy(chunk.id, b.data + at, 4);
        const uint32_t length = ReadU32(b.data + at + 4);
        if (!b.Has(at + 8, length)) return false;
        chunk.body = Bytes{b.data + at + 8, length};
        chunks.push_back(chunk);
        // Chunks start at even offsets, so an odd length is followed by one pad byte: length 5
        // advances by 8 + 5 + 1 = 14.
        at += 8 + static_cast<size_t>(length) + (length & 1);
    }
    return true;
}

bool Is(const char* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

std::vector<platform::CursorFrame> DecodeAni(Bytes b) {
    // Stays empty until the step loop, so each earlier return of it reports a failure.
    std::vector<platform::CursorFrame> result;
    std::vector<Chunk> chunks;
    // The chunks begin after twelve bytes: the RIFF mark, the length and the form type.
    if (b.size < 12 || !ReadChunks(Bytes{b.data + 12, b.size - 12}, chunks)) return result;
    uint32_t frame_count = 0, step_count = 0, default_rate = 0;
    bool have_header = false;
    std::vector<uint32_t> rates, sequence;
    std::vector<platform::CursorImage> images;
    for (const Chunk& chunk : chunks) {
        if (Is(chunk.id, "anih") && chunk.body.size >= 36) {
            frame_count = ReadU32(chunk.body.data + 4);
            step_count = ReadU32(chunk.body.data + 8);
            default_rate = ReadU32(chunk.body.data + 28);
            have_header = true;
        } else if (Is(chunk.id, "rate")) {
            for (size_t i = 0; i + 4 <= chunk.body.size; i += 4) rates.push_back(ReadU32(chunk.body.data + i));
        } else if (Is(chunk.id, "seq ")) {
            for (size_t i = 0; i + 4 <= chunk.body.size; i += 4) sequence.push_back(ReadU32(chunk.body.data + i));
        } else if (Is(chunk.id, "LIST") && chunk.body.size >= 4 && Is(reinterpret_cast<const char*>(chunk.body.data), "fram")) {
            std::vector<Chunk> frames;
            if (!ReadChunks(Bytes{chunk.body.data + 4, chunk.body.size - 4}, frames)) return result;
            for (const Chunk& frame : frames) {
                if (!Is(frame.id, "icon")) continue;
                platform::CursorImage image;
                if (!DecodeCur(frame.body, image)) return result;
                images.push_back(std::move(image));
            }
        }
    }
    if (!have_header || images.empty()) return result;
    // The header's count is only trusted up to the number of images really decoded, which keeps
    // images[index] below in range.
    if (frame_count == 0 || frame_count > images.size()) frame_count = static_cast<uint32_t>(images.size());
    if (step_count == 0) step_count = sequence.empty() ? frame_count : static_cast<uint32_t>(sequence.size());
    // Each step copies a whole image, so the step count from the file is capped.
    if (step_count > 4096) return result;
    for (uint32_t step = 0; step < step_count; ++step) {
        // Steps beyond the stored sequence show the frame of their own number, and steps beyond
        // the stored rates use the header's rate.
        const uint32_t index = step < sequence.size() ? sequence[step] : step;
        if (index >= frame_count) return {};
        const uint32_t rate = step < rates.size() ? rates[step] : default_rate;
        platform::CursorFrame frame;
        frame.image = images[index];
        // Multiplied in 64 bits, since a large stored rate would overflow 32: a rate of 10 gives
        // 10000 / 60 = 166 ms.
        frame.duration_ms = static_cast<uint32_t>(static_cast<uint64_t>(rate) * kMsPerJiffy60 / 60);
        result.push_back(std::move(frame));
    }
    return result;
}

}  // namespace

std::vector<platform::CursorFrame> DecodeCursorFile(const uint8_t* data, size_t size) {
    // A null pointer becomes an empty view, so every Has check for at least one byte fails.
    const Bytes b{data, data ? size : 0};
    if (b.Has(0, 12) && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "ACON", 4) == 0) {
        const uint32_t riff_length = ReadU32(data + 4);
        // The stored length leaves out the first eight bytes: 60 in a buffer of 100 gives 68. A
        // length past the end is cut to the buffer, and comparing before adding avoids a wrap.
        const size_t length = riff_length < size - 8 ? riff_length + 8 : size;
        return DecodeAni(Bytes{data, length});
    }
    platform::CursorImage image;
    if (!DecodeCur(b, image)) return {};
    std::vector<platform::CursorFrame> frames(1);
    frames[0].image = std::move(image);
    return frames;
}

}  // namespace mirt
