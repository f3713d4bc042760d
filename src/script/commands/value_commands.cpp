/*
 * Computes the values that scripts assign: copies, joined texts and integer expressions, random
 * numbers, scaled trigonometry and text conversions. CommandAssign chooses its path by the type of
 * the first token, CommandRandom turns its parameters into a range size for RandomBelow, and the
 * three trigonometric commands share one helper. Two results must be kept apart: std::nullopt
 * means no value at all, while MakeEmpty is a value of the empty kind. Apart from
 * CommandFlagReset, the commands leave the engine state alone.
 */
#include "script/commands/value_commands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/crt.h"
#include "script/commands/integer_expression.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/script_token_kinds.h"
#include "script/text_output.h"
#include "shell/random_range.h"

namespace mirt {

namespace {

// A leading sign arrives as a word token of its own, not as part of a number, so CommandAssign
// would not otherwise see that an expression begins.
bool StartsWithSign(const ParameterArea& params, uint8_t first_type) {
    if (first_type != kWordTokenType) return false;
    const char* word = params[0].text;
    return word && (word[0] == '-' || word[0] == '+');
}

}  // namespace

std::optional<ScriptValue> CommandAssign(EngineState&, int32_t argc, ParameterArea& params) {
    if (argc <= 0) return std::nullopt;
    const uint8_t first_type = params.TokenType(0);
    // A single parameter is passed on as it is, without the evaluator.
    if (argc == 1) {
        if (IsNumberTokenType(first_type)) return ScriptValue::MakeNumber(params.Number(0));
        if (IsTextTokenType(first_type)) {
            if (!params.IsText(0)) return std::nullopt;  // an unset text variable gives nothing
            return ScriptValue::MakeText(params.Text(0));
        }
        return ScriptValue::MakeEmpty();
    }
    if (IsTextTokenType(first_type)) {
        std::string joined;
        // Only text tokens are joined and the others are passed over, so "A" + "B" gives "AB".
        for (int i = 0; i < argc; ++i) {
            if (IsTextTokenType(params.TokenType(i))) joined += params.Text(i);
        }
        // A join that comes out empty gives no value, while a single empty text that is set is
        // returned as a text.
        if (joined.empty()) return std::nullopt;
        return ScriptValue{ScriptValueKind::Text, 0, std::move(joined)};
    }
    // An expression may also begin with its sign (-Flag[1], -7 / 2): the evaluator's
    // leading 0 makes that work.
    if (IsNumberTokenType(first_type) || StartsWithSign(params, first_type)) {
        return ScriptValue::MakeNumber(EvaluateIntegerExpression(params, argc));
    }
    // A first token that is neither text, number nor sign gives an empty value.
    return ScriptValue::MakeEmpty();
}

// Draws a number from 0 to m - 1, or 0 when m is not positive. The range size decides how many
// calls of Rand are combined.
int64_t RandomBelow(int64_t m) {
    if (m <= 0) return 0;
    if (m <= platform::kRandMax) {
        // A plain remainder would favour small results, so draws at or above the largest usable
        // multiple of m are thrown away. With a kRandMax of 32767 and m = 10 the limit is 32760,
        // and each digit then comes from 3276 draws.
        const int limit = platform::kRandMax - static_cast<int>(platform::kRandMax % m);
        int draw;
        do draw = platform::Rand(); while (draw >= limit);
        return draw % m;
    }
    if (m < 0x3FFFFFFF) {
        // Two draws combined, the first one in the high half.
        return RandomRange(0, static_cast<int32_t>(m - 1));
    }
    // Ranges beyond that (up to 2^32 values) take three draws of 15 bits.
    constexpr int64_t kSpan = int64_t{1} << 45;
    // The same rejection over 45 bits. For m = 2^32 the remainder is 0, so the limit equals kSpan
    // and no draw is repeated.
    const int64_t limit = kSpan - kSpan % m;
    int64_t r;
    do {
        r = (static_cast<int64_t>(platform::Rand()) << 30) |
            (static_cast<int64_t>(platform::Rand()) << 15) | platform::Rand();
    } while (r >= limit);
    return r % m;
}

std::optional<ScriptValue> CommandRandom(EngineState&, int32_t argc, ParameterArea& params) {
    if (argc == 0) return ScriptValue::MakeNumber(platform::Rand());
    // A reversed range draws over its size as the remainder of a negative divisor does.
    if (argc == 1) {
        // The parameter itself can be drawn: 5 gives m = 6 and results 0 to 5. The sum is made in
        // 64 bits because adding 1 to the largest int32_t would overflow. For -1, m is 0 and so is
        // the result.
        const int64_t m = static_cast<int64_t>(params.Number(0)) + 1;
        return ScriptValue::MakeNumber(static_cast<int32_t>(RandomBelow(m < 0 ? -m : m)));
    }
    if (argc == 2) {
        const int64_t low = params.Number(0), high = params.Number(1);
        // Computed in 64 bits, since the distance between two int32_t values may not fit in 32.
        const int64_t m = high - low + 1;
        // Happens when the first number is exactly one above the second, such as 5 and 4.
        if (m == 0) return ScriptValue::MakeNumber(0);
        const int64_t r = RandomBelow(m < 0 ? -m : m) + low + 1;
        return ScriptValue::MakeNumber(static_cast<int32_t>(static_cast<uint32_t>(r)));
    }
    return ScriptValue::MakeEmpty();
}

// Returns the function's value in thousandths. The factor is 3.141592 / 180, slightly below the
// exact one, so the sine of 30 degrees comes to about 499.9999; adding 0.4 before the cut gives
// 500 instead of 499.
int32_t ScaledTrigonometry(double (*f)(double), int32_t degrees) {
    const double scaled = std::trunc(f(degrees * 0.01745328888888889) * 1000.0 + 0.4);
    // Written as a negated range test so that NaN, which fails every comparison, is caught too;
    // casting such values would be undefined. The tangent of 90 degrees comes to about 3.06
    // billion here, too large for int32_t, and gives INT32_MIN.
    if (!(scaled >= static_cast<double>(INT32_MIN) && scaled <= static_cast<double>(INT32_MAX))) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(scaled);
}

namespace {

// Any count but one gives no value, not 0.
std::optional<ScriptValue> Trigonometry(double (*f)(double), int32_t argc, const ParameterArea& params) {
    if (argc != 1) return std::nullopt;
    return ScriptValue::MakeNumber(ScaledTrigonometry(f, params.Number(0)));
}

// The standard functions are overloaded; these wrappers each have the single signature that the
// function pointer needs.
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }

}  // namespace

std::optional<ScriptValue> CommandSin(EngineState&, int32_t argc, ParameterArea& params) {
    return Trigonometry(Sin, argc, params);
}
std::optional<ScriptValue> CommandCos(EngineState&, int32_t argc, ParameterArea& params) {
    return Trigonometry(Cos, argc, params);
}
std::optional<ScriptValue> CommandTan(EngineState&, int32_t argc, ParameterArea& params) {
    return Trigonometry(Tan, argc, params);
}

// Counts bytes, not characters, so a character stored in two bytes adds 2.
std::optional<ScriptValue> CommandStringLength(EngineState&, int32_t argc, ParameterArea& params) {
    if (argc < 1) return ScriptValue::MakeNumber(0);
    return ScriptValue::MakeNumber(static_cast<int32_t>(std::strlen(params.Text(0))));
}

std::optional<ScriptValue> CommandNumberToString(EngineState&, int32_t argc, ParameterArea& params) {
    if (argc < 1) return std::nullopt;
    return ScriptValue::MakeText(std::to_string(params.Number(0)));
}

// Sets each flag to 0 without changing how many there are, then clears the history as well.
std::optional<ScriptValue> CommandFlagReset(EngineState& engine, int32_t, ParameterArea&) {
    std::fill(engine.flags.begin(), engine.flags.end(), 0);
    ClearHistory(engine);
    return std::nullopt;
}

}  // namespace mirt
