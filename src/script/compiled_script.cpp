/*
 * Turns a script into its file image and back, checks it, and answers bounds-checked questions
 * about its tokens. Decoding first proves that each block lies inside the file, then copies code,
 * tokens and data into a local script, unscrambles the data, validates the whole, and only then
 * moves it to the caller. Encoding writes the same layout without validating, so a malformed
 * script shows up when it is read back. Names and texts are found by offset in the shared data
 * area, and the returned pointers lead into that vector: growing or replacing it invalidates them.
 */
#include "script/compiled_script.h"

#include <cstring>

#include "shell/byte_io.h"

namespace mirt {
namespace {

// Takes the raw number because a file can hold any 32-bit value here. The enum has a fixed
// underlying type, so casting an unknown number is defined and it falls to the default.
bool TypeHasName(uint32_t type) {
    switch (static_cast<ScriptTokenType>(type)) {
        case ScriptTokenType::Command:
        case ScriptTokenType::Word:
        case ScriptTokenType::NamedNumber:
        case ScriptTokenType::FlagWord:
        case ScriptTokenType::StringVariableWord:
        case ScriptTokenType::FlagVariable:
        case ScriptTokenType::StringVariable:
            return true;
        default:
            return false;
    }
}

// True when [offset, offset + count * unit) lies inside a file of `size` bytes.
bool BlockInside(uint64_t offset, uint64_t count, uint64_t unit, uint64_t size) {
    // count and unit are at most 2^32 and 16, so the product cannot overflow 64 bits.
    return offset <= size && count * unit <= size - offset;
}

}  // namespace

// The search for the terminator stops at the end of the data, so an unterminated text gives
// nullptr instead of a read past the vector. With the bytes 'a', 'b', 0, 'c', offset 1 gives "b",
// offset 2 an empty text and offset 3 nullptr.
const char* CompiledScript::DataText(uint32_t offset) const {
    if (offset >= data.size()) return nullptr;
    const void* zero = std::memchr(data.data() + offset, 0, data.size() - offset);
    return zero ? reinterpret_cast<const char*>(data.data() + offset) : nullptr;
}

// The type is tested first because nameless tokens keep 0 in `name`, which would otherwise pass
// for a real offset to the start of the data.
const char* CompiledScript::TokenName(uint32_t token_index) const {
    if (token_index >= tokens.size() || !TypeHasName(tokens[token_index].type)) return nullptr;
    return DataText(tokens[token_index].name);
}

// strlen stays in bounds because DataText has already found a zero. Length 0 means either an empty
// text or none; the returned pointer tells them apart.
const char* CompiledScript::MeasuredText(uint32_t offset, uint32_t& length) const {
    const char* text = DataText(offset);
    length = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
    return text;
}

// Gives the table one entry per token, the size TextLengthsPrepared compares. That test notices
// added tokens but not edits to the data, so TokenText checks the terminator again.
void CompiledScript::PrepareTextLengths() {
    text_lengths.assign(tokens.size(), kNoText);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const ScriptToken& t = tokens[i];
        const bool value_text = t.Type() == ScriptTokenType::NamedString || t.Type() == ScriptTokenType::StringLiteral;
        if (!value_text && !TypeHasName(t.type)) continue;
        uint32_t length = 0;
        // A text that cannot be measured keeps kNoText, while an empty one stores 0.
        if (MeasuredText(value_text ? t.value : t.name, length)) text_lengths[i] = length;
    }
}

// The result -1 covers both an undefined slot and a token that is no Word.
int32_t CompiledScript::WordSlot(uint32_t token_index) const {
    if (token_index >= tokens.size() || tokens[token_index].Type() != ScriptTokenType::Word) return -1;
    return ReadData32(tokens[token_index].value);
}

// Compares bytes, so case matters, and a command of the same name does not match. `text` must not
// be null.
bool CompiledScript::IsWord(uint32_t token_index, const char* text) const {
    if (token_index >= tokens.size() || tokens[token_index].Type() != ScriptTokenType::Word) return false;
    const char* name = TokenName(token_index);
    return name != nullptr && std::strcmp(name, text) == 0;
}

bool HasCompiledScriptMagic(const uint8_t* bytes, size_t size) {
    return bytes != nullptr && size >= 3 && bytes[0] == 'M' && bytes[1] == 'T' && bytes[2] == 'S';
}

// Checks the tokens first, then walks the code statement by statement, looking up each leading
// word's type only after its index is known to be in range.
bool ValidateCompiledScript(const CompiledScript& s) {
    const uint64_t data_size = s.data.size();
    const uint64_t code_count = s.code.size();
    const uint64_t token_count = s.tokens.size();
    // Widened to 64 bits so that an offset such as 0xFFFFFFFF cannot wrap around to 3 and pass.
    auto number_at = [&](uint32_t offset) { return static_cast<uint64_t>(offset) + 4 <= data_size; };
    // Every local has a token of its own, so a larger count only claims memory.
    if (s.locals_count > token_count) return false;

    for (const ScriptToken& t : s.tokens) {
        if (t.type >= kScriptTokenTypeCount) return false;
        if (TypeHasName(t.type) && s.DataText(t.name) == nullptr) return false;
        switch (t.Type()) {
            case ScriptTokenType::Word: {
                if (!number_at(t.value)) return false;
                const int32_t slot = s.ReadData32(t.value);
                // The sign is tested before the cast, which would turn a negative slot into a huge
                // index. With 10 code words, -1 and 0 to 9 pass.
                if (slot != -1 && (slot < 0 || static_cast<uint64_t>(slot) >= code_count)) return false;
                break;
            }
            case ScriptTokenType::NamedNumber:
            case ScriptTokenType::IntegerLiteral:
                if (!number_at(t.value)) return false;
                break;
            case ScriptTokenType::NamedString:
            case ScriptTokenType::StringLiteral:
                if (s.DataText(t.value) == nullptr) return false;
                break;
            case ScriptTokenType::FlagVariable:
            case ScriptTokenType::StringVariable:
                // For these types the number to read is the index cell at `extra`; `value` is not
                // used as an offset.
                if (!number_at(t.extra)) return false;
                break;
            case ScriptTokenType::Local:
            case ScriptTokenType::LocalNumber:
            case ScriptTokenType::LocalString:
                if (t.value >= s.locals_count) return false;
                break;
            default:
                break;
        }
    }

    // Statements: every token word names a token; a command statement fits in the code.
    for (uint64_t i = 0; i < code_count;) {
        const uint32_t w = s.code[i];
        if (w >= token_count) return false;
        if (s.tokens[w].Type() != ScriptTokenType::Command) {
            ++i;
            continue;
        }
        if (i + 1 >= code_count) return false;
        const uint64_t argc = s.code[i + 1];
        // The check above keeps this subtraction from going below zero. A command at index 5 of 8
        // words leaves 8 - 5 - 2 = 1, so one argument fits and two are rejected.
        if (argc > code_count - i - 2) return false;
        for (uint64_t a = 0; a < argc; ++a) {
            if (s.code[i + 2 + a] >= token_count) return false;
        }
        // Skips the arguments, so a Command token among them does not start a statement.
        i += 2 + argc;
    }
    return true;
}

// The blocks follow each other without gaps: 2 code words, 3 tokens and 10 data bytes put the code
// at 48, the tokens at 56, the data at 104 and the end at 114. The zero fill covers the reserved
// header bytes.
std::vector<uint8_t> EncodeCompiledScriptFile(const CompiledScript& script, bool scramble) {
    const size_t code_bytes = script.code.size() * 4;
    const size_t token_bytes = script.tokens.size() * kScriptTokenBytes;
    const size_t code_at = kCompiledScriptHeaderBytes;
    const size_t token_at = code_at + code_bytes;
    const size_t data_at = token_at + token_bytes;
    std::vector<uint8_t> out(data_at + script.data.size(), 0);

    out[0] = 'M';
    out[1] = 'T';
    out[2] = 'S';
    out[6] = scramble ? 1 : 0;
    out[7] = 0;
    PutU32(out, 8, kCompiledScriptHeaderBytes);
    PutU32(out, 16, static_cast<uint32_t>(code_at));
    PutU32(out, 20, static_cast<uint32_t>(script.code.size()));
    PutU32(out, 24, static_cast<uint32_t>(token_at));
    PutU32(out, 28, static_cast<uint32_t>(script.tokens.size()));
    PutU32(out, 32, static_cast<uint32_t>(data_at));
    PutU32(out, 36, static_cast<uint32_t>(script.data.size()));
    PutU32(out, 40, script.locals_count);

    for (size_t i = 0; i < script.code.size(); ++i) PutU32(out, code_at + 4 * i, script.code[i]);
    for (size_t i = 0; i < script.tokens.size(); ++i) {
        const ScriptToken& t = script.tokens[i];
        const size_t at = token_at + kScriptTokenBytes * i;
        PutU32(out, at, t.type);
        PutU32(out, at + 4, t.name);
        PutU32(out, at + 8, t.value);
        PutU32(out, at + 12, t.extra);
    }
    for (size_t i = 0; i < script.data.size(); ++i) {
        out[data_at + i] = scramble ? static_cast<uint8_t>(script.data[i] ^ kScriptScrambleKey) : script.data[i];
    }
    return out;
}

bool DecodeCompiledScriptFile(const uint8_t* bytes, size_t size, CompiledScript& out) {
    out = CompiledScript{};
    // The header size is read from bytes 8 to 11, so 12 bytes must exist first.
    if (!HasCompiledScriptMagic(bytes, size) || size < 12) return false;

    // The header: the first min(header size, 48) bytes; fields beyond it read as 0.
    uint8_t header[kCompiledScriptHeaderBytes] = {};
    const uint64_t header_size = std::min<uint64_t>(ReadU32(bytes + 8), kCompiledScriptHeaderBytes);
    if (header_size > size) return false;
    std::memcpy(header, bytes, static_cast<size_t>(header_size));

    const bool scrambled = (header[6] | header[7] << 8) == 1;
    const uint32_t code_at = ReadU32(header + 16);
    const uint32_t code_count = ReadU32(header + 20);
    const uint32_t token_at = ReadU32(header + 24);
    const uint32_t token_count = ReadU32(header + 28);
    const uint32_t data_at = ReadU32(header + 32);
    const uint32_t data_size = ReadU32(header + 36);
    const uint32_t locals_count = ReadU32(header + 40);

    // Must come before the resizes below: it bounds the counts by the file size, so a damaged
    // count cannot ask for a huge allocation. An empty block may start exactly at the end of the
    // file.
    if (!BlockInside(code_at, code_count, 4, size) || !BlockInside(token_at, token_count, kScriptTokenBytes, size) ||
        !BlockInside(data_at, data_size, 1, size)) {
        return false;
    }

    CompiledScript s;
    s.code.resize(code_count);
    for (uint32_t i = 0; i < code_count; ++i) s.code[i] = ReadU32(bytes + code_at + 4 * static_cast<size_t>(i));
    s.tokens.resize(token_count);
    for (uint32_t i = 0; i < token_count; ++i) {
        const uint8_t* p = bytes + token_at + kScriptTokenBytes * static_cast<size_t>(i);
        ScriptToken& t = s.tokens[i];
        t.type = ReadU32(p);
        t.name = ReadU32(p + 4);
        t.value = ReadU32(p + 8);
        t.extra = ReadU32(p + 12);
        // The cached command index is looked up afresh for every load.
        if (t.Type() == ScriptTokenType::Command) t.extra = 0;
    }
    s.data.assign(bytes + data_at, bytes + data_at + data_size);
    // Has to precede validation, which looks for zero terminators; a scrambled zero is stored as
    // the key itself. Exclusive-or with the same key undoes the encoder's step.
    if (scrambled) {
        for (uint8_t& b : s.data) b ^= kScriptScrambleKey;
    }
    s.locals_count = locals_count;

    // On failure only the local script is lost, and `out` stays as empty as it was made at the
    // start.
    if (!ValidateCompiledScript(s)) return false;
    out = std::move(s);
    return true;
}

}  // namespace mirt
