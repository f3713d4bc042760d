// Code words and token tables the compiler produces for the constructs whose shape the
// executor depends on.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "script/compiled_script.h"
#include "script/compiler/script_compiler.h"

namespace mirt {
namespace {

// One token as text: its type and what it holds. Words show their slot; indexed variables
// name the IntegerLiteral token whose value cell holds their index.
std::string DescribeToken(const CompiledScript& s, uint32_t i) {
    static const char* const kTypes[] = {"Cmd", "Word", "NamedNumber", "NamedString", "Int", "Str", "FlagWord",
                                         "StrVarWord", "FlagVar", "StrVar", "Local", "LocalNumber", "LocalString"};
    const ScriptToken& t = s.tokens[i];
    std::string r = kTypes[t.type];
    const char* name = s.TokenName(i);
    switch (t.Type()) {
        case ScriptTokenType::Word:
            return r + " " + name + " @" + std::to_string(s.ReadData32(t.value));
        case ScriptTokenType::IntegerLiteral:
            return r + " " + std::to_string(s.ReadData32(t.value));
        case ScriptTokenType::StringLiteral:
            return r + " \"" + s.DataText(t.value) + "\"";
        case ScriptTokenType::Local:
            return r + " " + std::to_string(t.value);
        case ScriptTokenType::FlagVariable:
        case ScriptTokenType::StringVariable:
            for (uint32_t k = 0; k < s.tokens.size(); ++k) {
                if (s.tokens[k].Type() == ScriptTokenType::IntegerLiteral && s.tokens[k].value == t.extra) {
                    return r + " " + name + "[t" + std::to_string(k) + "]";
                }
            }
            return r + " " + name + "[?]";
        default:
            return r + " " + (name ? name : "");
    }
}

struct GoldenCase {
    const char* source;
    std::vector<uint32_t> code;
    std::vector<std::string> tokens;
    uint32_t locals;
    std::vector<std::string> boxes;  // the first line of each box, in order
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.source; }

class CompilerGolden : public ::testing::TestWithParam<GoldenCase> {
protected:
    void SetUp() override { platform::SetPrompts(&prompts_); }
    void TearDown() override { platform::SetPrompts(nullptr); }
    platform::ScriptedPrompts prompts_;
};

TEST_P(CompilerGolden, ProducesExactCodeAndTokens) {
    const GoldenCase& c = GetParam();
    std::string text = c.source;
    CompiledScript s;
    ASSERT_TRUE(CompileScript(text.data(), text.size(), s));
    EXPECT_TRUE(ValidateCompiledScript(s));
    EXPECT_EQ(s.code, c.code);
    std::vector<std::string> tokens;
    for (uint32_t i = 0; i < s.tokens.size(); ++i) tokens.push_back(DescribeToken(s, i));
    EXPECT_EQ(tokens, c.tokens);
    EXPECT_EQ(s.locals_count, c.locals);
    std::vector<std::string> boxes;
    for (const auto& b : prompts_.Boxes()) {
        EXPECT_EQ(b.caption_cp932, "Mirt Compiler Error");
        EXPECT_EQ(b.style, platform::kBoxOk | platform::kBoxIconStop);
        boxes.push_back(b.text_cp932.substr(0, b.text_cp932.find('\n')));
    }
    EXPECT_EQ(boxes, c.boxes);
}

// "括弧対応エラー" in CP932.
const std::string kBraceError = "\x8A\x87\x8C\xCA\x91\xCE\x89\x9E\x83G\x83\x89\x81[";

INSTANTIATE_TEST_SUITE_P(
    Cases, CompilerGolden,
    ::testing::Values(
        // Assignment with an index on both sides: one statement target, "=", 3, operands.
        GoldenCase{"Flag[1] = Flag[1] + 2",
                   {0, 7, 3, 3, 4, 5},
                   {"FlagVar Flag[t1]", "Int 1", "Int 1", "FlagVar Flag[t2]", "Word + @-1", "Int 2", "Local 0", "Cmd ="},
                   1,
                   {}},
        // A call whose result goes straight into the target.
        GoldenCase{"Flag[3] = Random(5)",
                   {0, 5, 0, 2, 1, 3},
                   {"FlagVar Flag[t1]", "Int 3", "Cmd Random", "Int 5", "Local 0", "Cmd ="},
                   1,
                   {}},
        // A lone variable argument is passed as it is ...
        GoldenCase{"StrOut(Flag[1])",
                   {0, 1, 2},
                   {"Cmd StrOut", "Int 1", "FlagVar Flag[t1]", "Local 0", "Cmd ="},
                   1,
                   {}},
        // ... a sum is assigned to a new local first.
        GoldenCase{"StrOut(Flag[1]+1)",
                   {5, 6, 3, 2, 3, 4, 0, 1, 5},
                   {"Cmd StrOut", "Int 1", "FlagVar Flag[t1]", "Word + @-1", "Int 1", "Local 0", "Cmd ="},
                   1,
                   {}},
        // Inner value into a local, the local into a new cell, 1 into the outer variable.
        GoldenCase{"Flag[Flag[2]] = 1",
                   {3, 4, 1, 2, 5, 4, 1, 3, 0, 4, 1, 6},
                   {"FlagVar Flag[t5]", "Int 2", "FlagVar Flag[t1]", "Local 0", "Cmd =", "Int 0", "Int 1"},
                   1,
                   {}},
        // No separator is needed after a closing parenthesis.
        GoldenCase{"KeyWaitTTELoop()StrOut(\"a\")",
                   {0, 0, 1, 1, 2},
                   {"Cmd KeyWaitTTELoop", "Cmd StrOut", "Str \"a\""},
                   0,
                   {}},
        // Nested calls; the comma after the inner call separates the arguments.
        GoldenCase{"StrOut(Random(Random(3)),2)",
                   {3, 4, 0, 1, 1, 2, 5, 4, 0, 1, 1, 3, 0, 2, 5, 6},
                   {"Cmd StrOut", "Cmd Random", "Int 3", "Local 0", "Cmd =", "Local 1", "Int 2"},
                   2,
                   {}},
        // Concatenation: text literal, the word +, a text variable.
        GoldenCase{"String[2] = \"a\"+String[1]",
                   {0, 7, 3, 2, 3, 5},
                   {"StrVar String[t1]", "Int 2", "Str \"a\"", "Word + @-1", "Int 1", "StrVar String[t4]", "Local 0",
                    "Cmd ="},
                   1,
                   {}},
        // The first { points at the else block's {, each } at its own {.
        GoldenCase{"if(Flag[1] = 1) { StrOut(\"A\") } else { StrOut(\"B\") }",
                   {5, 6, 3, 2, 3, 4, 0, 1, 5, 7, 8, 1, 9, 10, 11, 12, 8, 1, 13, 14},
                   {"Cmd if", "Int 1", "FlagVar Flag[t1]", "Word = @-1", "Int 1", "Local 0", "Cmd =", "Word { @15",
                    "Cmd StrOut", "Str \"A\"", "Word } @9", "Word else @-1", "Word { @19", "Str \"B\"", "Word } @15"},
                   1,
                   {}},
        // A label defined twice keeps its first place; the label argument of ScriptJump and
        // ScriptCall in the other script is never looked up, an undefined one here is.
        GoldenCase{"lab lab ScriptJump(\"x\", lab2) ScriptJump(nolab)",
                   {0, 0, 1, 2, 2, 3, 1, 1, 4},
                   {"Word lab @0", "Cmd ScriptJump", "Str \"x\"", "Word lab2 @-1", "Word nolab @-1"},
                   0,
                   {"LABEL repetition (\x93\xAF\x88\xEA\x83\x89\x83x\x83\x8B\x82\xAA\x8F" "d\x95\xA1\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7) ",
                    "LABEL not found (\x91\xCE\x89\x9E\x83\x89\x83x\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) "}},
        // A number standing alone is a label; a = b (b a plain word) assigns nothing.
        GoldenCase{"100 a = b", {0, 1, 2}, {"Word 100 @0", "Word a @1", "Word b @2"}, 0, {}},
        // A variable target with a plain word after the = gets no statement at all.
        GoldenCase{"Flag[1] = b", {2}, {"FlagVar Flag[t1]", "Int 1", "Word b @0"}, 0, {}},
        // The right-hand side ends before a command that follows an operand.
        GoldenCase{"Flag[1] = 5 StrOut(\"x\")",
                   {0, 3, 1, 2, 4, 1, 5},
                   {"FlagVar Flag[t1]", "Int 1", "Int 5", "Cmd =", "Cmd StrOut", "Str \"x\""},
                   0,
                   {}},
        // Signs, bases and empty expressions (an empty one is a new IntegerLiteral 0).
        GoldenCase{"Flag[] = 0x1F * -010 StrOut(,a,)",
                   {0, 6, 3, 2, 3, 4, 7, 2, 8, 9},
                   {"FlagVar Flag[t1]", "Int 0", "Int 31", "Word * @-1", "Int -8", "Local 0", "Cmd =", "Cmd StrOut",
                    "Int 0", "Word a @-1"},
                   1,
                   {"LABEL not found (\x91\xCE\x89\x9E\x83\x89\x83x\x83\x8B\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) "}},
        // if without a following {; an unmatched { (its } hidden in a string) keeps slot -1.
        GoldenCase{"if(1) x StrOut(\"}\") if(0) {",
                   {0, 1, 1, 2, 3, 1, 4, 0, 1, 5, 6},
                   {"Cmd if", "Int 1", "Word x @3", "Cmd StrOut", "Str \"}\"", "Int 0", "Word { @-1"},
                   0,
                   {kBraceError, kBraceError}},
        // A command without an argument list, and an argument list without a command: both
        // are reported and nothing of them is appended.
        GoldenCase{"KeyWait; Flag[1](2) StrOut()",
                   {3, 0},
                   {"Cmd KeyWait", "FlagVar Flag[t2]", "Int 1", "Cmd StrOut"},
                   0,
                   {"Command Parameter not found (\x96\xBD\x97\xDF\x82\xC9\x91\xCE\x82\xB7\x82\xE9\x88\xF8\x90\x94\x83G\x83\x8A\x83" "A\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) ",
                    "Command not found (\x88\xF8\x90\x94\x83G\x83\x8A\x83" "A\x82\xC9\x91\xCE\x82\xB7\x82\xE9\x96\xBD\x97\xDF\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1) "}}));

}  // namespace
}  // namespace mirt
