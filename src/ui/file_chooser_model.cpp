/*
 * Keeps the folder shown in a save-file chooser and turns a typed name into an outcome. Paths are
 * held in the host's form with '/', while names shown and handed back are CP932, so a name must
 * survive conversion both ways to be used. Opening a folder resolves the path, then rebuilds the
 * entry list from it. Accepting a name either moves to a folder, reports why the name cannot be
 * taken yet, or stores the full path as chosen.
 */
#include "ui/file_chooser_model.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/text.h"

namespace mirt::ui {

namespace {

bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// '\' as a separator (never the trail byte of a double-byte character), up to a zero.
std::string SlashSeparated(std::string_view cp932) {
    std::string out;
    for (size_t i = 0; i < cp932.size() && cp932[i] != '\0'; ++i) {
        const uint8_t b = static_cast<uint8_t>(cp932[i]);
        // The pair is copied whole, so in 0x83 0x5C the second byte stays as it is. A lead byte at
        // the very end has no partner and is copied alone.
        if (IsLead(b) && i + 1 < cp932.size()) {
            out.push_back(cp932[i]);
            out.push_back(cp932[++i]);
        } else {
            out.push_back(b == '\\' ? '/' : cp932[i]);
        }
    }
    return out;
}

// The path with "." and ".." components resolved lexically and repeated '/' folded.
std::string Normalised(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(i, end - i);
        if (part == "..") {
            // At the root there is nothing to drop, so "/../a" gives "/a", while "/a//b/../c"
            // gives "/a/c".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    // A slash at index 0 means the parent is the root: "/save" gives "/", not an empty string.
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The CP932 form of a host name, when it has one that gives the name back.
bool ToCp932(const std::string& host, std::string* cp932) {
    *cp932 = platform::Utf8ToCp932(host);
    // Converting back catches a name in which a character was replaced or lost on the way.
    return !host.empty() && !cp932->empty() && platform::Cp932ToUtf8(*cp932) == host;
}

}  // namespace

FileChooserModel::FileChooserModel(const platform::SaveFileRequest& request)
    : flags_(request.flags), buffer_size_(request.buffer_size) {
    const std::string start = request.initial_folder.empty() ? platform::CurrentDirectory() : request.initial_folder;
    if (!OpenFolder(start)) OpenFolder(platform::CurrentDirectory());
}

std::string FileChooserModel::FolderCp932() const { return platform::Utf8ToCp932(folder_); }

bool FileChooserModel::OpenFolder(const std::string& host_path) {
    // A relative path is taken from the process's current directory, not from the folder shown.
    const std::string path = Normalised(host_path.empty() || host_path[0] != '/'
                                            ? platform::JoinPath(platform::CurrentDirectory(), host_path)
                                            : host_path);
    // Failing before anything is assigned keeps the previous folder and its entries in place.
    if (!platform::DirectoryExists(path)) return false;
    folder_ = path;
    List();
    return true;
}

bool FileChooserModel::OpenParent() { return folder_ != "/" && OpenFolder(ParentOf(folder_)); }

void FileChooserModel::List() {
    entries_.clear();
    std::vector<ChooserEntry> folders;
    std::vector<ChooserEntry> files;
    for (const platform::FoundFile& found : platform::FindFiles(folder_, "*")) {
        ChooserEntry entry;
        entry.host_name = BaseName(found.path);
        // A name with no CP932 form could not be handed back: it is not offered.
        if (!ToCp932(entry.host_name, &entry.name_cp932)) continue;
        entry.folder = found.is_directory;
        (entry.folder ? folders : files).push_back(std::move(entry));
    }
    // Sorted without regard to the case of ASCII letters, as the player reads the names.
    const auto folded = [](const std::string& name) {
        std::string out = name;
        for (size_t i = 0; i < out.size(); ++i) {
            const uint8_t b = static_cast<uint8_t>(out[i]);
            // The trail byte is skipped because it can have the value of an ASCII capital: folding
            // 0x83 0x41 would change it into another character.
            if (IsLead(b) && i + 1 < out.size()) ++i;
            else if (b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b - 'A' + 'a');
        }
        return out;
    };
    const auto by_name = [&](const ChooserEntry& a, const ChooserEntry& b) {
        const std::string fa = folded(a.name_cp932);
        const std::string fb = folded(b.name_cp932);
        // Names equal after folding are ordered by their bytes, so "Save" comes before "save" and
        // the order does not depend on how the folder was read.
        return fa != fb ? fa < fb : a.name_cp932 < b.name_cp932;
    };
    std::sort(folders.begin(), folders.end(), by_name);
    std::sort(files.begin(), files.end(), by_name);
    // The parent entry goes in after the sorting so that it stays first; the root has none.
    if (folder_ != "/") entries_.push_back(ChooserEntry{"..", "..", true, true});
    entries_.insert(entries_.end(), folders.begin(), folders.end());
    entries_.insert(entries_.end(), files.begin(), files.end());
}

FileChooserModel::Outcome FileChooserModel::Accept(std::string_view name_cp932, bool overwrite_confirmed) {
    // Cleared first, so that a refused name never leaves an earlier choice behind.
    chosen_.clear();
    subject_.clear();
    const std::string typed = SlashSeparated(name_cp932);
    if (typed.empty()) return Outcome::kNothing;
    const std::string host = platform::Cp932ToUtf8(typed);
    if (platform::Utf8ToCp932(host) != typed) {
        subject_ = typed;
        return Outcome::kInvalidName;
    }
    // A name with a leading '/' stands alone; others are relative to the folder shown, so "../b"
    // typed in "/saves/a" gives "/saves/b".
    const std::string path = Normalised(host[0] == '/' ? host : platform::JoinPath(folder_, host));
    // Naming an existing folder moves there instead of choosing it, and this comes before the file
    // checks.
    if (platform::DirectoryExists(path)) {
        OpenFolder(path);
        return Outcome::kOpenedFolder;
    }
    const std::string parent = ParentOf(path);
    const std::string base = BaseName(path);
    subject_ = platform::Utf8ToCp932(base);
    if (base.empty()) return Outcome::kNothing;
    if ((flags_ & platform::kSavePathMustExist) != 0 && !platform::DirectoryExists(parent)) {
        // The subject is now the absent folder, not the file: "new/a" typed in "/saves" reports
        // "/saves/new".
        subject_ = platform::Utf8ToCp932(parent);
        return Outcome::kMissingFolder;
    }
    const std::string full = platform::Utf8ToCp932(path);
    // The length is counted in CP932 bytes plus one for a terminating zero, so a buffer of 16
    // takes a path of at most 15 bytes.
    if (full.size() + 1 > buffer_size_) return Outcome::kTooLong;
    // Nothing is chosen at this point; the caller passes the same name again with
    // overwrite_confirmed set, and the checks above run again.
    if ((flags_ & platform::kSaveOverwritePrompt) != 0 && platform::FileExists(path) && !overwrite_confirmed)
        return Outcome::kAskOverwrite;
    chosen_ = full;
    return Outcome::kChosen;
}

}  // namespace mirt::ui
