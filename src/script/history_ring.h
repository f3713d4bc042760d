#pragma once
// The history of the text pages the player has seen: a ring of 1000 recorded pages, each a
// list of 28-byte piece records (one per character, bitmap-font character or line break)
// with the names of the voices played for the page. The ring's head (the slot written
// next) and tail (the oldest page) are fields of the engine state; the ring works on them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/byte_io.h"

namespace mirt {

inline constexpr int32_t kHistoryRingSize = 1000;
inline constexpr size_t kHistoryCharRecordBytes = 28;

// One piece of a recorded page. Positions are relative to the top-left of the layer's
// text rectangle.
struct HistoryCharRecord {
    int32_t layer = 0;         // number of the layer the piece was on
    int32_t kind = 0;          // sprite kind: 3 character, 4 original font, 5 graphic font, 7 line break
    int32_t x = 0;
    int32_t y = 0;
    char character[2] = {0, 0};  // kind 3: lead and trail byte, or the single byte and 0
    int32_t font_slot = 0;     // kind 3: font slot; kinds 4 and 5: the character number
    int32_t colour = 0;        // kinds 3 and 4

    // The 28-byte little-endian form kept in save files.
    void Write(ByteWriter& out) const;
    // Reads a record from `size` bytes at `bytes`; false (record unchanged) when fewer
    // than 28 bytes are there.
    bool Read(const uint8_t* bytes, size_t size);
};

// One recorded page.
struct HistoryEntry {
    std::vector<HistoryCharRecord> records;
    std::optional<std::string> voice_names;  // the page's voice names, or none

    int32_t count() const { return static_cast<int32_t>(records.size()); }
    // Length of the voice names with their terminating zero; 0 without names.
    int32_t voice_names_length() const {
        return voice_names ? static_cast<int32_t>(voice_names->size()) + 1 : 0;
    }
    void Clear() {
        std::vector<HistoryCharRecord>().swap(records);
        voice_names.reset();
    }
};

class HistoryRing {
public:
    // The ring keeps its head and tail in the two given cells (the engine state's).
    HistoryRing(int32_t& head, int32_t& tail) : head_(head), tail_(tail) {}
    HistoryRing(const HistoryRing&) = delete;
    HistoryRing& operator=(const HistoryRing&) = delete;

    // Frees every page; head and tail back to 0.
    void Clear();
    // Stores a page in the slot at head (freeing the page that was there) and moves head
    // on. Once head has wrapped past the last slot the ring keeps the newest 999 pages:
    // tail is then always the slot after head.
    void Push(std::vector<HistoryCharRecord> records, std::optional<std::string> voice_names);

    int32_t head() const { return head_; }
    int32_t tail() const { return tail_; }
    bool empty() const { return head_ == tail_; }
    // Number of pages from tail up to head.
    int32_t size() const;
    // The page in slot i (0 to 999); an index outside the ring reads as slot 0.
    HistoryEntry& slot(int32_t i) { return slots_[SlotIndex(i)]; }
    const HistoryEntry& slot(int32_t i) const { return slots_[SlotIndex(i)]; }

private:
    static size_t SlotIndex(int32_t i) {
        return i >= 0 && i < kHistoryRingSize ? static_cast<size_t>(i) : 0;
    }

    int32_t& head_;
    int32_t& tail_;
    std::array<HistoryEntry, kHistoryRingSize> slots_;
};

}  // namespace mirt
