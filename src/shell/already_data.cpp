/*
 * Keeps the read marks in memory and moves them to and from Already.dat. GetMarks and FindMarks
 * hand out mark arrays by name and size; Read passes the file's bytes to Merge, and Write saves
 * what Serialize lays out. Methods ending in Locked expect the caller to hold lock_, which is not
 * recursive, so Read and Write take their settings through the small locking getters and hold no
 * lock during file access.
 */
#include "shell/already_data.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/files.h"
#include "platform/text.h"
#include "shell/byte_io.h"
#include "shell/directories.h"

namespace mirt {

namespace {
constexpr char kMagic[] = "MTALREADY01";  // 11 characters and a zero byte
// The zero byte is left out of the comparison but is still written, which puts the entry count at
// 12 and the end of the header at 12 + 4 + 4 = 20.
constexpr size_t kMagicCompared = 11;
constexpr size_t kHeaderSize = 20;
constexpr size_t kIndexEntrySize = 16;
}  // namespace

AlreadyData::AlreadyData(platform::UiPrompts& prompts) : prompts_(prompts) {
    writer_ = [](const std::string& path, const std::vector<uint8_t>& bytes) {
        return platform::ReplaceFileAtomically(path, bytes);
    };
}

void AlreadyData::Configure(bool file_write_false_continue, std::string save_folder_cp932) {
    std::lock_guard<std::mutex> hold(lock_);
    give_up_silently_ = file_write_false_continue;
    save_folder_ = std::move(save_folder_cp932);
}

std::string AlreadyData::FileName() const {
    std::lock_guard<std::mutex> hold(lock_);
    return save_folder_ + "Already.dat";
}

bool AlreadyData::GivesUpSilently() const {
    std::lock_guard<std::mutex> hold(lock_);
    return give_up_silently_;
}

size_t AlreadyData::RecordCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    return records_.size();
}

// Name and size must both match: the same name with another size is a separate record, so a caller
// never gets an array shorter than it asked for.
AlreadyData::Record* AlreadyData::FindLocked(std::string_view name, uint32_t size) {
    for (Record& record : records_) {
        if (record.size == size && platform::EqualsIgnoreCaseCp932(record.name, name)) return &record;
    }
    return nullptr;
}

AlreadyData::Record& AlreadyData::FindOrAddLocked(std::string_view name, uint32_t size) {
    if (Record* found = FindLocked(name, size)) return *found;
    // Value-initialised: every mark starts at 0.
    records_.push_back(Record{std::string(name), size, std::make_unique<ReadMark[]>(size)});
    return records_.back();
}

ReadMark* AlreadyData::GetMarks(std::string_view name_cp932, uint32_t size) {
    std::lock_guard<std::mutex> hold(lock_);
    return FindOrAddLocked(name_cp932, size).marks.get();
}

ReadMark* AlreadyData::FindMarks(std::string_view name_cp932, uint32_t size) {
    std::lock_guard<std::mutex> hold(lock_);
    Record* found = FindLocked(name_cp932, size);
    return found != nullptr ? found->marks.get() : nullptr;
}

bool AlreadyData::Merge(const std::vector<uint8_t>& bytes) {
    // The size test comes first, so the comparison and the two header reads below stay inside the
    // buffer.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, kMagicCompared) != 0) return false;
    const uint64_t total = bytes.size();
    const uint32_t count = ReadU32(bytes, 12);
    const uint32_t index_offset = ReadU32(bytes, 16);
    std::lock_guard<std::mutex> hold(lock_);
    for (uint64_t i = 0; i < count; ++i) {
        // Computed in 64 bits, so a huge count or offset cannot wrap round to a valid position.
        // Later entries lie further on, hence the break at the first one outside the file.
        const uint64_t at = index_offset + i * kIndexEntrySize;
        if (!RangeInside(at, kIndexEntrySize, total)) break;
        const uint32_t name_offset = ReadU32(bytes, at);
        const uint32_t name_size = ReadU32(bytes, at + 4);
        const uint32_t marks_size = ReadU32(bytes, at + 8);
        const uint32_t marks_offset = ReadU32(bytes, at + 12);
        if (name_offset == 0 || marks_size == 0) continue;
        // Entries whose name or marks lie outside the file are skipped.
        if (!RangeInside(name_offset, name_size, total) || !RangeInside(marks_offset, marks_size, total)) continue;
        Record& record = FindOrAddLocked(TextAt(bytes, name_offset, name_size), marks_size);
        // File marks replace those in memory rather than combining with them; of two entries with
        // the same name and size, the later wins.
        for (uint32_t m = 0; m < marks_size; ++m)
            record.marks[m].store(bytes[marks_offset + m], std::memory_order_relaxed);
    }
    return true;
}

bool AlreadyData::Read() {
    if (RecordCount() > 0) return true;
    const std::string name = FileName();
    if (!FileExists(name)) return false;
    const std::optional<std::vector<uint8_t>> bytes = ReadSystemFile(name, GivesUpSilently(), prompts_, retry_);
    return bytes && Merge(*bytes);
}

std::vector<uint8_t> AlreadyData::Serialize() const {
    ByteWriter out;
    out.Bytes(kMagic, sizeof kMagic);
    // Placeholders for the entry count and index offset, filled in at 12 and 16 once both are
    // known.
    out.U32(0);
    out.U32(0);
    struct Placed {
        uint32_t name_offset, name_size, marks_size, marks_offset;
    };
    std::vector<Placed> placed;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const Record& record : records_) {
            // Merge would skip such an entry, so none is written; the count therefore comes from
            // placed, not records_.
            if (record.name.empty() || record.size == 0) continue;
            Placed p;
            p.name_offset = static_cast<uint32_t>(out.Position());
            // For a first record with an 8-byte name and 100 marks: name offset 20, name size 10,
            // marks offset 30, and the next record or the index starts at 130.
            p.name_size = static_cast<uint32_t>(record.name.size() + 2);
            out.Text(record.name, 1);
            p.marks_offset = static_cast<uint32_t>(out.Position());
            p.marks_size = record.size;
            std::vector<uint8_t>& buffer = out.Buffer();
            for (uint32_t m = 0; m < record.size; ++m)
                buffer.push_back(record.marks[m].load(std::memory_order_relaxed));
            placed.push_back(p);
        }
    }
    const uint32_t index_offset = static_cast<uint32_t>(out.Position());
    for (const Placed& p : placed) {
        out.U32(p.name_offset);
        out.U32(p.name_size);
        out.U32(p.marks_size);
        out.U32(p.marks_offset);
    }
    out.PutU32(12, static_cast<uint32_t>(placed.size()));
    out.PutU32(16, index_offset);
    return std::move(out.Buffer());
}

bool AlreadyData::Write() {
    // An empty store leaves an existing file untouched.
    if (RecordCount() == 0) return true;
    const std::string name = FileName();
    return WriteSystemFile(name, Serialize(), writer_, GivesUpSilently(), prompts_, retry_);
}

}  // namespace mirt
