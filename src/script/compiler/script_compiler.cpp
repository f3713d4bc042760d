#include "script/compiler/script_compiler.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/crt.h"
#include "script/command_table.h"
#include "script/compiler/compiler_texts.h"
#include "script/compiler/source_bytes.h"
#include "script/compiler/source_checks.h"
#include "script/compiler/source_normalizer.h"
#include "script/script_error_box.h"

namespace mirt {
namespace {

// Scratch limits of one expression level; beyond them the rest is dropped after a box.
constexpr size_t kExpressionBytes = 4095;  // text of one expression
constexpr size_t kExpressionItems = 256;   // items split from one expression
constexpr size_t kIndexBytes = 255;        // text between [ and ]
constexpr size_t kArguments = 256;         // arguments split from one list
constexpr size_t kListWords = 2048;        // words one expression level or argument list adds
constexpr int kNestingDepth = 200;         // expressions inside expressions

constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
constexpr std::string_view kDelimiters = " +-*=/()\"?^|&!%[]><;:{}";
constexpr std::string_view kOperatorItems = "+-<>=*/)^%";

constexpr CharSet kIsDelimiter(kDelimiters);
constexpr CharSet kIsOperatorItem(kOperatorItems);
constexpr CharSet kIsRightHandOperator("+-<>=*/^%");
constexpr CharSet kIsSignOperator("<>=*/+-%^");

bool IsDelimiter(char c) { return kIsDelimiter(c); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the word that starts at p: the next delimiter (double-byte aware) or the end.
size_t WordEnd(std::string_view t, size_t p) {
    static constexpr CharSet kStops = StopBytes(kDelimiters);
    const size_t n = t.size();
    for (;;) {
        while (p < n && !kStops(t[p])) ++p;
        if (p >= n || IsDelimiter(t[p])) return p;
        p += CharBytes(t, p);  // a double-byte character is part of the word
    }
}

// Position of the closing quote of a string that opens at p, or npos.
size_t StringClose(std::string_view t, size_t p) {
    for (size_t i = p + 1; i < t.size(); i += CharBytes(t, i)) {
        if (t[i] == '"') return i;
    }
    return std::string_view::npos;
}

// Position of the closer matching the opener at p, double-byte aware; with skip_strings the
// brackets inside double-quoted strings are not counted. npos when there is none.
size_t GroupClose(std::string_view t, size_t p, char open, char close, bool skip_strings) {
    int depth = 0;
    for (size_t i = p; i < t.size();) {
        const char c = t[i];
        if (skip_strings && c == '"') {
            const size_t q = StringClose(t, i);
            if (q == std::string_view::npos) return q;
            i = q + 1;
            continue;
        }
        if (c == open) ++depth;
        else if (c == close && --depth == 0) return i;
        i += CharBytes(t, i);
    }
    return std::string_view::npos;
}

// One past the group that opens at p (the end of the text when it is not closed).
size_t GroupEnd(std::string_view t, size_t p, char open, char close, bool skip_strings) {
    const size_t c = GroupClose(t, p, open, close, skip_strings);
    return c == std::string_view::npos ? t.size() : c + 1;
}

// The bytes a number starting at p takes, as strtol with base 0 reads it.
size_t NumberEnd(std::string_view t, size_t p) {
    auto is_hex = [](char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    auto at = [&](size_t i) { return i < t.size() ? t[i] : '\0'; };
    size_t i = p + 1;
    if (t[p] == '0' && (at(p + 1) == 'x' || at(p + 1) == 'X') && is_hex(at(p + 2))) {
        i = p + 2;
        while (is_hex(at(i))) ++i;
    } else if (t[p] == '0') {
        while (at(i) >= '0' && at(i) <= '7') ++i;
    } else {
        while (IsDigit(at(i))) ++i;
    }
    return i;
}

// The text inside a group item that opens at 0 (its closer dropped only when it matches).
std::string_view GroupInner(std::string_view item, char open, char close) {
    std::string_view inner = item.substr(1);
    if (GroupClose(item, 0, open, close, false) == item.size() - 1) inner.remove_suffix(1);
    return inner;
}

bool IsFlagWord(std::string_view w) { return w == "Flag" || w == "GlobalFlag"; }
bool IsStringVariableWord(std::string_view w) {
    return w == "String" || w == "GlobalString" || w == compiler_texts::kHeroNameWord ||
           w == compiler_texts::kGeneralStringWord || w == "tempglobalstring";
}

// A hash of the short words of a script (FNV-1a), cheaper than the library's for them.
inline size_t WordHash(std::string_view s) {
    uint32_t h = 2166136261u;
    for (const char c : s) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

// Heterogeneous lookup of token names without building a std::string per search.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return WordHash(s); }
};
using NameMap = std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>>;

// The command table's names in an open-addressing table: the index of a command name,
// found with one hash of the word.
class CommandIndex {
public:
    CommandIndex() {
        slots_.fill(-1);
        const auto table = ScriptCommandTable();
        for (size_t i = 0; i < table.size(); ++i) {
            const std::string_view name = table[i].name;
            if (name.empty()) continue;
            size_t h = WordHash(name) & kMask;
            while (slots_[h] >= 0) h = (h + 1) & kMask;
            slots_[h] = static_cast<int16_t>(i);
        }
    }
    // The table index of the command of that name, or -1.
    int Find(std::string_view w) const {
        const auto table = ScriptCommandTable();
        for (size_t h = WordHash(w) & kMask;; h = (h + 1) & kMask) {
            const int i = slots_[h];
            if (i < 0) return -1;
            if (w == table[static_cast<size_t>(i)].name) return i;
        }
    }

private:
    static constexpr size_t kMask = 1023;  // more than three times the table's size
    std::array<int16_t, kMask + 1> slots_;
};

const CommandIndex& Commands() {
    static const CommandIndex index;
    return index;
}

using WordList = std::vector<uint32_t>;

// Vectors lent to one level of the compile and given back afterwards, so that the many
// short lists of expressions and argument lists reuse their memory instead of allocating.
template <typename T>
class ScratchPool {
public:
    std::vector<T> Take() {
        if (free_.empty()) return {};
        std::vector<T> v = std::move(free_.back());
        free_.pop_back();
        v.clear();
        return v;
    }
    void Give(std::vector<T>&& v) { free_.push_back(std::move(v)); }

private:
    std::vector<std::vector<T>> free_;
};

template <typename T>
class Scratch {
public:
    explicit Scratch(ScratchPool<T>& pool) : pool_(pool), v(pool.Take()) {}
    ~Scratch() { pool_.Give(std::move(v)); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

private:
    ScratchPool<T>& pool_;

public:
    std::vector<T> v;
};

// What the brace and label passes need to know of a Word token, noted when it is made.
enum WordKind : uint8_t {
    kOtherWord = 0,
    kOpenBrace,
    kCloseBrace,
    kElseWord,
    kOperatorWord,  // = + - / * % < >: never a label
};

WordKind KindOfWord(std::string_view name) {
    if (name == "{") return kOpenBrace;
    if (name == "}") return kCloseBrace;
    if (name == "else") return kElseWord;
    if (name.size() == 1 && std::string_view("=+-/*%<>").find(name[0]) != std::string_view::npos) return kOperatorWord;
    return kOtherWord;
}

class Compiler {
public:
    explicit Compiler(CompiledScript& out) : out_(out), commands_(Commands()) { command_tokens_.fill(kNoSlot); }

    void CompileStatements(std::string_view t);
    void ResolveBraces();
    void ResolveLabels();

private:
    // ---- token makers ----
    uint32_t AppendText(std::string_view s) {
        const uint32_t at = static_cast<uint32_t>(out_.data.size());
        out_.data.insert(out_.data.end(), s.begin(), s.end());
        out_.data.push_back(0);
        return at;
    }
    uint32_t AppendInt32(int32_t v) {
        const uint32_t at = static_cast<uint32_t>(out_.data.size());
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i) out_.data.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return at;
    }
    uint32_t AddToken(ScriptTokenType type, uint32_t name, uint32_t value, uint32_t extra) {
        out_.tokens.push_back({static_cast<uint32_t>(type), name, value, extra});
        word_kinds_.push_back(kOtherWord);
        return static_cast<uint32_t>(out_.tokens.size() - 1);
    }
    // The shared token of the command at table index `index`.
    uint32_t CommandToken(int index) {
        uint32_t& t = command_tokens_[static_cast<size_t>(index)];
        if (t == kNoSlot) t = AddToken(ScriptTokenType::Command, AppendText(ScriptCommandTable()[static_cast<size_t>(index)].name), 0, 0);
        return t;
    }
    // The command token of a table index if one was made, else kNoSlot.
    uint32_t MadeCommandToken(int index) const { return command_tokens_[static_cast<size_t>(index)]; }
    uint32_t NewWordToken(std::string_view name, WordKind kind) {
        const uint32_t name_at = AppendText(name);
        const uint32_t t = AddToken(ScriptTokenType::Word, name_at, AppendInt32(-1), kNoSlot);
        word_kinds_[t] = kind;
        if (kind == kOpenBrace || kind == kCloseBrace) {
            uint32_t& first = kind == kOpenBrace ? first_open_brace_ : first_close_brace_;
            if (first == kNoSlot) first = t;
        } else {
            word_tokens_.emplace(std::string(name), t);
        }
        return t;
    }
    uint32_t WordToken(std::string_view name) {
        const WordKind kind = KindOfWord(name);
        if (kind == kOpenBrace || kind == kCloseBrace) {
            const uint32_t first = kind == kOpenBrace ? first_open_brace_ : first_close_brace_;
            return first != kNoSlot ? first : NewWordToken(name, kind);
        }
        if (auto it = word_tokens_.find(name); it != word_tokens_.end()) return it->second;
        return NewWordToken(name, kind);
    }
    uint32_t StringToken(std::string_view text) {
        return AddToken(ScriptTokenType::StringLiteral, 0, AppendText(text), 0);
    }
    uint32_t IntegerToken(int32_t v) { return AddToken(ScriptTokenType::IntegerLiteral, 0, AppendInt32(v), 0); }
    uint32_t LocalToken() { return AddToken(ScriptTokenType::Local, 0, out_.locals_count++, 0); }
    uint32_t AssignToken() { return CommandToken(kAssignIndex); }

    // The token of a word by its class: command, flag word, text-variable word or plain word.
    uint32_t ClassToken(std::string_view w) {
        if (const int command = commands_.Find(w); command >= 0) return CommandToken(command);
        if (IsFlagWord(w)) return AddToken(ScriptTokenType::FlagWord, AppendText(w), 0, 0);
        if (IsStringVariableWord(w)) return AddToken(ScriptTokenType::StringVariableWord, AppendText(w), 0, 0);
        return WordToken(w);
    }

    ScriptTokenType TypeOf(uint32_t t) const { return out_.tokens[t].Type(); }
    bool IsCommandName(std::string_view w) const { return commands_.Find(w) >= 0; }
    WordKind KindOf(uint32_t t) const { return static_cast<WordKind>(word_kinds_[t]); }
    bool IsWordOfKind(uint32_t t, WordKind kind) const {
        return TypeOf(t) == ScriptTokenType::Word && KindOf(t) == kind;
    }
    const char* NameOf(uint32_t t) const {
        const char* n = out_.TokenName(t);
        return n ? n : "";
    }

    // ---- statement lists ----
    // Calls f(start) for each statement of list from `from` on; a command statement spans its
    // count and arguments, any other word is a statement of its own.
    template <typename F>
    void ForEachStatement(const WordList& list, size_t from, F f) const {
        for (size_t i = from; i < list.size();) {
            f(i);
            if (TypeOf(list[i]) == ScriptTokenType::Command && i + 1 < list.size()) {
                i += 2 + static_cast<size_t>(list[i + 1]);
            } else {
                ++i;
            }
        }
    }
    // Gives the last statement whose target word is r the target `target` instead.
    bool RetargetLast(WordList& list, uint32_t r, uint32_t target) const {
        std::optional<size_t> last;
        ForEachStatement(list, 0, [&](size_t s) {
            if (list[s] == r && TypeOf(r) != ScriptTokenType::Command) last = s;
        });
        if (!last) return false;
        list[*last] = target;
        return true;
    }
    // True when the list ends with the statement r, "=", 1, x; x is then stored.
    bool EndsWithCopyOf(const WordList& list, uint32_t r, uint32_t& x) const {
        const size_t n = list.size();
        if (n < 4 || list[n - 4] != r || list[n - 3] != AssignTokenIfMade() || list[n - 2] != 1) return false;
        bool target_starts = false;
        bool assign_starts = false;
        ForEachStatement(list, 0, [&](size_t s) {
            if (s == n - 4) target_starts = true;
            if (s == n - 3) assign_starts = true;
        });
        if (!target_starts || !assign_starts) return false;
        x = list[n - 1];
        return true;
    }
    uint32_t AssignTokenIfMade() const { return MadeCommandToken(kAssignIndex); }
    // Cuts what a level added to a list back to the whole statements within the word limit.
    void TrimToLimit(WordList& list, size_t from, std::string_view text) {
        if (list.size() - from <= kListWords) return;
        LimitBox("Words", text);
        size_t keep = from;
        ForEachStatement(list, from, [&](size_t s) {
            if (s - from <= kListWords) keep = s;  // statements that start within the limit
        });
        list.resize(keep);
    }

    void LimitBox(const char* what, std::string_view text) {
        ShowScriptErrorBox(FormatText(compiler_texts::kLimitBox, what, std::string(text.substr(0, 128)).c_str()),
                           compiler_texts::kCaption);
    }

    // ---- expressions ----
    uint32_t CompileExpression(std::string_view text, WordList& list);
    uint32_t CompileArguments(std::string_view text, WordList& list);
    uint32_t CompileOperand(std::string_view word);
    uint32_t CompileIndexCell(std::string_view inner, WordList& list);
    size_t RightHandSideEnd(std::string_view t, size_t p) const;
    void FlushPending(std::optional<uint32_t>& pending);

    static constexpr int kAssignIndex = 3;  // "=" in the command table

    CompiledScript& out_;
    const CommandIndex& commands_;
    std::array<uint32_t, kScriptCommandCount> command_tokens_;  // by table index; kNoSlot until made
    NameMap word_tokens_;                 // the first Word token of each name but the braces
    uint32_t first_open_brace_ = kNoSlot;
    uint32_t first_close_brace_ = kNoSlot;
    std::vector<uint8_t> word_kinds_;     // a WordKind for every token (kOtherWord if no Word)
    ScratchPool<uint32_t> words_;
    ScratchPool<std::string_view> texts_;
    int depth_ = 0;
};

void Compiler::FlushPending(std::optional<uint32_t>& pending) {
    if (!pending) return;
    if (TypeOf(*pending) == ScriptTokenType::Command) {
        // A command without its argument list: reported, and nothing is appended, so that no
        // statement is left without its count.
        ShowScriptErrorBox(FormatText(compiler_texts::kCommandParameterNotFoundBox, NameOf(*pending)),
                           compiler_texts::kCaption);
    } else {
        out_.code.push_back(*pending);
    }
    pending.reset();
}

void Compiler::CompileStatements(std::string_view t) {
    std::vector<uint32_t>& code = out_.code;
    std::optional<uint32_t> pending;
    std::string_view last_word;  // for the box of an argument list without a command
    size_t p = 0;
    while (p < t.size()) {
        const char c = t[p];
        if (c == ' ') {
            ++p;
        } else if (c == ';' || c == ':') {
            FlushPending(pending);
            ++p;
        } else if (c == '[') {
            const size_t close = GroupClose(t, p, '[', ']', false);
            const size_t end = close == std::string_view::npos ? t.size() : close + 1;
            std::string_view inner = t.substr(p + 1, (close == std::string_view::npos ? t.size() : close) - p - 1);
            if (inner.size() > kIndexBytes) {
                LimitBox("Index", inner);
                inner = inner.substr(0, kIndexBytes);
            }
            Scratch<uint32_t> list_scratch(words_);
            WordList& list = list_scratch.v;
            uint32_t r = CompileExpression(inner, list);
            if (!list.empty()) {
                code.insert(code.end(), list.begin(), list.end());
                const uint32_t n = IntegerToken(0);
                code.insert(code.end(), {n, AssignToken(), 1, r});
                r = n;
            } else if (TypeOf(r) != ScriptTokenType::IntegerLiteral) {
                // An index that is not a number cell (a text, a word): copy it into one, so
                // that the index is always read from four bytes of a number.
                const uint32_t n = IntegerToken(0);
                code.insert(code.end(), {n, AssignToken(), 1, r});
                r = n;
            }
            if (pending) {
                ScriptToken& tok = out_.tokens[*pending];
                if (tok.Type() == ScriptTokenType::FlagWord || tok.Type() == ScriptTokenType::StringVariableWord) {
                    tok.type = static_cast<uint32_t>(tok.Type() == ScriptTokenType::FlagWord
                                                         ? ScriptTokenType::FlagVariable
                                                         : ScriptTokenType::StringVariable);
                    tok.extra = out_.tokens[r].value;
                }
            }
            p = end;
        } else if (c == '=') {
            const size_t end = RightHandSideEnd(t, p + 1);
            const std::string_view rhs = t.substr(p + 1, end - p - 1);
            if (pending && TypeOf(*pending) != ScriptTokenType::Command && TypeOf(*pending) != ScriptTokenType::Word &&
                rhs.find_first_not_of(' ') == std::string_view::npos) {
                // Nothing to assign (a plain word, or nothing, follows the =): the target is
                // left as it was.
                pending.reset();
            } else if (pending && TypeOf(*pending) != ScriptTokenType::Command && TypeOf(*pending) != ScriptTokenType::Word) {
                Scratch<uint32_t> list_scratch(words_);
            WordList& list = list_scratch.v;
                const uint32_t r = CompileExpression(rhs, list);
                if (list.empty() || !RetargetLast(list, r, *pending)) {
                    list.insert(list.end(), {*pending, AssignToken(), 1, r});
                }
                code.insert(code.end(), list.begin(), list.end());
                pending.reset();
            }
            p = end;
        } else if (c == '(') {
            const size_t end = GroupEnd(t, p, '(', ')', true);
            if (pending && TypeOf(*pending) == ScriptTokenType::Command) {
                Scratch<uint32_t> list_scratch(words_);
            WordList& list = list_scratch.v;
                const uint32_t n = CompileArguments(t.substr(p, end - p), list);
                code.insert(code.end(), list.begin(), list.end() - n);
                code.push_back(*pending);
                code.push_back(n);
                code.insert(code.end(), list.end() - n, list.end());
            } else {
                // An argument list with no command before it; nothing is appended.
                ShowScriptErrorBox(FormatText(compiler_texts::kCommandNotFoundBox, std::string(last_word).c_str(),
                                              std::string(t.substr(p, 128)).c_str()),
                                   compiler_texts::kCaption);
            }
            pending.reset();
            p = end;
        } else {
            FlushPending(pending);
            if (c == '{' || c == '}') {
                code.push_back(NewWordToken(t.substr(p, 1), c == '{' ? kOpenBrace : kCloseBrace));
                ++p;
                continue;
            }
            const size_t end = WordEnd(t, p);
            if (end == p) {
                ++p;
                continue;
            }
            const std::string_view word = t.substr(p, end - p);
            last_word = word;
            const uint32_t tok = ClassToken(word);
            if (TypeOf(tok) == ScriptTokenType::Word) code.push_back(tok);
            else pending = tok;
            p = end;
        }
    }
    // A target still pending at the end is dropped.
}

size_t Compiler::RightHandSideEnd(std::string_view t, size_t p) const {
    bool expecting_operand = true;
    while (p < t.size()) {
        const char c = t[p];
        if (c == ':' || c == ';' || c == ',' || c == '{' || c == '}') return p;
        if (c == '(') {
            p = GroupEnd(t, p, '(', ')', true);
            expecting_operand = false;
        } else if (c == '[') {
            p = GroupEnd(t, p, '[', ']', true);
        } else if (c == ' ') {
            ++p;
        } else if (kIsRightHandOperator(c)) {
            expecting_operand = true;
            ++p;
        } else if (c == ')') {
            expecting_operand = false;
            ++p;
        } else if (c == '"') {
            const size_t q = StringClose(t, p);
            p = q == std::string_view::npos ? t.size() : q + 1;
            expecting_operand = false;
        } else if (IsDigit(c)) {
            p = NumberEnd(t, p);
            expecting_operand = false;
        } else {
            const size_t end = WordEnd(t, p);
            const std::string_view w = t.substr(p, end - p);
            if (end > p && expecting_operand && (IsCommandName(w) || IsFlagWord(w) || IsStringVariableWord(w))) {
                expecting_operand = false;
                p = end;
            } else {
                return p;
            }
        }
    }
    return t.size();
}

// An index expression compiled into a number cell: the value of the index, or a new
// IntegerLiteral that a statement of the list fills at run time.
uint32_t Compiler::CompileIndexCell(std::string_view inner, WordList& list) {
    if (inner.size() > kIndexBytes) {
        LimitBox("Index", inner);
        inner = inner.substr(0, kIndexBytes);
    }
    Scratch<uint32_t> sub_scratch(words_);
    WordList& sub = sub_scratch.v;
    uint32_t r = CompileExpression(inner, sub);
    if (!sub.empty()) {
        const uint32_t n = IntegerToken(0);
        if (!RetargetLast(sub, r, n)) sub.insert(sub.end(), {n, AssignToken(), 1, r});
        r = n;
    } else if (TypeOf(r) != ScriptTokenType::IntegerLiteral) {
        const uint32_t n = IntegerToken(0);
        sub.insert(sub.end(), {n, AssignToken(), 1, r});
        r = n;
    }
    list.insert(list.end(), sub.begin(), sub.end());
    return r;
}

uint32_t Compiler::CompileExpression(std::string_view text, WordList& list) {
    if (depth_ >= kNestingDepth) {
        LimitBox("Nesting", text);
        return IntegerToken(0);
    }
    struct DepthGuard {
        int& d;
        explicit DepthGuard(int& depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    } guard(depth_);

    if (text.size() > kExpressionBytes) {
        LimitBox("Expression", text);
        text = text.substr(0, kExpressionBytes);
    }

    // Items: strings, ( ) and [ ] groups, one-character operators, words. A delimiter that
    // is none of these gives an empty word.
    Scratch<std::string_view> items_scratch(texts_);
    std::vector<std::string_view>& items = items_scratch.v;
    for (size_t p = 0; p < text.size();) {
        const char c = text[p];
        size_t end;
        if (c == ' ' || c == ';' || c == ':') {
            ++p;
            continue;
        }
        if (c == '"') {
            const size_t q = StringClose(text, p);
            end = q == std::string_view::npos ? text.size() : q + 1;
        } else if (c == '(') {
            end = GroupEnd(text, p, '(', ')', false);
        } else if (c == '[') {
            end = GroupEnd(text, p, '[', ']', false);
        } else if (kIsOperatorItem(c)) {
            end = p + 1;
        } else {
            end = WordEnd(text, p);
        }
        if (items.size() == kExpressionItems) {
            LimitBox("Items", text);
            break;
        }
        items.push_back(text.substr(p, end - p));
        p = end > p ? end : p + 1;
    }

    // Signs: a + or - before a number after an operator (or alone before it) joins the number.
    std::vector<std::string> joined;  // texts of joined items (the two may be apart in the text)
    auto is_sign = [](std::string_view s) { return s == "+" || s == "-"; };
    auto starts_digit = [](std::string_view s) { return !s.empty() && IsDigit(s[0]); };
    auto join = [&](size_t k) {
        if (joined.empty()) joined.reserve(items.size());  // no reallocation: views point in
        joined.push_back(std::string(items[k]) + std::string(items[k + 1]));
        items[k] = joined.back();
        items.erase(items.begin() + static_cast<ptrdiff_t>(k) + 1);
    };
    if (items.size() == 2 && is_sign(items[0]) && starts_digit(items[1])) {
        join(0);
    } else {
        for (size_t k = 0; k + 2 < items.size(); ++k) {
            const std::string_view op = items[k];
            const bool is_operator = op.size() == 1 && kIsSignOperator(op[0]);
            if (is_operator && is_sign(items[k + 1]) && starts_digit(items[k + 2])) join(k + 1);
        }
    }

    if (items.empty()) return IntegerToken(0);
    if (items.size() == 1) {
        const std::string_view item = items[0];
        if (!item.empty() && item[0] == '(') {
            return CompileExpression(GroupInner(item, '(', ')'), list);
        }
        return CompileOperand(item);
    }

    const size_t level_start = list.size();
    Scratch<uint32_t> operands_scratch(words_);
    std::vector<uint32_t>& operands = operands_scratch.v;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string_view item = items[i];
        const bool has_next = i + 1 < items.size();
        if (has_next && !items[i + 1].empty() && items[i + 1][0] == '[') {
            const uint32_t cell = CompileIndexCell(GroupInner(items[i + 1], '[', ']'), list);
            const uint32_t t = CompileExpression(item, list);
            ScriptToken& tok = out_.tokens[t];
            if (tok.Type() == ScriptTokenType::FlagWord || tok.Type() == ScriptTokenType::StringVariableWord) {
                tok.type = static_cast<uint32_t>(tok.Type() == ScriptTokenType::FlagWord ? ScriptTokenType::FlagVariable
                                                                                         : ScriptTokenType::StringVariable);
                tok.extra = out_.tokens[cell].value;
            }
            operands.push_back(t);
            ++i;
        } else if (const int index = has_next && item != "=" && !items[i + 1].empty() && items[i + 1][0] == '('
                                         ? commands_.Find(item)
                                         : -1;
                   index >= 0) {
            const uint32_t command = CommandToken(index);
            Scratch<uint32_t> sub_scratch(words_);
    WordList& sub = sub_scratch.v;
            const uint32_t n = CompileArguments(items[i + 1], sub);
            list.insert(list.end(), sub.begin(), sub.end() - n);
            const uint32_t local = LocalToken();
            list.insert(list.end(), {local, AssignToken(), 0, command, n});
            list.insert(list.end(), sub.end() - n, sub.end());
            operands.push_back(local);
            ++i;
        } else if (item == "=") {
            operands.push_back(WordToken("="));
        } else if (!item.empty() && item[0] == '(') {
            Scratch<uint32_t> sub_scratch(words_);
    WordList& sub = sub_scratch.v;
            const uint32_t n = CompileArguments(item, sub);
            if (n == 1) {
                list.insert(list.end(), sub.begin(), sub.end() - 1);
                operands.push_back(sub.back());
            } else {
                list.insert(list.end(), sub.begin(), sub.end() - n);
                const uint32_t cell = IntegerToken(0);
                list.insert(list.end(), {cell, AssignToken(), 0});
                operands.push_back(cell);
            }
        } else {
            operands.push_back(CompileOperand(item));
        }
    }
    TrimToLimit(list, level_start, text);

    if (items[0] != "=" && IsCommandName(items[0]) && operands.size() == 1) return operands[0];
    const uint32_t local = LocalToken();
    list.insert(list.end(), {local, AssignToken(), static_cast<uint32_t>(operands.size())});
    list.insert(list.end(), operands.begin(), operands.end());
    return local;
}

uint32_t Compiler::CompileArguments(std::string_view text, WordList& list) {
    // A closing ) at the end goes (it would become a blank) and the ( is skipped; otherwise
    // both stay and the unmatched ( makes one argument of the rest.
    std::string_view t = text;
    size_t p = 0;
    size_t last = t.size();
    while (last > 0 && t[last - 1] == ' ') --last;
    if (last > 0 && t[last - 1] == ')') {
        t = t.substr(0, last - 1);
        p = 1;
    }

    Scratch<std::string_view> args_scratch(texts_);
    std::vector<std::string_view>& args = args_scratch.v;
    bool ended = false;
    while (!ended) {
        while (p < t.size() && t[p] == ' ') ++p;
        const size_t start = p;
        bool separated = false;
        while (p < t.size()) {
            const char c = t[p];
            if (c == '"') {
                const size_t q = StringClose(t, p);
                p = q == std::string_view::npos ? t.size() : q + 1;
            } else if (c == '(') {
                p = GroupEnd(t, p, '(', ')', true);
            } else if (c == ')') {
                ended = true;  // an unmatched ) ends the list
                break;
            } else if (c == ',') {
                separated = true;
                break;
            } else {
                p += CharBytes(t, p);
            }
        }
        const std::string_view arg = t.substr(start, p - start);
        const bool last_one = !separated;
        if (last_one && arg.find_first_not_of(' ') == std::string_view::npos) break;
        if (args.size() == kArguments) {
            LimitBox("Arguments", text);
            break;
        }
        args.push_back(arg);
        if (last_one) break;
        ++p;  // past the comma
    }

    Scratch<uint32_t> results_scratch(words_);
    std::vector<uint32_t>& results = results_scratch.v;
    const size_t lists_start = list.size();
    for (std::string_view arg : args) {
        Scratch<uint32_t> sub_scratch(words_);
    WordList& sub = sub_scratch.v;
        uint32_t r = CompileExpression(arg, sub);
        uint32_t x = 0;
        if (EndsWithCopyOf(sub, r, x)) {
            sub.resize(sub.size() - 4);
            r = x;
        }
        list.insert(list.end(), sub.begin(), sub.end());
        results.push_back(r);
    }
    TrimToLimit(list, lists_start, text);
    list.insert(list.end(), results.begin(), results.end());
    return static_cast<uint32_t>(results.size());
}

uint32_t Compiler::CompileOperand(std::string_view word) {
    if (!word.empty() && word[0] == '"') {
        std::string_view inner = word.substr(1);
        const size_t q = inner.find('"');
        return StringToken(q == std::string_view::npos ? inner : inner.substr(0, q));
    }
    if (!word.empty() && (IsDigit(word[0]) || ((word[0] == '-' || word[0] == '+') && word.size() > 1 && IsDigit(word[1])))) {
        const std::string number(word);
        return IntegerToken(platform::Strtol(number.c_str(), static_cast<const char**>(nullptr), 0));
    }
    return ClassToken(word);
}

// ---- braces and labels ----

void Compiler::ResolveBraces() {
    const std::vector<uint32_t>& code = out_.code;
    const size_t n = code.size();
    std::vector<size_t> open;
    bool after_if = false;
    // The "if" command (lower case only) is followed by its block.
    const uint32_t if_command = MadeCommandToken(commands_.Find("if"));
    for (size_t i = 0; i < n;) {
        const uint32_t t = code[i];
        if (after_if && !IsWordOfKind(t, kOpenBrace)) {
            ShowScriptErrorBox(compiler_texts::kBraceMatchBox, compiler_texts::kCaption);
        }
        after_if = false;
        const ScriptToken& tok = out_.tokens[t];
        if (tok.Type() == ScriptTokenType::Command) {
            after_if = t == if_command;
            const uint64_t count = i + 1 < n ? code[i + 1] : 0;
            i = static_cast<size_t>(std::min<uint64_t>(n, i + 2 + count));
            continue;
        }
        if (tok.Type() == ScriptTokenType::Word) {
            const WordKind kind = KindOf(t);
            if (kind == kOpenBrace) {
                open.push_back(i);
            } else if (kind == kCloseBrace) {
                if (!open.empty()) {
                    const size_t o = open.back();
                    open.pop_back();
                    const bool else_follows =
                        i + 2 < n && IsWordOfKind(code[i + 1], kElseWord) && IsWordOfKind(code[i + 2], kOpenBrace);
                    out_.WriteData32(out_.tokens[code[o]].value, static_cast<int32_t>(else_follows ? i + 2 : i));
                    out_.WriteData32(tok.value, static_cast<int32_t>(o));
                }
            } else if (kind != kElseWord) {
                if (out_.ReadData32(tok.value) < 0) {
                    out_.WriteData32(tok.value, static_cast<int32_t>(i));
                } else {
                    ShowScriptErrorBox(FormatText(compiler_texts::kLabelRepetitionBox, NameOf(t)),
                                       compiler_texts::kCaption);
                }
            }
        }
        ++i;
    }
    if (after_if) ShowScriptErrorBox(compiler_texts::kBraceMatchBox, compiler_texts::kCaption);
    // A { without its } keeps slot -1, which every consumer reads as "no block".
    for (size_t k = 0; k < open.size(); ++k) {
        ShowScriptErrorBox(compiler_texts::kBraceMatchBox, compiler_texts::kCaption);
    }
}

void Compiler::ResolveLabels() {
    const std::vector<uint32_t>& code = out_.code;
    const size_t n = code.size();
    // The second argument of these is a label in the other script.
    const uint32_t jump = MadeCommandToken(commands_.Find("ScriptJump"));
    const uint32_t call = MadeCommandToken(commands_.Find("ScriptCall"));
    for (size_t i = 0; i < n;) {
        const uint32_t t = code[i];
        if (TypeOf(t) != ScriptTokenType::Command || i + 1 >= n) {
            ++i;
            continue;
        }
        const bool jump_or_call = t == jump || t == call;
        const uint64_t count = code[i + 1];
        for (uint64_t a = 0; a < count && i + 2 + a < n; ++a) {
            if (jump_or_call && a == 1) continue;
            const uint32_t arg = code[i + 2 + a];
            if (TypeOf(arg) != ScriptTokenType::Word || KindOf(arg) != kOtherWord) continue;
            if (out_.WordSlot(arg) < 0) {
                ShowScriptErrorBox(FormatText(compiler_texts::kLabelNotFoundBox, NameOf(arg)), compiler_texts::kCaption);
            }
        }
        i = static_cast<size_t>(std::min<uint64_t>(n, i + 2 + count));
    }
}

}  // namespace

bool CompileScript(char* text, size_t length, CompiledScript& out) {
    if (text == nullptr) length = 0;
    if (!RunSourceChecks(text, length)) return false;
    const size_t size = NormalizeSource(text, length);

    CompiledScript script;
    Compiler compiler(script);
    compiler.CompileStatements(std::string_view(text, size));
    compiler.ResolveBraces();
    compiler.ResolveLabels();
    out = std::move(script);
    return true;
}

}  // namespace mirt
