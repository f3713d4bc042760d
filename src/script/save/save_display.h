#pragma once
// How GraphicCreateSaveData lays out a slot on a layer, for the whole process: the font,
// the parts shown, the thumbnail's place and size (also the size of the thumbnail a save
// writes), the date's place, items and format, and the places of the two comments.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "graphics/images/surface.h"

namespace mirt {

inline constexpr int32_t kSaveDisplayThumbnail = 1;
inline constexpr int32_t kSaveDisplayDate = 2;
inline constexpr int32_t kSaveDisplayComment1 = 4;
inline constexpr int32_t kSaveDisplayComment2 = 8;
inline constexpr int kDateItemCount = 16;

struct SaveDataDisplay {
    int32_t font_slot = 9;
    int32_t effect = 2;
    int32_t colour = 0x303030;
    int32_t parts = 15;
    int32_t thumbnail_x = 5;
    int32_t thumbnail_y = 5;
    int32_t thumbnail_width = 80;
    int32_t thumbnail_height = 60;
    int32_t date_x = 140;
    int32_t date_y = 5;
    std::array<int32_t, kDateItemCount> date_items{1, 3, 4, 12, 13};  // 0 ends the list
    int32_t comment1_x = 140;
    int32_t comment1_y = 25;
    int32_t comment2_x = 140;
    int32_t comment2_y = 45;
    std::optional<std::string> date_format;  // none until a script sets one
    Rect comment2_rect{0, 0, 0, 0};          // empty: comment 2 is one line
    bool first_call = true;                  // the default date format is set on the first use
};

// The process-wide settings.
SaveDataDisplay& SaveDisplay();

}  // namespace mirt
