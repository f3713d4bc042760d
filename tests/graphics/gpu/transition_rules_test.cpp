// The rule images of the Direct3D rule-driven transitions.
#include <gtest/gtest.h>

#include "graphics/gpu/transition_rules.h"

namespace mirt {
namespace {

constexpr int32_t kW = 640;
constexpr int32_t kH = 480;

uint32_t At(const std::vector<uint32_t>& rule, int32_t x, int32_t y) {
    return rule[static_cast<size_t>((kH - 1 - y) * kW + x)];
}

TEST(TransitionRulesTest, ValuesFollowEachType) {
    struct Case {
        int32_t type;
        int32_t x, y;
        uint32_t value;
    };
    const Case cases[] = {
        {1, 0, 0, 0},      {1, 2, 2, 15},    {1, 3, 3, 75},    {1, 4 + 0, 8 + 3, 225},  // dissolve order
        {3, 0, 5, 255},    {3, 639, 5, 0},   {3, 320, 9, 127},  // right-to-left ramp
        {4, 0, 5, 0},      {4, 639, 5, 254},
        {5, 5, 0, 255},    {5, 5, 479, 0},   {6, 5, 479, 254},
        {7, 0, 0, 255},    {7, 15, 0, 15},   {7, 16, 0, 255},   {8, 1, 0, 15},   {8, 15, 7, 239},
        {9, 3, 16, 255},   {10, 3, 31, 239},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> rule;
        ASSERT_TRUE(BuildTransitionRule(c.type, kW, kH, &rule)) << c.type;
        ASSERT_EQ(rule.size(), static_cast<size_t>(kW * kH));
        EXPECT_EQ(At(rule, c.x, c.y), c.value) << "type " << c.type << " at " << c.x << "," << c.y;
    }
}

TEST(TransitionRulesTest, FeatheredWipesGiveEveryLineOneValueThatFallsAlongTheFront) {
    std::vector<uint32_t> rule;
    ASSERT_TRUE(BuildTransitionRule(11, kW, kH, &rule));
    // Column 0 is copied first (front 0): the highest value; the last columns last.
    EXPECT_EQ(At(rule, 0, 0), 255u);
    EXPECT_EQ(At(rule, kW - 1, 0), 69u);  // copied by the front at 656: 255 - 656 x 255 / 896
    // Columns keep one value down their length.
    for (int32_t x = 0; x < kW; x += 37) EXPECT_EQ(At(rule, x, 0), At(rule, x, kH - 1));
    // On average the values fall from left to right.
    uint64_t left = 0, right = 0;
    for (int32_t x = 0; x < 100; ++x) left += At(rule, x, 0);
    for (int32_t x = kW - 100; x < kW; ++x) right += At(rule, x, 0);
    EXPECT_GT(left, right);
    // Type 12 runs the other way; 13 and 14 by rows.
    ASSERT_TRUE(BuildTransitionRule(12, kW, kH, &rule));
    EXPECT_EQ(At(rule, 0, 0), 0u);
    ASSERT_TRUE(BuildTransitionRule(13, kW, kH, &rule));
    EXPECT_EQ(At(rule, 5, 0), 255u);
    EXPECT_EQ(At(rule, 0, 7), At(rule, kW - 1, 7));
}

TEST(TransitionRulesTest, TypesWithoutRuleAndEmptyWindowsGiveNone) {
    std::vector<uint32_t> rule{1, 2, 3};
    for (int32_t type : {0, 2, 15, 28, 29, 32, 33, -1}) {
        EXPECT_FALSE(BuildTransitionRule(type, kW, kH, &rule)) << type;
        EXPECT_TRUE(rule.empty());
    }
    EXPECT_FALSE(BuildTransitionRule(3, 0, kH, &rule));
    EXPECT_FALSE(BuildTransitionRule(3, kW, -1, &rule));
}

}  // namespace
}  // namespace mirt
