#pragma once
// The save record of one sound voice: 32 bytes followed by the voice's file name.
//   0 record size 32, 4 offset of the next record (right after the name), 8 voice number,
//   12 playing (0 while a fade that stops the voice runs), 13 loop, 14 streamed, 15 not read,
//   16 name offset, 20 name size, 24 volume (the fade's target while a fade runs),
//   28 the voice's loop-back position.
// Voices marked to be deleted when they finish or when their fade ends are not saved.
#include <cstdint>
#include <string>

#include "shell/byte_io.h"

namespace mirt {

struct SoundSaveImage {
    int32_t number = 0;
    uint8_t playing = 0;
    uint8_t loop = 0;
    uint8_t streamed = 0;
    std::string name;
    int32_t volume = 0;
    int32_t loop_back = 0;
};

// Appends the record and its name at the writer's position.
void WriteSoundSaveRecord(const SoundSaveImage& sound, ByteWriter& out);

// Reads the record at `at`, which with its name must lie inside `block`; `next` receives
// the next record's offset, which must lie after this record's start and inside the block.
bool ParseSoundSaveRecord(const ByteBlock& block, uint64_t at, SoundSaveImage& out, uint64_t& next);

}  // namespace mirt
