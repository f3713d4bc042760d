#pragma once
// The error boxes of the script engine: no owner window, the stop icon, OK. They never end
// the program; the statement goes on after the box.
#include <string>
#include <string_view>

namespace mirt {

void ShowScriptErrorBox(std::string_view text_cp932, std::string_view caption_cp932);

// printf-style formatting into a string of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace mirt
