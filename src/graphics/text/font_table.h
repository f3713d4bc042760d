#pragma once
// FontTable: the ten font slots. Every measure, rendering and slot change goes through
// the table and holds its lock, because the font menu rewrites all slots on the window
// thread while the script thread measures and renders.
//
// Slot numbers: a slot outside 0..9 given to a slot change is ignored; one given to a
// measure or a rendering (a number read back from a save, say) is slot 0.
//
// Text sprites: RenderCharText / RenderStringText render the sprite's character or
// string with the sprite's colour, effect, shadow and border colours (defaults and
// thicknesses from TextEffectDefaults) and make the image the sprite's own; see
// graphics/font.h for the four effects.
#include <array>
#include <cstdint>
#include <string_view>

#include "graphics/text/font.h"
#include "platform/thread.h"
#include "shell/stored_font.h"

namespace mirt {

class Sprite;

// A slot's new font as DefaultFontSet gives it.
struct FontSlotDefinition {
    std::string_view face;  // CP932; cut to 31 bytes on a character boundary
    int32_t height = 24;
    int32_t width = 0;
    int32_t weight = 0;
    // With the explicit metrics the advance and line height are these; otherwise the
    // advance is the height and the line height the width (the height when 0).
    bool has_metrics = false;
    int32_t advance = 0;
    int32_t line_height = 0;
};

struct FontSlotMetrics {
    int32_t advance = 24;
    int32_t line_height = 24;
};

class FontTable : public FontSlotStore {
public:
    FontTable() = default;
    FontTable(const FontTable&) = delete;
    FontTable& operator=(const FontTable&) = delete;

    // --- Typesetting ----------------------------------------------------------------
    bool MeasureText(int32_t slot, std::string_view text, TextSize& size);
    FontSlotMetrics Metrics(int32_t slot);
    // Renders sprite.character / *sprite.text with the slot into the sprite (true).
    bool RenderCharText(int32_t slot, Sprite& sprite, const TextEffectDefaults& defaults);
    bool RenderStringText(int32_t slot, Sprite& sprite, const TextEffectDefaults& defaults);
    // Renders any text into a new kind-2 Surface (null for an empty text).
    std::unique_ptr<Surface> RenderTextImage(int32_t slot, std::string_view text, const TextStyle& style,
                                             const TextEffectDefaults& defaults, TextSize* size = nullptr);

    // --- Slot changes ---------------------------------------------------------------
    // DefaultFontSet: false (nothing changed) for a slot outside 0..9.
    bool DefineSlot(int32_t slot, const FontSlotDefinition& definition);
    // The font menu: the face name of every slot, each glyph image prepared again.
    void SetAllFaceNames(std::string_view face);

    // --- System.dat -----------------------------------------------------------------
    StoredFontSlot GetSlot(int slot) const override;
    void SetLogFont(int slot, const StoredLogFont& log_font) override;
    void SetSlot(int slot, const StoredFontSlot& value) override;

    // Direct access to a slot; hold lock() while using it.
    Font& slot(int32_t n) { return slots_[static_cast<size_t>(SlotIndex(n))]; }
    platform::RecursiveLock& lock() const { return lock_; }

    static int32_t SlotIndex(int32_t n) { return n >= 0 && n < kFontSlotCount ? n : 0; }

private:
    std::array<Font, kFontSlotCount> slots_;
    mutable platform::RecursiveLock lock_;
};

// Copies `face` into a 32-byte face field: at most 31 bytes, never half a double-byte
// character, the rest zero.
void SetFaceName(StoredLogFont& log_font, std::string_view face);

}  // namespace mirt
