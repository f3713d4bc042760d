#pragma once
// One component archive: a file of named entries behind an index. Only read, never
// written. Layout (little-endian): bytes 16-19 the index offset, 20-23 the index size;
// the index is an array of 20-byte entries {name offset, name length with its zero,
// data offset, data size, unused}. Entries whose name or data lie outside the file are
// kept as unusable and never found.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirt {

struct ComponentArchiveEntry {
    uint64_t data_offset = 0;
    uint64_t data_size = 0;
    std::string name;     // CP932, up to its first zero byte
    bool usable = false;  // name and data lie inside the file
};

class ComponentArchive {
public:
    // The archive's file name in the game folder (CP932), e.g. "RP01.dat"; an archive
    // without a name has no index and never yields an entry.
    void SetFileName(std::string name_cp932);
    const std::string& FileName() const { return file_name_; }

    // On the first call finds the local archive file in the game folder and reads its
    // index; later calls keep both (a missing archive is tried only once). A missing or
    // damaged file leaves the archive without entries. Returns the local file's host
    // path, nullopt when there is none. Thread-safe.
    std::optional<std::string> EnsureLocalIndex();
    // Reads the index again from host_path when the archive has no entries yet (the
    // search on removable volumes).
    void LoadIndexIfEmpty(const std::string& host_path);
    int EntryCount() const;

    // Looks the name up (letter case ignored; the first entry in index order wins) and
    // reads its bytes from the archive file at host_path: data receives the bytes and
    // one added zero byte, size the entry's size. False when the name is not in the index
    // or the file cannot be read in full.
    bool ReadEntry(std::string_view name_cp932, const std::string& host_path, std::vector<uint8_t>& data,
                   size_t& size) const;

private:
    void LoadIndexLocked(const std::string& host_path);

    mutable std::mutex lock_;  // guards the index while it is loaded lazily
    std::string file_name_;
    std::vector<ComponentArchiveEntry> entries_;
    bool index_loaded_ = false;
    std::optional<std::string> local_path_;  // found by the first EnsureLocalIndex
};

}  // namespace mirt
