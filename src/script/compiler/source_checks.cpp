#include "script/compiler/source_checks.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ui.h"
#include "script/compiler/compiler_texts.h"
#include "script/compiler/source_bytes.h"
#include "script/script_error_box.h"

namespace mirt {
namespace {

// The longest text a box shows from the source.
constexpr size_t kBoxTextBytes = 511;

// The text a check works on: the bytes up to the given length or the first zero byte.
struct SourceText {
    const char* bytes;
    size_t size;

    SourceText(const char* text, size_t length) : bytes(text), size(0) {
        if (text == nullptr) return;
        const void* zero = std::memchr(text, 0, length);
        size = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length;
    }
    uint8_t At(size_t i) const { return i < size ? static_cast<uint8_t>(bytes[i]) : 0; }
    size_t CharBytes(size_t i) const { return mirt::CharBytes(bytes, i, size); }
    bool CommentAt(size_t i) const { return At(i) == '/' && At(i + 1) == '/'; }
    // The position of the line feed that ends a comment starting at i (or the end).
    size_t CommentEnd(size_t i) const {
        while (i < size && bytes[i] != '\n') i += CharBytes(i);
        return i;
    }
    // The first position from i on that holds one of the stop bytes, passing over comments
    // that begin outside quotes (or the end).
    size_t NextStop(size_t i, const CharSet& stops, bool quoted) const {
        for (;;) {
            while (i < size && !stops(bytes[i])) ++i;
            if (i >= size || quoted || !CommentAt(i)) return i;
            i = CommentEnd(i);
        }
    }
    // The same after the character at i.
    size_t NextAfter(size_t i, const CharSet& stops, bool quoted) const {
        return NextStop(i + CharBytes(i), stops, quoted);
    }
    // Up to 511 bytes from `from`, running on over line ends.
    std::string Excerpt(size_t from) const {
        if (from >= size) return {};
        return std::string(bytes + from, std::min(kBoxTextBytes, size - from));
    }
    // The line that holds `at`: from its start up to the next CR or LF, at most 511 bytes.
    std::string LineAround(size_t at) const {
        size_t start = at;
        while (start > 0 && bytes[start - 1] != '\n') --start;
        size_t end = start;
        while (end < size && bytes[end] != '\n' && bytes[end] != '\r' && end - start < kBoxTextBytes) ++end;
        return std::string(bytes + start, end - start);
    }
};

bool IsBlankByte(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A Retry/Cancel box; true when the answer is Retry.
bool AskRetry(const std::string& text) {
    return platform::Prompts().MessageBox(platform::kNoWindow, text, compiler_texts::kCaption,
                                          platform::kBoxRetryCancel | platform::kBoxIconStop) ==
           platform::kAnswerRetry;
}

void ShowOk(const std::string& text) { ShowScriptErrorBox(text, compiler_texts::kCaption); }

// The open count of a pair of characters, with the last line that began at balance: the
// place an imbalance is reported from.
struct PairBalance {
    int32_t count = 0;
    int32_t line = 0;
    int32_t balanced_line = 0;
    size_t balanced_from = 0;

    // At the line feed at i.
    void LineFeed(size_t i) {
        ++line;
        if (count == 0) {
            balanced_line = line;
            balanced_from = i + 1;
        }
    }
    void Show(const char* box, const SourceText& s) const {
        ShowOk(FormatText(box, count, balanced_line, s.Excerpt(balanced_from).c_str()));
    }
};

// Checks 2 and 4: a pair of characters counted everywhere except in comments; at the end an
// imbalance is reported with the last line that began at balance.
bool CheckPairAnywhere(const char* text, size_t length, uint8_t open, uint8_t close, const char* box) {
    const SourceText s(text, length);
    bool quoted = false;
    PairBalance pair;
    static constexpr CharSet kStops = StopBytes("/\"\n()[]{}");
    for (size_t i = s.NextStop(0, kStops, quoted); i < s.size; i = s.NextAfter(i, kStops, quoted)) {
        const uint8_t c = s.At(i);
        if (c == '"') quoted = !quoted;
        else if (c == open) ++pair.count;
        else if (c == close) --pair.count;
        else if (c == '\n') pair.LineFeed(i);
    }
    if (pair.count == 0) return true;
    pair.Show(box, s);
    return false;
}

}  // namespace

bool CheckQuotes(const char* text, size_t length) {
    const SourceText s(text, length);
    bool quoted = false;
    bool passed = true;
    int32_t line = 0;
    static constexpr CharSet kStops = StopBytes("/\"\n");
    for (size_t i = s.NextStop(0, kStops, quoted); i < s.size; i = s.NextAfter(i, kStops, quoted)) {
        const uint8_t c = s.At(i);
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\n') {
            ++line;
            if (quoted) {
                passed = false;
                if (!AskRetry(FormatText(compiler_texts::kQuoteBox, line, s.Excerpt(i + 1).c_str()))) {
                    return false;
                }
            }
        }
    }
    return passed;
}

bool CheckParentheses(const char* text, size_t length) {
    return CheckPairAnywhere(text, length, '(', ')', compiler_texts::kParenthesisBox);
}

bool CheckBraces(const char* text, size_t length) {
    return CheckPairAnywhere(text, length, '{', '}', compiler_texts::kBraceBox);
}

bool CheckFlagBrackets(const char* text, size_t length) {
    static constexpr std::string_view kVariableWords[] = {"GlobalFlag", "Flag", "GlobalString", "String"};
    const SourceText s(text, length);
    bool quoted = false;
    bool passed = true;
    PairBalance pair;
    // The position right after the last variable word seen: a [ there is an index.
    size_t index_position = SIZE_MAX;
    static constexpr CharSet kStops = StopBytes("/\"\n[]GFS");
    for (size_t i = s.NextStop(0, kStops, quoted); i < s.size; i = s.NextAfter(i, kStops, quoted)) {
        const uint8_t c = s.At(i);
        if (c == 'G' || c == 'F' || c == 'S') {  // the first letters of the variable words
            for (const std::string_view word : kVariableWords) {
                if (i + word.size() <= s.size && std::memcmp(s.bytes + i, word.data(), word.size()) == 0) {
                    index_position = i + word.size();
                    break;
                }
            }
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\n') {
            pair.LineFeed(i);
        } else if (!quoted && c == '[') {
            ++pair.count;
            if (i != index_position) {
                passed = false;
                pair.Show(compiler_texts::kFlagWordBox, s);
            }
        } else if (!quoted && c == ']') {
            --pair.count;
        }
    }
    if (pair.count != 0) {
        pair.Show(compiler_texts::kBracketBox, s);
        return false;
    }
    return passed;
}

bool CheckOperators(const char* text, size_t length) {
    static constexpr std::string_view kFirst = "+-*=/%<>";
    static constexpr std::string_view kSecond = "*=/%<>";
    const SourceText s(text, length);
    bool quoted = false;
    bool passed = true;
    int32_t line = 0;
    static constexpr CharSet kStops = StopBytes("/\"\n+-*=%<>");
    for (size_t i = s.NextStop(0, kStops, quoted); i < s.size; i = s.NextAfter(i, kStops, quoted)) {
        const uint8_t c = s.At(i);
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\n') {
            ++line;
        } else if (!quoted && kFirst.find(static_cast<char>(c)) != std::string_view::npos) {
            // The next character after blanks, line ends and comments.
            size_t j = i + 1;
            for (;;) {
                if (j < s.size && IsBlankByte(s.At(j))) ++j;
                else if (s.CommentAt(j)) j = s.CommentEnd(j);
                else break;
            }
            const uint8_t next = s.At(j);
            if (next != 0 && kSecond.find(static_cast<char>(next)) != std::string_view::npos) {
                passed = false;
                if (!AskRetry(FormatText(compiler_texts::kOperatorBox, line, c, next))) return false;
            }
        }
    }
    return passed;
}

bool CheckFullWidthSpace(const char* text, size_t length) {
    const SourceText s(text, length);
    bool quoted = false;
    bool passed = true;
    int32_t line = 0;
    static constexpr CharSet kStops = StopBytes("/\"\n");
    for (size_t i = s.NextStop(0, kStops, quoted); i < s.size; i = s.NextAfter(i, kStops, quoted)) {
        const uint8_t c = s.At(i);
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\n') {
            ++line;
            quoted = false;
        } else if (!quoted && c == 0x81 && s.At(i + 1) == 0x40) {
            passed = false;
            if (!AskRetry(FormatText(compiler_texts::kFullWidthSpaceBox, line, s.LineAround(i).c_str()))) {
                return false;
            }
        }
    }
    return passed;
}

namespace {

// What a byte means to the one-pass scan below.
enum ByteClass : uint8_t {
    kPlain = 0,
    kQuote,
    kLineFeed,
    kParenthesis,    // ( ) { }, counted inside strings too
    kBracket,        // [ ]
    kSlash,          // an operator, or the start of a comment
    kOperator,       // + - * = % < >
    kVariableStart,  // G F S, where a variable word may begin
    kLeadByte,
};

constexpr std::array<uint8_t, 256> kByteClasses = [] {
    std::array<uint8_t, 256> c{};
    for (int b = 0; b < 256; ++b) {
        if (platform::IsLeadByte(static_cast<uint8_t>(b))) c[static_cast<size_t>(b)] = kLeadByte;
    }
    c['"'] = kQuote;
    c['\n'] = kLineFeed;
    for (char b : std::string_view("(){}")) c[static_cast<uint8_t>(b)] = kParenthesis;
    c['['] = c[']'] = kBracket;
    c['/'] = kSlash;
    for (char b : std::string_view("+-*=%<>")) c[static_cast<uint8_t>(b)] = kOperator;
    c['G'] = c['F'] = c['S'] = kVariableStart;
    return c;
}();

// The six checks at once, without boxes: true only when every one of them passes. A text
// that passes takes this one pass over its bytes; one that does not is checked again by the
// six checks in their order, which show the boxes. With no line feed inside a string (the
// first check), the quote state of every check is the same, so one scan serves all six.
bool PassesEveryCheck(const char* text, size_t length) {
    static constexpr std::string_view kVariableWords[] = {"GlobalFlag", "Flag", "GlobalString", "String"};
    static constexpr CharSet kSecondOperator("*=/%<>");
    const SourceText s(text, length);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s.bytes);
    const size_t n = s.size;
    bool quoted = false;
    int32_t parentheses = 0, braces = 0, brackets = 0;
    size_t index_position = SIZE_MAX;  // right after the last variable word
    for (size_t i = 0; i < n; ++i) {
        while (kByteClasses[b[i]] == kPlain) {
            if (++i == n) return parentheses == 0 && braces == 0 && brackets == 0;
        }
        const uint8_t c = b[i];
        switch (kByteClasses[c]) {
            case kQuote:
                quoted = !quoted;
                break;
            case kLineFeed:
                if (quoted) return false;
                break;
            case kParenthesis:
                if (c == '(') ++parentheses;
                else if (c == ')') --parentheses;
                else if (c == '{') ++braces;
                else --braces;
                break;
            case kVariableStart:
                for (const std::string_view word : kVariableWords) {
                    if (i + word.size() <= n && std::memcmp(b + i, word.data(), word.size()) == 0) {
                        index_position = i + word.size();
                        break;
                    }
                }
                break;
            case kLeadByte:
                if (!quoted && c == 0x81 && i + 1 < n && b[i + 1] == 0x40) return false;
                if (i + 1 < n) ++i;
                break;
            case kBracket:
                if (quoted) break;
                if (c == '[') {
                    if (i != index_position) return false;
                    ++brackets;
                } else {
                    --brackets;
                }
                break;
            case kSlash:
                if (!quoted && s.CommentAt(i)) {
                    i = s.CommentEnd(i) - 1;  // the line feed is looked at next
                    break;
                }
                [[fallthrough]];
            case kOperator: {
                if (quoted) break;
                size_t j = i + 1;
                for (;;) {
                    if (j < n && IsBlankByte(b[j])) ++j;
                    else if (s.CommentAt(j)) j = s.CommentEnd(j);
                    else break;
                }
                if (j < n && kSecondOperator(static_cast<char>(b[j]))) return false;
                break;
            }
            default:
                break;
        }
    }
    return parentheses == 0 && braces == 0 && brackets == 0;
}

}  // namespace

bool RunSourceChecks(const char* text, size_t length) {
    if (PassesEveryCheck(text, length)) return true;
    return CheckQuotes(text, length) && CheckParentheses(text, length) && CheckFlagBrackets(text, length) &&
           CheckBraces(text, length) && CheckOperators(text, length) && CheckFullWidthSpace(text, length);
}

}  // namespace mirt
