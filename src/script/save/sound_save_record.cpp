/*
 * Writes a sound voice as a fixed record followed by its name, and reads it back with bounds
 * checks. Offsets in the record are positions in the whole output, not relative to the record, so
 * the writer works them out from its position before the first byte goes out.
 */
#include "script/save/sound_save_record.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "script/save/save_file_layout.h"

namespace mirt {

namespace so = sound_record;

void WriteSoundSaveRecord(const SoundSaveImage& sound, ByteWriter& out) {
    // For a record at 100 with a 7-byte name, the name is at 132, its size is 8 with the extra
    // byte, and the next record is at 140.
    const uint64_t name_at = out.Position() + kSoundSaveRecordBytes;
    const uint64_t name_size = sound.name.size() + 1;
    out.U32(kSoundSaveRecordBytes);
    out.U32(static_cast<uint32_t>(name_at + name_size));
    out.I32(sound.number);
    out.U8(sound.playing);
    out.U8(sound.loop);
    out.U8(sound.streamed);
    out.U8(0);
    out.U32(static_cast<uint32_t>(name_at));
    out.U32(static_cast<uint32_t>(name_size));
    out.I32(sound.volume);
    out.I32(sound.loop_back);
    out.Text(sound.name);
}

bool ParseSoundSaveRecord(const ByteBlock& block, uint64_t at, SoundSaveImage& out, uint64_t& next) {
    if (!block.Contains(at, 4)) return false;
    const uint32_t stored = std::min(ReadU32(block.At(at)), kSoundSaveRecordBytes);
    if (!block.Contains(at, stored)) return false;
    // A shorter stored record leaves its missing fields zero; a longer one is read only as far as
    // the known fields.
    std::array<uint8_t, kSoundSaveRecordBytes> r{};
    std::memcpy(r.data(), block.At(at), stored);
    next = ReadU32(r.data() + so::kNext);
    // An offset that does not move forward is refused, so a caller following `next` cannot loop.
    if (next <= at || next > block.end) return false;
    out.number = ReadI32(r.data() + so::kNumber);
    out.playing = r[so::kPlaying];
    out.loop = r[so::kLoop];
    out.streamed = r[so::kStreamed];
    out.name.clear();
    const uint32_t name_size = ReadU32(r.data() + so::kName + 4);
    // The name lies between the record and the next one.
    const ByteBlock own{block.file, at, next};
    if (name_size != 0 && !own.Text(ReadU32(r.data() + so::kName), name_size, out.name)) return false;
    out.volume = ReadI32(r.data() + so::kVolume);
    out.loop_back = ReadI32(r.data() + so::kLoopBack);
    return true;
}

}  // namespace mirt
