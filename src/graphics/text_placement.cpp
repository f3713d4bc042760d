/*
 * Turns one typed character into a sprite and hands it to the layer at its text cursor, by two
 * paths. Font-slot characters go through PutChar, which renders first and leaves placing and
 * cursor movement to PutCharSprite. Characters of the two font images are set up at the cursor;
 * PlaceFontImageChar then adds them and advances the cursor as a separate step.
 */
#include "graphics/text_placement.h"

#include "graphics/font_table.h"
#include "graphics/graphic_layer.h"
#include "graphics/sprite.h"
#include "platform/text.h"

namespace mirt {

// Filled by position, so the four values must follow the field order of TextStyle.
TextStyle LayerTextStyle(const GraphicLayer& layer) {
    return TextStyle{layer.text_color, layer.font_effect, layer.shadow_color, layer.border_color};
}

bool PutChar(GraphicLayer& layer, FontTable& fonts, const char* text, int32_t slot, const TextStyle& style,
             const TextEffectDefaults& defaults) {
    if (text == nullptr || text[0] == 0) return false;
    // A lead byte with nothing after it counts as a single byte, so the terminator is never taken
    // as the second half.
    const bool double_byte = platform::IsLeadByte(static_cast<uint8_t>(text[0])) && text[1] != 0;
    auto* sprite = new Sprite();
    sprite->kind = kSpriteText;
    sprite->character[0] = text[0];
    sprite->character[1] = double_byte ? text[1] : 0;
    sprite->character[2] = 0;
    sprite->font_slot = slot;
    sprite->color = style.colour;
    sprite->effect = style.effect;
    sprite->shadow_color = style.shadow_colour;
    sprite->border_color = style.border_colour;
    // Comes after the character and style fields are set, because the sprite carries them into the
    // rendering.
    fonts.RenderCharText(slot, *sprite, defaults);
    const FontSlotMetrics metrics = fonts.Metrics(slot);
    // The cell is measured with the slot used here, which under PutTextWithFont may differ from
    // layer.font_slot.
    return layer.PutCharSprite(sprite, double_byte, metrics.advance, metrics.line_height);
}

bool PutText(GraphicLayer& layer, FontTable& fonts, const char* text, const TextEffectDefaults& defaults) {
    return PutChar(layer, fonts, text, layer.font_slot, LayerTextStyle(layer), defaults);
}

bool PutTextWithFont(GraphicLayer& layer, FontTable& fonts, const char* text, int32_t slot,
                     const TextEffectDefaults& defaults) {
    return PutChar(layer, fonts, text, slot, LayerTextStyle(layer), defaults);
}

namespace {

bool PlaceFontImageChar(GraphicLayer& layer, FontTable& fonts, Sprite* sprite) {
    sprite->visible = true;
    // Read while the sprite is still private to this function, before the layer has it.
    const int32_t width = sprite->width;
    const int32_t height = sprite->height;
    if (!layer.AddSprite(sprite)) return false;
    const FontSlotMetrics metrics = fonts.Metrics(layer.font_slot);
    layer.AdvanceAfterFontImageChar(width, height, metrics.advance, metrics.line_height);
    return true;
}

}  // namespace

bool PutGraphicFontChar(GraphicLayer& layer, FontTable& fonts, int32_t n) {
    auto* sprite = new Sprite();
    if (!sprite->SetGraphicFontChar(n, layer.cursor_x, layer.cursor_y)) {
        // The sprite never reached the layer, so it is freed here.
        delete sprite;
        return false;
    }
    return PlaceFontImageChar(layer, fonts, sprite);
}

bool PutOriginalFontCharDefault(GraphicLayer& layer, FontTable& fonts, int32_t n) {
    auto* sprite = new Sprite();
    if (!sprite->SetOriginalFontChar(n, layer.cursor_x, layer.cursor_y, layer.text_color, layer.font_effect,
                                     layer.shadow_color, layer.border_color)) {
        delete sprite;
        return false;
    }
    return PlaceFontImageChar(layer, fonts, sprite);
}

}  // namespace mirt
