/*
 * Names and data are laid down first while the index fields are collected, because the index
 * offset is known only once the last entry is in place. The index is then appended and its
 * position written back into the header.
 */
#pragma once
// Builds component archives for tests: a 24-byte header, the entries' names and data,
// then the 20-byte index entries.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/byte_io.h"

namespace mirt::test {

// The overrides change only what the index claims; the real bytes stay intact. They are 64-bit so
// that -1 can mean "unset" while any uint32_t value remains usable.
struct ArchiveEntrySpec {
    std::string name;
    std::string data;
    // Overrides for damaged archives (used when non-negative).
    int64_t data_offset = -1;
    int64_t data_size = -1;
    int64_t name_length = -1;
};

inline std::vector<uint8_t> BuildArchive(const std::vector<ArchiveEntrySpec>& entries) {
    std::vector<uint8_t> b(24, 0);
    std::vector<uint32_t> fields;
    for (const ArchiveEntrySpec& e : entries) {
        const uint32_t name_offset = static_cast<uint32_t>(b.size());
        b.insert(b.end(), e.name.begin(), e.name.end());
        b.push_back(0);
        const uint32_t data_offset = static_cast<uint32_t>(b.size());
        b.insert(b.end(), e.data.begin(), e.data.end());
        fields.push_back(name_offset);
        fields.push_back(e.name_length >= 0 ? static_cast<uint32_t>(e.name_length)
                                            : static_cast<uint32_t>(e.name.size() + 1));
        fields.push_back(e.data_offset >= 0 ? static_cast<uint32_t>(e.data_offset) : data_offset);
        fields.push_back(e.data_size >= 0 ? static_cast<uint32_t>(e.data_size) : static_cast<uint32_t>(e.data.size()));
        fields.push_back(0);
    }
    const uint32_t index_offset = static_cast<uint32_t>(b.size());
    b.resize(b.size() + fields.size() * 4);
    for (size_t i = 0; i < fields.size(); ++i) PutU32(b, index_offset + i * 4, fields[i]);
    PutU32(b, 16, index_offset);
    // The size is in bytes, not entries: two entries of five fields give 40.
    PutU32(b, 20, static_cast<uint32_t>(fields.size() * 4));
    return b;
}

}  // namespace mirt::test
