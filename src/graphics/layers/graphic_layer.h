#pragma once
// GraphicLayer: one numbered layer of the picture. It holds its own image (whose type
// is the layer kind), a position, visibility, transmittance, zoom and rotation with the
// caches composition draws from, the state of its animations, up to 1000 sprites and a
// text cursor that walks through a text rectangle.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "graphics/layers/sprite.h"
#include "graphics/images/surface.h"

namespace mirt {

class FontTable;
class GraphicLayerManager;
struct TextEffectDefaults;

inline constexpr int32_t kMaxSpritesPerLayer = 1000;
inline constexpr int32_t kSaveRecordBytes = 280;

// Truncation toward zero of a position, limited to the 32-bit range (a position far
// outside it is drawn nowhere either way).
int32_t TruncateToInt(double value);

// w * w + h * h of two image sides, exact for every side an image can have and without
// overflow for any other.
inline double SumOfSquares(int64_t w, int64_t h) {
    return static_cast<double>(w) * static_cast<double>(w) + static_cast<double>(h) * static_cast<double>(h);
}

// Where a transformed layer's cache lands on the screen and how large it is, from the
// layer's current zoom and rotation (the same arithmetic the caches are built with).
struct TransformedPlacement {
    int32_t width = 0;   // size of the last cache (rotation cache when rotated)
    int32_t height = 0;
    double draw_offset_x = 0.0;
    double draw_offset_y = 0.0;
};

class GraphicLayer {
public:
    GraphicLayer();
    ~GraphicLayer();
    GraphicLayer(const GraphicLayer&) = delete;
    GraphicLayer& operator=(const GraphicLayer&) = delete;

    // Visibility; adds the layer's area to the dirty rectangle. Takes no lock.
    bool SetVisible(bool flag);
    // Invalidate, move, Invalidate again.
    bool MoveTo(int32_t new_x, int32_t new_y);
    // Adds the layer's drawn area and its visible sprites to the dirty rectangle.
    bool Invalidate();
    // Loads an image file into the layer's own surface under DrawLock.
    bool LoadImage(const std::string& file_name);
    bool LoadImageWithMask(const std::string& colour_file, const std::string& mask_file);
    // Gives the layer a 32-bit work surface (the particle stencil) of that size.
    bool EnsureWorkSurface(int32_t width, int32_t height);

    // Stores a sprite in the first empty slot (or a new one) and takes ownership. A full
    // layer refuses it: the sprite is destroyed, the "Sprite Error" box is shown once
    // the calling thread has left DrawLock, and the result is false.
    bool AddSprite(Sprite* sprite);
    bool HasSprite(const Sprite* sprite) const;
    // Removes and destroys the sprite, then compacts the slots.
    bool DeleteSprite(Sprite* sprite);
    // Removes and destroys every listed sprite the layer holds in one pass, then compacts
    // the slots once (a page of text at a time).
    void DeleteSprites(std::span<Sprite* const> listed);
    // Removes the sprite without destroying it (the caller owns it again).
    bool DetachSprite(Sprite* sprite);
    bool DeleteAllSprites();
    // Homes the cursor and removes the text sprites (kinds 3, 4, 5, 7) without compacting.
    bool ClearText();
    bool HomeTextCursor();

    // Places a rendered character sprite at the text cursor (made visible, added, its
    // rectangle marked) and advances the cursor as AdvanceAfterChar does. False when the
    // layer is full (the sprite is then destroyed).
    bool PutCharSprite(Sprite* sprite, bool double_byte, int32_t advance, int32_t line_height);
    // A hidden text sprite of the whole string at (x, y) in layer coordinates (not at
    // the cursor), added to the layer; the caller shows it. Null for a null text or a
    // full layer.
    Sprite* PutString(FontTable& fonts, const char* text, int32_t slot, uint32_t colour, int32_t x,
                      int32_t y, int32_t effect, int32_t shadow, int32_t border,
                      const TextEffectDefaults& defaults);
    // Text cursor arithmetic of one placed character. `double_byte`: the character was
    // a double-byte one; `advance` and `line_height`: the font slot's fixed advance and
    // line height; `rendered_width`: the width of the rendered character.
    void AdvanceAfterChar(bool double_byte, int32_t rendered_width, int32_t advance,
                          int32_t line_height);
    // The same for a bitmap-font character cell (width, height of the sprite).
    void AdvanceAfterFontImageChar(int32_t sprite_width, int32_t sprite_height, int32_t advance,
                                   int32_t line_height);
    // Line feed of the text cursor with the line height of the layer's font slot. A line
    // feed right after an automatic wrap starts no second line.
    bool NewLine(int32_t line_height);

    // True when drawn through the zoom and rotation caches.
    bool IsTransformed() const;
    // Cache size and draw offset for the current zoom and rotation.
    TransformedPlacement ComputeTransformedPlacement() const;
    // The screen rectangle a transformed layer draws to with its current parameters.
    Rect TransformedScreenRect() const;

    bool text_rect_empty() const {
        return text_rect.left == 0 && text_rect.top == 0 && text_rect.right == 0 &&
               text_rect.bottom == 0;
    }

    // --- Record fields ----------------------------------------------------------------
    Surface surface;  // the layer's own image; its type is the layer kind
    GraphicLayer* prev = nullptr;
    GraphicLayer* next = nullptr;
    int32_t number = 0;
    Surface work_surface;  // stencil used when drawn alone as a particle layer
    bool solo_draw = false;
    std::array<uint32_t, 4> reserved{};
    double x = 0.0;
    double y = 0.0;
    int32_t origin_x = 0;
    int32_t origin_y = 0;
    bool visible = false;
    int32_t font_slot = 0;
    uint32_t text_color = 0xFFFFFF;
    int32_t font_effect = 0;
    int32_t shadow_color = -1;
    int32_t border_color = -1;
    int32_t cursor_x = 0;
    int32_t cursor_y = 0;
    int32_t last_x = 0;
    int32_t last_y = 0;
    Rect text_rect;
    int32_t key_wait_icon_x = 0;
    int32_t key_wait_icon_y = 0;
    int32_t key_wait_icon_mode = 0;
    uint8_t restore_marker = 0;
    std::array<Sprite*, kMaxSpritesPerLayer> sprites{};
    int32_t sprite_count = 0;
    bool page_full = false;
    GraphicLayerManager* manager = nullptr;
    int32_t scroll_mode = 0;
    double scroll_speed_x = 0.0;
    double scroll_speed_y = 0.0;
    int32_t transmittance_level = 0;
    double transmittance = 0.0;
    double fade_rate = 0.0;
    double fade_target = 0.0;
    Rect scroll_bounds;
    bool history_recorded = false;
    bool zoom_on = false;
    double zoom_x = 0.0;
    double zoom_y = 0.0;
    int32_t zoom_centre_x = 0;
    int32_t zoom_centre_y = 0;
    bool zoom_scrolling = false;
    double zoom_rate_x = 0.0;
    double zoom_rate_y = 0.0;
    double zoom_target_x = 0.0;
    double zoom_target_y = 0.0;
    Surface zoom_cache;
    bool cached_zoom_on = false;
    double cached_zoom_x = 0.0;
    double cached_zoom_y = 0.0;
    int32_t cached_zoom_centre_x = 0;
    int32_t cached_zoom_centre_y = 0;
    double angle = 0.0;
    int32_t rotation_centre_x = 0;
    int32_t rotation_centre_y = 0;
    int32_t rotate_mode = 0;
    double rotate_rate = 0.0;
    int32_t rotate_target = 0;
    Surface rotation_cache;
    double cached_angle = 0.0;
    int32_t cached_rotation_centre_x = 0;
    int32_t cached_rotation_centre_y = 0;
    double draw_offset_x = 0.0;
    double draw_offset_y = 0.0;
    bool sprites_opaque = false;
    std::array<uint8_t, kSaveRecordBytes> save_record{};

    // Whether the caches were ever built (their cached values are then meaningful).
    bool caches_built = false;
    // The screen rectangle the layer image was last composed to (empty when none), so
    // a change also repaints what is on the screen now.
    Rect last_drawn_rect;

private:
    void CompactSlots();
};

}  // namespace mirt
