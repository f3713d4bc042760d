/*
 * Turns CP932 names into host paths and does the work on whole files and folders: reading, atomic
 * replacement, wildcard search and change notification. A name is split into components, and each
 * is matched against the disk, exactly first and then without regard to ASCII case; the resulting
 * path is what the file functions take. The code behind a failure is kept per thread and is not
 * cleared on success, so it has meaning only after a call has reported failure. FolderWatcher
 * joins an inotify descriptor and an eventfd in one poll, so another thread can end a wait.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/text.h"

namespace mirt::platform {

namespace {

// It can change even in a call that succeeds: ResolveForWrite for a new file leaves ENOENT here,
// set by MatchComponent.
thread_local uint32_t t_last_error = 0;

// errno is read at the moment of the call, so cleanup that may change it has to come after Fail or
// work from a saved code.
bool Fail(int code = errno) {
    t_last_error = static_cast<uint32_t>(code);
    return false;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The lead byte fixes the length, and the following bytes must be of the form 10xxxxxx. The CP932
// pair 0x82 0xA0 fails at once, because 0x82 cannot begin a UTF-8 sequence. An empty string is
// valid.
bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        size_t len = 1;
        if (c < 0x80) len = 1;
        else if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) len = 3;
        else if (c >= 0xF0 && c <= 0xF4) len = 4;
        else return false;
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

// The CP932 form of a name found on disk: UTF-8 names are converted; a name that is not
// UTF-8 (copied raw from an old archive) is taken as CP932 bytes already.
std::string DiskNameToCp932(std::string_view disk_name) {
    return IsValidUtf8(disk_name) ? Utf8ToCp932(disk_name) : std::string(disk_name);
}

bool EqualsFoldAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

bool StatPath(const std::string& path, struct stat* st) { return ::stat(path.c_str(), st) == 0; }

// An unreadable folder gives an empty list, like an empty folder, but records the error.
std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        Fail();
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    closedir(dir);
    // readdir has no fixed order. Sorting makes the choice in MatchComponent and the order of
    // FindFiles repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Finds the entry of folder that a CP932 component names: the exact converted name
// first, then any entry equal to it without regard to ASCII case.
std::optional<std::string> MatchComponent(const std::string& folder, const std::string& component_cp932) {
    const std::string utf8 = Cp932ToUtf8(component_cp932);
    struct stat st{};
    // The exact name is tried first, which saves listing the folder and lets it win over entries
    // that differ in case.
    if (StatPath(JoinPath(folder, utf8), &st)) return utf8;
    // Among entries that differ only in case the first in byte order wins: "Data" finds "DATA"
    // before "data".
    for (const std::string& name : ListFolder(folder)) {
        if (EqualsFoldAscii(name, utf8)) return name;
        // Names stored as raw CP932 can't equal the UTF-8 form, so they are compared with the
        // component as it was given.
        if (!IsValidUtf8(name) && EqualsIgnoreCaseCp932(name, component_cp932)) return name;
    }
    Fail(ENOENT);
    return std::nullopt;
}

// Works on the text alone: "a.txt" gives ".", "/a" gives "/" and "x/a" gives "x".
std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The length test keeps "/" from becoming an empty path.
std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail();
        }
        if (n == 0) return Fail(EIO);
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A file system may report a delayed write error only at close, so callers that wrote data need
// this result.
bool CloseChecked(int fd) {
    if (::close(fd) != 0 && errno != EINTR) return Fail();
    return true;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail();
        return std::nullopt;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(S_ISDIR(st.st_mode) ? EISDIR : errno);
        ::close(fd);
        return std::nullopt;
    }
    // The bytes the file has are read straight into place (one spare byte kept for a
    // terminating zero); a file that grew since it was looked at goes on through a chunk.
    std::vector<uint8_t> bytes;
    // The spare byte lets ReadWholeFileZeroTerminated append its zero without moving the data.
    bytes.reserve(static_cast<size_t>(st.st_size) + 1);
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t have = 0;
    uint8_t chunk[65536];
    for (;;) {
        // Once the expected bytes are in, at least one more read goes through the chunk. For an
        // unchanged file it returns 0, which is how the end is noticed.
        const bool in_place = have < bytes.size();
        const ssize_t n = in_place ? ::read(fd, bytes.data() + have, bytes.size() - have)
                                   : ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail();
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // Appending what was read keeps have equal to bytes.size(), so later reads stay on the
        // chunk.
        if (!in_place) bytes.insert(bytes.end(), chunk, chunk + n);
        have += static_cast<size_t>(n);
    }
    ::close(fd);
    // If the file shrank meanwhile, the zero bytes that were never read over are cut off.
    bytes.resize(have);
    return bytes;
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

}  // namespace

// ---- resolving game names -------------------------------------------------------

std::optional<std::vector<std::string>> SplitGameName(std::string_view name) {
    // The name ends at its first zero byte, as a C string would.
    const size_t zero = name.find('\0');
    if (zero != std::string_view::npos) name = name.substr(0, zero);
    // Names must be relative: a leading separator is refused here, and a drive prefix such as "C:"
    // on the next line.
    if (name.empty() || IsSeparator(name[0])) return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' && static_cast<uint8_t>(name[0]) < 0x80) return std::nullopt;
    std::vector<std::string> parts;
    std::string current;
    // Ends the current component. Empty ones and "." disappear, so "a//./b" gives {a, b}, while
    // ".." refuses the whole name instead of being folded away: "a/../b" gives nullopt.
    auto finish = [&]() -> bool {
        if (current == "..") return false;
        // Every component becomes exactly one name on disk.
        if (!current.empty() && Cp932ToUtf8(current).find('/') != std::string::npos) return false;
        if (!current.empty() && current != ".") parts.push_back(current);
        current.clear();
        return true;
    };
    for (size_t i = 0; i < name.size();) {
        // A lead byte takes the next byte only when that can be a trail byte (0x40-0xFC),
        // so "\x82/" is a lone lead byte and a separator, never one character.
        size_t len = 1;
        // 0x5C, the backslash, is also a valid trail byte. The pair 0x83 0x5C is one character and
        // must not split the name.
        if (IsLeadByte(static_cast<uint8_t>(name[i])) && i + 1 < name.size()) {
            const uint8_t trail = static_cast<uint8_t>(name[i + 1]);
            if (trail >= 0x40 && trail <= 0xFC && trail != 0x7F) len = 2;
        }
        if (len == 1 && IsSeparator(name[i])) {
            if (!finish()) return std::nullopt;
        } else {
            current.append(name.substr(i, len));
        }
        i += len;
    }
    // The last component has no separator behind it, so it is finished here. A name with nothing
    // left, such as ".", is refused.
    if (!finish() || parts.empty()) return std::nullopt;
    return parts;
}

std::optional<std::string> ResolveExisting(const std::string& root, std::string_view name_cp932) {
    const auto parts = SplitGameName(name_cp932);
    if (!parts) {
        Fail(EINVAL);
        return std::nullopt;
    }
    std::string path = StripTrailingSlashes(root.empty() ? "." : root);
    for (const std::string& part : *parts) {
        // MatchComponent returns the spelling found on disk, so the next component is looked up in
        // the real folder. It has already recorded the error when it finds nothing.
        const auto match = MatchComponent(path, part);
        if (!match) return std::nullopt;
        path = JoinPath(path, *match);
    }
    return path;
}

std::optional<std::string> ResolveForWrite(const std::string& root, std::string_view name_cp932) {
    const auto parts = SplitGameName(name_cp932);
    if (!parts) {
        Fail(EINVAL);
        return std::nullopt;
    }
    std::string path = StripTrailingSlashes(root.empty() ? "." : root);
    for (size_t i = 0; i < parts->size(); ++i) {
        const std::string& part = (*parts)[i];
        const bool last = i + 1 == parts->size();
        if (!last && !DirectoryExists(path)) {
            Fail(ENOENT);
            return std::nullopt;
        }
        const auto match = MatchComponent(path, part);
        // An existing entry keeps its spelling on disk, so writing "SAVE.DAT" over "save.dat" does
        // not create a second file.
        if (match) {
            path = JoinPath(path, *match);
        } else if (last) {
            path = JoinPath(path, Cp932ToUtf8(part));
        } else {
            // Only the last component may be missing; folders on the way are not created.
            return std::nullopt;
        }
    }
    return path;
}

std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    // The path can be longer than PATH_MAX. ERANGE means the buffer was too small, so it is
    // doubled and the call repeated.
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            Fail();
            return ".";
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string CurrentDirectoryCp932() {
    const std::string dir = CurrentDirectory();
    return DiskNameToCp932(dir);
}

// The current folder belongs to the process, so this affects all threads and the next
// ResolveGameFile, which reads it anew at each call.
bool SetCurrentDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0 || Fail(); }

std::optional<std::string> ResolveGameFile(std::string_view name_cp932) {
    return ResolveExisting(CurrentDirectory(), name_cp932);
}

std::optional<std::string> ResolveGameFileForWrite(std::string_view name_cp932) {
    return ResolveForWrite(CurrentDirectory(), name_cp932);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// ---- whole files ----------------------------------------------------------------

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) { return ReadFile(path); }

// The zero counts in the returned size: a 10-byte file gives 11 bytes and an empty one gives 1.
std::optional<std::vector<uint8_t>> ReadWholeFileZeroTerminated(const std::string& path) {
    auto bytes = ReadFile(path);
    if (!bytes) return bytes;
    const size_t size = bytes->size();
    bytes->push_back(0);
    bytes->resize(size + 1);
    return bytes;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    // O_TRUNC discards the old content before the first byte is written, so a failed write loses
    // it. ReplaceFileAtomically keeps the old file in that case.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return Fail();
    if (!WriteAll(fd, data, size)) {
        const uint32_t error = t_last_error;
        ::close(fd);
        return Fail(static_cast<int>(error));
    }
    return CloseChecked(fd);
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteWholeFile(path, bytes.data(), bytes.size());
}

namespace {

// The armed failure of the next replacement on this thread (tests).
struct ReplaceFault {
    bool armed = false;
    ReplaceStep step = ReplaceStep::kWrite;
    int error = 0;
    // Read only when step is kWrite: the number of bytes that still reach the temporary file.
    size_t bytes_before = 0;
};
thread_local ReplaceFault t_replace_fault;

// Takes the armed failure when it is for this step.
bool FaultAt(ReplaceStep step, int* error) {
    if (!t_replace_fault.armed || t_replace_fault.step != step) return false;
    // Disarmed on use, so an armed failure strikes once.
    t_replace_fault.armed = false;
    *error = t_replace_fault.error;
    return true;
}

// Fills a temporary file beside the target and renames it over path as the last step, so a reader
// sees the old content or the new, never a mixture. Once ok is false the later steps are skipped,
// but the descriptor is still closed and the temporary file removed. A null last_write leaves the
// time of writing as it is.
bool ReplaceAtomically(const std::string& path, const void* data, size_t size, const TimeStamp* last_write) {
    ReplaceFault fault = t_replace_fault;
    const std::string folder = ParentOf(path);
    // It must lie in the target's folder, because rename cannot cross file systems. mkostemp
    // overwrites the X characters in place with a unique ending.
    std::string temp = JoinPath(folder, "." + BaseNameOf(path) + ".tmp-XXXXXX");
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Fail();
    // Keep the permission bits of the file being replaced; a new file gets 0644.
    struct stat old{};
    const mode_t mode = StatPath(path, &old) ? (old.st_mode & 07777) : 0644;
    // mkostemp creates the file with mode 0600, so the bits have to be set for new files too.
    // fchmod is not subject to the umask.
    bool ok = fchmod(fd, mode) == 0 || Fail();
    int error = 0;
    if (ok && fault.armed && fault.step == ReplaceStep::kWrite) {
        // A write that stops after some of the bytes.
        const size_t written = std::min(fault.bytes_before, size);
        // The chain ends in Fail, so ok becomes false whichever part stops it. With bytes_before
        // 10 and size 4, min limits the write to 4 bytes.
        ok = WriteAll(fd, data, written) && FaultAt(ReplaceStep::kWrite, &error) && Fail(error);
    } else {
        ok = ok && WriteAll(fd, data, size);
    }
    // This has to follow the writing, which would itself move the modification time. UTIME_OMIT
    // leaves the access time alone.
    if (ok && last_write != nullptr) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(last_write->seconds);
        times[1].tv_nsec = static_cast<long>(last_write->nanoseconds);
        ok = futimens(fd, times) == 0 || Fail();
    }
    // Syncing before the rename keeps a crash from leaving the final name on data that never
    // reached the disk.
    ok = ok && (FaultAt(ReplaceStep::kSync, &error) ? Fail(error) : (fsync(fd) == 0 || Fail()));
    const uint32_t early_error = t_last_error;
    if (!ok) {
        ::close(fd);
    } else {
        // A close error still stops the replacement here, while the old file is in place.
        ok = CloseChecked(fd);
        if (ok && FaultAt(ReplaceStep::kClose, &error)) ok = Fail(error);
    }
    ok = ok && (FaultAt(ReplaceStep::kRename, &error) ? Fail(error)
                                                       : (::rename(temp.c_str(), path.c_str()) == 0 || Fail()));
    if (!ok) {
        const uint32_t final_error = t_last_error ? t_last_error : early_error;
        ::unlink(temp.c_str());
        // A failure armed for a step that was not reached is dropped, so it can't strike a later
        // replacement.
        t_replace_fault.armed = false;
        return Fail(static_cast<int>(final_error));
    }
    // Make the rename itself durable; a failure here does not undo the replacement.
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}

}  // namespace

void FailNextReplaceStep(ReplaceStep step, int error, size_t bytes_before) {
    // Arming again overwrites a failure that has not struck yet.
    t_replace_fault = ReplaceFault{true, step, error, bytes_before};
}

bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size) {
    return ReplaceAtomically(path, data, size, nullptr);
}

bool ReplaceFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    return ReplaceFileAtomically(path, bytes.data(), bytes.size());
}

bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists) {
    struct stat st{};
    // lstat does not follow links, so a link with a missing target also counts as existing.
    if (fail_if_exists && ::lstat(to.c_str(), &st) == 0) return Fail(EEXIST);
    // The time is taken before the bytes: if the source changes in between, the copy carries the
    // older time, not one newer than its content.
    const std::optional<TimeStamp> written = LastWriteTime(from);
    const auto bytes = ReadWholeFile(from);
    if (!bytes || !written) return false;
    // The copy gets the source's write time but not its permission bits; those come from the file
    // being replaced, or the default for a new one.
    return ReplaceAtomically(to, bytes->data(), bytes->size(), &*written);
}

bool DeleteFile(const std::string& path) {
    struct stat st{};
    // The entry itself is examined, so a link to a folder is removed as a link, while a real
    // folder is refused.
    if (::lstat(path.c_str(), &st) != 0) return Fail();
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    return ::unlink(path.c_str()) == 0 || Fail();
}

bool RenameFile(const std::string& from, const std::string& to) {
    // An existing file at the new name is replaced.
    return ::rename(from.c_str(), to.c_str()) == 0 || Fail();
}

// ---- tests and folders ------------------------------------------------------------

bool FileExists(const std::string& path) {
    const std::string base = BaseNameOf(path);
    if (HasWildcard(base)) {
        const std::string folder = path.find('/') == std::string::npos ? "." : ParentOf(path);
        for (const FoundFile& f : FindFiles(folder, DiskNameToCp932(base))) {
            if (!f.is_directory) return true;
        }
        return Fail(ENOENT);
    }
    struct stat st{};
    if (!StatPath(path, &st)) return Fail();
    return !S_ISDIR(st.st_mode) || Fail(EISDIR);
}

bool DirectoryExists(const std::string& path) {
    struct stat st{};
    if (path.empty() || !StatPath(StripTrailingSlashes(path), &st)) return Fail(path.empty() ? ENOENT : errno);
    return S_ISDIR(st.st_mode) || Fail(ENOTDIR);
}

bool CreateDirectory(const std::string& path) {
    const std::string folder = StripTrailingSlashes(path);
    if (::mkdir(folder.c_str(), 0777) == 0) return true;
    const int error = errno;
    // An existing folder counts as success. If a plain file has the name, DirectoryExists changes
    // the code to ENOTDIR, and the saved EEXIST is put back below.
    if (error == EEXIST && DirectoryExists(folder)) return true;
    return Fail(error);
}

bool CreateDirectoryTree(const std::string& path) {
    const std::string folder = StripTrailingSlashes(path);
    if (folder.empty()) return Fail(ENOENT);
    if (DirectoryExists(folder)) return true;
    // The search starts at 1 to pass over the leading slash: "/a/b/c" handles "/a" and "/a/b" here
    // and "/a/b/c" after the loop. Folders already made stay if a later one fails.
    for (size_t pos = folder.find('/', 1); pos != std::string::npos; pos = folder.find('/', pos + 1)) {
        const std::string prefix = folder.substr(0, pos);
        if (!DirectoryExists(prefix) && !CreateDirectory(prefix)) return false;
    }
    return CreateDirectory(folder);
}

std::optional<uint64_t> FileSize(const std::string& path) {
    struct stat st{};
    if (!StatPath(path, &st)) {
        Fail();
        return std::nullopt;
    }
    return static_cast<uint64_t>(st.st_size);
}

bool GetFileTimes(const std::string& path, TimeStamp* last_access, TimeStamp* last_write) {
    // The outputs are cleared first, so a failed call leaves zero times. Either pointer may be
    // null.
    if (last_access) *last_access = {};
    if (last_write) *last_write = {};
    struct stat st{};
    if (!StatPath(path, &st)) return Fail();
    if (last_access) *last_access = {static_cast<int64_t>(st.st_atim.tv_sec), static_cast<uint32_t>(st.st_atim.tv_nsec)};
    if (last_write) *last_write = {static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<uint32_t>(st.st_mtim.tv_nsec)};
    return true;
}

std::optional<TimeStamp> LastWriteTime(const std::string& path) {
    TimeStamp t;
    if (!GetFileTimes(path, nullptr, &t)) return std::nullopt;
    return t;
}

// ---- wildcard search ------------------------------------------------------------

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // As a whole pattern "*.*" also matches names without a dot, such as "README". Inside a longer
    // pattern the dot is literal.
    if (pattern == "*" || pattern == "*.*") return true;
    // Iterative match with one backtrack point for the last '*'.
    size_t p = 0, n = 0;
    // star_p is the pattern position after the last '*', and star_n is the place in the name up to
    // which that star has matched so far.
    size_t star_p = std::string_view::npos, star_n = 0;
    // The minimum of 1 guarantees progress through the string whatever length CharLengthCp932
    // reports.
    auto unit = [](std::string_view s, size_t i) { return std::max<size_t>(1, CharLengthCp932(s, i)); };
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star_p = ++p;
            star_n = n;
            continue;
        }
        if (p < pattern.size()) {
            const size_t pl = unit(pattern, p);
            const size_t nl = unit(name, n);
            bool same;
            // '?' takes one whole character, of one or two bytes. Two-byte characters are compared
            // exactly, since a trail byte can look like an ASCII letter: folding would make 0x83
            // 0x41 equal to 0x83 0x61.
            if (pl == 1 && pattern[p] == '?') same = true;
            else if (pl != nl) same = false;
            else if (pl == 2) same = pattern.substr(p, 2) == name.substr(n, 2);
            else same = FoldAscii(pattern[p]) == FoldAscii(name[n]);
            if (same) {
                p += pl;
                n += nl;
                continue;
            }
        }
        // On a mismatch the last star takes one more character and the rest is tried again. For
        // "a*b" and "acbb" the star takes "c", the pattern runs out before the final b, the star
        // then takes "cb", and the match succeeds.
        if (star_p == std::string_view::npos) return false;
        star_n += unit(name, star_n);
        n = star_n;
        p = star_p;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // What is left of the pattern must be stars alone: "a*" matches "a", but "a?" does not.
    return p == pattern.size();
}

std::vector<FoundFile> FindFiles(const std::string& folder, std::string_view pattern_cp932) {
    std::vector<FoundFile> found;
    const std::string dir = folder.empty() ? "." : folder;
    for (const std::string& name : ListFolder(dir)) {
        std::string cp932 = DiskNameToCp932(name);
        if (!WildcardMatch(pattern_cp932, cp932)) continue;
        FoundFile f;
        f.name_cp932 = std::move(cp932);
        f.path = JoinPath(dir, name);
        struct stat st{};
        // An entry that cannot be examined, such as a link with a missing target, is still listed,
        // with size and folder flag left at their initial values.
        if (StatPath(f.path, &st)) {
            f.is_directory = S_ISDIR(st.st_mode);
            f.size = static_cast<uint64_t>(st.st_size);
        }
        found.push_back(std::move(f));
    }
    return found;
}

// ---- errors ---------------------------------------------------------------------

uint32_t LastErrorCode() { return t_last_error; }

std::string LastErrorText() { return ErrorText(t_last_error); }

std::string ErrorText(uint32_t code) {
    char buffer[256];
    // The GNU form returns the text's address, which need not be buffer, so the result must be
    // read through text.
    const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    return Utf8ToCp932(text != nullptr ? text : "");
}

void SetLastErrorCode(uint32_t code) { t_last_error = code; }

// ---- folder change notification -------------------------------------------------

FolderWatcher::FolderWatcher() : stop_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

FolderWatcher::~FolderWatcher() {
    // stop_fd_ lives as long as the object, while the inotify descriptor lasts from Open to Close.
    // A stop request therefore survives reopening.
    Close();
    if (stop_fd_ >= 0) ::close(stop_fd_);
}

bool FolderWatcher::Open(const std::string& folder) {
    Close();
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return Fail();
    const uint32_t mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                          IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    // The watch covers the folder and its direct entries, not deeper levels. Its number is not
    // kept, because closing the descriptor removes it.
    if (inotify_add_watch(fd, folder.empty() ? "." : folder.c_str(), mask) < 0) {
        const int error = errno;
        ::close(fd);
        return Fail(error);
    }
    inotify_fd_ = fd;
    return true;
}

void FolderWatcher::Close() {
    // Wait uses inotify_fd_ without a lock, so Close and Open must not run beside it; another
    // thread ends a wait with RequestStop.
    if (inotify_fd_ >= 0) ::close(inotify_fd_);
    inotify_fd_ = -1;
}

bool FolderWatcher::IsOpen() const { return inotify_fd_ >= 0; }

FolderWatcher::Result FolderWatcher::Wait(uint32_t timeout_ms) {
    if (stop_fd_ < 0) return Result::kError;
    pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {inotify_fd_, POLLIN, 0}};
    if (inotify_fd_ < 0) {
        // Not watching: only a pending stop request is reported.
        return ::poll(fds, 1, 0) == 1 ? Result::kStopped : Result::kError;
    }
    const nfds_t count = 2;
    // poll takes a signed int and treats a negative value as no limit. Without the clamp,
    // 3000000000 ms would turn negative and wait forever.
    const int timeout = timeout_ms == kWaitInfinite ? -1 : static_cast<int>(std::min<uint32_t>(timeout_ms, INT_MAX));
    for (;;) {
        const int r = ::poll(fds, count, timeout);
        if (r < 0) {
            if (errno == EINTR) continue;
            Fail();
            return Result::kError;
        }
        if (r == 0) return Result::kTimeout;
        // A stop takes precedence over a change. The eventfd is not read here, so each later Wait
        // also returns kStopped until ClearStop is called.
        if (fds[0].revents & POLLIN) return Result::kStopped;
        if (fds[1].revents != 0) {
            if (!(fds[1].revents & POLLIN)) return Result::kError;
            alignas(inotify_event) char buffer[4096];
            // Emptying the queue turns a burst of events into one kChanged. The loop ends because
            // the descriptor is non-blocking and read fails once nothing is left. The events'
            // details are dropped, so the caller has to look at the folder again.
            while (::read(inotify_fd_, buffer, sizeof buffer) > 0) {
            }
            return Result::kChanged;
        }
    }
}

void FolderWatcher::RequestStop() {
    if (stop_fd_ < 0) return;
    const uint64_t one = 1;
    // The write adds 1 to the eventfd counter, which makes it readable and wakes a poll in
    // progress.
    [[maybe_unused]] const ssize_t n = ::write(stop_fd_, &one, sizeof one);
}

void FolderWatcher::ClearStop() {
    if (stop_fd_ < 0) return;
    uint64_t value = 0;
    // One read sets the counter back to zero, however many stops were requested. With none pending
    // the non-blocking read returns at once.
    [[maybe_unused]] const ssize_t n = ::read(stop_fd_, &value, sizeof value);
}

}  // namespace mirt::platform
