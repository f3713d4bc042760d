// Short dense sources, scratch limits and unmatched blocks: the compiler's output stays a
// well-formed script and every limit is reported in a box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui.h"
#include "script/compiled_script.h"
#include "script/compiler/script_compiler.h"

namespace mirt {
namespace {

// Compiles short sources that should succeed and still strain the compiler, then checks the
// resulting script and the boxes shown on the way. Each test goes through Compile, or calls
// CompileScript directly when it needs the rewritten text. Boxes pile up in prompts_ for the
// length of a test, so a test that compiles more than once clears them before counting again.
class CompilerLimits : public ::testing::Test {
protected:
    void SetUp() override { platform::SetPrompts(&prompts_); }
    // The registered pointer refers to a member of this fixture, so it has to be withdrawn before
    // the fixture is destroyed.
    void TearDown() override { platform::SetPrompts(nullptr); }

    // Takes the text by value because CompileScript rewrites the buffer it is given.
    CompiledScript Compile(std::string text) {
        CompiledScript s;
        EXPECT_TRUE(CompileScript(text.data(), text.size(), s));
        EXPECT_TRUE(ValidateCompiledScript(s));
        return s;
    }
    size_t LimitBoxes() const {
        size_t n = 0;
        for (const auto& b : prompts_.Boxes()) {
            if (b.text_cp932.rfind("Compile Area OverFlow", 0) == 0) ++n;
        }
        return n;
    }
    platform::ScriptedPrompts prompts_;
};

TEST_F(CompilerLimits, DenseSourcesNeedMoreThanTheirLength) {
    const CompiledScript braces = Compile("{}");
    // Each name takes two bytes with its terminator and each slot four: 2 * 2 + 2 * 4 = 12.
    EXPECT_EQ(braces.data.size(), 12u);  // two names and two slots from two source bytes
    const CompiledScript call = Compile("LF(1+2)");
    EXPECT_EQ(call.code.size(), 9u);  // local = 3 operands, then LF 1 local
    EXPECT_TRUE(prompts_.Boxes().empty());
}

TEST_F(CompilerLimits, EachScratchLimitShowsABoxAndTruncates) {
    struct Case {
        const char* what;
        std::string source;
    };
    std::string long_sum = "Flag[1] = 1";
    while (long_sum.size() < 5000) long_sum += "+1";
    std::string many_items = "Flag[1] = 1";
    for (int i = 0; i < 200; ++i) many_items += " + 1";
    std::string many_args = "StrOut(1";
    for (int i = 0; i < 300; ++i) many_args += ",1";
    many_args += ")";
    std::string long_index = "Flag[" + std::string(300, '1') + "] = 1";
    std::string deep(3000, '(');
    deep = "Flag[1] = " + deep + "1" + std::string(3000, ')');
    std::string many_words = "StrOut(";
    // These 200 arguments stay below the limit of 256, so the box must come from something other
    // than the argument count.
    for (int i = 0; i < 200; ++i) many_words += (i ? "," : "") + std::string("Random(1)+1");
    many_words += ")";
    const std::vector<Case> cases = {{"expression", long_sum}, {"items", many_items}, {"arguments", many_args},
                                     {"index", long_index},    {"nesting", deep},      {"words", many_words}};
    for (const Case& c : cases) {
        prompts_.Clear();
        const CompiledScript s = Compile(c.source);
        // A source may run into several limits, so only a minimum is asserted.
        EXPECT_GE(LimitBoxes(), 1u) << c.what;
    }
}

TEST_F(CompilerLimits, ArgumentsBeyondTheLimitAreDropped) {
    std::string source = "StrOut(1";
    for (int i = 0; i < 299; ++i) source += ",1";
    source += ")";
    const CompiledScript s = Compile(source);
    ASSERT_GE(s.code.size(), 2u);
    // Of 300 arguments 256 are kept, and the 44 dropped ones share a single box.
    EXPECT_EQ(s.code[1], 256u);
    EXPECT_EQ(LimitBoxes(), 1u);
}

TEST_F(CompilerLimits, UnmatchedBlocksAreReportedAndHaveNoSlot) {
    const std::string brace_error = "\x8A\x87\x8C\xCA\x91\xCE\x89\x9E\x83G\x83\x89\x81[";
    // The quoted } balances the brace count of the source checks, so the compile gets as far as
    // matching blocks.
    const CompiledScript s = Compile("StrOut(\"}\") if(0) {");
    ASSERT_EQ(prompts_.Boxes().size(), 1u);
    EXPECT_EQ(prompts_.Boxes()[0].text_cp932, brace_error);
    EXPECT_EQ(s.WordSlot(s.code.back()), -1);

    prompts_.Clear();
    Compile("if(1)");  // the if statement ends the code: nothing after it to read
    size_t brace_boxes = 0;
    for (const auto& b : prompts_.Boxes()) brace_boxes += b.text_cp932 == brace_error;
    EXPECT_EQ(brace_boxes, 1u);
}

TEST_F(CompilerLimits, TextIsNormalizedInPlace) {
    std::string text = "StrOut(\"a  //b\")  // note\r\n\tKeyWait()";
    CompiledScript s;
    ASSERT_TRUE(CompileScript(text.data(), text.size(), s));
    // Going through c_str() cuts the string at the terminator, since its size() still has the
    // original length.
    EXPECT_EQ(std::string(text.c_str()), "StrOut(\"a  //b\") KeyWait()");
    ASSERT_EQ(s.tokens.size(), 3u);
    EXPECT_STREQ(s.DataText(s.tokens[1].value), "a  //b");
}

}  // namespace
}  // namespace mirt
