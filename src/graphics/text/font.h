#pragma once
// Font: one of the ten font slots. A slot holds a logical font (the 60-byte record kept
// in System.dat: height, width, weight, face name, Shift-JIS), the fixed advance and
// line height the typesetter uses, and a private glyph image that text is drawn into
// before it becomes the image of a text sprite.
//
// Rendering (RenderTextImage) makes a new Surface of kind 2 (colour plane + mask, mask
// black = drawn) by one of four effects:
//   1 plain: drawn at the slot's size without anti-aliasing; the mask is the glyphs.
//   2 anti-aliased: drawn at 4x and reduced by a 4 x 4 box filter into the mask; the
//     colour plane is the text colour.
//   3 shadow: as 2, plus a copy of the text T pixels right and down in the shadow colour
//     (T = shadow thickness); the sprite is T pixels wider and higher.
//   4 border: as 2, with a border of about T/2 pixels on every side in the border colour
//     (T = border thickness); the sprite is T pixels wider and higher.
// Effects 1 and 2 use the colour as a pixel value (0xRRGGBB). Effects 3 and 4 take every
// colour as a colour reference (red in the low byte), so a colour whose red and blue
// bytes differ shows them exchanged there, as the engine has always shown such text.
//
// A Font is not synchronised: FontTable holds the lock around every use.
#include <cstdint>
#include <memory>
#include <string_view>

#include "graphics/images/surface.h"
#include "shell/stored_font.h"

namespace mirt {

class Sprite;
struct SystemConfig;

inline constexpr int32_t kTextEffectPlain = 1;
inline constexpr int32_t kTextEffectAntialiased = 2;
inline constexpr int32_t kTextEffectShadow = 3;
inline constexpr int32_t kTextEffectBorder = 4;

struct TextSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The text parameters of a text sprite.
struct TextStyle {
    uint32_t colour = 0xFFFFFF;  // 24-bit text colour
    int32_t effect = 0;          // 0 or less: the default effect
    int32_t shadow_colour = -1;  // -1: the default shadow colour
    int32_t border_colour = -1;  // -1: the default border colour
};

// Defaults for what a TextStyle leaves open, and the two thicknesses.
struct TextEffectDefaults {
    int32_t effect = kTextEffectAntialiased;  // DefaultFontEffect (its parameter + 1)
    int32_t shadow_colour = 0;                // DefaultTextShadowColor, -1 none
    int32_t border_colour = 0;                // DefaultTextBorderColor, -1 none
    int32_t shadow_thickness = 2;             // FontShadowThickSize
    int32_t border_thickness = 2;             // FontBorderThickSize
};
TextEffectDefaults TextEffectDefaultsFrom(const SystemConfig& config);

// The effect a sprite effect value stands for (1 to 4).
int32_t ResolveTextEffect(int32_t effect, const TextEffectDefaults& defaults);

class Font {
public:
    // Height 24, Shift-JIS, factor 2, advance 24, line height 24; no glyph image yet.
    Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // (Re)creates the glyph image at F * height wide (0 when the width is 0) and
    // F * height high, F = factor; true.
    bool PrepareGlyphSurface();
    // Re-creates the glyph image at width x height; true (a size that cannot be made
    // leaves the slot without pixels, and drawing into it has no effect).
    bool CreateGlyphSurface(int32_t width, int32_t height);

    // Size of the text on one line, up to its zero byte, leaving out the markup "@r",
    // "@m" and "(...)" groups: advance * bytes / 2 by line height with a fixed advance,
    // otherwise the extent of the font at its own size. False for an empty text.
    bool MeasureText(std::string_view text, TextSize& size);

    // Renders the text (up to its zero byte) into a new Surface of kind 2 as the effect
    // says. Null for an empty text, or when the image would be too large to make.
    // `size` (optional) receives the sprite size even when no image could be made.
    std::unique_ptr<Surface> RenderTextImage(std::string_view text, const TextStyle& style,
                                             const TextEffectDefaults& defaults, TextSize* size = nullptr);
    // Renders the text with the sprite's colours and effect and makes the image the
    // sprite's own: width, height and source rectangle (0, 0, width, height) follow the
    // image. An empty text leaves the sprite unchanged. True.
    bool RenderText(Sprite& sprite, std::string_view text, const TextEffectDefaults& defaults);

    bool has_glyph_surface() const { return prepared_; }

    // --- Record fields ------------------------------------------------------------
    Surface glyph;              // 32-bit image the text is drawn into
    StoredLogFont log_font;     // the slot's logical font (character set 128)
    int32_t factor = 2;         // supersampling factor of the last rendering: 1 or 4
    int32_t advance = 24;       // fixed advance of a double-byte character; 0 or less: measured
    int32_t line_height = 24;   // line advance of the text cursor

private:
    void EnsurePrepared();
    std::unique_ptr<Surface> RenderPlain(std::string_view text, uint32_t colour, TextSize& size);
    std::unique_ptr<Surface> RenderSupersampled(std::string_view text, int32_t effect, uint32_t text_colour,
                                                uint32_t shadow_colour, uint32_t border_colour,
                                                int32_t thickness, TextSize& size);

    bool prepared_ = false;  // the glyph image has been made once
};

}  // namespace mirt
