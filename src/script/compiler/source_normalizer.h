#pragma once
// Prepares a source script for the compiler, in place: comments go, line breaks and tabs
// become blanks and runs of blanks become one, all outside double-quoted strings.
#include <cstddef>

namespace mirt {

// Works on text[0, length) up to the first zero byte; sets the freed end to zero and
// returns the new length.
size_t NormalizeSource(char* text, size_t length);

}  // namespace mirt
