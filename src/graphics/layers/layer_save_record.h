#pragma once
// The save record of a graphic layer: how a save file keeps a layer. At the file's current
// position the writer appends
//   the 280-byte layer record (its fields below), the colour and mask file names of the
//   layer's image, the text strings of its sprites, their frame lists (32 bytes a frame)
//   and one 120-byte record per sprite slot (an empty slot: zeros but its size field);
// every offset stored is absolute in the file, every text keeps its zero and its stored
// size counts it. The record's end offset is where the next layer record begins.
//
// Reading is done in two steps, so that a damaged file never leaves a layer half
// restored: ParseLayerSaveRecord checks one record and everything it points to against
// the block of the file it must lie in and keeps what it found; ApplyLayerSaveRecord then
// restores a layer from it (under DrawLock, which the caller holds).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graphics/images/character_table.h"
#include "graphics/text/font.h"
#include "shell/byte_io.h"

namespace mirt {

class FontTable;
class GraphicLayer;

inline constexpr uint32_t kLayerSaveRecordBytes = 280;
inline constexpr uint32_t kSpriteSaveRecordBytes = 120;

// Offsets of the layer record's fields.
namespace layer_record {
inline constexpr uint32_t kSize = 0;
inline constexpr uint32_t kEndOffset = 4;
inline constexpr uint32_t kNumber = 8;
inline constexpr uint32_t kKind = 12;
inline constexpr uint32_t kReserved = 16;  // four words
inline constexpr uint32_t kX = 32;
inline constexpr uint32_t kY = 36;
inline constexpr uint32_t kVisible = 40;
inline constexpr uint32_t kFontSlot = 44;
inline constexpr uint32_t kTextColor = 48;
inline constexpr uint32_t kCursorX = 52;
inline constexpr uint32_t kCursorY = 56;
inline constexpr uint32_t kTextRect = 60;  // left, top, right, bottom
inline constexpr uint32_t kKeyWaitIconX = 76;
inline constexpr uint32_t kKeyWaitIconY = 80;
inline constexpr uint32_t kKeyWaitIconMode = 84;
inline constexpr uint32_t kRestoreMarker = 88;
inline constexpr uint32_t kColourName = 92;  // offset, length
inline constexpr uint32_t kMaskName = 100;   // offset, length
inline constexpr uint32_t kSprites = 108;    // offset of the first record, count
inline constexpr uint32_t kTransmittance = 116;
inline constexpr uint32_t kHistoryRecorded = 120;
inline constexpr uint32_t kFontEffect = 124;
inline constexpr uint32_t kShadowColor = 128;
inline constexpr uint32_t kBorderColor = 132;
inline constexpr uint32_t kScrollMode = 136;
inline constexpr uint32_t kScrollSpeedX = 144;
inline constexpr uint32_t kScrollSpeedY = 152;
inline constexpr uint32_t kZoomOn = 160;
inline constexpr uint32_t kZoomX = 168;
inline constexpr uint32_t kZoomY = 176;
inline constexpr uint32_t kZoomCentreX = 184;
inline constexpr uint32_t kZoomCentreY = 188;
inline constexpr uint32_t kZoomScrolling = 192;
inline constexpr uint32_t kZoomRateX = 200;
inline constexpr uint32_t kZoomRateY = 208;
inline constexpr uint32_t kZoomTargetX = 216;
inline constexpr uint32_t kZoomTargetY = 224;
inline constexpr uint32_t kAngle = 232;
inline constexpr uint32_t kRotationCentreX = 240;
inline constexpr uint32_t kRotationCentreY = 244;
inline constexpr uint32_t kRotateMode = 248;
inline constexpr uint32_t kRotateRate = 256;
inline constexpr uint32_t kRotateTarget = 264;
inline constexpr uint32_t kOriginX = 268;
inline constexpr uint32_t kOriginY = 272;
}  // namespace layer_record

// Offsets of the sprite record's fields.
namespace sprite_record {
inline constexpr uint32_t kSize = 0;
inline constexpr uint32_t kKind = 8;
inline constexpr uint32_t kVisible = 12;
inline constexpr uint32_t kX = 16;
inline constexpr uint32_t kY = 20;
inline constexpr uint32_t kWidth = 24;
inline constexpr uint32_t kHeight = 28;
inline constexpr uint32_t kSourceRect = 32;
inline constexpr uint32_t kFrameTimeLeft = 48;
inline constexpr uint32_t kImageLayer = 52;
inline constexpr uint32_t kLoopMode = 56;
inline constexpr uint32_t kCharacter = 60;
inline constexpr uint32_t kFontSlot = 64;
inline constexpr uint32_t kColor = 68;
inline constexpr uint32_t kCharacterNumber = 72;
inline constexpr uint32_t kFrameIndex = 76;
inline constexpr uint32_t kGroup = 80;
inline constexpr uint32_t kText = 84;  // offset, length
inline constexpr uint32_t kId = 92;
inline constexpr uint32_t kHasId = 96;
inline constexpr uint32_t kEffect = 100;
inline constexpr uint32_t kShadowColor = 104;
inline constexpr uint32_t kBorderColor = 108;
inline constexpr uint32_t kFrames = 112;  // offset, size in bytes
}  // namespace sprite_record

// The most sprite records a layer record may announce (a layer's slots).
inline constexpr uint32_t kMaxSavedSprites = 1000;

// Appends the layer's save record and its data at the writer's position (an absolute file
// offset) and leaves the position at its end. The record is assembled in the layer's own
// record buffer. The caller holds DrawLock.
void WriteLayerSaveRecord(GraphicLayer& layer, ByteWriter& out);

// One stored sprite that will be restored (records of kind 0 are left out).
struct SpriteSaveImage {
    std::array<uint8_t, kSpriteSaveRecordBytes> record{};
    std::optional<std::string> text;  // the string of a text string sprite
    // Its frame list in the layer's frames; a list that is not empty replaces the
    // sprite's own.
    uint32_t first_frame = 0;
    uint32_t frame_count = 0;
};

// One layer record as read from a file.
struct LayerSaveImage {
    // The stored bytes of the record (at most 280); `stored_bytes` of them are the file's.
    std::array<uint8_t, kLayerSaveRecordBytes> record{};
    uint32_t stored_bytes = 0;
    int32_t number = 0;
    uint64_t end_offset = 0;  // where the next layer record begins
    std::optional<std::string> colour_name;
    std::optional<std::string> mask_name;
    std::vector<SpriteSaveImage> sprites;
    std::vector<CharacterFrame> frames;  // the frame lists of all its sprites
};

// Checks the layer record at `offset` and reads it. It and everything it points to must lie
// inside `block`: the record with at least its size, end offset and number stored, names and
// strings that end inside their sizes, at most 1000 sprite records of at least 120 bytes
// each, frame lists, and an end offset past the record's start. False for anything else.
bool ParseLayerSaveRecord(const ByteBlock& block, uint64_t offset, LayerSaveImage& out);

// What restoring a text sprite needs: the font slots and the text defaults; without fonts a
// text sprite comes back without an image.
struct LayerRestoreContext {
    FontTable* fonts = nullptr;
    TextEffectDefaults text_defaults;
};

// Restores a layer of a manager from a parsed record: the record buffer takes the stored
// bytes (the rest keeps its contents; offset pairs that were not stored read as absent),
// the image is loaded again unless it is unchanged and plain, the fields are set, and the
// sprites are rebuilt compacted. The caller holds DrawLock.
void ApplyLayerSaveRecord(GraphicLayer& layer, const LayerSaveImage& image, const LayerRestoreContext& context);

}  // namespace mirt
