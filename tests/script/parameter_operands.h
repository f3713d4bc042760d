#pragma once
// Fills a ParameterArea by hand, as the executor would bind a statement's operands. The
// operands are kept by value; area() binds them to this object's own storage, so copies
// are safe (each binds its own).
#include <string>
#include <vector>

#include "script/parameter_area.h"

namespace mirt::test {

class Operands {
public:
    Operands& N(int32_t v) { return Add({ParameterKind::Number, 4, v, {}}); }
    Operands& Op(const char* word) { return Add({ParameterKind::Text, 1, 0, word}); }
    Operands& T(const char* text, uint8_t type = 5) { return Add({ParameterKind::Text, type, 0, text}); }
    // A parameter of a type that binds nothing (a bare Flag word, an unset text variable...).
    Operands& Null(uint8_t type) { return Add({ParameterKind::Null, type, 0, {}}); }

    int count() const { return static_cast<int>(operands_.size()); }
    ParameterArea& area() {
        cells_.assign(operands_.size(), 0);
        area_ = ParameterArea{};
        for (size_t i = 0; i < operands_.size(); ++i) {
            const Operand& s = operands_[i];
            const int at = static_cast<int>(i);
            if (s.kind == ParameterKind::Number) {
                cells_[i] = s.number;
                area_.SetNumber(at, s.type, &cells_[i]);
            } else if (s.kind == ParameterKind::Text) {
                area_.SetText(at, s.type, s.text.c_str());
            } else {
                area_.SetNull(at, s.type);
            }
        }
        return area_;
    }

private:
    struct Operand {
        ParameterKind kind;
        uint8_t type;
        int32_t number;
        std::string text;
    };
    Operands& Add(Operand s) {
        operands_.push_back(std::move(s));
        return *this;
    }
    std::vector<Operand> operands_;
    std::vector<int32_t> cells_;
    ParameterArea area_;
};

}  // namespace mirt::test
