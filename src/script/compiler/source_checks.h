#pragma once
// The checks run over a source script before it is compiled. Each scans the raw CP932 text
// (up to `length` bytes or a zero byte) and reports what it finds in a "Mirt Compiler Error"
// box naming the line and showing the text there. Each returns true when the text passes,
// false when it showed any box. They never change the text.
#include <cstddef>

namespace mirt {

// A line feed inside a double-quoted string (Retry goes on, Cancel stops).
bool CheckQuotes(const char* text, size_t length);
// Unbalanced ( ), counted inside strings too.
bool CheckParentheses(const char* text, size_t length);
// Unbalanced [ ], and a [ that does not directly follow Flag, GlobalFlag, String, GlobalString.
bool CheckFlagBrackets(const char* text, size_t length);
// Unbalanced { }, counted inside strings too.
bool CheckBraces(const char* text, size_t length);
// An operator character followed by a second one (a sign + or - is allowed).
bool CheckOperators(const char* text, size_t length);
// The full-width space outside strings and comments.
bool CheckFullWidthSpace(const char* text, size_t length);

// The six checks in their order; stops at the first that fails.
bool RunSourceChecks(const char* text, size_t length);

}  // namespace mirt
