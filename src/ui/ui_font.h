#pragma once
// The toolkit's font (IPAPGothic, 14-pixel cells, anti-aliased) over the platform's
// FreeType fonts: text widths and coverage images of texts, kept in a small cache
// because menus and dialogs draw the same texts again and again.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/text_layout.h"

namespace mirt::platform {
class LogicalFont;
}

namespace mirt::ui {

// The coverage of a rendered text: 0 (none) to 255 (full) per pixel, rows top-down.
struct TextCoverage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;
};

class UiFont {
public:
    // The toolkit's font; used on the window thread (and by tests and tools on theirs,
    // one thread at a time).
    static UiFont& Get();

    UiFont(std::string_view face_cp932, int32_t cell_height);
    ~UiFont();
    UiFont(const UiFont&) = delete;
    UiFont& operator=(const UiFont&) = delete;

    // Width of a text on one line (0 when no font could be opened).
    int Measure(std::string_view cp932) const;
    int cell_height() const { return cell_height_; }
    // The coverage image of a one-line text (kept in the cache).
    const TextCoverage& Render(std::string_view cp932);
    // The measuring function of the layout helpers.
    MeasureFunction Measurer() const;
    // Forgets every rendered text and width (benchmarks measure the first drawing so).
    void ClearCache();

private:
    std::unique_ptr<platform::LogicalFont> font_;
    int32_t cell_height_ = 0;
    std::unordered_map<std::string, TextCoverage> cache_;
    mutable std::unordered_map<std::string, int> widths_;
};

}  // namespace mirt::ui
