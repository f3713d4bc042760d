#include "script/compiler/source_normalizer.h"

#include <cstdint>
#include <cstring>

#include "platform/text.h"

namespace mirt {
namespace {

size_t CharBytes(const char* t, size_t i, size_t n) {
    return (platform::IsLeadByte(static_cast<uint8_t>(t[i])) && i + 1 < n) ? 2 : 1;
}

// Bytes each pass must look at (every lead byte among them); other bytes are copied in runs.
struct Interesting {
    bool in[256] = {};
    constexpr explicit Interesting(const char* chars) {
        for (; *chars; ++chars) in[static_cast<uint8_t>(*chars)] = true;
        for (int b = 0; b < 256; ++b) in[b] = in[b] || platform::IsLeadByte(static_cast<uint8_t>(b));
    }
};

// Copies the run of uninteresting bytes at r to w.
void CopyRun(char* t, size_t& w, size_t& r, size_t n, const Interesting& set) {
    while (r < n && !set.in[static_cast<uint8_t>(t[r])]) t[w++] = t[r++];
}

// Drops // comments up to their line feed and turns CR, LF and tab into blanks.
size_t StripComments(char* t, size_t n) {
    size_t w = 0;
    bool quoted = false;
    static constexpr Interesting kLooked("/\"\r\n\t");
    for (size_t r = 0; r < n;) {
        CopyRun(t, w, r, n, kLooked);
        if (r >= n) break;
        const char c = t[r];
        if (!quoted && c == '/' && r + 1 < n && t[r + 1] == '/') {
            while (r < n && t[r] != '\n') r += CharBytes(t, r, n);
            continue;
        }
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '\r' || c == '\n' || c == '\t')) {
            t[w++] = ' ';
            ++r;
            continue;
        }
        const size_t len = CharBytes(t, r, n);
        for (size_t k = 0; k < len; ++k) t[w++] = t[r++];
    }
    std::memset(t + w, 0, n - w);
    return w;
}

// Drops a blank that is followed by another blank.
size_t CollapseSpaces(char* t, size_t n) {
    size_t w = 0;
    bool quoted = false;
    static constexpr Interesting kLooked(" \"");
    for (size_t r = 0; r < n;) {
        CopyRun(t, w, r, n, kLooked);
        if (r >= n) break;
        const char c = t[r];
        if (c == '"') quoted = !quoted;
        if (!quoted && c == ' ' && r + 1 < n && t[r + 1] == ' ') {
            ++r;
            continue;
        }
        const size_t len = CharBytes(t, r, n);
        for (size_t k = 0; k < len; ++k) t[w++] = t[r++];
    }
    std::memset(t + w, 0, n - w);
    return w;
}

}  // namespace

size_t NormalizeSource(char* text, size_t length) {
    if (text == nullptr) return 0;
    const void* zero = std::memchr(text, 0, length);
    const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length;
    const size_t stripped = StripComments(text, n);
    return CollapseSpaces(text, stripped);
}

}  // namespace mirt
