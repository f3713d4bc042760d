#pragma once
// The script compiler: source text (CP932) to a CompiledScript. It runs the source checks,
// strips comments and collapses blanks in place, parses statement by statement, then matches
// braces and resolves labels. Problems found after the checks are reported in boxes
// ("Mirt Compiler Error") and the compile goes on; only a failed check makes it fail.
#include <cstddef>

#include "script/compiled_script.h"

namespace mirt {

// Compiles `length` bytes of `text` (a zero byte ends it earlier). The text is changed in place
// (comments removed, blanks collapsed); it stays the caller's. Returns false, leaving `out`
// untouched, when a source check fails; otherwise fills `out` and returns true.
bool CompileScript(char* text, size_t length, CompiledScript& out);

}  // namespace mirt
