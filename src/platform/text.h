#pragma once
// Code page 932 helpers. The engine keeps its texts in CP932; conversions to UTF-8 and
// UTF-32 go through glibc iconv ("CP932"). Every scanner stops at a terminating zero,
// also when it follows a lone lead byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirt::platform {

// True for the CP932 lead bytes 0x81-0x9F and 0xE0-0xFC, whatever the locale.
constexpr bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Steps over one character of a zero-terminated CP932 text: two bytes for a lead byte
// followed by a non-zero byte, otherwise one; never steps past the terminating zero.
const char* NextCharCp932(const char* p);
// Byte length of the character at text[i] within a length-bounded text (1 or 2; 0 at
// the end or at a zero byte).
size_t CharLengthCp932(std::string_view text, size_t i);

// First occurrence of byte c outside double-byte characters, or nullptr (also for c 0).
const char* FindCharCp932(const char* text, char c);

// Converts CP932 to UTF-8, up to the first zero byte. Invalid or truncated sequences
// become U+FFFD; never fails.
std::string Cp932ToUtf8(std::string_view cp932);
// Converts CP932 to UTF-32 code points, with the same rules.
std::u32string Cp932ToUtf32(std::string_view cp932);
// Converts UTF-8 to CP932, up to the first zero byte. Characters without a CP932 form
// and invalid UTF-8 become '?'; never fails.
std::string Utf8ToCp932(std::string_view utf8);
// The same, but characters without a CP932 form and invalid UTF-8 are left out (typed
// and pasted text, where a stand-in character would be wrong).
std::string Utf8ToCp932Strict(std::string_view utf8);

// ASCII-only case folding of one byte (A-Z to a-z), as file names compare.
constexpr char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Case-insensitive (ASCII letters) comparison of two CP932 texts, lead-byte aware:
// the trail byte of a double-byte character is compared exactly.
bool EqualsIgnoreCaseCp932(std::string_view a, std::string_view b);

}  // namespace mirt::platform
