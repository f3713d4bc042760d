#include "script/commands/integer_expression.h"

#include <array>
#include <climits>

#include "script/parameter_area.h"
#include "script/script_token_kinds.h"

namespace mirt {
namespace {

int Precedence(char op) {
    switch (op) {
        case '%': case '*': case '/': return 9;
        case '+': case '-': return 8;
        case '<': case '=': case '>': return 7;
        default: return 0;
    }
}

// The operator of a Word parameter (its first byte), or 0 when it is none.
char OperatorOf(const Parameter& p) {
    const char op = p.text ? p.text[0] : '\0';
    return Precedence(op) != 0 ? op : '\0';
}

}  // namespace

int32_t ApplyIntegerOperator(char op, int32_t a, int32_t b) {
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (op) {
        case '+': return static_cast<int32_t>(ua + ub);
        case '-': return static_cast<int32_t>(ua - ub);
        case '*': return static_cast<int32_t>(ua * ub);
        case '/':
            if (a == 0 || b == 0) return 0;
            if (a == INT32_MIN && b == -1) return INT32_MIN;
            return a / b;
        case '%':
            if (a == 0 || b == 0 || b == -1) return 0;
            return a % b;
        case '<': return a < b ? 1 : 0;
        case '>': return a > b ? 1 : 0;
        case '=': return a == b ? 1 : 0;
        default: return 0;
    }
}

int32_t EvaluateIntegerExpression(const ParameterArea& params, int count) {
    if (count > ParameterArea::kCapacity) count = ParameterArea::kCapacity;
    // The common "a op b": what the general evaluation below gives for it.
    if (count == 3 && IsNumberTokenType(params.TokenType(0)) && params.TokenType(1) == kWordTokenType &&
        IsNumberTokenType(params.TokenType(2))) {
        if (const char op = OperatorOf(params[1])) return ApplyIntegerOperator(op, params.Number(0), params.Number(2));
    }

    // The conversion to postfix with an operator stack and the evaluation of the postfix
    // sequence, in one pass: each item is evaluated as soon as the conversion would append
    // it to the postfix output, which gives the same values in the same order.
    std::array<int32_t, ParameterArea::kCapacity + 1> values;
    std::array<char, ParameterArea::kCapacity> operators;
    int depth = 0, op_count = 0;
    values[depth++] = 0;  // the leading 0 of the output
    auto apply = [&](char op) {
        const int32_t b = depth > 0 ? values[--depth] : 0;
        const int32_t a = depth > 0 ? values[--depth] : 0;
        values[depth++] = ApplyIntegerOperator(op, a, b);
    };
    for (int i = 0; i < count; ++i) {
        const uint32_t type = params.TokenType(i);
        if (IsNumberTokenType(type)) {
            values[depth++] = params.Number(i);
            continue;
        }
        if (type != kWordTokenType) continue;
        const char op = OperatorOf(params[i]);
        if (op == 0) continue;
        const int prec = Precedence(op);
        while (op_count > 0 && Precedence(operators[op_count - 1]) >= prec) apply(operators[--op_count]);
        operators[op_count++] = op;
    }
    while (op_count > 0) apply(operators[--op_count]);
    return depth > 0 ? values[depth - 1] : 0;
}

}  // namespace mirt
