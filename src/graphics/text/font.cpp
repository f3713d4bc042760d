#include "graphics/text/font.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "graphics/layers/sprite.h"
#include "platform/fonts.h"
#include "platform/text.h"
#include "shell/saturate.h"
#include "shell/system_config.h"

namespace mirt {

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr int32_t kSupersampling = 4;
// Thicknesses come from default.ini; beyond this a text sprite would be mostly border.
constexpr int32_t kMaxThickness = 64;

std::string_view UpToZero(std::string_view text) {
    const size_t zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::string_view FaceName(const StoredLogFont& log_font) {
    return UpToZero(std::string_view(log_font.face_name.data(), log_font.face_name.size()));
}

// The platform font of a logical font at factor f: height times f, width times f and
// then halved (toward zero).
std::unique_ptr<platform::LogicalFont> CreateFont(const StoredLogFont& log_font, int32_t f) {
    platform::FontDescription description;
    description.height = SaturateToInt32(int64_t{log_font.height} * f);
    description.width = SaturateToInt32(int64_t{log_font.width} * f / 2);
    description.weight = log_font.weight;
    description.face = std::string(FaceName(log_font));
    return platform::LogicalFont::Create(description);
}

platform::PixelTarget TargetOf(Surface& surface) {
    if (!surface.has_colour_plane()) return platform::PixelTarget{};
    return platform::PixelTarget{surface.Row(0), surface.width(), surface.height(), -std::ptrdiff_t{surface.width()}};
}

// Starts a drawing pass: the whole glyph image is filled with `ground` first, so drawing
// the text over it transparently in `ink` gives the pixels of an opaque text cell without
// a second fill.
void StartPass(Surface& glyph, platform::TextDrawStyle& style, uint32_t ground, uint32_t ink) {
    glyph.Fill(ground);
    style.text_colour = ink;
    style.background_colour = ground;
    style.opaque = false;
}

// A colour reference (red in the low byte) as a pixel value (red in the third byte).
uint32_t ColourReferenceToPixel(uint32_t reference) {
    return ((reference & 0xFF) << 16) | (reference & 0xFF00) | ((reference >> 16) & 0xFF);
}

// A colour left at -1 (none) after the defaults draws black.
uint32_t ResolveColour(int32_t colour, int32_t fallback) {
    const int32_t value = colour == -1 ? fallback : colour;
    return value < 0 ? kBlack : static_cast<uint32_t>(value) & 0xFFFFFF;
}

// The text without the ruby and no-break markup: each "@r" and "@m" with the "(...)"
// group right after it. Parentheses anywhere else are text and take their width.
std::string MarkupFreeText(std::string_view text) {
    text = UpToZero(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '@' && i + 1 < text.size() && (text[i + 1] == 'r' || text[i + 1] == 'm')) {
            i += 2;
            if (i < text.size() && text[i] == '(') {
                ++i;
                while (i < text.size()) {
                    const size_t length = platform::CharLengthCp932(text, i);
                    const bool closes = length == 1 && text[i] == ')';
                    i += length;
                    if (closes) break;
                }
            }
            continue;
        }
        const size_t length = platform::CharLengthCp932(text, i);
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

// A new kind-2 Surface of width x height: colour plane `colour`, mask white (nothing
// drawn). Null when it cannot be made.
std::unique_ptr<Surface> NewTextSurface(int32_t width, int32_t height, uint32_t colour) {
    auto surface = std::make_unique<Surface>();
    if (!surface->Create(width, height, 32) || !surface->CreateMaskPlane()) return nullptr;
    surface->set_type(kSurfaceMasked);
    surface->Fill(colour);
    surface->ClearMaskPlane();
    return surface;
}

// Box filter by 4: each destination pixel is the truncated average of a 4 x 4 block,
// byte channel by byte channel; rows in storage order from the start of both images.
void ReduceBy4(const Surface& glyph, uint32_t* destination, int32_t width, int32_t height) {
    if (!glyph.has_colour_plane() || destination == nullptr) return;
    const int32_t w = std::min(width, glyph.width() / 4);
    const int32_t h = std::min(height, glyph.height() / 4);
    const size_t source_width = static_cast<size_t>(glyph.width());
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* block = glyph.pixels() + static_cast<size_t>(y) * 4 * source_width;
        uint32_t* out = destination + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < w; ++x) {
            // Blue and red share one lane pair, green and the fourth byte the other; a
            // lane holds at most 16 x 255.
            uint32_t blue_red = 0;
            uint32_t green_fourth = 0;
            for (int r = 0; r < 4; ++r) {
                const uint32_t* p = block + r * source_width + static_cast<size_t>(x) * 4;
                for (int c = 0; c < 4; ++c) {
                    blue_red += p[c] & 0x00FF00FFu;
                    green_fourth += (p[c] >> 8) & 0x00FF00FFu;
                }
            }
            out[x] = ((blue_red >> 4) & 0x00FF00FFu) | (((green_fourth >> 4) & 0x00FF00FFu) << 8);
        }
    }
}

// Grows every drawn (non-white) pixel of the mask pass `reach` pixels to the left (the
// text lies `reach` pixels right of the colour pass): within each row, for each column
// c < text_width whose pixel at c + reach is drawn, pixels c .. c + reach - 1 become
// black. Then, for each column c < text_width + reach, every drawn pixel of the
// text_height text rows makes the `reach` pixels below it black. Both passes judge the
// pixels as they were before the pass, so nothing grows twice; each runs in one sweep
// with a countdown of pixels still to blacken.
void WidenBorderMask(Surface& glyph, int32_t text_width, int32_t text_height, int32_t reach) {
    if (!glyph.has_colour_plane() || reach <= 0) return;
    const int32_t gw = glyph.width();
    const int32_t gh = glyph.height();
    for (int32_t y = 0; y < gh; ++y) {
        uint32_t* row = glyph.Row(y);
        int32_t left = 0;
        for (int32_t k = gw - 1; k >= 0; --k) {
            const bool drawn = (row[k] & 0xFFFFFF) != kWhite;
            if (left > 0) {
                row[k] = kBlack;
                --left;
            }
            if (drawn && k - reach >= 0 && k - reach < text_width) left = reach;
        }
    }
    const int32_t columns = std::min(gw, text_width + reach);
    std::vector<int32_t> below(static_cast<size_t>(std::max(columns, 0)), 0);
    for (int32_t y = 0; y < gh; ++y) {
        uint32_t* row = glyph.Row(y);
        for (int32_t c = 0; c < columns; ++c) {
            const bool drawn = y < text_height && (row[c] & 0xFFFFFF) != kWhite;
            int32_t& left = below[static_cast<size_t>(c)];
            if (left > 0) {
                row[c] = kBlack;
                --left;
            }
            if (drawn) left = reach;
        }
    }
}

}  // namespace

TextEffectDefaults TextEffectDefaultsFrom(const SystemConfig& config) {
    TextEffectDefaults defaults;
    defaults.effect = config.default_text_effect;
    defaults.shadow_colour = config.default_shadow_colour;
    defaults.border_colour = config.default_border_colour;
    defaults.shadow_thickness = config.font_shadow_thick_size;
    defaults.border_thickness = config.font_border_thick_size;
    return defaults;
}

int32_t ResolveTextEffect(int32_t effect, const TextEffectDefaults& defaults) {
    const int32_t e = effect <= 0 ? defaults.effect : effect;
    return (e == kTextEffectAntialiased || e == kTextEffectShadow || e == kTextEffectBorder) ? e : kTextEffectPlain;
}

Font::Font() {
    log_font = StoredLogFont{};
    log_font.height = 24;
    log_font.char_set = 128;
}

bool Font::PrepareGlyphSurface() {
    const int64_t f = factor;
    const int64_t height = f * log_font.height;
    const int64_t width = log_font.width != 0 ? height : 0;
    return CreateGlyphSurface(SaturateToInt32(width), SaturateToInt32(height));
}

bool Font::CreateGlyphSurface(int32_t width, int32_t height) {
    glyph.Create(width, height, 32);
    prepared_ = true;
    return true;
}

void Font::EnsurePrepared() {
    if (!prepared_) PrepareGlyphSurface();
}

bool Font::MeasureText(std::string_view text, TextSize& size) {
    EnsurePrepared();
    text = UpToZero(text);
    if (text.empty()) return false;
    const std::string plain = MarkupFreeText(text);
    if (advance <= 0) {
        const auto font = CreateFont(log_font, 1);
        const platform::TextExtent extent = font != nullptr ? font->Measure(plain) : platform::TextExtent{};
        size = TextSize{extent.width, extent.height};
        return true;
    }
    size = TextSize{SaturateToInt32(int64_t{advance} * static_cast<int64_t>(plain.size()) / 2), line_height};
    return true;
}

std::unique_ptr<Surface> Font::RenderPlain(std::string_view text, uint32_t colour, TextSize& size) {
    factor = 1;
    const auto font = CreateFont(log_font, 1);
    if (font == nullptr) return nullptr;
    const platform::TextExtent extent = font->Measure(text);
    const int32_t cx = extent.width;
    const int32_t cy = extent.height;
    size = TextSize{cx, cy};
    if (!glyph.has_colour_plane() || glyph.width() < cx || glyph.height() < cy) {
        CreateGlyphSurface(std::max(cx, glyph.has_colour_plane() ? glyph.width() : 0),
                           std::max(cy, glyph.has_colour_plane() ? glyph.height() : 0));
    }
    auto surface = NewTextSurface(cx, cy, colour);
    if (surface == nullptr || !glyph.has_colour_plane()) return surface;
    platform::TextDrawStyle style;
    StartPass(glyph, style, kWhite, kBlack);
    style.rendering = platform::GlyphRendering::kMonochrome;
    font->Draw(TargetOf(glyph), 0, 0, text, style);
    for (int32_t y = 0; y < cy; ++y) std::memcpy(surface->MaskRow(y), glyph.Row(y), static_cast<size_t>(cx) * 4);
    return surface;
}

std::unique_ptr<Surface> Font::RenderSupersampled(std::string_view text, int32_t effect, uint32_t text_colour,
                                                  uint32_t shadow_colour, uint32_t border_colour,
                                                  int32_t thickness, TextSize& size) {
    factor = kSupersampling;
    const auto font = CreateFont(log_font, kSupersampling);
    if (font == nullptr) return nullptr;
    const platform::TextExtent extent = font->Measure(text);
    int32_t cx = extent.width;
    int32_t cy = extent.height;
    const int32_t t = effect == kTextEffectAntialiased ? 0 : std::clamp(thickness, 0, kMaxThickness);
    if (effect == kTextEffectBorder) {
        cx = SaturateToInt32((int64_t{cx} + 3) / 4 * 4);
        cy = SaturateToInt32((int64_t{cy} + 3) / 4 * 4);
    }
    const int32_t w = cx / 4 + t;
    const int32_t h = cy / 4 + t;
    size = TextSize{w, h};
    const int64_t gw = int64_t{w} * 4;
    const int64_t gh = int64_t{h} * 4;
    if (!glyph.has_colour_plane() || glyph.width() != gw || glyph.height() != gh) {
        CreateGlyphSurface(SaturateToInt32(gw), SaturateToInt32(gh));
    }
    auto surface = NewTextSurface(w, h, text_colour);
    if (surface == nullptr || !glyph.has_colour_plane()) return surface;
    const platform::PixelTarget target = TargetOf(glyph);
    platform::TextDrawStyle style;
    style.rendering = platform::GlyphRendering::kAntialiased;

    if (effect == kTextEffectAntialiased) {
        StartPass(glyph, style, kWhite, kBlack);
        font->Draw(target, 0, 0, text, style);
        ReduceBy4(glyph, surface->mask(), w, h);
        return surface;
    }

    // Effects 3 and 4 take every colour as a colour reference.
    const uint32_t ground = ColourReferenceToPixel(effect == kTextEffectShadow ? shadow_colour : border_colour);
    const int32_t offset = effect == kTextEffectShadow ? 0 : (4 * t) / 2;
    StartPass(glyph, style, ground, ColourReferenceToPixel(text_colour));
    font->Draw(target, offset, offset, text, style);
    ReduceBy4(glyph, surface->pixels(), w, h);

    StartPass(glyph, style, kWhite, kBlack);
    if (effect == kTextEffectShadow) {
        font->Draw(target, 4 * t, 4 * t, text, style);
        font->Draw(target, 0, 0, text, style);
    } else {
        font->Draw(target, 4 * t, 0, text, style);
        WidenBorderMask(glyph, cx, cy, 4 * t);
    }
    ReduceBy4(glyph, surface->mask(), w, h);
    return surface;
}

std::unique_ptr<Surface> Font::RenderTextImage(std::string_view text, const TextStyle& style,
                                               const TextEffectDefaults& defaults, TextSize* size) {
    EnsurePrepared();
    text = UpToZero(text);
    if (text.empty()) return nullptr;
    const int32_t effect = ResolveTextEffect(style.effect, defaults);
    const uint32_t colour = style.colour & 0xFFFFFF;
    TextSize made;
    std::unique_ptr<Surface> image;
    if (effect == kTextEffectPlain) {
        image = RenderPlain(text, colour, made);
    } else {
        const uint32_t shadow = ResolveColour(style.shadow_colour, defaults.shadow_colour);
        const uint32_t border = ResolveColour(style.border_colour, defaults.border_colour);
        const int32_t thickness = effect == kTextEffectShadow ? defaults.shadow_thickness : defaults.border_thickness;
        image = RenderSupersampled(text, effect, colour, shadow, border, thickness, made);
    }
    if (size != nullptr) *size = made;
    return image;
}

bool Font::RenderText(Sprite& sprite, std::string_view text, const TextEffectDefaults& defaults) {
    text = UpToZero(text);
    if (text.empty()) {
        EnsurePrepared();
        return true;
    }
    const TextStyle style{sprite.color, sprite.effect, sprite.shadow_color, sprite.border_color};
    TextSize size;
    std::unique_ptr<Surface> image = RenderTextImage(text, style, defaults, &size);
    sprite.width = size.width;
    sprite.height = size.height;
    sprite.source_rect = Rect{0, 0, size.width, size.height};
    sprite.AdoptImage(std::move(image));
    return true;
}

}  // namespace mirt
