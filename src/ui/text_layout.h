#pragma once
// Laying out the toolkit's texts (CP932, from scripts, save comments and file names, so
// any bytes at all): breaking into lines within a width and cutting with "…". Every
// scan is lead-byte aware, never splits a double-byte character and stops at a zero
// byte. Control bytes other than line breaks show as blanks.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mirt::ui {

// The width in pixels of a text on one line.
using MeasureFunction = std::function<int(std::string_view cp932)>;

// "…" in CP932.
inline constexpr char kEllipsis[] = "\x81\x63";

// The length of the character at text[i]: 2 for a lead byte followed by a trail byte
// (0x40-0x7E, 0x80-0xFC), else 1 (a lead byte at the end or before another byte stands
// alone).
size_t CharacterLength(std::string_view text, size_t i);

// The text up to its first zero byte, with control bytes (other than '\n') and lead bytes
// without a trail byte as blanks, and "\r\n" or a lone '\r' as '\n'.
std::string CleanText(std::string_view text);

// The text cut on a character boundary to fit max_width, ending in "…" when cut (just
// "…", or nothing, when even that does not fit).
std::string ElideText(std::string_view text, int max_width, const MeasureFunction& measure);

// The text broken into lines no wider than max_width: at each '\n', else before the
// character that would pass the width (after the line's last blank when it has one). A
// character wider than max_width stands alone. At most max_lines lines (at least 1); when
// text is left over, the last line is cut with "…".
std::vector<std::string> WrapText(std::string_view text, int max_width, int max_lines,
                                  const MeasureFunction& measure);

}  // namespace mirt::ui
