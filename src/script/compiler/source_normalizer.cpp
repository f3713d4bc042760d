#include "script/compiler/source_normalizer.h"

#include <cstdint>
#include <cstring>

#include "script/compiler/source_bytes.h"

namespace mirt {
namespace {

// Copies the run of bytes at r that the pass need not look at to w.
void CopyRun(char* t, size_t& w, size_t& r, size_t n, const CharSet& stops) {
    while (r < n && !stops(t[r])) t[w++] = t[r++];
}

// Copies the character at r to w.
void CopyChar(char* t, size_t& w, size_t& r, size_t n) {
    const size_t len = CharBytes(t, r, n);
    for (size_t k = 0; k < len; ++k) t[w++] = t[r++];
}

// Drops // comments up to their line feed and turns CR, LF and tab into blanks.
size_t StripComments(char* t, size_t n) {
    size_t w = 0;
    bool quoted = false;
    static constexpr CharSet kLooked = StopBytes("/\"\r\n\t");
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
        CopyChar(t, w, r, n);
    }
    std::memset(t + w, 0, n - w);
    return w;
}

// Drops a blank that is followed by another blank.
size_t CollapseSpaces(char* t, size_t n) {
    size_t w = 0;
    bool quoted = false;
    static constexpr CharSet kLooked = StopBytes(" \"");
    for (size_t r = 0; r < n;) {
        CopyRun(t, w, r, n, kLooked);
        if (r >= n) break;
        const char c = t[r];
        if (c == '"') quoted = !quoted;
        if (!quoted && c == ' ' && r + 1 < n && t[r + 1] == ' ') {
            ++r;
            continue;
        }
        CopyChar(t, w, r, n);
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
