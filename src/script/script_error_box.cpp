/*
 * Shows the script engine's stop box through the platform prompts and formats the texts for it.
 */
#include "script/script_error_box.h"

#include <cstdarg>
#include <cstdio>

#include "platform/ui.h"

namespace mirt {

void ShowScriptErrorBox(std::string_view text_cp932, std::string_view caption_cp932) {
    platform::Prompts().MessageBox(platform::kNoWindow, text_cp932, caption_cp932,
                                   platform::kBoxOk | platform::kBoxIconStop);
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures. It uses up its argument list, so it gets the copy and the
    // second pass the original.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (length > 0) {
        // One byte more for the terminator vsnprintf writes, cut off again below.
        out.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return out;
}

}  // namespace mirt
