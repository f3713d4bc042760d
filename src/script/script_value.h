#pragma once
// A value computed by a script command: nothing, a 32-bit number or an owned text.
#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

enum class ScriptValueKind : int32_t { Empty = 0, Number = 1, Text = 2 };

struct ScriptValue {
    ScriptValueKind kind = ScriptValueKind::Empty;
    int32_t number = 0;  // an empty value still carries 0, which a number target receives
    std::string text;    // code page 932, meaningful only for ScriptValueKind::Text

    static ScriptValue MakeEmpty() { return {}; }
    static ScriptValue MakeNumber(int32_t n) { return {ScriptValueKind::Number, n, {}}; }
    static ScriptValue MakeText(std::string_view t) {
        return {ScriptValueKind::Text, 0, std::string(t)};
    }

    bool IsEmpty() const { return kind == ScriptValueKind::Empty; }
    bool IsNumber() const { return kind == ScriptValueKind::Number; }
    bool IsText() const { return kind == ScriptValueKind::Text; }

    // Back to an empty value with the number 0; the text is released.
    void Clear() {
        kind = ScriptValueKind::Empty;
        number = 0;
        std::string().swap(text);
    }
};

}  // namespace mirt
