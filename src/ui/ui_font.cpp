/*
 * Measures and renders text in one font and remembers the results by the text's bytes. Render
 * takes its width from Measure, draws the text once and keeps only a coverage value per pixel,
 * leaving colour to whoever uses it. Both caches are filled without a lock, even by the const
 * Measure, so calls on one font must not overlap between threads.
 */
#include "ui/ui_font.h"

#include "platform/fonts.h"
#include "ui/ui_style.h"

namespace mirt::ui {

namespace {

// Enough for every text of the open menus and dialogs; the cache starts afresh beyond it.
constexpr size_t kCacheLimit = 2048;

}  // namespace

UiFont& UiFont::Get() {
    // Never destroyed: a box may still be drawn while the process ends.
    static UiFont* font = new UiFont(kFontFace, kFontCellHeight);
    return *font;
}

UiFont::UiFont(std::string_view face_cp932, int32_t cell_height) {
    platform::FontDescription description;
    description.height = cell_height;
    description.face = std::string(face_cp932);
    font_ = platform::LogicalFont::Create(description);
    // Without a font the requested height stands in, and Measure then gives 0 for every text.
    cell_height_ = font_ != nullptr ? font_->cell_height() : cell_height;
}

UiFont::~UiFont() = default;

int UiFont::Measure(std::string_view cp932) const {
    if (font_ == nullptr || cp932.empty()) return 0;
    const auto found = widths_.find(std::string(cp932));
    if (found != widths_.end()) return found->second;
    const int width = font_->Measure(cp932).width;
    // Widths have a larger limit than rendered texts: 2048 * 4 = 8192 entries.
    if (widths_.size() >= kCacheLimit * 4) widths_.clear();
    widths_.emplace(std::string(cp932), width);
    return width;
}

void UiFont::ClearCache() {
    cache_.clear();
    widths_.clear();
}

MeasureFunction UiFont::Measurer() const {
    // Captures this, so the returned function must not be used after the font is destroyed.
    return [this](std::string_view text) { return Measure(text); };
}

// The reference lasts until the cache is emptied, which ClearCache or a later Render of a new text
// may do; use it before rendering another.
const TextCoverage& UiFont::Render(std::string_view cp932) {
    const std::string key(cp932);
    const auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    if (cache_.size() >= kCacheLimit) cache_.clear();
    TextCoverage coverage;
    coverage.width = Measure(cp932);
    coverage.height = cell_height_;
    // When this is skipped alpha stays empty although height may be set, and that result is cached
    // too.
    if (font_ != nullptr && coverage.width > 0 && coverage.height > 0) {
        // White text on black: each pixel's value is the glyphs' coverage.
        std::vector<uint32_t> pixels(static_cast<size_t>(coverage.width) * static_cast<size_t>(coverage.height), 0);
        const platform::PixelTarget target{pixels.data(), coverage.width, coverage.height, coverage.width};
        platform::TextDrawStyle style;
        style.text_colour = 0xFFFFFF;
        style.opaque = false;
        style.rendering = platform::GlyphRendering::kAntialiased;
        font_->Draw(target, 0, 0, cp932, style);
        coverage.alpha.resize(pixels.size());
        // One channel is enough, since white on black gives equal channels: 0x808080 becomes 0x80.
        for (size_t i = 0; i < pixels.size(); ++i) coverage.alpha[i] = static_cast<uint8_t>(pixels[i] & 0xFF);
    }
    return cache_.emplace(key, std::move(coverage)).first->second;
}

}  // namespace mirt::ui
