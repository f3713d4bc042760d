#pragma once
// The system clipboard's text, in CP932 as the engine keeps text. Window thread.
#include <string>
#include <string_view>

namespace mirt::platform {

// The clipboard's text; characters CP932 cannot hold are left out. Empty when the
// clipboard holds no text (or there is no display).
std::string ClipboardTextCp932();
// Puts a copy of the text on the clipboard; false when that is not possible.
bool SetClipboardTextCp932(std::string_view cp932);

}  // namespace mirt::platform
