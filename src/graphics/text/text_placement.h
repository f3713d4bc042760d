#pragma once
// Placing typed characters on a layer at its text cursor: a character rendered by a font
// slot, or a character of the graphic-font or original-font image. Each is made into a
// sprite, added to the layer (under DrawLock, inside AddSprite) and the cursor advanced,
// wrapping inside the layer's text rectangle. The rendering itself runs without the lock:
// the frame thread sees a sprite only once it is in a slot.
#include <cstdint>

#include "graphics/text/font.h"

namespace mirt {

class FontTable;
class GraphicLayer;

// The first character of `text` (one byte, or two for a lead byte) in the slot with the
// given colours and effect; false for a null or empty text or a full layer.
bool PutChar(GraphicLayer& layer, FontTable& fonts, const char* text, int32_t slot, const TextStyle& style,
             const TextEffectDefaults& defaults);
// PutChar with the layer's font slot, colours and effect.
bool PutText(GraphicLayer& layer, FontTable& fonts, const char* text, const TextEffectDefaults& defaults);
// PutChar in another slot with the layer's colours and effect.
bool PutTextWithFont(GraphicLayer& layer, FontTable& fonts, const char* text, int32_t slot,
                     const TextEffectDefaults& defaults);

// Character n of the graphic-font image; of the original-font image in the layer's own
// colours and effect. The cell is at least the font slot's advance wide and line height
// high; a character the image lacks leaves an empty cell. False when the layer is full
// (the cell is taken all the same).
bool PutGraphicFontChar(GraphicLayer& layer, FontTable& fonts, int32_t n);
bool PutOriginalFontCharDefault(GraphicLayer& layer, FontTable& fonts, int32_t n);

// The layer's text style (colour, effect, shadow and border colours).
TextStyle LayerTextStyle(const GraphicLayer& layer);

}  // namespace mirt
