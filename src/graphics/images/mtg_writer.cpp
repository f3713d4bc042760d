/*
 * Builds an MTG file in memory in the layout ReadMtgHeader expects. WriteMtg checks the images,
 * turns the frames into bytes and tests the total size before it writes anything, so a refusal
 * leaves the output empty. It then lays down a blank header and appends the parts one after
 * another, each append filling in its own header pair.
 */
#include "graphics/images/mtg_writer.h"

#include <cstring>
#include <limits>

#include "shell/byte_io.h"
#include "graphics/images/mtg_container.h"

namespace mirt {

namespace {

constexpr size_t kFlagOffset = 6;
constexpr size_t kHeaderSizeOffset = 8;
constexpr size_t kColourPartOffset = 40;
constexpr size_t kMaskPartOffset = 48;
constexpr size_t kCharacterPartOffset = 56;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void SetError(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
}

void AppendFrame(std::vector<uint8_t>& out, const CharacterFrame& frame) {
    // The order must match CharacterTable::Read, which takes these eight values at offsets 0 to 28
    // of each 32-byte record.
    const int32_t fields[8] = {frame.x,    frame.y,         frame.width,    frame.height,
                               frame.time, frame.loop_mode, frame.reserved, frame.operation};
    for (const int32_t field : fields) {
        uint8_t bytes[4];
        WriteU32(bytes, static_cast<uint32_t>(field));
        out.insert(out.end(), bytes, bytes + 4);
    }
}

// Appends a part and records its (offset, size) pair in the header; an empty part
// stays (0, 0).
void AppendPart(std::vector<uint8_t>& out, size_t pair_offset, const std::vector<uint8_t>& part) {
    if (part.empty()) return;
    // The size before the insert is the part's offset: a 100-byte colour part lands at 64 and the
    // mask after it at 164. The pair is written first, through a fresh data(), because the insert
    // may move the buffer.
    WriteU32(out.data() + pair_offset, static_cast<uint32_t>(out.size()));
    WriteU32(out.data() + pair_offset + 4, static_cast<uint32_t>(part.size()));
    out.insert(out.end(), part.begin(), part.end());
}

}  // namespace

bool IsMtgPartImage(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return true;
    // Both comparisons below read eight bytes, so shorter input has to stop here.
    if (bytes.size() < sizeof kPngSignature) return false;
    if (std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0) return true;
    // The reversed letters the reader also accepts.
    return bytes[0] == kPngSignature[0] && bytes[1] == 'G' && bytes[2] == 'N' && bytes[3] == 'P' &&
           std::memcmp(bytes.data() + 4, kPngSignature + 4, 4) == 0;
}

bool WriteMtg(const MtgContents& contents, std::vector<uint8_t>& out, std::string* error) {
    out.clear();
    if (!contents.colour.empty() && !IsMtgPartImage(contents.colour)) {
        SetError(error, "the colour image is neither a BMP nor a PNG file");
        return false;
    }
    if (!contents.mask.empty() && !IsMtgPartImage(contents.mask)) {
        SetError(error, "the mask image is neither a BMP nor a PNG file");
        return false;
    }
    // ReadMtg fails on a mask when the surface has no colour plane, so such a file could not load
    // into an empty Surface.
    if (!contents.mask.empty() && contents.colour.empty()) {
        SetError(error, "a mask needs a colour image");
        return false;
    }
    std::vector<uint8_t> characters;
    for (const CharacterFrame& frame : contents.frames) AppendFrame(characters, frame);

    // The 64-bit first operand keeps the sum from wrapping where size_t is 32 bits. The limit
    // below makes the narrowing casts in AppendPart lossless.
    const uint64_t total = uint64_t{kMtgHeaderBytes} + contents.colour.size() + contents.mask.size() +
                           characters.size();
    if (total > std::numeric_limits<uint32_t>::max()) {
        SetError(error, "the images are too large for an MTG file");
        return false;
    }

    // The header must exist before AppendPart writes into it, and its zeros are what mark a
    // skipped part as absent.
    out.assign(kMtgHeaderBytes, 0);
    std::memcpy(out.data(), "MTG", 3);
    WriteU16(out.data() + kFlagOffset, contents.colour_key ? kMtgFlagColourKey : 0);
    WriteU32(out.data() + kHeaderSizeOffset, static_cast<uint32_t>(kMtgHeaderBytes));
    AppendPart(out, kColourPartOffset, contents.colour);
    AppendPart(out, kMaskPartOffset, contents.mask);
    AppendPart(out, kCharacterPartOffset, characters);
    return true;
}

}  // namespace mirt
