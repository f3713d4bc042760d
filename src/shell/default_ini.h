#pragma once
// The configuration file default.ini: one "Key = value, value ..." per line, "//" starts
// a comment, blanks, commas and tabs separate words. Keys are matched exactly (letter
// case included); unknown keys and malformed lines are ignored without a message.
#include <string_view>

#include "platform/ui.h"

namespace mirt {

class FileSearch;
struct SystemConfig;

// Reads default.ini from the archives, else from the game folder, into config (the
// FileSearchVolumeName setting goes to files). False, with nothing changed, when
// neither holds the file; true when a text was read.
bool ReadIni(SystemConfig& config, FileSearch& files, platform::UiPrompts& prompts);

// Applies the lines of a default.ini text (up to its first zero byte).
void ApplyIniText(std::string_view text, SystemConfig& config, FileSearch& files, platform::UiPrompts& prompts);

}  // namespace mirt
