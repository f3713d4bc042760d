/*
 * Looks a name up in the archives of the game folder first, then on volumes whose label matches,
 * and for FindOrReadFile last as a plain file. The first hit wins, so an earlier archive hides an
 * entry of the same name in a later one. The volume pass and its two settings share lock_, so
 * neither setting can change in the middle of a pass.
 */
#include "shell/file_search.h"

#include "platform/files.h"
#include "platform/text.h"

namespace mirt {

FileSearch::FileSearch() : list_drives_(platform::ListDrives) {
    static const char* const kDefaultNames[] = {"RP01.dat", "RP02.dat", "RP03.dat", "RP04.dat", "RP05.dat"};
    // The remaining archives get no name here, and SearchVolumes passes over an archive while its
    // name is empty.
    for (size_t i = 0; i < std::size(kDefaultNames); ++i) archives_[i].SetFileName(kDefaultNames[i]);
}

bool FileSearch::Find(std::string_view name_cp932, std::vector<uint8_t>& data, size_t& size) {
    if (name_cp932.data() == nullptr) return false;
    for (ComponentArchive& archive : archives_) {
        const auto path = archive.EnsureLocalIndex();
        if (path && archive.ReadEntry(name_cp932, *path, data, size)) return true;
    }
    return SearchVolumes(name_cp932, data, size);
}

std::optional<std::vector<uint8_t>> FileSearch::FindBytes(std::string_view name_cp932) {
    std::vector<uint8_t> data;
    size_t size = 0;
    if (!Find(name_cp932, data, size)) return std::nullopt;
    data.resize(size);  // drop the added zero byte
    return data;
}

bool FileSearch::FindOrReadFile(std::string_view name_cp932, std::vector<uint8_t>& data, size_t& size) {
    if (Find(name_cp932, data, size)) return true;
    // An empty name can match an archive entry, but is never tried as a plain file.
    if (name_cp932.empty()) return false;
    const auto path = platform::ResolveGameFile(name_cp932);
    if (!path || !platform::FileExists(*path)) return false;
    auto bytes = platform::ReadWholeFile(*path);
    if (!bytes) return false;
    // Taken before the zero byte is added, so size counts the file's own bytes.
    size = bytes->size();
    bytes->push_back(0);
    data = std::move(*bytes);
    return true;
}

void FileSearch::SetVolumeName(std::optional<std::string> text_cp932) {
    std::lock_guard<std::mutex> hold(lock_);
    volume_name_ = std::move(text_cp932);
}

std::optional<std::string> FileSearch::VolumeName() const {
    std::lock_guard<std::mutex> hold(lock_);
    return volume_name_;
}

void FileSearch::SetDriveLister(DriveLister lister) {
    std::lock_guard<std::mutex> hold(lock_);
    list_drives_ = std::move(lister);
}

bool FileSearch::SearchVolumes(std::string_view name_cp932, std::vector<uint8_t>& data, size_t& size) {
    // Held while the drive lister runs, and the mutex is not recursive: a lister must not call
    // VolumeName, SetVolumeName or a lookup on this object.
    std::lock_guard<std::mutex> hold(lock_);
    if (!volume_name_ || !list_drives_) return false;
    const std::vector<platform::Drive> drives = list_drives_();
    // Archives outside, drives inside: the first archive is tried on every matching volume before
    // the second one on any.
    for (ComponentArchive& archive : archives_) {
        if (archive.FileName().empty()) continue;
        for (const platform::Drive& drive : drives) {
            if (!ContainsIgnoreCaseDbcs(drive.label_cp932, *volume_name_)) continue;
            const auto path = platform::ResolveExisting(drive.root, archive.FileName());
            if (!path || !platform::FileExists(*path)) continue;
            // An index already read (locally or from a volume) is kept.
            archive.LoadIndexIfEmpty(*path);
            if (archive.EntryCount() > 0 && archive.ReadEntry(name_cp932, *path, data, size)) return true;
        }
    }
    return false;
}

bool ContainsIgnoreCaseDbcs(std::string_view text, std::string_view needle) {
    // Needed before the loop, which an empty text would skip and so give false.
    if (needle.empty()) return true;
    for (size_t i = 0; i < text.size();) {
        if (text.size() - i >= needle.size() && platform::EqualsIgnoreCaseCp932(text.substr(i, needle.size()), needle))
            return true;
        const size_t length = platform::CharLengthCp932(text, i);
        if (length == 0) break;
        i += length;
    }
    return false;
}

}  // namespace mirt
