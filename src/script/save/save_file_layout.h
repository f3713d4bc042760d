#pragma once
// The layout of a save file. All numbers are little-endian, every offset is absolute in the
// file, texts are code page 932 with their terminating zero and a text's size counts it.
//
// The file header (72 bytes at offset 0) is followed by its blocks in this order: comment,
// index text, window title, thumbnail (a 24-bit BMP file image), engine-state body, history,
// the copy of save slot 0. A block's offset is where it was written, so a missing block has
// the offset of the one after it and size 0.
//
// The engine-state body begins with the 332-byte state header, its block table; then the
// Flag table, the texts of the String entries that are set (in index order) and the String
// index, the sound records, the layer records (graphics/layers/layer_save_record.h), the frame
// records, the particle image name, the pending voice names and the two cursor names.
//
// The history block holds one entry per recorded page, oldest first: u32 record count, that
// many 28-byte piece records, u32 size of the voice names (0 without), the voice names.
#include <cstdint>

namespace mirt {

inline constexpr char kSaveFileTag[6] = {'M', 'i', 'r', 't', ' ', ' '};
inline constexpr uint32_t kSaveFileHeaderBytes = 72;
inline constexpr uint32_t kSaveStateHeaderBytes = 332;
inline constexpr uint32_t kFrameSaveRecordBytes = 80;
inline constexpr uint32_t kLocalSaveRecordBytes = 12;
inline constexpr uint32_t kSoundSaveRecordBytes = 32;
inline constexpr uint32_t kFlagTableBytes = 262144;    // 65536 signed 32-bit values
inline constexpr uint32_t kStringIndexBytes = 524288;  // 65536 pairs {offset, size}
// Comment and window title are stored with at most 255 bytes of text.
inline constexpr uint32_t kSaveTextMax = 255;

// The file header: the tag, u16 0, u32 header size, u32 0, then offset and size pairs.
namespace save_header {
inline constexpr uint32_t kTag = 0;
inline constexpr uint32_t kZero = 6;
inline constexpr uint32_t kSize = 8;
inline constexpr uint32_t kComment = 16;
inline constexpr uint32_t kIndex = 24;
inline constexpr uint32_t kBody = 32;
inline constexpr uint32_t kHistory = 40;
inline constexpr uint32_t kThumbnail = 48;
inline constexpr uint32_t kSlot0Copy = 56;
inline constexpr uint32_t kTitle = 64;
}  // namespace save_header

// The state header at the start of the body. Pairs are offset, then size or count.
namespace state_header {
inline constexpr uint32_t kSize = 0;
inline constexpr uint32_t kTextLayer = 8;
inline constexpr uint32_t kCdTrack = 12;
inline constexpr uint32_t kCdRepeat = 16;
inline constexpr uint32_t kFlags = 20;
inline constexpr uint32_t kSounds = 28;
inline constexpr uint32_t kLayers = 36;
inline constexpr uint32_t kFrames = 44;
inline constexpr uint32_t kSaveEnabled = 52;
inline constexpr uint32_t kLoadEnabled = 56;
inline constexpr uint32_t kSelectTransitionType = 68;
inline constexpr uint32_t kSelectTransitionTime = 72;
inline constexpr uint32_t kParticleName = 76;
inline constexpr uint32_t kParticleArea = 84;  // left, top, right, bottom
inline constexpr uint32_t kParticleMode = 100;
inline constexpr uint32_t kParticleLayers = 104;  // ten layer numbers
inline constexpr uint32_t kSpawnInterval = 144;
inline constexpr uint32_t kSpawnCountdown = 148;
inline constexpr uint32_t kSelectNormalColour = 152;
inline constexpr uint32_t kSelectFocusedColour = 156;
inline constexpr uint32_t kSelectMode = 160;
inline constexpr uint32_t kSelectPictureLayer = 164;
inline constexpr uint32_t kSelectPictureCell = 168;
inline constexpr uint32_t kSelectPositionLayer = 172;
inline constexpr uint32_t kSelectX = 176;
inline constexpr uint32_t kSelectY = 180;
inline constexpr uint32_t kSelectDx = 184;
inline constexpr uint32_t kSelectDy = 188;
inline constexpr uint32_t kSelectAreaMask = 192;
inline constexpr uint32_t kMouseSelectAreaMask = 196;
inline constexpr uint32_t kTimers = 200;  // 16 values
inline constexpr uint32_t kTteValue = 264;
inline constexpr uint32_t kStringIndex = 272;
inline constexpr uint32_t kPendingUnfreeze = 288;
inline constexpr uint32_t kPendingVoiceNames = 292;
inline constexpr uint32_t kKeyWaitIconSwitch = 300;  // one byte
inline constexpr uint32_t kSelectAlreadyNormalColour = 304;
inline constexpr uint32_t kSelectAlreadyFocusedColour = 308;
inline constexpr uint32_t kKeyWaitIconNumber = 312;
inline constexpr uint32_t kNormalCursor = 316;
inline constexpr uint32_t kSelectCursor = 324;
// The offset pairs of the header, which are read as absent when a shorter stored header
// does not hold them.
inline constexpr uint32_t kPairs[] = {kFlags,  kSounds,        kLayers,           kFrames,       kParticleName,
                                      kStringIndex, kPendingVoiceNames, kNormalCursor, kSelectCursor};
}  // namespace state_header

// A frame record, followed by the frame's name, code words, token records, data area
// (unscrambled), the texts of its text locals and the 12-byte local records.
namespace frame_record {
inline constexpr uint32_t kSize = 0;
inline constexpr uint32_t kNext = 4;
inline constexpr uint32_t kName = 8;
inline constexpr uint32_t kCode = 16;    // offset, word count
inline constexpr uint32_t kTokens = 24;  // offset, record count
inline constexpr uint32_t kData = 32;    // offset, bytes
inline constexpr uint32_t kPosition = 40;
inline constexpr uint32_t kNextPosition = 44;
inline constexpr uint32_t kTargetToken = 48;
inline constexpr uint32_t kHasTarget = 52;  // one byte
inline constexpr uint32_t kSkipMode = 56;
inline constexpr uint32_t kSubMenuEnabled = 60;
inline constexpr uint32_t kLocals = 64;  // offset, count
inline constexpr uint32_t kSelectIdSet = 72;
inline constexpr uint32_t kSelectId = 76;
}  // namespace frame_record

// A sound record, followed by its voice's file name.
namespace sound_record {
inline constexpr uint32_t kSize = 0;
inline constexpr uint32_t kNext = 4;
inline constexpr uint32_t kNumber = 8;
inline constexpr uint32_t kPlaying = 12;   // one byte
inline constexpr uint32_t kLoop = 13;      // one byte
inline constexpr uint32_t kStreamed = 14;  // one byte
inline constexpr uint32_t kName = 16;
inline constexpr uint32_t kVolume = 24;
inline constexpr uint32_t kLoopBack = 28;
}  // namespace sound_record

}  // namespace mirt
