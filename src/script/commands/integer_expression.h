#pragma once
// The integer expression of an assignment: operands and operator words in statement order,
// evaluated with precedence (% * / over + - over < = >), all left-associative.
#include <cstdint>

namespace mirt {

class ParameterArea;

// Evaluates parameters 0 .. count-1. Number-type parameters are operands (a null one is 0);
// Word parameters whose first byte is one of % * / + - < = > are operators; the rest is
// skipped. A leading 0 operand makes a leading sign work; a missing operand counts as 0.
int32_t EvaluateIntegerExpression(const ParameterArea& params, int count);

// True for the first byte of an operator word: % * / + - < = >.
constexpr bool IsIntegerOperator(char c) {
    return c == '%' || c == '*' || c == '/' || c == '+' || c == '-' || c == '<' || c == '=' || c == '>';
}

// One operator applied with 32-bit wrapping; "/" and "%" by 0 (or of 0) give 0.
int32_t ApplyIntegerOperator(char op, int32_t a, int32_t b);

}  // namespace mirt
