/*
 * Guards the font slots with one recursive lock and passes measuring and rendering on to the Font
 * in the chosen slot. Slot changes check the number before they lock, while reads and renderings
 * go through SlotIndex. A change writes the logical font first, because PrepareGlyphSurface sizes
 * the glyph image from it; advance and line height are set separately.
 */
#include "graphics/text/font_table.h"

#include <mutex>

#include "graphics/layers/sprite.h"
#include "platform/text.h"

namespace mirt {

namespace {

bool ValidSlot(int32_t n) { return n >= 0 && n < kFontSlotCount; }

}  // namespace

// Counts whole CP932 characters until the next would pass byte 31, then clears the field so no
// tail of a longer old name stays. With 30 bytes taken, a double-byte character would make 32 and
// is dropped.
void SetFaceName(StoredLogFont& log_font, std::string_view face) {
    const size_t zero = face.find('\0');
    if (zero != std::string_view::npos) face = face.substr(0, zero);
    const size_t limit = log_font.face_name.size() - 1;
    size_t length = 0;
    while (length < face.size()) {
        const size_t step = platform::CharLengthCp932(face, length);
        if (step == 0 || length + step > limit) break;
        length += step;
    }
    log_font.face_name.fill('\0');
    face.copy(log_font.face_name.data(), length);
}

bool FontTable::MeasureText(int32_t slot_number, std::string_view text, TextSize& size) {
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    return slot(slot_number).MeasureText(text, size);
}

FontSlotMetrics FontTable::Metrics(int32_t slot_number) {
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    const Font& font = slot(slot_number);
    return FontSlotMetrics{font.advance, font.line_height};
}

bool FontTable::RenderCharText(int32_t slot_number, Sprite& sprite, const TextEffectDefaults& defaults) {
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    // The view spans both bytes; Font::RenderText cuts it at a zero byte, so a character whose
    // second byte is zero is drawn as one byte.
    return slot(slot_number).RenderText(sprite, std::string_view(sprite.character, 2), defaults);
}

bool FontTable::RenderStringText(int32_t slot_number, Sprite& sprite, const TextEffectDefaults& defaults) {
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    // A sprite without a string counts as an empty text, which RenderText accepts without touching
    // the sprite.
    const std::string_view text = sprite.text != nullptr ? std::string_view(*sprite.text) : std::string_view();
    return slot(slot_number).RenderText(sprite, text, defaults);
}

std::unique_ptr<Surface> FontTable::RenderTextImage(int32_t slot_number, std::string_view text,
                                                    const TextStyle& style, const TextEffectDefaults& defaults,
                                                    TextSize* size) {
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    return slot(slot_number).RenderTextImage(text, style, defaults, size);
}

bool FontTable::DefineSlot(int32_t slot_number, const FontSlotDefinition& definition) {
    if (!ValidSlot(slot_number)) return false;
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    Font& font = slot(slot_number);
    font.log_font.height = definition.height;
    font.log_font.width = definition.width;
    font.log_font.weight = definition.weight;
    SetFaceName(font.log_font, definition.face);
    font.PrepareGlyphSurface();
    // Height 24 with width 0 gives advance 24 and line height 24; width 30 gives line height 30.
    // Explicit metrics then replace both.
    font.advance = definition.height;
    font.line_height = definition.width != 0 ? definition.width : definition.height;
    if (definition.has_metrics) {
        font.advance = definition.advance;
        font.line_height = definition.line_height;
    }
    return true;
}

void FontTable::SetAllFaceNames(std::string_view face) {
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    for (Font& font : slots_) {
        SetFaceName(font.log_font, face);
        font.PrepareGlyphSurface();
    }
}

StoredFontSlot FontTable::GetSlot(int slot_number) const {
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    const Font& font = slots_[static_cast<size_t>(SlotIndex(slot_number))];
    StoredFontSlot value;
    value.log_font = font.log_font;
    value.advance = font.advance;
    value.line_height = font.line_height;
    return value;
}

void FontTable::SetLogFont(int slot_number, const StoredLogFont& log_font) {
    if (!ValidSlot(slot_number)) return;
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    Font& font = slot(slot_number);
    font.log_font = log_font;
    // A record may fill the face field to its last byte; this keeps the closing zero that
    // SetFaceName also leaves.
    font.log_font.face_name.back() = '\0';
    font.PrepareGlyphSurface();
}

void FontTable::SetSlot(int slot_number, const StoredFontSlot& value) {
    if (!ValidSlot(slot_number)) return;
    std::lock_guard<platform::RecursiveLock> hold(lock_);
    // SetLogFont takes the lock again, so it must be recursive; holding it here keeps other
    // threads from seeing the new font with the old metrics.
    SetLogFont(slot_number, value.log_font);
    Font& font = slot(slot_number);
    font.advance = value.advance;
    font.line_height = value.line_height;
}

}  // namespace mirt
