#pragma once
// The read-marks store: which statements of which scripts were ever executed and which
// answers of each selection were chosen. A list of zero-filled byte arrays keyed by a
// name (letter case ignored) and a byte count; it only grows, and an array lives until
// the process ends. Kept in Already.dat:
//   0 "MTALREADY01" and a zero byte, 12 u32 entry count, 16 u32 index offset, then per
//   record its name (text, zero, zero) and its marks; the index has 16 bytes per record:
//   name offset, name size (length + 2), marks size, marks offset.
// The script thread takes arrays and sets marks while the window thread writes the file:
// the list is guarded by a lock; single marks are relaxed atomic bytes (a write may miss
// the newest, never tears or races).
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"
#include "shell/system_file_access.h"

namespace mirt {

// One read mark: 0 never executed (or never chosen), 1 executed.
using ReadMark = std::atomic<uint8_t>;

// A little-endian word kept in four marks (the size record of a choice's marks).
inline uint32_t ReadMarkWord(const ReadMark* marks) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | marks[i].load(std::memory_order_relaxed);
    return value;
}
inline void WriteMarkWord(ReadMark* marks, uint32_t value) {
    for (int i = 0; i < 4; ++i) marks[i].store(static_cast<uint8_t>(value >> (8 * i)), std::memory_order_relaxed);
}

class AlreadyData {
public:
    using FileWriter = SystemFileWriter;

    explicit AlreadyData(platform::UiPrompts& prompts);

    // Settings copied from the configuration at start-up.
    void Configure(bool file_write_false_continue, std::string save_folder_cp932);

    // The marks of the record with this name and size, made (zero-filled) when there is
    // none. The pointer stays valid until the store is destroyed.
    ReadMark* GetMarks(std::string_view name_cp932, uint32_t size);
    // The marks of the record with this name and size, or null when there is none; nothing
    // is made (a size read from a file must not make a record of any size).
    ReadMark* FindMarks(std::string_view name_cp932, uint32_t size);

    // Merges Already.dat into an empty store; true when a file was read (true at once
    // when the store already holds records).
    bool Read();
    // Writes the store to Already.dat (atomically); true at once for an empty store.
    bool Write();

    std::vector<uint8_t> Serialize() const;
    // Merges the bytes of an Already.dat; false for a short or foreign file.
    bool Merge(const std::vector<uint8_t>& bytes);

    size_t RecordCount() const;
    std::string FileName() const;

    void SetFileWriter(FileWriter writer) { writer_ = std::move(writer); }
    void SetRetry(SystemFileRetry retry) { retry_ = retry; }

private:
    struct Record {
        std::string name;
        uint32_t size = 0;
        std::unique_ptr<ReadMark[]> marks;  // zero-filled, never reallocated: GetMarks hands it out
    };
    Record& FindOrAddLocked(std::string_view name, uint32_t size);
    Record* FindLocked(std::string_view name, uint32_t size);
    bool GivesUpSilently() const;

    platform::UiPrompts& prompts_;
    mutable std::mutex lock_;
    std::deque<Record> records_;  // creation order; a deque keeps addresses stable
    bool give_up_silently_ = false;
    std::string save_folder_;
    FileWriter writer_;
    SystemFileRetry retry_;
};

}  // namespace mirt
