/*
 * Turns characters into sprites at a layer's cursor, hands them to the layer and passes it the
 * slot metrics for moving the cursor on. Text characters go through PutChar, which renders with
 * the given font slot; characters of the two font images go through PlaceFontImageChar, which
 * takes its metrics from the layer's own slot.
 */
#include "graphics/text/text_placement.h"

#include "graphics/text/font_table.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/sprite.h"

namespace mirt {

TextStyle LayerTextStyle(const GraphicLayer& layer) {
    return TextStyle{layer.text_color, layer.font_effect, layer.shadow_color, layer.border_color};
}

bool PutChar(GraphicLayer& layer, FontTable& fonts, const char* text, int32_t slot, const TextStyle& style,
             const TextEffectDefaults& defaults) {
    auto* sprite = new Sprite();
    // On failure the layer has not been given the sprite yet, so it is deleted here and the cursor
    // is not advanced.
    if (!sprite->SetTextChar(fonts, text, layer.cursor_x, layer.cursor_y, slot, style, defaults)) {
        delete sprite;
        return false;
    }
    const FontSlotMetrics metrics = fonts.Metrics(slot);
    // A nonzero second byte marks a double-byte character.
    return layer.PutCharSprite(sprite, sprite->character[1] != 0, metrics.advance, metrics.line_height);
}

bool PutText(GraphicLayer& layer, FontTable& fonts, const char* text, const TextEffectDefaults& defaults) {
    return PutChar(layer, fonts, text, layer.font_slot, LayerTextStyle(layer), defaults);
}

// Colours and effect still come from the layer; only the font slot is the caller's choice.
bool PutTextWithFont(GraphicLayer& layer, FontTable& fonts, const char* text, int32_t slot,
                     const TextEffectDefaults& defaults) {
    return PutChar(layer, fonts, text, slot, LayerTextStyle(layer), defaults);
}

namespace {

// The cell is taken even when the layer refuses the sprite (it is full), so the text
// after it keeps its place.
bool PlaceFontImageChar(GraphicLayer& layer, FontTable& fonts, Sprite* sprite) {
    sprite->visible = true;
    // Copied before AddSprite, so the cursor step needs nothing from the sprite once it has been
    // handed over.
    const int32_t width = sprite->width;
    const int32_t height = sprite->height;
    const bool added = layer.AddSprite(sprite);
    const FontSlotMetrics metrics = fonts.Metrics(layer.font_slot);
    layer.AdvanceAfterFontImageChar(width, height, metrics.advance, metrics.line_height);
    return added;
}

}  // namespace

bool PutGraphicFontChar(GraphicLayer& layer, FontTable& fonts, int32_t n) {
    auto* sprite = new Sprite();
    sprite->SetGraphicFontChar(n, layer.cursor_x, layer.cursor_y);
    return PlaceFontImageChar(layer, fonts, sprite);
}

bool PutOriginalFontCharDefault(GraphicLayer& layer, FontTable& fonts, int32_t n) {
    auto* sprite = new Sprite();
    sprite->SetOriginalFontChar(n, layer.cursor_x, layer.cursor_y, layer.text_color, layer.font_effect,
                                layer.shadow_color, layer.border_color);
    return PlaceFontImageChar(layer, fonts, sprite);
}

}  // namespace mirt
