/*
 * Finds a field by stepping over whole CP932 characters, so a trail byte equal to the delimiter
 * does not split it.
 */
#include "shell/dbcs_text.h"

#include <cstring>

namespace mirt {

namespace {

// Steps over one character, never past the terminating zero.
const char* Next(const char* p) { return platform::NextCharCp932(p); }

}  // namespace

int GetDelimitedField(const char* text, char* out, size_t out_size, char delimiter, int n) {
    if (!text) return 0;
    const char* p = text;
    for (int i = 0; i < n; ++i) {
        while (*p && *p != delimiter) p = Next(p);
        if (*p == delimiter) ++p;
    }
    // An empty field at the very end counts as missing: "a," split at the comma has no field 1.
    if (!*p) return 0;
    const char* start = p;
    while (*p && *p != delimiter) p = Next(p);
    const size_t length = static_cast<size_t>(p - start);
    if (out && out_size > 0) {
        const size_t copied = length < out_size - 1 ? length : out_size - 1;
        std::memcpy(out, start, copied);
        out[copied] = '\0';
    }
    // Reports the full length even when the copy was cut.
    return static_cast<int>(length + 1);
}

}  // namespace mirt
