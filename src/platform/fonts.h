#pragma once
// Logical fonts over FreeType and fontconfig. A font is described as the engine's font
// records do (cell or em height, average character width, weight, a face name in CP932)
// and always gets the Shift-JIS repertoire: the face name goes through our own alias
// table (the usual Windows Japanese face names map to the IPA fonts), the pattern asks
// for Japanese, and IPAGothic stands in when nothing matches. Text is CP932; each
// double-byte pair is one glyph.
//
// Metrics: a positive height is the cell height (ascent + descent of the font's OS/2
// win metrics), so a text's extent is exactly that high and layouts do not depend on
// the face; a negative height is the em size; 0 takes a 16-pixel em. A width of w makes
// a full-width glyph 2w pixels wide; 0 keeps the glyphs' own proportions. A weight of
// 700 or more emboldens a face that has no bold of its own (the outline grows by about
// a 24th of the em, at least a pixel, and every advance by the same).
//
// Thread-safe: every font shares one FreeType library behind one (recursive) lock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mirt::platform {

// A 32-bit bitmap to draw into: words 0x00RRGGBB. `top_row` is the first word of the
// top row; `row_step` is the distance in words from a row to the one below it
// (negative for a bottom-up image). Drawing is clipped to width x height.
struct PixelTarget {
    uint32_t* top_row = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::ptrdiff_t row_step = 0;
};

struct FontDescription {
    int32_t height = 0;  // > 0 cell height, < 0 em height, 0 default
    int32_t width = 0;   // average character width (half a full-width glyph); 0 natural
    int32_t weight = 0;  // 700 and above is bold
    std::string face;    // CP932 face name; empty takes the fallback
};

enum class GlyphRendering {
    kMonochrome,   // 1-bit glyphs: every pixel is text or background
    kAntialiased,  // 8-bit coverage blended between the text and what lies below
};

struct TextDrawStyle {
    uint32_t text_colour = 0;               // pixel value 0x00RRGGBB
    uint32_t background_colour = 0xFFFFFF;  // pixel value, used when opaque
    bool opaque = true;  // fill the text's extent cell with the background first
    GlyphRendering rendering = GlyphRendering::kMonochrome;
};

struct TextExtent {
    int32_t width = 0;
    int32_t height = 0;
};

class LogicalFont {
public:
    // Opens the face the description resolves to at its size. Null only when no font
    // file at all can be opened (no fonts installed).
    static std::unique_ptr<LogicalFont> Create(const FontDescription& description);
    ~LogicalFont();
    LogicalFont(const LogicalFont&) = delete;
    LogicalFont& operator=(const LogicalFont&) = delete;

    // Extent of the text on one line, up to its first zero byte: the sum of the glyph
    // advances and the cell height (also for an empty text).
    TextExtent Measure(std::string_view cp932) const;
    // Draws the text with its cell's top-left at (x, y).
    void Draw(const PixelTarget& target, int32_t x, int32_t y, std::string_view cp932,
              const TextDrawStyle& style) const;

    int32_t cell_height() const;
    int32_t ascent() const;
    // Whether weight asked for bold and the face is drawn emboldened.
    bool synthetic_bold() const;
    // The font file and family name (UTF-8) the description resolved to.
    const std::string& file_path() const;
    const std::string& family() const;

    struct State;

private:
    explicit LogicalFont(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The font file a face name resolves to (alias table, Japanese, IPAGothic fallback);
// empty when fontconfig finds no font at all.
std::string ResolveFontFile(std::string_view face_cp932, int32_t weight);
// The face names (CP932) of the installed font families that cover Japanese, sorted
// and without repeats; families whose names have no CP932 form are left out.
std::vector<std::string> EnumerateFontFamilies();

}  // namespace mirt::platform
