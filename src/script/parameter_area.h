#pragma once
// The parameters of one command statement, bound by the executor before the handler runs.
// Each parameter keeps its kind beside its pointer, so a handler that reads a number where a
// text was given (or the other way round) gets a defined, harmless answer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mirt {

enum class ParameterKind : uint8_t { Null = 0, Number = 1, Text = 2 };

struct Parameter {
    ParameterKind kind = ParameterKind::Null;
    uint8_t token_type = 0;     // the ScriptTokenType of the bound token; 0 when none was bound
    uint32_t length = 0;        // Text: the bytes of the text before its terminating zero
    int32_t* number = nullptr;  // Number: the 32-bit cell; a Word (label) also gets its slot here
    const char* text = nullptr; // Text: zero-terminated code page 932 bytes
};

class ParameterArea {
public:
    static constexpr int kCapacity = 128;

    // Back to all-null parameters (only the entries bound since the last clear are touched).
    void Clear() { ClearFrom(0); }
    // Parameters n and later back to null (a statement that has just bound 0 to n - 1).
    void ClearFrom(int n) {
        for (int i = n; i < bound_; ++i) params_[static_cast<size_t>(i)] = Parameter{};
        if (bound_ > n) bound_ = n;
    }

    // Parameters are counted from 0 (parameter 1 of a statement is index 0). Indexes outside
    // the area read as null parameters.
    const Parameter& operator[](int i) const {
        return (i >= 0 && i < kCapacity) ? params_[static_cast<size_t>(i)] : kNull;
    }
    // The parameter i (0 <= i < kCapacity) for binding.
    Parameter& At(int i) {
        if (i >= bound_) bound_ = i + 1;
        return params_[static_cast<size_t>(i)];
    }

    // The number of parameter i; 0 for a null parameter or a text.
    int32_t Number(int i) const {
        const Parameter& p = (*this)[i];
        return (p.kind == ParameterKind::Number && p.number) ? *p.number : 0;
    }
    // The number cell of parameter i, or null when it is not a number.
    int32_t* NumberCell(int i) const {
        const Parameter& p = (*this)[i];
        return p.kind == ParameterKind::Number ? p.number : nullptr;
    }
    // The text of parameter i; the empty text for a null parameter or a number.
    const char* Text(int i) const {
        const Parameter& p = (*this)[i];
        return (p.kind == ParameterKind::Text && p.text) ? p.text : "";
    }
    bool IsNumber(int i) const { return (*this)[i].kind == ParameterKind::Number; }
    bool IsText(int i) const { return (*this)[i].kind == ParameterKind::Text; }
    bool IsNull(int i) const { return (*this)[i].kind == ParameterKind::Null; }
    uint8_t TokenType(int i) const { return (*this)[i].token_type; }

    void SetNumber(int i, uint8_t type, int32_t* cell) {
        At(i) = Parameter{cell ? ParameterKind::Number : ParameterKind::Null, type, 0, cell, nullptr};
    }
    // A text of `length` bytes before its zero.
    void SetText(int i, uint8_t type, const char* text, uint32_t length) {
        At(i) = Parameter{text ? ParameterKind::Text : ParameterKind::Null, type, text ? length : 0, nullptr, text};
    }
    void SetText(int i, uint8_t type, const char* text) {
        SetText(i, type, text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
    }
    void SetNull(int i, uint8_t type) { At(i) = Parameter{ParameterKind::Null, type, 0, nullptr, nullptr}; }

private:
    static constexpr Parameter kNull{};
    std::array<Parameter, kCapacity> params_{};
    int bound_ = 0;
};

}  // namespace mirt
