// The six source checks: the exact box texts, line numbers and buttons, and what passes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/ui.h"
#include "script/compiled_script.h"
#include "script/compiler/script_compiler.h"
#include "script/compiler/source_checks.h"

namespace mirt {
namespace {

using platform::kAnswerCancel;
using platform::kAnswerRetry;

constexpr uint32_t kOkStop = platform::kBoxOk | platform::kBoxIconStop;
constexpr uint32_t kRetryStop = platform::kBoxRetryCancel | platform::kBoxIconStop;

// Expected texts are written here in UTF-8 and compared as the CP932 bytes the boxes carry.
std::string Cp(const std::string& utf8) { return platform::Utf8ToCp932(utf8); }

struct Box {
    std::string text_utf8;
    uint32_t style;
};

struct CheckCase {
    const char* name;
    std::string source;  // CP932 bytes
    std::vector<int> answers;
    std::vector<Box> boxes;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }


// The three lines shared by the bracket boxes.
std::string Counts(const std::string& count, const std::string& line, const std::string& text) {
    return "\nSymmetry Difference Count:[" + count + "]\nLine:                     [" + line +
           "]\nString:                   [" + text + "]";
}

const std::string kFullWidthSpace = "\x81\x40";

std::vector<CheckCase> Cases() {
    return {
        {"QuoteOpenOverTwoLinesRetried",
         "x\nStrOut(\"a\nb\nc\")",
         {kAnswerRetry, kAnswerRetry},
         {{"Quotation Symmetry Error（クォーテーション対応エラー）\nLine:  [           2]\nString:[b\nc\")]", kRetryStop},
          {"Quotation Symmetry Error（クォーテーション対応エラー）\nLine:  [           3]\nString:[c\")]", kRetryStop}}},
        {"QuoteCancelStops",
         "StrOut(\"a\nb\nc\")",
         {kAnswerCancel},
         {{"Quotation Symmetry Error（クォーテーション対応エラー）\nLine:  [           1]\nString:[b\nc\")]", kRetryStop}}},
        {"ParenthesisInsideStringCounts",
         "x\nStrOut(\"(\")\ny",
         {},
         {{"Parenthesis Symmetry Error（括弧()対応エラー）" + Counts("           1", "           1", "StrOut(\"(\")\ny"),
           kOkStop}}},
        {"ParenthesisLeftOverClose",
         "a)\n",
         {},
         {{"Parenthesis Symmetry Error（括弧()対応エラー）" + Counts("          -1", "           0", "a)\n"), kOkStop}}},
        {"FlagBlankBeforeBracket",
         "Flag [1] = 2",
         {},
         {{"Flag Discrimination search Error（Flag識別子エラー []の前に\"Flag\"\"GlobalFlag\"等が見つかりません）" +
               Counts("           1", "           0", "Flag [1] = 2"),
           kOkStop}}},
        {"BracketUnbalanced",
         "a\nFlag[1\n",
         {},
         {{"Parenthesis Symmetry Error（括弧[]対応エラー）" + Counts("           1", "           1", "Flag[1\n"), kOkStop}}},
        {"BraceUnbalanced",
         "{\n{\n}",
         {},
         {{"Parenthesis Symmetry Error（括弧{}対応エラー）" + Counts("           1", "           0", "{\n{\n}"), kOkStop}}},
        {"OperatorPairOnSecondLine",
         "a = 1\nb <= c",
         {},
         {{"Calculation Method Error（計算記号エラー）\nLine:  [           1]\nString:[<=]", kRetryStop}}},
        {"OperatorPairAcrossLineAndComment",
         "x +// c\n= y",
         {},
         {{"Calculation Method Error（計算記号エラー）\nLine:  [           0]\nString:[+=]", kRetryStop}}},
        {"FullWidthSpaceOutsideStringAndComment",
         "a\nStrOut(\"" + kFullWidthSpace + "\") " + kFullWidthSpace + "b // " + kFullWidthSpace + "\r\nc",
         {},
         {{"Double-byte Space Character Error（全角スペースエラー）\nLine:  [           1]\nString:[StrOut(\"　\") 　b // 　]",
           kRetryStop}}},
    };
}

class SourceChecks : public ::testing::TestWithParam<CheckCase> {
protected:
    void SetUp() override { platform::SetPrompts(&prompts_); }
    void TearDown() override { platform::SetPrompts(nullptr); }
    platform::ScriptedPrompts prompts_;
};

TEST_P(SourceChecks, ShowBoxesAndFailTheCompile) {
    const CheckCase& c = GetParam();
    for (int a : c.answers) prompts_.QueueAnswer(a);
    std::string text = c.source;
    CompiledScript out;
    out.code = {7};  // untouched when the compile fails
    EXPECT_FALSE(CompileScript(text.data(), text.size(), out));
    EXPECT_EQ(out.code, std::vector<uint32_t>{7});
    const auto boxes = prompts_.Boxes();
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].text_cp932, Cp(c.boxes[i].text_utf8)) << platform::Cp932ToUtf8(boxes[i].text_cp932);
        EXPECT_EQ(boxes[i].caption_cp932, "Mirt Compiler Error");
        EXPECT_EQ(boxes[i].style, c.boxes[i].style);
        EXPECT_EQ(boxes[i].owner, platform::kNoWindow);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SourceChecks, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SourceChecksPass, TextsThatPassEveryCheck) {
    platform::ScriptedPrompts prompts;
    platform::SetPrompts(&prompts);
    const std::vector<std::string> passing = {
        "Flag[1] = -1 GlobalString[2] = \"x\"",
        "StrOut(\"[\")",                               // strings are skipped by the bracket check
        "// ( { [ <= \"\n",                            // nothing inside a comment is seen
        "MyFlag[1]",                                   // any word ending in Flag qualifies
        "a = 2 * -3",                                  // a sign after an operator
        "StrOut(\"" + kFullWidthSpace + "\")",         // a full-width space inside a string
        "StrOut(\"a\") \"open at the end",             // no line feed after the open quote
        std::string("\0Flag [1] <= {", 13),            // the scan stops at a zero byte
    };
    for (const std::string& source : passing) {
        EXPECT_TRUE(RunSourceChecks(source.data(), source.size())) << source;
    }
    EXPECT_TRUE(prompts.Boxes().empty());
    platform::SetPrompts(nullptr);
}

TEST(SourceChecksPass, RetryOnEveryBoxStillFails) {
    platform::ScriptedPrompts prompts;
    platform::SetPrompts(&prompts);
    const std::string text = "a == b\nc >= d";
    EXPECT_FALSE(CheckOperators(text.data(), text.size()));
    EXPECT_EQ(prompts.Boxes().size(), 2u);  // Retry is the first button and goes on
    platform::SetPrompts(nullptr);
}

// The checks run as one scan over the bytes when a text passes them all: random texts of
// the bytes the checks look at give the same answer and the same boxes as the six checks
// run one after another.
TEST(SourceChecksPass, OneScanAgreesWithTheSixChecks) {
    platform::ScriptedPrompts prompts;
    platform::SetPrompts(&prompts);
    const std::vector<std::string> pieces = {
        "Flag", "GlobalFlag", "String", "GlobalString", "MyFlag", "F", "G", "S", "[", "]", "(", ")", "{", "}",
        "\"", "\n", "\r", "\t", " ", "/", "//", "+", "-", "*", "=", "%", "<", ">", "a", "1", kFullWidthSpace,
        "\x81", "\x82\xa0", "\x81\x5b", ";"};
    uint32_t state = 12345;
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    int passed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const uint32_t count = 1 + next(12);
        for (uint32_t k = 0; k < count; ++k) text += pieces[next(static_cast<uint32_t>(pieces.size()))];
        prompts.Clear();
        const bool six = CheckQuotes(text.data(), text.size()) && CheckParentheses(text.data(), text.size()) &&
                         CheckFlagBrackets(text.data(), text.size()) && CheckBraces(text.data(), text.size()) &&
                         CheckOperators(text.data(), text.size()) && CheckFullWidthSpace(text.data(), text.size());
        const auto six_boxes = prompts.Boxes();
        prompts.Clear();
        ASSERT_EQ(RunSourceChecks(text.data(), text.size()), six) << text;
        const auto boxes = prompts.Boxes();
        ASSERT_EQ(boxes.size(), six_boxes.size()) << text;
        for (size_t b = 0; b < boxes.size(); ++b) ASSERT_EQ(boxes[b].text_cp932, six_boxes[b].text_cp932) << text;
        passed += six ? 1 : 0;
    }
    EXPECT_GT(passed, 1000);  // both kinds of text were tried
    platform::SetPrompts(nullptr);
}

}  // namespace
}  // namespace mirt
