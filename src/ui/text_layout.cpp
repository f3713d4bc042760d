/*
 * Cleans CP932 text and fits it to a pixel width, on one line or several. ElideText and WrapText
 * both pass their input through CleanText first, so the later steps meet no zero bytes, stray lead
 * bytes or carriage returns. They then measure character by character and cut only at offsets
 * found by CharacterLength. Both shorten with CutWithEllipsis, WrapText only for its last line
 * when text is left over.
 */
#include "ui/text_layout.h"

#include <algorithm>
#include <cstdint>

namespace mirt::ui {

namespace {

// The gap from 0xA0 to 0xDF is deliberate: CP932 keeps its single-byte half-width katakana there.
bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Splits a clean one-line text into its characters' widths.
struct Measured {
    // Runs parallel to widths and has no closing entry for the end of the text, so users must take
    // the text's size when an index reaches starts.size().
    std::vector<size_t> starts;  // byte offset of each character
    std::vector<int> widths;
};

Measured MeasureCharacters(std::string_view line, const MeasureFunction& measure) {
    Measured m;
    for (size_t i = 0; i < line.size();) {
        const size_t n = CharacterLength(line, i);
        m.starts.push_back(i);
        // Negative widths count as 0, so the running sums in the callers never shrink.
        m.widths.push_back(std::max(0, measure(line.substr(i, n))));
        i += n;
    }
    return m;
}

// The start of a clean one-line text that fits max_width together with "…", then "…";
// nothing when even the mark does not fit.
std::string CutWithEllipsis(std::string_view line, int max_width, const MeasureFunction& measure) {
    const int ellipsis = measure(kEllipsis);
    if (ellipsis > max_width) return std::string();
    const Measured m = MeasureCharacters(line, measure);
    int used = 0;
    size_t keep = 0;
    for (size_t c = 0; c < m.widths.size(); ++c) {
        // Room for the mark is reserved at each step. With characters and mark 10 wide and
        // max_width 35, two characters are kept (20 + 10 = 30), as a third would make 40.
        if (used + m.widths[c] + ellipsis > max_width) break;
        used += m.widths[c];
        keep = c + 1;
    }
    const size_t bytes = keep < m.starts.size() ? m.starts[keep] : line.size();
    return std::string(line.substr(0, bytes)) + kEllipsis;
}

}  // namespace

size_t CharacterLength(std::string_view text, size_t i) {
    // Returns 0 past the end, so a loop that advances by this length must test its index first or
    // it would never finish.
    if (i >= text.size()) return 0;
    if (!IsLead(static_cast<uint8_t>(text[i])) || i + 1 >= text.size()) return 1;
    const uint8_t trail = static_cast<uint8_t>(text[i + 1]);
    return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC) ? 2 : 1;
}

std::string CleanText(std::string_view text) {
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = CharacterLength(text, i);
        if (n == 2) {
            out.append(text.substr(i, 2));
        } else {
            const uint8_t b = static_cast<uint8_t>(text[i]);
            if (IsLead(b)) {
                // A lead byte without a trail byte (at the end, or before a byte that
                // cannot follow it) makes no character: shown as a blank, so that nothing
                // next to it joins it.
                out.push_back(' ');
            } else if (b == '\r') {
                out.push_back('\n');
                // Skips the second half of a pair, so "a\r\n\rb" becomes "a\n\nb" with two breaks
                // and not three.
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else if (b == '\n') {
                out.push_back('\n');
            } else if (b < 0x20 || b == 0x7F) {
                out.push_back(' ');
            } else {
                out.push_back(static_cast<char>(b));
            }
        }
        i += n;
    }
    return out;
}

std::string ElideText(std::string_view text, int max_width, const MeasureFunction& measure) {
    std::string clean = CleanText(text);
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    // Most texts fit: one measure of the whole line tells.
    if (measure(clean) <= max_width) return clean;
    return CutWithEllipsis(clean, max_width, measure);
}

std::vector<std::string> WrapText(std::string_view text, int max_width, int max_lines,
                                  const MeasureFunction& measure) {
    max_lines = std::max(1, max_lines);
    const std::string clean = CleanText(text);
    std::vector<std::string> lines;
    size_t paragraph_start = 0;
    bool truncated = false;
    while (paragraph_start <= clean.size()) {
        size_t paragraph_end = clean.find('\n', paragraph_start);
        if (paragraph_end == std::string::npos) paragraph_end = clean.size();
        const std::string_view paragraph(clean.data() + paragraph_start, paragraph_end - paragraph_start);
        const Measured m = MeasureCharacters(paragraph, measure);
        size_t c = 0;
        // The body runs at least once, so an empty paragraph still gives an empty line: "a\n\nb"
        // makes three lines and "a\n" makes two.
        do {
            // One line from character c.
            int used = 0;
            size_t end = c;
            size_t last_blank = SIZE_MAX;
            // The first character is taken whatever its width; otherwise one wider than max_width
            // would keep the loop from advancing.
            while (end < m.widths.size() && (end == c || used + m.widths[end] <= max_width)) {
                if (paragraph[m.starts[end]] == ' ') last_blank = end;
                used += m.widths[end];
                ++end;
            }
            // Where the next line starts: past a blank the line broke at.
            size_t next = end;
            // With characters 10 wide, "ab cd ef" at width 50 stops on the blank after "cd", which
            // is dropped. At width 40 it stops before "d" and goes back to the blank at 2, giving
            // "ab", "cd", "ef". A blank that opens the line is no break point, as it would leave
            // an empty line.
            if (end < m.widths.size()) {
                if (paragraph[m.starts[end]] == ' ') {
                    next = end + 1;
                } else if (last_blank != SIZE_MAX && last_blank > c) {
                    end = last_blank;
                    next = last_blank + 1;
                }
            }
            const size_t from = c < m.starts.size() ? m.starts[c] : paragraph.size();
            const size_t to = end < m.starts.size() ? m.starts[end] : paragraph.size();
            std::string line(paragraph.substr(from, to - from));
            // Tested only once a further line is ready, so text that exactly fills max_lines is
            // not marked as cut.
            if (static_cast<int>(lines.size()) == max_lines) {
                truncated = true;
                break;
            }
            lines.push_back(std::move(line));
            c = next;
        } while (c < m.widths.size());
        if (truncated) break;
        if (paragraph_end >= clean.size()) break;
        paragraph_start = paragraph_end + 1;
    }
    if (truncated && !lines.empty()) lines.back() = CutWithEllipsis(lines.back(), max_width, measure);
    if (lines.empty()) lines.emplace_back();
    return lines;
}

}  // namespace mirt::ui
