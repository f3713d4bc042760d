/*
 * Packs history pieces into their saved form and stores pages in the ring. Push writes at head,
 * then moves head and, once the ring has wrapped, tail as well. Equal head and tail mean an empty
 * ring, so one slot stays outside the counted range.
 */
#include "script/history_ring.h"

#include <utility>

namespace mirt {

void HistoryCharRecord::Write(ByteWriter& out) const {
    out.I32(layer);
    out.I32(kind);
    out.I32(x);
    out.I32(y);
    out.Bytes(character, 2);
    // Padding that puts font_slot at offset 20, where Read takes it from.
    out.Zeros(2);
    out.I32(font_slot);
    out.I32(colour);
}

bool HistoryCharRecord::Read(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size < kHistoryCharRecordBytes) return false;
    auto i32 = [&](size_t offset) { return static_cast<int32_t>(ReadU32(bytes, size, offset)); };
    layer = i32(0);
    kind = i32(4);
    x = i32(8);
    y = i32(12);
    character[0] = static_cast<char>(bytes[16]);
    character[1] = static_cast<char>(bytes[17]);
    font_slot = i32(20);
    colour = i32(24);
    return true;
}

void HistoryRing::Clear() {
    for (HistoryEntry& entry : slots_) entry.Clear();
    head_ = 0;
    tail_ = 0;
}

void HistoryRing::Push(std::vector<HistoryCharRecord> records, std::optional<std::string> voice_names) {
    HistoryEntry& entry = slot(head_);
    entry.Clear();
    entry.records = std::move(records);
    entry.voice_names = std::move(voice_names);
    head_ = static_cast<int32_t>(SlotIndex(head_)) + 1;
    if (head_ >= kHistoryRingSize) {
        head_ = 0;
        tail_ = 1;
    } else if (tail_ != 0) {
        // Before the first wrap tail stays 0; after it, it is never 0 except right before
        // the next wrap, which sets it again.
        tail_ = (head_ + 1) % kHistoryRingSize;
    }
}

int32_t HistoryRing::size() const {
    // The remainder of a negative difference is negative in C++, hence the added ring size: head 0
    // and tail 1 give -1, then 999.
    return ((head_ - tail_) % kHistoryRingSize + kHistoryRingSize) % kHistoryRingSize;
}

}  // namespace mirt
