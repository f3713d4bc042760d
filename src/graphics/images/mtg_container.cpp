/*
 * Fills a Surface from an MTG buffer. The header is read first, then every present part is checked
 * against the buffer before any is touched, so a bad offset leaves the surface unchanged. Colour
 * comes before mask because LoadBmp and LoadPng release the surface and a mask needs a colour
 * plane. The buffer must be writable, since classifying a part can rewrite its letters.
 */
#include "graphics/images/mtg_container.h"

#include <algorithm>
#include <cstring>

#include "shell/byte_io.h"
#include "graphics/images/surface.h"

namespace mirt {

namespace {

enum class PartKind { kBmp, kPng, kUnknown };

// Tells a BMP from a PNG part; a PNG written with "GNP" is turned back into "PNG" in
// place, so the buffer holds an ordinary PNG afterwards.
PartKind ClassifyPart(uint8_t* part, size_t size) {
    // Each size test comes before the bytes it guards, so a one-byte part ends as kUnknown without
    // a read past its end.
    if (size >= 2 && part[0] == 'B' && part[1] == 'M') return PartKind::kBmp;
    if (size >= 4 && std::memcmp(part + 1, "PNG", 3) == 0) return PartKind::kPng;
    if (size >= 4 && std::memcmp(part + 1, "GNP", 3) == 0) {
        std::memcpy(part + 1, "PNG", 3);
        return PartKind::kPng;
    }
    return PartKind::kUnknown;
}

bool PartInside(const MtgPart& part, size_t size) { return RangeInside(part.offset, part.size, size); }

}  // namespace

bool ReadMtgHeader(const uint8_t* data, size_t size, MtgHeader& header) {
    header = MtgHeader{};
    if (!data || size < 12 || std::memcmp(data, "MTG", 3) != 0) return false;
    uint8_t block[kMtgHeaderBytes] = {};
    const uint32_t claimed = ReadU32(data + 8);
    // Bytes beyond the claimed size stay 0 in the block. A claim of 48 copies the colour pair but
    // leaves mask and characters absent; a claim of 200 is cut to 64.
    const size_t used = std::min<size_t>(claimed, kMtgHeaderBytes);
    if (used > size) return false;
    std::memcpy(block, data, used);
    header.flag = ReadU16(block + 6);
    header.header_size = ReadU32(block + 8);
    header.colour = {ReadU32(block + 40), ReadU32(block + 44)};
    header.mask = {ReadU32(block + 48), ReadU32(block + 52)};
    header.characters = {ReadU32(block + 56), ReadU32(block + 60)};
    return true;
}

bool ReadMtg(Surface& surface, uint8_t* data, size_t size) {
    MtgHeader header;
    if (!ReadMtgHeader(data, size, header)) return false;
    for (const MtgPart* part : {&header.colour, &header.mask, &header.characters}) {
        if (part->present() && !PartInside(*part, size)) return false;
    }

    if (header.colour.present()) {
        uint8_t* part = data + header.colour.offset;
        switch (ClassifyPart(part, header.colour.size)) {
        case PartKind::kBmp:
            if (!surface.LoadBmp(part, header.colour.size)) return false;
            break;
        case PartKind::kPng:
            if (!surface.LoadPng(part, header.colour.size)) return false;
            break;
        case PartKind::kUnknown:
            // An unrecognised part is skipped, not failed: the surface keeps the plane it had, and
            // a mask part can still apply to that.
            break;
        }
    }

    bool ok = true;
    if (header.mask.present()) {
        if (!surface.has_colour_plane()) return false;
        uint8_t* part = data + header.mask.offset;
        switch (ClassifyPart(part, header.mask.size)) {
        case PartKind::kBmp:
            ok = surface.MaskFromBmp(part, header.mask.size);
            break;
        case PartKind::kPng:
            ok = surface.MaskFromPng(part, header.mask.size);
            break;
        case PartKind::kUnknown:
            break;
        }
    }

    // A failed mask skips the frames and the colour key, yet the colour plane loaded above stays.
    if (ok && header.characters.present()) {
        surface.characters().Read(data + header.characters.offset, header.characters.size);
    }
    // The key is the first pixel in memory, so only an image with pixels can be keyed.
    if (ok && header.flag == kMtgFlagColourKey && surface.has_colour_plane()) surface.set_type(kSurfaceColourKey);
    return ok;
}

bool Surface::LoadMtg(uint8_t* bytes, size_t size) { return ReadMtg(*this, bytes, size); }

}  // namespace mirt
