/*
 * Carries clipboard text between SDL's UTF-8 and CP932.
 */
#include "platform/clipboard.h"

#include <SDL2/SDL.h>

#include "platform/text.h"

namespace mirt::platform {

std::string ClipboardTextCp932() {
    char* utf8 = SDL_GetClipboardText();
    if (utf8 == nullptr) return {};
    std::string text = Utf8ToCp932Strict(utf8);
    // SDL allocated this string, so SDL_free releases it, after the conversion has made its copy.
    SDL_free(utf8);
    return text;
}

bool SetClipboardTextCp932(std::string_view cp932) {
    return SDL_SetClipboardText(Cp932ToUtf8(cp932).c_str()) == 0;
}

}  // namespace mirt::platform
