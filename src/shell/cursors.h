#pragma once
// The game's mouse cursors, loaded from the cursor files default.ini and scripts name.
#include <memory>
#include <string_view>

#include "platform/cursor.h"

namespace mirt {

class FileSearch;
struct SystemConfig;

// Loads a .cur or .ani file from the archives, else from the game folder; nullptr when
// it cannot be found or is no cursor.
std::shared_ptr<platform::Cursor> LoadCursorFile(FileSearch& files, std::string_view name_cp932);

// Loads the normal cursor from the current normal cursor name, or from the configured
// one when the current name is empty, and makes it the normal cursor when one was
// loaded (the one it replaces is freed once nobody shows it); the same for the select
// cursor.
void ReloadCursors(SystemConfig& config, FileSearch& files);

}  // namespace mirt
