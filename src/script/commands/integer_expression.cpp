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

// One element of the postfix sequence: an operand (op == 0) or an operator.
struct PostfixItem {
    char op;
    int32_t value;
};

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
    // Every parameter adds at most one item, plus the leading 0.
    std::array<PostfixItem, ParameterArea::kCapacity + 1> output;
    std::array<char, ParameterArea::kCapacity> operators;
    int out_count = 0, op_count = 0;
    output[out_count++] = {0, 0};

    for (int i = 0; i < count; ++i) {
        const uint32_t type = params.TokenType(i);
        if (IsNumberTokenType(type)) {
            output[out_count++] = {0, params.Number(i)};
            continue;
        }
        if (type != kWordTokenType) continue;
        const char* word = params[i].text;
        const char op = word ? word[0] : '\0';
        const int prec = Precedence(op);
        if (prec == 0) continue;
        while (op_count > 0 && Precedence(operators[op_count - 1]) >= prec) {
            output[out_count++] = {operators[--op_count], 0};
        }
        operators[op_count++] = op;
    }
    while (op_count > 0) output[out_count++] = {operators[--op_count], 0};

    std::array<int32_t, ParameterArea::kCapacity + 1> stack;
    int depth = 0;
    for (int i = 0; i < out_count; ++i) {
        const PostfixItem& item = output[i];
        if (item.op == 0) {
            stack[depth++] = item.value;
            continue;
        }
        const int32_t b = depth > 0 ? stack[--depth] : 0;
        const int32_t a = depth > 0 ? stack[--depth] : 0;
        stack[depth++] = ApplyIntegerOperator(item.op, a, b);
    }
    return depth > 0 ? stack[depth - 1] : 0;
}

}  // namespace mirt
