#pragma once
// Character search and field splitting over code-page-932 texts: a lead byte always
// takes the next byte with it, and no scan steps past the terminating zero.
#include <cstddef>

#include "platform/text.h"

namespace mirt {

// The first occurrence of c outside double-byte characters, or nullptr (also for an
// empty text).
inline const char* FindCharDbcs(const char* text, char c) {
    return (text && *text) ? platform::FindCharCp932(text, c) : nullptr;
}

// Field n (from 0) of a text split at `delimiter`: returns the field's length + 1 (1 for
// an empty field between two delimiters), or 0 when there is no such field or text is
// null. When out is given the field and a terminating zero are copied into it, cut to
// fit out_size bytes (nothing is written when out_size is 0).
int GetDelimitedField(const char* text, char* out, size_t out_size, char delimiter, int n);

}  // namespace mirt
