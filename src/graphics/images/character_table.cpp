#include "graphics/images/character_table.h"

#include "shell/byte_io.h"

namespace mirt {

void CharacterTable::Clear() {
    frames_.clear();
    starts_.clear();
    counts_.clear();
}

bool CharacterTable::Read(const uint8_t* bytes, size_t size) {
    Clear();
    const size_t record_count = bytes ? size / kCharacterFrameBytes : 0;
    frames_.reserve(record_count);
    for (size_t i = 0; i < record_count; ++i) {
        const uint8_t* r = bytes + i * kCharacterFrameBytes;
        CharacterFrame f;
        f.x = ReadI32(r + 0);
        f.y = ReadI32(r + 4);
        f.width = ReadI32(r + 8);
        f.height = ReadI32(r + 12);
        f.time = ReadI32(r + 16);
        f.loop_mode = ReadI32(r + 20);
        f.reserved = ReadI32(r + 24);
        f.operation = ReadI32(r + 28);
        frames_.push_back(f);
    }
    // Every all-zero record ends one character: the character is the run of records
    // since the previous end record (or the start). Two end records in a row make an
    // empty character (count 0) whose start is its own end record, so every start and
    // count stays inside the records. Records after the last end belong to no character.
    int32_t run_start = 0;
    for (int32_t p = 0; p < frame_count(); ++p) {
        if (!frames_[static_cast<size_t>(p)].IsEnd()) continue;
        starts_.push_back(run_start);
        counts_.push_back(p - run_start);
        run_start = p + 1;
    }
    return true;
}

}  // namespace mirt
