#pragma once
// The command-line tokenizer of start-up: blank-separated tokens, double quotes group
// blanks into one token and are not part of it.
#include <cstddef>

namespace mirt {

// Token n (from 1) of line. With out given: copies the token (cut to fit out_size bytes
// with its terminating zero) and returns the bytes written including the zero; without
// out returns 0. A null line gives -1. When count is given it receives the number of
// tokens of the line.
int GetCommandLineToken(const char* line, int n, char* out, size_t out_size, int* count);

}  // namespace mirt
