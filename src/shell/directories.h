#pragma once
// File and folder tests and folder creation on code-page-932 names. A relative name
// ("save\\", "bg\\01.png") is resolved case-insensitively inside the game folder (the
// current folder); a name starting with '/' is a host path the player chose.
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace mirt {

// The host path of a name: for reading it must exist; for writing its parent folder
// must exist. nullopt when it cannot be resolved.
std::optional<std::string> GameNameToHostPath(std::string_view name_cp932, bool for_write);

// True when an entry that is not a folder matches the path; the last component may hold
// the wildcards * and ?.
bool FileExists(std::string_view path_cp932);
// True when the folder exists; a final backslash is allowed.
bool DirectoryExists(std::string_view folder_cp932);
// Creates the folder and every missing folder above it, parent first; only a real root
// is skipped. True when the folder exists afterwards.
bool CreateDirectoryTree(std::string_view folder_cp932);
// The times of a file; every given output is set to zero first. This system keeps no
// creation time: creation receives the last write time. False when it cannot be read.
bool GetFileTimes(std::string_view name_cp932, platform::TimeStamp* creation,
                  platform::TimeStamp* last_access, platform::TimeStamp* last_write);

}  // namespace mirt
