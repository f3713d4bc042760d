#pragma once
// Game files and folders.
//
// Two kinds of names cross this interface:
//  - game names: CP932 names from scripts, archives and configuration ("bg\\01.png").
//    `\` and `/` separate components (a `\` that is the trail byte of a double-byte
//    character belongs to it); they are resolved case-insensitively inside a root folder
//    and can never leave it (absolute names and ".." components are rejected).
//  - host paths: UTF-8 paths of this system, as returned by the resolvers and by
//    CurrentDirectory(). Every file function below takes a host path.
// On failure each function records the system error for LastErrorCode/LastErrorText
// (per thread) and returns false / nullopt; none shows a message.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace mirt::platform {

// ---- resolving game names -------------------------------------------------------

// Splits a CP932 game name into its components (empty and "." components dropped).
// nullopt when the name is empty, absolute ("\x", "/x", "C:..."), or has a ".." component.
std::optional<std::vector<std::string>> SplitGameName(std::string_view name_cp932);

// Resolves an existing file or folder named name_cp932 inside root (a host path), each
// component matched case-insensitively. nullopt when it does not exist or is rejected.
std::optional<std::string> ResolveExisting(const std::string& root, std::string_view name_cp932);

// Resolves a name for writing: existing components are matched case-insensitively, a
// missing last component keeps its converted name. The parent folders must exist.
// nullopt when the name is rejected or a parent folder is missing.
std::optional<std::string> ResolveForWrite(const std::string& root, std::string_view name_cp932);

// The game folder: the current directory (host path, no trailing '/').
std::string CurrentDirectory();
// The current directory as CP932 text (for names built from it).
std::string CurrentDirectoryCp932();
bool SetCurrentDirectory(const std::string& path);

// Shorthands in the game folder: resolve name_cp932 in CurrentDirectory().
std::optional<std::string> ResolveGameFile(std::string_view name_cp932);
std::optional<std::string> ResolveGameFileForWrite(std::string_view name_cp932);

// Joins a host folder and a host name with one '/'.
std::string JoinPath(const std::string& folder, const std::string& name);

// ---- whole files ----------------------------------------------------------------

// Reads a whole file. nullopt when it cannot be opened or read.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);
// Reads a whole file and appends a terminating zero, as text parsers want: the data
// size is size() - 1. nullopt on failure.
std::optional<std::vector<uint8_t>> ReadWholeFileZeroTerminated(const std::string& path);

// Creates or truncates path and writes the bytes; every write and the close are checked.
bool WriteWholeFile(const std::string& path, const void* data, size_t size);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Replaces path atomically: writes a temporary file in the same folder, checks every
// write, fsyncs, closes, then renames it over path. On any failure the old file is left
// untouched and the temporary file removed.
bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size);
bool ReplaceFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// Test seam: makes the next ReplaceFileAtomically or CopyFile on the calling thread fail
// at one step with the error code (kWrite after `bytes_before` bytes were written).
enum class ReplaceStep { kWrite, kSync, kClose, kRename };
void FailNextReplaceStep(ReplaceStep step, int error, size_t bytes_before = 0);

// Copies a file's contents and its last-write time; fails when to exists and
// fail_if_exists is set. The copy is written atomically (an existing target keeps its
// permission bits, a new one 0644).
bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists);
// Deletes a file (not a folder). False when it did not exist or could not be deleted.
bool DeleteFile(const std::string& path);
// Renames/moves a file within one file system, replacing the target.
bool RenameFile(const std::string& from, const std::string& to);

// ---- tests and folders ------------------------------------------------------------

// True when path names an existing entry that is not a folder. When the last component
// holds `*` or `?`, true when a matching entry of its folder is not a folder.
bool FileExists(const std::string& path);
// True when path names an existing folder (a trailing '/' is allowed).
bool DirectoryExists(const std::string& path);
// Creates one folder; true when it exists afterwards.
bool CreateDirectory(const std::string& path);
// Creates a folder and every missing parent; true when it exists afterwards.
bool CreateDirectoryTree(const std::string& path);
// Size in bytes of a file; nullopt when it cannot be examined.
std::optional<uint64_t> FileSize(const std::string& path);

// Last access and last write time of an entry; false when it cannot be examined.
// (Linux keeps no creation time in stat; callers that need one get the last write.)
bool GetFileTimes(const std::string& path, TimeStamp* last_access, TimeStamp* last_write);
std::optional<TimeStamp> LastWriteTime(const std::string& path);

// ---- wildcard search ------------------------------------------------------------

// Case-insensitive (ASCII letters) match of a CP932 name against a CP932 pattern with
// `*` (any run, also empty) and `?` (one character; a double-byte character counts as one).
bool WildcardMatch(std::string_view pattern_cp932, std::string_view name_cp932);

struct FoundFile {
    std::string name_cp932;  // the entry name converted to CP932
    std::string path;        // its host path
    bool is_directory = false;
    uint64_t size = 0;
};

// Entries of a host folder whose names match the CP932 pattern ("." and ".." never
// listed), sorted by name. Empty when the folder cannot be read.
std::vector<FoundFile> FindFiles(const std::string& folder, std::string_view pattern_cp932);

// ---- errors ---------------------------------------------------------------------

// The system error code (errno) of the last failing call of this module on this thread.
uint32_t LastErrorCode();
// The system's text for that error (ASCII/CP932), e.g. "No such file or directory".
std::string LastErrorText();
// The system's text for any error code.
std::string ErrorText(uint32_t code);
// Records an error code as the last error (for callers reporting their own failures).
void SetLastErrorCode(uint32_t code);

// ---- folder change notification -------------------------------------------------

// Watches a folder for created, deleted, renamed or written files. Wait can be
// interrupted from another thread with RequestStop.
class FolderWatcher {
public:
    enum class Result { kChanged, kStopped, kTimeout, kError };

    FolderWatcher();
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Starts watching folder (a host path); false when it cannot be watched.
    bool Open(const std::string& folder);
    void Close();
    bool IsOpen() const;

    // Waits up to timeout_ms (kWaitInfinite: no limit) for a change (all pending change
    // events are consumed at once) or a stop request. A stop request stays pending
    // (every later Wait returns kStopped) until ClearStop; Open and Close keep it.
    Result Wait(uint32_t timeout_ms);
    // Wakes Wait with kStopped; safe from any thread, also before Wait is called.
    void RequestStop();
    void ClearStop();

private:
    int inotify_fd_ = -1;
    int stop_fd_ = -1;
};

}  // namespace mirt::platform
