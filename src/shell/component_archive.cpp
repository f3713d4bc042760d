/*
 * Keeps the index of an archive file in memory and reads the data of single entries from disk on
 * demand. EnsureLocalIndex and LoadIndexIfEmpty fill entries_ through LoadIndexLocked; ReadEntry
 * searches it by name, then opens the file anew for the bytes. The mutex covers the index, while
 * entry data is read outside it. Offsets and sizes stored in the file are compared with its real
 * length before they are used.
 */
#include "shell/component_archive.h"

#include <fstream>

#include "platform/files.h"
#include "platform/text.h"
#include "shell/byte_io.h"

namespace mirt {

namespace {

constexpr size_t kHeaderSize = 24;
constexpr size_t kIndexEntrySize = 20;

// Reads exactly size bytes at offset; false on a short read.
bool ReadAt(std::ifstream& file, uint64_t offset, size_t size, std::vector<uint8_t>& out) {
    out.resize(size);
    if (size == 0) return true;
    // A read that ran short leaves the stream's fail state set, and a seek would then fail too;
    // clearing it lets the next entry be read after a bad one.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file) return false;
    file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    return file.gcount() == static_cast<std::streamsize>(size);
}

std::optional<uint64_t> FileLength(std::ifstream& file) {
    file.clear();
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    if (!file || end < 0) return std::nullopt;
    return static_cast<uint64_t>(end);
}

bool Inside(uint64_t offset, uint64_t size, uint64_t file_length) {
    // Subtracts rather than adds, so nothing can wrap: offset 90 and size 20 in a file of 100
    // bytes compare 20 with 10 and fail.
    return offset <= file_length && size <= file_length - offset;
}

}  // namespace

void ComponentArchive::SetFileName(std::string name_cp932) {
    std::lock_guard<std::mutex> hold(lock_);
    file_name_ = std::move(name_cp932);
}

// The name has to be set before the first call: a later SetFileName changes file_name_ but neither
// local_path_ nor entries_.
std::optional<std::string> ComponentArchive::EnsureLocalIndex() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!index_loaded_) {
        if (!file_name_.empty()) {
            local_path_ = platform::ResolveGameFile(file_name_);
            if (local_path_ && !platform::FileExists(*local_path_)) local_path_.reset();
        }
        if (local_path_) LoadIndexLocked(*local_path_);
        index_loaded_ = true;
    }
    return local_path_;
}

void ComponentArchive::LoadIndexIfEmpty(const std::string& host_path) {
    std::lock_guard<std::mutex> hold(lock_);
    if (entries_.empty()) LoadIndexLocked(host_path);
    // From here on EnsureLocalIndex does no search of its own and returns local_path_ as it
    // stands.
    index_loaded_ = true;
}

int ComponentArchive::EntryCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(entries_.size());
}

// The caller holds lock_; the mutex is not recursive, so locking here again would be an error.
// Entries are built in a local vector and moved in last, so an early return leaves entries_ as it
// was.
void ComponentArchive::LoadIndexLocked(const std::string& host_path) {
    std::ifstream file(host_path, std::ios::binary);
    if (!file) return;
    const auto length = FileLength(file);
    std::vector<uint8_t> header;
    if (!length || !ReadAt(file, 0, kHeaderSize, header)) return;
    const uint64_t index_offset = ReadU32(header, 16);
    const uint64_t index_size = ReadU32(header, 20);
    if (!Inside(index_offset, index_size, *length)) return;
    // Counts whole entries only: an index size of 50 gives 2, and the last 10 bytes are ignored.
    const size_t count = static_cast<size_t>(index_size / kIndexEntrySize);
    std::vector<uint8_t> index;
    if (!ReadAt(file, index_offset, count * kIndexEntrySize, index)) return;

    std::vector<ComponentArchiveEntry> entries(count);
    std::vector<uint8_t> name_bytes;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = i * kIndexEntrySize;
        const uint64_t name_offset = ReadU32(index, at);
        const uint64_t name_length = ReadU32(index, at + 4);
        ComponentArchiveEntry& entry = entries[i];
        entry.data_offset = ReadU32(index, at + 8);
        entry.data_size = ReadU32(index, at + 12);
        // A skipped entry keeps its slot with usable false, so EntryCount still includes it.
        if (!Inside(name_offset, name_length, *length) || !Inside(entry.data_offset, entry.data_size, *length))
            continue;
        if (!ReadAt(file, name_offset, static_cast<size_t>(name_length), name_bytes)) continue;
        size_t end = 0;
        while (end < name_bytes.size() && name_bytes[end] != 0) ++end;
        entry.name.assign(reinterpret_cast<const char*>(name_bytes.data()), end);
        entry.usable = true;
    }
    entries_ = std::move(entries);
}

bool ComponentArchive::ReadEntry(std::string_view name_cp932, const std::string& host_path,
                                 std::vector<uint8_t>& data, size_t& size) const {
    uint64_t offset = 0;
    uint64_t entry_size = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        const ComponentArchiveEntry* found = nullptr;
        for (const ComponentArchiveEntry& entry : entries_) {
            if (entry.usable && platform::EqualsIgnoreCaseCp932(entry.name, name_cp932)) {
                found = &entry;
                break;
            }
        }
        if (!found) return false;
        // Copied while the lock is held, because found points into entries_, which another thread
        // may replace once the lock is released.
        offset = found->data_offset;
        entry_size = found->data_size;
    }
    std::ifstream file(host_path, std::ios::binary);
    if (!file) return false;
    const auto length = FileLength(file);
    // The index may have been loaded from another path than host_path, so the range is checked
    // again against the file opened here.
    if (!length || !Inside(offset, entry_size, *length)) return false;
    std::vector<uint8_t> bytes;
    if (!ReadAt(file, offset, static_cast<size_t>(entry_size), bytes)) return false;
    bytes.push_back(0);
    // The outputs are set only after a full read, so a false return leaves the caller's data and
    // size untouched.
    data = std::move(bytes);
    size = static_cast<size_t>(entry_size);
    return true;
}

}  // namespace mirt
