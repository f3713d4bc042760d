#pragma once
// MTG: the engine's own image container. One file holds a colour image and an optional
// mask image (each a whole BMP or PNG file image; a PNG may carry "GNP" in place of its
// "PNG" letters) and an optional table of animation frames.
//
// Layout (little-endian, offsets from the first byte): "MTG" at 0; flag (u16) at 6,
// 2 = colour-key image; header size (u32) at 8, of which at most 64 bytes count (fields
// beyond it read as 0); at 40, 48 and 56 the (offset, size) u32 pairs of the colour,
// mask and character parts. A part of size 0 is absent.
#include <cstddef>
#include <cstdint>

namespace mirt {

class Surface;

inline constexpr size_t kMtgHeaderBytes = 64;
inline constexpr uint16_t kMtgFlagColourKey = 2;

struct MtgPart {
    uint32_t offset = 0;
    uint32_t size = 0;
    bool present() const { return size != 0; }
};

struct MtgHeader {
    uint16_t flag = 0;
    uint32_t header_size = 0;
    MtgPart colour;
    MtgPart mask;
    MtgPart characters;
};

// Reads the header block; false when the file is too short for the header it claims.
bool ReadMtgHeader(const uint8_t* data, size_t size, MtgHeader& header);

// Reads a whole MTG file image into `surface` (see Surface::LoadMtg). Every part must lie
// inside the buffer; a part that does not is a failed read.
bool ReadMtg(Surface& surface, uint8_t* data, size_t size);

}  // namespace mirt
