/*
 * Answers file and folder questions for CP932 names by turning them into host paths and asking the
 * platform layer. GameNameToHostPath is the shared step: a name starting with '/' is converted as
 * it stands, any other is resolved in the game folder. Separators are looked for character by
 * character, since the second byte of a double-byte character can have the backslash's code.
 * Nothing is kept between calls, so an answer holds only for the moment it was given.
 */
#include "shell/directories.h"

#include "platform/files.h"
#include "platform/text.h"

namespace mirt {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsHostAbsolute(std::string_view name) { return !name.empty() && name[0] == '/'; }

// The offset of the last separator outside double-byte characters, or npos.
size_t LastSeparator(std::string_view name) {
    size_t last = std::string_view::npos;
    for (size_t i = 0; i < name.size();) {
        const size_t length = platform::CharLengthCp932(name, i);
        if (length == 0) break;
        if (length == 1 && IsSeparator(name[i])) last = i;
        i += length;
    }
    return last;
}

// Takes off one separator at most: "save\" becomes "save", while a lone "/" stays, since it is the
// root.
std::string_view WithoutFinalSeparator(std::string_view name) {
    const size_t last = LastSeparator(name);
    if (last != std::string_view::npos && last + 1 == name.size() && name.size() > 1) name.remove_suffix(1);
    return name;
}

}  // namespace

std::optional<std::string> GameNameToHostPath(std::string_view name_cp932, bool for_write) {
    // No existence test is made here, so the path may lead nowhere; DirectoryExists and
    // GetFileTimes test it themselves.
    if (IsHostAbsolute(name_cp932)) return platform::Cp932ToUtf8(name_cp932);
    return for_write ? platform::ResolveGameFileForWrite(name_cp932) : platform::ResolveGameFile(name_cp932);
}

bool FileExists(std::string_view path_cp932) {
    if (path_cp932.empty()) return false;
    const size_t last = LastSeparator(path_cp932);
    std::string folder;
    std::string_view pattern = path_cp932;
    if (last != std::string_view::npos) {
        // "bg\*.png" splits into the folder "bg\" and the pattern "*.png". A name that ends in a
        // separator leaves no pattern and gives false below.
        const std::string_view folder_name = path_cp932.substr(0, last + 1);
        pattern = path_cp932.substr(last + 1);
        if (IsHostAbsolute(folder_name) && folder_name.size() == 1) {
            folder = "/";
        } else {
            const auto resolved = GameNameToHostPath(folder_name, false);
            if (!resolved) return false;
            folder = *resolved;
        }
    } else {
        folder = platform::CurrentDirectory();
    }
    if (pattern.empty()) return false;
    for (const platform::FoundFile& found : platform::FindFiles(folder, pattern)) {
        if (!found.is_directory) return true;
    }
    return false;
}

bool DirectoryExists(std::string_view folder_cp932) {
    if (folder_cp932.empty()) return false;
    const auto resolved = GameNameToHostPath(WithoutFinalSeparator(folder_cp932), false);
    return resolved && platform::DirectoryExists(*resolved);
}

bool CreateDirectoryTree(std::string_view folder_cp932) {
    if (folder_cp932.empty()) return false;
    if (DirectoryExists(folder_cp932)) return true;
    if (IsHostAbsolute(folder_cp932)) return platform::CreateDirectoryTree(platform::Cp932ToUtf8(folder_cp932));
    // Every prefix that ends at a separator, then the whole name, parent first.
    for (size_t i = 0; i <= folder_cp932.size();) {
        const size_t length = i < folder_cp932.size() ? platform::CharLengthCp932(folder_cp932, i) : 0;
        const bool at_end = i == folder_cp932.size() || length == 0;
        if (at_end || (length == 1 && IsSeparator(folder_cp932[i]))) {
            const std::string_view prefix = folder_cp932.substr(0, i);
            // Parents come first because resolving for writing needs an existing parent folder.
            // For "a\b" the prefixes are "a" and "a\b"; a leading separator gives an empty prefix,
            // which is passed over.
            if (!prefix.empty() && !DirectoryExists(prefix)) {
                const auto path = GameNameToHostPath(prefix, true);
                if (!path || !platform::CreateDirectory(*path)) return false;
            }
            if (at_end) break;
        }
        i += length;
    }
    // Asked again because the walk also stops at a zero character length, before the whole name
    // was covered.
    return DirectoryExists(folder_cp932);
}

bool GetFileTimes(std::string_view name_cp932, platform::TimeStamp* creation, platform::TimeStamp* last_access,
                  platform::TimeStamp* last_write) {
    if (creation) *creation = {};
    if (last_access) *last_access = {};
    if (last_write) *last_write = {};
    const auto path = GameNameToHostPath(name_cp932, false);
    if (!path || !platform::FileExists(*path)) return false;
    // Read into locals, so a failed call leaves the outputs at zero.
    platform::TimeStamp access, write;
    if (!platform::GetFileTimes(*path, &access, &write)) return false;
    if (creation) *creation = write;
    if (last_access) *last_access = access;
    if (last_write) *last_write = write;
    return true;
}

}  // namespace mirt
