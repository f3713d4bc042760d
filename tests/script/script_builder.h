/*
 * Builds one public CompiledScript by appending to its three stores: the token table, a byte area
 * for names and constants, and the code words. Each token maker returns the index of its new
 * token, and Emit or Statement then puts such indices into the code, so a token is made before the
 * words that refer to it. Nothing checks that indices, counts and code agree, which lets a test
 * build a damaged script.
 */
#pragma once
// Builds compiled scripts token by token for executor tests that must not depend on the
// compiler's choices (damaged statements, counts the compiler never emits).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/compiled_script.h"

namespace mirt::test {

class ScriptBuilder {
public:
    uint32_t Command(const char* name) { return Add(ScriptTokenType::Command, Text(name), 0, 0); }
    // A Word with its slot (a label's code index, a brace's match, -1 for none).
    uint32_t Word(const char* name, int32_t slot = -1) {
        // The name gets its own statement because C++ leaves the order of evaluating arguments
        // open. Here the name's bytes always come before the slot's.
        const uint32_t n = Text(name);
        return Add(ScriptTokenType::Word, n, Number(slot), 0xFFFFFFFFu);
    }
    uint32_t Int(int32_t v) { return Add(ScriptTokenType::IntegerLiteral, 0, Number(v), 0); }
    uint32_t Str(const char* s) { return Add(ScriptTokenType::StringLiteral, 0, Text(s), 0); }
    uint32_t Local(uint32_t index) {
        // Local(2) raises the count to 3, and a later Local(0) leaves it there.
        if (index + 1 > script.locals_count) script.locals_count = index + 1;
        return Add(ScriptTokenType::Local, 0, index, 0);
    }
    uint32_t FlagWord() { return Add(ScriptTokenType::FlagWord, Text("Flag"), 0, 0); }
    uint32_t StringWord(const char* name) {
        return Add(ScriptTokenType::StringVariableWord, Text(name), 0, 0);
    }
    // Flag[index] / GlobalFlag[index] / String[index] / GlobalString[index] with a constant index.
    uint32_t Flag(int32_t index, bool global = false) {
        // Int(index) also appends a literal token. The variable token shares only its data offset,
        // so the two have different indices.
        return Add(ScriptTokenType::FlagVariable, Text(global ? "GlobalFlag" : "Flag"), 0,
                   script.tokens[Int(index)].value);
    }
    uint32_t String(int32_t index, bool global = false) {
        return Add(ScriptTokenType::StringVariable, Text(global ? "GlobalString" : "String"), 0,
                   script.tokens[Int(index)].value);
    }

    // Appends code words.
    ScriptBuilder& Emit(std::initializer_list<uint32_t> words) {
        script.code.insert(script.code.end(), words);
        return *this;
    }
    // A command statement: command token, count, arguments.
    ScriptBuilder& Statement(uint32_t command, std::vector<uint32_t> args) {
        script.code.push_back(command);
        script.code.push_back(static_cast<uint32_t>(args.size()));
        script.code.insert(script.code.end(), args.begin(), args.end());
        return *this;
    }
    uint32_t Here() const { return static_cast<uint32_t>(script.code.size()); }
    void SetSlot(uint32_t word_token, int32_t slot) {
        // The slot is overwritten in place, so a forward label can be made first and given Here()
        // once its position is known.
        script.WriteData32(script.tokens[word_token].value, slot);
    }

    CompiledScript script;

private:
    uint32_t Text(const char* s) {
        const uint32_t at = static_cast<uint32_t>(script.data.size());
        // The + 1 copies the terminating zero, so "Flag" takes five bytes.
        script.data.insert(script.data.end(), s, s + std::strlen(s) + 1);
        return at;
    }
    uint32_t Number(int32_t v) {
        const uint32_t at = static_cast<uint32_t>(script.data.size());
        const uint32_t u = static_cast<uint32_t>(v);
        // Low byte first: 258 becomes 02 01 00 00.
        for (int i = 0; i < 4; ++i) script.data.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return at;
    }
    uint32_t Add(ScriptTokenType type, uint32_t name, uint32_t value, uint32_t extra) {
        script.tokens.push_back({static_cast<uint32_t>(type), name, value, extra});
        return static_cast<uint32_t>(script.tokens.size() - 1);
    }
};

}  // namespace mirt::test
