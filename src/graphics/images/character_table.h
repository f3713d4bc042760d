#pragma once
// CharacterTable: the animation frames of an MTG image, grouped into characters.
// A character is a run of frame records ended by an all-zero record; characters are
// numbered from 0 in file order.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirt {

// One 32-byte frame record of an MTG character part.
struct CharacterFrame {
    int32_t x = 0;          // source left; jump target for operation 1; character for 2
    int32_t y = 0;          // source top
    int32_t width = 0;
    int32_t height = 0;
    int32_t time = 0;       // milliseconds the frame shows
    int32_t loop_mode = 0;  // when not 0, the sprite's loop mode from this frame on
    int32_t reserved = 0;   // not read
    int32_t operation = 0;  // 0 show, 1 jump to frame x, 2 switch to character x

    bool IsEnd() const {
        return x == 0 && y == 0 && width == 0 && height == 0 && time == 0 && loop_mode == 0 &&
               reserved == 0 && operation == 0;
    }
};

inline constexpr size_t kCharacterFrameBytes = 32;
inline constexpr int32_t kFrameShow = 0;
inline constexpr int32_t kFrameJump = 1;
inline constexpr int32_t kFrameSwitchCharacter = 2;

class CharacterTable {
public:
    // Builds the table from a character part of `size` bytes (size / 32 records; a
    // remainder is ignored). Always true.
    bool Read(const uint8_t* bytes, size_t size);
    void Clear();

    const std::vector<CharacterFrame>& frames() const { return frames_; }
    int32_t frame_count() const { return static_cast<int32_t>(frames_.size()); }
    int32_t character_count() const { return static_cast<int32_t>(starts_.size()); }
    // First record of character c and its number of records; both stay inside the
    // records for every c below character_count(). An empty character has count 0.
    int32_t start(int32_t c) const { return starts_[static_cast<size_t>(c)]; }
    int32_t count(int32_t c) const { return counts_[static_cast<size_t>(c)]; }

private:
    std::vector<CharacterFrame> frames_;
    std::vector<int32_t> starts_;
    std::vector<int32_t> counts_;
};

}  // namespace mirt
