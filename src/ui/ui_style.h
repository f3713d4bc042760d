#pragma once
// The look of everything the toolkit draws inside the game window: colours (0xRRGGBB),
// the font's cell height and the size of a dialog unit.
#include <cstdint>

namespace mirt::ui {

inline constexpr uint32_t kPanelColour = 0xF0F0F0;
inline constexpr uint32_t kBorderColour = 0x808080;
inline constexpr uint32_t kGreyTextColour = 0x6D6D6D;
inline constexpr uint32_t kHighlightColour = 0x0078D7;
inline constexpr uint32_t kTextColour = 0x000000;
inline constexpr uint32_t kHighlightTextColour = 0xFFFFFF;
inline constexpr uint32_t kFieldColour = 0xFFFFFF;      // edit fields, list boxes, the caption
inline constexpr uint32_t kButtonColour = 0xE1E1E1;
inline constexpr uint32_t kButtonBorderColour = 0xADADAD;
inline constexpr uint32_t kTrackColour = 0xE7EAEA;
inline constexpr uint32_t kShadowColour = 0x000000;     // drawn with partial alpha

// The toolkit's font: IPAPGothic at a 14-pixel cell.
inline constexpr char kFontFace[] = "IPAPGothic";
inline constexpr int32_t kFontCellHeight = 14;

// Dialog units of the toolkit font: 7 pixels for every 4 units, both ways.
inline constexpr int32_t DialogUnitsToPixels(int32_t units) { return units * 7 / 4; }

}  // namespace mirt::ui
