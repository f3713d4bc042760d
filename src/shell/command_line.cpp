/*
 * Walks the line once, one CP932 character at a time, counting tokens and copying the requested
 * one on the way, so the count and the copy come from the same scan.
 */
#include "shell/command_line.h"

#include "platform/text.h"

namespace mirt {

int GetCommandLineToken(const char* line, int n, char* out, size_t out_size, int* count) {
    if (!line) return -1;
    const char* p = line;
    while (*p == ' ') ++p;
    bool in_quotes = false;
    bool at_blank = true;
    int token = 0;
    size_t written = 0;
    const bool can_write = out && out_size > 0;
    while (*p) {
        const char c = *p;
        const size_t length = static_cast<size_t>(platform::NextCharCp932(p) - p);
        if (c == ' ' && !in_quotes) {
            at_blank = true;
        } else if (at_blank) {
            at_blank = false;
            ++token;
        }
        // A double-byte character is copied whole or not at all, and the strict comparison keeps
        // one byte for the zero.
        if (token == n && !at_blank && can_write && c != '"' && written + length < out_size) {
            for (size_t i = 0; i < length; ++i) out[written++] = p[i];
        }
        if (c == '"') in_quotes = !in_quotes;
        p += length;
    }
    if (count) *count = token;
    if (!can_write) return 0;
    out[written] = '\0';
    return static_cast<int>(written + 1);
}

}  // namespace mirt
