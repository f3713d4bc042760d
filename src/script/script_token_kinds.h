#pragma once
// Which token types hold numbers and which hold texts, as the value commands and the
// executor tell them apart (the type numbers are those of the compiled format).
#include <cstdint>

namespace mirt {

// NamedNumber, IntegerLiteral, FlagWord, FlagVariable, LocalNumber.
constexpr bool IsNumberTokenType(uint32_t type) {
    return type == 2 || type == 4 || type == 6 || type == 8 || type == 11;
}
// NamedString, StringLiteral, StringVariableWord, StringVariable, LocalString.
constexpr bool IsTextTokenType(uint32_t type) {
    return type == 3 || type == 5 || type == 7 || type == 9 || type == 12;
}
constexpr uint32_t kWordTokenType = 1;

}  // namespace mirt
