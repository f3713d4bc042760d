#include "script/compiler/source_normalizer.h"

#include <cstdint>
#include <cstring>

#include "script/compiler/source_bytes.h"

namespace mirt {

// One pass that gives what two would: first dropping // comments up to their line feed and
// turning CR, LF and tab into blanks, then dropping every blank that is followed by
// another, both outside double-quoted strings. A blank is written only when the byte
// written before it is not a blank of the same kind (outside a string); the quote state of
// the two passes is the same, as only a comment's quotes are left out and those toggle
// neither.
size_t NormalizeSource(char* text, size_t length) {
    if (text == nullptr) return 0;
    const void* zero = std::memchr(text, 0, length);
    const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length;
    static constexpr CharSet kLooked = StopBytes("/\"\r\n\t ");
    size_t w = 0;
    bool quoted = false;
    bool after_blank = false;  // the last byte written is a blank outside a string
    for (size_t r = 0; r < n;) {
        while (r < n && !kLooked(text[r])) {
            text[w++] = text[r++];
            after_blank = false;
        }
        if (r >= n) break;
        const char c = text[r];
        if (!quoted && c == '/' && r + 1 < n && text[r + 1] == '/') {
            while (r < n && text[r] != '\n') r += CharBytes(text, r, n);
            continue;
        }
        if (!quoted && (c == ' ' || c == '\r' || c == '\n' || c == '\t')) {
            if (!after_blank) text[w++] = ' ';
            after_blank = true;
            ++r;
            continue;
        }
        if (c == '"') quoted = !quoted;
        const size_t len = CharBytes(text, r, n);
        for (size_t k = 0; k < len; ++k) text[w++] = text[r++];
        after_blank = false;
    }
    std::memset(text + w, 0, n - w);
    return w;
}

}  // namespace mirt
