/*
 * Feeds hand-built operand lists to the integer evaluator and the value commands, then compares
 * what comes back. An Operands object plays the part of a command's parameters: its builder calls
 * append numbers, texts, operators or null entries, and area() and count() hand them over. The
 * command tests share a fixture that supplies the engine and the config. They keep three kinds of
 * result apart: a number or text, an empty value, and no value at all. The random tests depend on
 * call order, because draws advance one seeded generator.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "engine_fixture.h"
#include "parameter_operands.h"
#include "platform/crt.h"
#include "script/commands/integer_expression.h"
#include "script/commands/value_commands.h"
#include "support/reference_rand.h"

namespace mirt {
namespace {

using test::Operands;

using test::ReferenceRand;

struct ExpressionCase {
    const char* what;
    Operands operands;
    int32_t expected;
};

TEST(IntegerExpression, PrecedenceAssociativitySignsAndEdges) {
    std::vector<ExpressionCase> cases;
    auto add = [&](const char* what, Operands o, int32_t expected) { cases.push_back({what, std::move(o), expected}); };
    // Multiplication binds tighter: 3*4 = 12, then 2+12 = 14. Plain left-to-right evaluation would
    // give 20.
    add("2+3*4", Operands().N(2).Op("+").N(3).Op("*").N(4), 14);
    add("10-4-3 is left-associative", Operands().N(10).Op("-").N(4).Op("-").N(3), 3);
    // Grouped from the left: 100/10 = 10, then 10/5 = 2. Grouping from the right would give 50.
    add("100/10/5", Operands().N(100).Op("/").N(10).Op("/").N(5), 2);
    add("7/0", Operands().N(7).Op("/").N(0), 0);
    add("0/7", Operands().N(0).Op("/").N(7), 0);
    add("7%0", Operands().N(7).Op("%").N(0), 0);
    add("0-5", Operands().N(0).Op("-").N(5), -5);
    add("leading minus", Operands().Op("-").N(5), -5);
    // A minus with no operand before it takes 0 as its left side, so this is 3*0-2 = -2 and not
    // -6.
    add("3*-2 through the leading 0", Operands().N(3).Op("*").Op("-").N(2), -2);
    add("1<2=1", Operands().N(1).Op("<").N(2).Op("=").N(1), 1);
    add("2>1", Operands().N(2).Op(">").N(1), 1);
    add("-1<0 is signed", Operands().N(-1).Op("<").N(0), 1);
    add("1+1=2", Operands().N(1).Op("+").N(1).Op("=").N(2), 1);
    add("-7/2 truncates", Operands().N(-7).Op("/").N(2), -3);
    add("-7%2 keeps the sign of a", Operands().N(-7).Op("%").N(2), -1);
    add("7%-2", Operands().N(7).Op("%").N(-2), 1);
    // The product is 2^32, whose low 32 bits are 0. In the next case the low bits are 0xFFFFFFFE,
    // which reads as -2.
    add("65536*65536 wraps", Operands().N(65536).Op("*").N(65536), 0);
    add("0x7FFFFFFF*2 wraps", Operands().N(INT32_MAX).Op("*").N(2), -2);
    add("INT32_MAX+1 wraps", Operands().N(INT32_MAX).Op("+").N(1), INT32_MIN);
    // The quotient 2^31 does not fit int32_t, and plain C++ division is undefined for this pair,
    // so the evaluator must not simply divide. The wrapped quotient is expected here and 0 for the
    // remainder below.
    add("INT32_MIN/-1", Operands().N(INT32_MIN).Op("/").N(-1), INT32_MIN);
    add("INT32_MIN%-1", Operands().N(INT32_MIN).Op("%").N(-1), 0);
    // "+=" acts as a plain +, so 6+2 = 8.
    add("only the first byte of a word counts", Operands().N(6).Op("+=").N(2), 8);
    add("other words and texts are skipped", Operands().N(6).Op("label").T("x").Op("-").N(2), 4);
    add("a null number is 0", Operands().Null(6).Op("+").N(4), 4);
    add("a lone operator", Operands().Op("*"), 0);
    // Neither * has a right operand, so this is 2*0*0 = 0. In the same way 5++ becomes 5+0+0 = 5.
    add("2**: missing operands are 0", Operands().N(2).Op("*").Op("*"), 0);
    add("5++", Operands().N(5).Op("+").Op("+"), 5);
    add("two operands without operator", Operands().N(3).N(4), 4);
    for (auto& c : cases) {
        EXPECT_EQ(EvaluateIntegerExpression(c.operands.area(), c.operands.count()), c.expected) << c.what;
    }
}

class ValueCommands : public test::EngineFixture {};

// A number or a leading minus selects the integer expression, and a text selects concatenation. A
// caller must test the result itself before its type, since "no value" and "an empty value" are
// different outcomes.
TEST_F(ValueCommands, AssignmentChoosesItsModeByTheFirstParameter) {
    {
        Operands o;
        o.N(42);
        auto v = CommandAssign(*engine, o.count(), o.area());
        ASSERT_TRUE(v && v->IsNumber());
        EXPECT_EQ(v->number, 42);
    }
    {
        Operands o;
        o.T("abc");
        auto v = CommandAssign(*engine, o.count(), o.area());
        ASSERT_TRUE(v && v->IsText());
        EXPECT_EQ(v->text, "abc");
    }
    {
        Operands o;  // an unset tempglobalstring: no value at all
        o.Null(7);
        EXPECT_FALSE(CommandAssign(*engine, o.count(), o.area()));
    }
    {
        Operands o;  // an unassigned local: an empty value
        o.Null(10);
        auto v = CommandAssign(*engine, o.count(), o.area());
        ASSERT_TRUE(v);
        EXPECT_TRUE(v->IsEmpty());
    }
    {
        Operands o;  // concatenation skips number operands and operator words
        o.T("ab").Op("+").N(7).Op("+").T("cd", 9).Null(7);
        auto v = CommandAssign(*engine, o.count(), o.area());
        ASSERT_TRUE(v && v->IsText());
        EXPECT_EQ(v->text, "abcd");
    }
    {
        Operands o;  // nothing joined: no value
        o.T("").Op("+").T("");
        EXPECT_FALSE(CommandAssign(*engine, o.count(), o.area()));
    }
    {
        Operands o;  // a first parameter of another type
        o.Op("*").N(1);
        auto v = CommandAssign(*engine, o.count(), o.area());
        ASSERT_TRUE(v);
        EXPECT_TRUE(v->IsEmpty());
    }
    {
        Operands o;  // an expression that begins with its sign
        // 7/2 = 3 is taken first and then subtracted from the implied 0, giving -3.
        o.Op("-").N(7).Op("/").N(2);
        auto v = CommandAssign(*engine, o.count(), o.area());
        ASSERT_TRUE(v && v->IsNumber());
        EXPECT_EQ(v->number, -3);
    }
}

TEST_F(ValueCommands, RandomKeepsTheRuntimeSequenceForSmallRanges) {
    platform::Srand(1234);
    // The reference starts from the same seed and has to be advanced exactly as often as the
    // command draws. One extra or missing draw shifts every later comparison.
    ReferenceRand ref{1234};
    Operands none;
    EXPECT_EQ(CommandRandom(*engine, 0, none.area())->number, ref.Next());

    Operands nine;
    nine.N(9);  // 0 .. 9
    for (int i = 0; i < 200; ++i) {
        // 32767 % 10 = 7, so limit is 32760 and draws from 32760 up are thrown away. The 32760
        // draws left split evenly, 3276 for each last digit.
        const int m = 10, limit = 32767 - 32767 % m;
        int draw;
        do draw = ref.Next(); while (draw >= limit);
        ASSERT_EQ(CommandRandom(*engine, 1, nine.area())->number, draw % m);
    }

    Operands one_to_three;
    // With two parameters both bounds move up by one, so 1 and 3 give 2 to 4, while a single
    // parameter is used unshifted as the upper bound.
    one_to_three.N(1).N(3);  // low + 1 .. high + 1
    std::set<int32_t> seen;
    for (int i = 0; i < 300; ++i) seen.insert(CommandRandom(*engine, 2, one_to_three.area())->number);
    EXPECT_EQ(seen, (std::set<int32_t>{2, 3, 4}));
}

TEST_F(ValueCommands, RandomEndsForEveryRange) {
    platform::Srand(99);
    struct Case { std::vector<int32_t> args; int64_t low, high; };
    // The bounds are those of the result, after the shift by one. For {5, 1} the count 1-5+1 = -3
    // is taken as 3 values starting at 5+1, hence 6 to 8. The widest case spans 2^32-2 values,
    // more than a signed 32-bit count can hold.
    const std::vector<Case> cases = {
        {{-1}, 0, 0},                        // a range of 0 values
        {{4, 3}, 0, 0},                      // high = low - 1
        {{32767}, 0, 32767},                 // 32768 values: two draws
        {{100000}, 0, 100000},
        {{INT32_MAX}, 0, INT32_MAX},         // 2^31 values
        {{INT32_MIN + 1, INT32_MAX - 1}, INT32_MIN + 2, INT32_MAX},
        {{5, 1}, 6, 8},                      // a reversed range of 3 values
    };
    for (const auto& c : cases) {
        Operands o;
        for (int32_t a : c.args) o.N(a);
        // Repeating the draw also shows that the command returns for each range. A redraw loop
        // that accepted nothing would hang here.
        for (int i = 0; i < 50; ++i) {
            auto v = CommandRandom(*engine, o.count(), o.area());
            ASSERT_TRUE(v && v->IsNumber());
            EXPECT_GE(v->number, c.low);
            EXPECT_LE(v->number, c.high);
        }
    }
    Operands three;
    three.N(1).N(2).N(3);
    EXPECT_TRUE(CommandRandom(*engine, 3, three.area())->IsEmpty());
}

TEST_F(ValueCommands, TrigonometryInThousandths) {
    struct Case { decltype(&CommandSin) f; int32_t degrees; int32_t expected; };
    // Results are whole thousandths and need not be rounded to the ideal value: 270 degrees gives
    // -999. The tangent at 90 and -90 is too large for int32_t and gives INT32_MIN for both signs.
    const Case cases[] = {
        {CommandSin, 90, 1000}, {CommandCos, 90, 0},     {CommandSin, 270, -999},
        {CommandSin, 0, 0},     {CommandCos, 0, 1000},   {CommandSin, 30, 500},
        {CommandTan, 45, 1000}, {CommandTan, 90, INT32_MIN}, {CommandTan, -90, INT32_MIN},
    };
    for (const auto& c : cases) {
        Operands o;
        o.N(c.degrees);
        auto v = c.f(*engine, 1, o.area());
        ASSERT_TRUE(v && v->IsNumber());
        EXPECT_EQ(v->number, c.expected) << c.degrees;
    }
    Operands none;
    EXPECT_FALSE(CommandSin(*engine, 0, none.area()));
    // A function that returns NaN ends in the same INT32_MIN as an out-of-range result.
    EXPECT_EQ(ScaledTrigonometry([](double) { return std::nan(""); }, 1), INT32_MIN);
}

TEST_F(ValueCommands, StringLengthNumberToStringAndFlagReset) {
    Operands text;
    // The z also ends the hex escape; a letter from a to f in its place would be read as part of
    // \xa0. The bytes are 61 82 A0 7A, so the length is 4.
    text.T("a\x82\xa0z");  // a double-byte character counts 2
    EXPECT_EQ(CommandStringLength(*engine, 1, text.area())->number, 4);
    Operands number;
    // A number has length 0, not its digit count of 5.
    number.N(12345);
    EXPECT_EQ(CommandStringLength(*engine, 1, number.area())->number, 0);
    Operands none;
    EXPECT_EQ(CommandStringLength(*engine, 0, none.area())->number, 0);

    Operands negative;
    negative.N(-42);
    EXPECT_EQ(CommandNumberToString(*engine, 1, negative.area())->text, "-42");
    Operands null_number;
    null_number.Null(6);
    EXPECT_EQ(CommandNumberToString(*engine, 1, null_number.area())->text, "0");
    EXPECT_FALSE(CommandNumberToString(*engine, 0, none.area()));

    // The first and last flags are set to show that the reset covers both ends of the array, while
    // the global flags in the config must survive it.
    engine->flags[0] = 5;
    engine->flags[65535] = 6;
    config->global_flag[3] = 7;
    engine->history_head = 3;
    engine->history_tail = 9;
    engine->pending_voice_names = "v001";
    EXPECT_FALSE(CommandFlagReset(*engine, 0, none.area()));
    EXPECT_EQ(engine->flags[0], 0);
    EXPECT_EQ(engine->flags[65535], 0);
    EXPECT_EQ(config->global_flag[3], 7);
    EXPECT_EQ(engine->history_head, 0);  // the history goes with the flags
    EXPECT_EQ(engine->history_tail, 0);
    EXPECT_FALSE(engine->pending_voice_names);
}

}  // namespace
}  // namespace mirt
