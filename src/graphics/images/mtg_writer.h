#pragma once
// Writing MTG files: a colour image, an optional mask image (each a whole BMP or PNG
// file image, kept as given) and optional animation frames, in the layout the reader of
// mtg_container.h takes. Used by the mtgpack tool and by tests.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/images/character_table.h"

namespace mirt {

struct MtgContents {
    std::vector<uint8_t> colour;               // a BMP or PNG file image; empty: no colour part
    std::vector<uint8_t> mask;                 // the same for the mask; empty: no mask part
    std::vector<CharacterFrame> frames;        // the character part, all-zero records ending characters
    bool colour_key = false;                   // flag 2: the image becomes a colour-key image
};

// True when the bytes start like a file image the reader decodes in a part: "BM", or
// the PNG signature (its letters also as "GNP").
bool IsMtgPartImage(const std::vector<uint8_t>& bytes);

// The whole MTG file: the 64-byte header, then the colour, mask and character parts in
// that order. False (and `error` says why) when a part is not a BMP or PNG image or the
// file would not fit the 32-bit offsets.
bool WriteMtg(const MtgContents& contents, std::vector<uint8_t>& out, std::string* error = nullptr);

}  // namespace mirt
