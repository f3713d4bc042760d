#pragma once
// The compiled form of a script: code words, a token table, a data area and the number of
// frame locals the code uses. The compiler produces it from source text, the loader reads it
// from a compiled "MTS" file, and a script frame runs it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mirt {

struct ExecutionPlan;

// What a token stands for. Even values are numbers, odd values are texts.
enum class ScriptTokenType : uint32_t {
    Command = 0,             // a command of the command table, by name
    Word = 1,                // label, "{", "}", "else" or an operator word; value = slot offset
    NamedNumber = 2,         // a named 32-bit number in the data area
    NamedString = 3,         // a text in the data area
    IntegerLiteral = 4,      // a 32-bit constant in the data area (also a computed index cell)
    StringLiteral = 5,       // a zero-terminated text in the data area
    FlagWord = 6,            // Flag / GlobalFlag without an index
    StringVariableWord = 7,  // String, GlobalString, the hero name and the two text words
    FlagVariable = 8,        // Flag[i] / GlobalFlag[i]; extra = data offset of the index value
    StringVariable = 9,      // String[i] / GlobalString[i]; extra likewise
    Local = 10,              // a frame local not assigned yet; value = local index
    LocalNumber = 11,        // a frame local holding a number (set at run time)
    LocalString = 12,        // a frame local holding a text (set at run time)
};
inline constexpr uint32_t kScriptTokenTypeCount = 13;

// One 16-byte token record, four unsigned 32-bit fields in file order.
//   name:  data offset of the zero-terminated name (types 0, 1, 2, 6, 7, 8, 9), else 0
//   value: data offset of the value (types 1 to 5), local index (types 10 to 12), else 0
//   extra: Command: cached command index + 1 (0 = not looked up); Word: 0xFFFFFFFF;
//          FlagVariable / StringVariable: data offset of the 32-bit index value
struct ScriptToken {
    uint32_t type = 0;
    uint32_t name = 0;
    uint32_t value = 0;
    uint32_t extra = 0;

    ScriptTokenType Type() const { return static_cast<ScriptTokenType>(type); }
    bool operator==(const ScriptToken&) const = default;
};
inline constexpr size_t kScriptTokenBytes = 16;

// The most arguments a command statement can pass (the size of the parameter area).
inline constexpr uint32_t kMaxStatementArguments = 128;

// A whole compiled script.
//
// Code words are a sequence of statements, each word a token index unless said otherwise:
//   command statement:  Command token, argument count n, then n token indices
//   target word:        a value token (types 2, 4, 6 to 12) where a statement begins; the next
//                       command statement stores its result into it. An assignment is
//                       target, "=" (a Command token), n, operands; target, "=", 0, command
//                       statement stores the command's result into the target.
//   lone word:          a Word (label, "{", "}", "else") or a StringLiteral / NamedString
//                       standing where a statement begins; passed over.
// The slot of a Word is a signed 32-bit value in the data area at token.value: for a label its
// code index, for "{" the code index of its "}" (of the else block's "{" when an else follows),
// for "}" the code index of its "{", -1 while undefined. A negative slot of "{" means the
// brace has no block.
//
// A script returned by the loader or the compiler has been checked: every code word used as a
// token index is below the token count, every command statement fits in the code, names are
// terminated inside the data area, value offsets (4 bytes for numbers and slots) lie inside
// it, local indexes are below locals_count, and every slot is -1 or a code index.
struct CompiledScript {
    std::vector<uint32_t> code;
    std::vector<ScriptToken> tokens;
    std::vector<uint8_t> data;
    uint32_t locals_count = 0;

    // The zero-terminated name of a token, or nullptr when the token has no name
    // (its type carries none) or the index is out of range.
    const char* TokenName(uint32_t token_index) const;
    // The zero-terminated text at a data offset, or nullptr when it does not lie inside.
    const char* DataText(uint32_t offset) const;

    // The signed 32-bit value at a data offset (little-endian, unaligned); 0 when the four
    // bytes do not lie inside the data area.
    int32_t ReadData32(uint32_t offset) const {
        if (static_cast<uint64_t>(offset) + 4 > data.size()) return 0;
        const uint8_t* p = data.data() + offset;
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                    static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    }
    // Stores a 32-bit value at a data offset; false (nothing written) outside the data area.
    bool WriteData32(uint32_t offset, int32_t value) {
        if (static_cast<uint64_t>(offset) + 4 > data.size()) return false;
        uint8_t* p = data.data() + offset;
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return true;
    }

    // The slot of a Word token (-1 for a token that is not a Word or out of range).
    int32_t WordSlot(uint32_t token_index) const;
    // True when the token at `token_index` is a Word whose name equals `text`.
    bool IsWord(uint32_t token_index, const char* text) const;

    // The length of each token's text, found once so that running a statement does not
    // measure its texts again: the value text of NamedString and StringLiteral tokens, the
    // name of the other named types; kNoText for a token without one, or whose text does
    // not end inside the data area. Derived from the tokens and the data area, so it is no
    // part of the script's identity; PrepareTextLengths makes it (the executor does before
    // a script first runs).
    static constexpr uint32_t kNoText = 0xFFFFFFFFu;
    std::vector<uint32_t> text_lengths;
    void PrepareTextLengths();
    bool TextLengthsPrepared() const { return text_lengths.size() == tokens.size(); }

    // The text of a token at `offset` (its value or name offset, as above) and its length,
    // or null. The prepared length is taken when its terminating zero is still there
    // (writes into the data area could have moved it); otherwise the text is measured.
    const char* TokenText(uint32_t token_index, uint32_t offset, uint32_t& length) const {
        if (token_index < text_lengths.size()) {
            const uint32_t n = text_lengths[token_index];
            if (n != kNoText && static_cast<uint64_t>(offset) + n < data.size() && data[offset + n] == 0) {
                length = n;
                return reinterpret_cast<const char*>(data.data() + offset);
            }
        }
        return MeasuredText(offset, length);
    }

    // The executor's decoded form of the script (script/executor_plan.h): derived from the
    // fields above, never stored, no part of the script's identity. Null until the loader
    // or the executor makes it; code that edits code, tokens or data in place drops it.
    std::shared_ptr<const ExecutionPlan> plan;

    bool operator==(const CompiledScript& other) const {
        return code == other.code && tokens == other.tokens && data == other.data &&
               locals_count == other.locals_count;
    }

private:
    const char* MeasuredText(uint32_t offset, uint32_t& length) const;
};

// Compiled script files ("MTS"). All numbers little-endian, offsets absolute; a 48-byte header:
//   0 magic "MTS", 3 reserved (3 bytes), 6 u16 scramble flag (1 = data area scrambled),
//   8 u32 header size, 12 reserved, 16 code offset, 20 code count (words), 24 token offset,
//   28 token count (16-byte records), 32 data offset, 36 data size, 40 locals count, 44 reserved.
// The reader takes min(header size, 48) bytes as the header; missing fields read as 0.
inline constexpr size_t kCompiledScriptHeaderBytes = 48;

// Scrambling of the data area: every byte is exclusive-or'ed with this key. It keeps the
// texts of a shipped script from being read at a glance; it is no protection. The tool that
// writes compiled files and the loader share this one value.
inline constexpr uint8_t kScriptScrambleKey = 0xA5;

// True when the bytes begin with the three-byte magic "MTS".
bool HasCompiledScriptMagic(const uint8_t* bytes, size_t size);

// The file image of a script: header, code, tokens, then the data area (scrambled when asked).
std::vector<uint8_t> EncodeCompiledScriptFile(const CompiledScript& script, bool scramble);

// Reads a compiled file. Every block must lie inside the file and the script must pass
// ValidateCompiledScript; the cached command index of every Command token is cleared.
// False for a damaged file (`out` is then left empty).
bool DecodeCompiledScriptFile(const uint8_t* bytes, size_t size, CompiledScript& out);

// Checks the invariants listed on CompiledScript.
bool ValidateCompiledScript(const CompiledScript& script);

}  // namespace mirt
