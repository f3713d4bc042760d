// Assignments compiled from source and run: what each shape of right-hand side leaves in the
// target. A right-hand side that holds nothing to assign (a plain word, or nothing at all)
// leaves the target as it was.
#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"
#include "script/compiler/script_compiler.h"

namespace mirt {
namespace {

class AssignmentShapes : public test::EngineFixture {
protected:
    // Compiles and runs the source to its end; false when it does not compile.
    bool CompileAndRun(const std::string& source) {
        std::string text = source;
        CompiledScript script;
        if (!CompileScript(text.data(), text.size(), script)) return false;
        PushScript(script);
        engine->statement_budget = 10000;
        engine->ExecuteFrame();
        return true;
    }
};

struct Shape {
    const char* right_hand_side;
    int32_t expected;  // GlobalFlag[19] afterwards; it holds 77 before
};

TEST_F(AssignmentShapes, NumberTargetByRightHandSide) {
    const Shape shapes[] = {
        {"5", 5},
        {"-5", -5},
        {"0x10", 16},
        {"2 + 3 * 4", 14},
        {"(2 + 3) * 4", 20},
        {"Flag[1]", 9},
        {"Flag[1] + 1", 10},
        {"sin(90)", 1000},
        {"Random(0)", 0},
        {"\"text\"", 0},          // a text value carries the number 0
        {"Flag", 0},              // a variable word without its index has no number
        {"tempglobalstring", 77}, // unset: no value at all
        {"plainword", 77},        // the right-hand side ends before the word, a label
        {"", 77},                 // nothing before the end of the text
        {";", 77},
        {"?", 77},                // a delimiter that starts no operand
    };
    for (const Shape& shape : shapes) {
        // A fresh engine for each shape.
        engine.reset();
        config = std::make_unique<SystemConfig>();
        engine = std::make_unique<EngineState>(*config);
        prompts.Clear();
        config->global_flag[19] = 77;
        engine->flags[1] = 9;
        const std::string source = std::string("GlobalFlag[19] = ") + shape.right_hand_side;
        ASSERT_TRUE(CompileAndRun(source)) << source;
        EXPECT_EQ(config->global_flag[19], shape.expected) << source;
        EXPECT_TRUE(prompts.Boxes().empty()) << source;
    }
}

TEST_F(AssignmentShapes, NothingToAssignLeavesTheNextStatementsIntact) {
    config->global_flag[19] = 77;
    engine->strings[3] = "kept";
    ASSERT_TRUE(CompileAndRun("GlobalFlag[19] = plainword Flag[2] = 1 String[3] = other Flag[4] = 2"));
    EXPECT_EQ(config->global_flag[19], 77);
    EXPECT_EQ(engine->strings[3], "kept");
    EXPECT_EQ(engine->flags[2], 1);
    EXPECT_EQ(engine->flags[4], 2);
    EXPECT_TRUE(prompts.Boxes().empty());
}

TEST_F(AssignmentShapes, EmptyIndexesAndArgumentsStillReadAsZero) {
    engine->flags[0] = 5;
    ASSERT_TRUE(CompileAndRun("Flag[] = 8 Flag[1] = Flag[] + 1"));
    EXPECT_EQ(engine->flags[0], 8);
    EXPECT_EQ(engine->flags[1], 9);
}

}  // namespace
}  // namespace mirt
