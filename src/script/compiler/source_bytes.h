#pragma once
// Byte-level helpers the compiler's passes share: stepping over CP932 characters of a
// text of known length, and 256-entry tables of the bytes a pass looks at.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace mirt {

// Bytes of the character at t[i] of a text of n bytes: a lead byte takes the byte after
// it along when there is one.
inline size_t CharBytes(const char* t, size_t i, size_t n) {
    return (i + 1 < n && platform::IsLeadByte(static_cast<uint8_t>(t[i]))) ? 2 : 1;
}
inline size_t CharBytes(std::string_view t, size_t i) { return CharBytes(t.data(), i, t.size()); }

// A 256-entry membership table of a set of characters.
struct CharSet {
    bool in[256] = {};
    constexpr explicit CharSet(std::string_view chars) {
        for (char c : chars) in[static_cast<uint8_t>(c)] = true;
    }
    constexpr bool operator()(char c) const { return in[static_cast<uint8_t>(c)]; }
};

// The bytes a scanning pass must stop at: its own characters and every lead byte (whose
// trail byte must be passed over with it). Runs of other bytes are skipped in a tight loop.
constexpr CharSet StopBytes(std::string_view chars) {
    CharSet set(chars);
    for (int b = 0; b < 256; ++b) set.in[b] = set.in[b] || platform::IsLeadByte(static_cast<uint8_t>(b));
    return set;
}

}  // namespace mirt
