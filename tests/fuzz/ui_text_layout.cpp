// Lays out arbitrary code-page-932 bytes as the toolkit does for save comments and script
// texts in menus and boxes: breaking into lines at widths and line counts taken from the
// input, cutting with "…", with the real font and with a fixed-width one. No line may
// be wider than asked (unless one character alone is), no double-byte character split,
// no byte past a zero read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/message_box_view.h"
#include "ui/text_layout.h"
#include "ui/ui_font.h"

// The real font loads the font configuration once; what that library keeps for the whole
// process is not a leak of the layout.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Every character of a laid-out line is whole: a lead byte is followed by a trail byte.
void CheckWhole(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (IsLead(static_cast<uint8_t>(line[i]))) {
            if (mirt::ui::CharacterLength(line, i) != 2) std::abort();
            ++i;
        }
    }
}

void CheckLayout(std::string_view text, int width, int lines, const mirt::ui::MeasureFunction& measure) {
    for (const std::string& line : mirt::ui::WrapText(text, width, lines, measure)) {
        CheckWhole(line);
        // A line wider than asked holds one character only.
        if (measure(line) > width && mirt::ui::CharacterLength(line, 0) != line.size()) std::abort();
        if (line.find('\0') != std::string::npos || line.find('\n') != std::string::npos) std::abort();
    }
    const std::string cut = mirt::ui::ElideText(text, width, measure);
    CheckWhole(cut);
    if (measure(cut) > width) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int width = 1 + data[0] * 3;
    const int lines = 1 + (data[1] & 15);
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    CheckLayout(text, width, lines, [](std::string_view t) { return static_cast<int>(t.size()) * 7; });
    mirt::ui::UiFont& font = mirt::ui::UiFont::Get();
    CheckLayout(text, width, lines, font.Measurer());
    // A message box lays the same text out for a small window.
    mirt::ui::MessageBoxView box(text, text.substr(0, text.size() / 2), 0x31, 200 + data[0], 150 + data[1]);
    for (const std::string& line : box.lines()) CheckWhole(line);
    return 0;
}
