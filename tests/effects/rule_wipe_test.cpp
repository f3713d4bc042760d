// The rule-image wipes in 256 levels, and the late rules of the scheduled routines: a
// level whose time has passed is left out, the cross-fade's steps catch up by the
// effect quality, and the last level always leaves the new picture.
#include <gtest/gtest.h>

#include <string>

#include "effects/transition.h"
#include "transition_fixture.h"

namespace mirt::test {
namespace {

constexpr Rect R = TransitionFixture::kRect;

// A rule picture of the window's size: grey levels, with red and blue 3 apart from the
// grey where they can be, so that the rule value is the mean of the three channels.
uint32_t RuleGrey(int32_t x, int32_t y) { return static_cast<uint32_t>((x * 3 + y * 5) % 256); }
uint32_t RulePixel(int32_t x, int32_t y) {
    const uint32_t v = RuleGrey(x, y);
    const uint32_t spread = v >= 3 && v <= 252 ? 3 : 0;
    return (v - spread) << 16 | v << 8 | (v + spread);
}

uint32_t Mix8(uint32_t a, uint32_t b, int64_t w) {
    uint32_t out = 0;
    for (int c = 0; c < 24; c += 8) {
        const int64_t ac = (a >> c) & 0xFF, bc = (b >> c) & 0xFF;
        out |= static_cast<uint32_t>(ac + (((bc - ac) * w) >> 8)) << c;
    }
    return out;
}

uint32_t RuleModel(int type, int64_t s, int32_t x, int32_t y) {
    const int64_t v = RuleGrey(x, y);
    const uint32_t o = OldPixel(x, y), n = NewPixel(x, y);
    if (type == 1) return v + s >= 255 ? n : o;
    const int64_t u = v + 2 * s - 255;
    return u < 1 ? o : u < 256 ? Mix8(o, n, u) : n;
}

class RuleWipe : public TransitionFixture, public ::testing::WithParamInterface<int> {
protected:
    void MakeRule(int32_t w, int32_t h, uint32_t (*pixel)(int32_t, int32_t)) {
        rule.Create(w, h, 32);
        FillSurface(rule, pixel);
    }
    Surface rule;
};

TEST_P(RuleWipe, LevelsFollowTheRuleValues) {
    const int type = GetParam();
    MakeRule(kWidth, kHeight, RulePixel);
    CaptureSteps();
    // 256 ms: level s is due at s ms.
    EXPECT_TRUE(UserTransitionRun(*window, type, &rule, 256, &kRect));
    ASSERT_EQ(captures.size(), 256u);
    for (int64_t s : {1, 128, 200, 256}) {
        const Picture& p = captures[static_cast<size_t>(s - 1)];
        int bad = 0;
        for (int32_t y = R.top; y < R.bottom && bad < 3; ++y)
            for (int32_t x = R.left; x < R.right && bad < 3; ++x)
                if (p.at(x, y) != RuleModel(type, s, x, y)) {
                    ++bad;
                    ADD_FAILURE() << "level " << s << " (" << x << ", " << y << ")";
                }
    }
    ExpectOutsideUnchanged(kRect);
    ExpectNewPicture();
}

INSTANTIATE_TEST_SUITE_P(HardAndSoft, RuleWipe, ::testing::Values(1, 2));

uint32_t Grey200(int32_t, int32_t) { return 0xC8C8C8; }

TEST_F(RuleWipe, RuleValue200ChangesAtLevel55) {
    // 2560 ms: level s is due at 10 s ms, so the pixels change about 550 ms in.
    MakeRule(kWidth, kHeight, Grey200);
    CaptureSteps();
    UserTransitionRun(*window, 1, &rule, 2560, nullptr);
    ASSERT_EQ(captures.size(), 256u);
    EXPECT_EQ(captures[53].at(9, 9), OldPixel(9, 9));
    EXPECT_EQ(captures[54].at(9, 9), NewPixel(9, 9));
    EXPECT_EQ(capture_times[54], 540u);
}

uint32_t WhiteLeftBlackRight(int32_t x, int32_t) { return x == 0 ? 0xFFFFFF : 0; }

TEST_F(RuleWipe, ASmallerRuleImageIsStretchedToTheWindow) {
    // Two pixels, white and black, become a left-to-right gradient over the window: the
    // new picture enters from the left.
    MakeRule(2, 1, WhiteLeftBlackRight);
    CaptureSteps();
    UserTransitionRun(*window, 1, &rule, 256, nullptr);
    ASSERT_EQ(captures.size(), 256u);
    const Picture& middle = captures[127];
    EXPECT_EQ(middle.at(3, 50), NewPixel(3, 50));
    EXPECT_EQ(middle.at(kWidth - 3, 50), OldPixel(kWidth - 3, 50));
    ExpectNewPicture();
}

TEST_F(RuleWipe, NothingRunsWithoutPixelsOffTypesOrTime) {
    struct Row { const char* name; int type; int32_t time; int mode; bool loaded; bool ran; };
    for (const Row& row : {Row{"no pixels", 1, 500, 1, false, false}, Row{"type 3", 3, 500, 1, true, false},
                           Row{"mode -1", 2, 500, -1, true, false}, Row{"no time", 1, 0, 1, true, true}}) {
        SCOPED_TRACE(row.name);
        MakeWindow(kWidth, kHeight);
        config.transition_mode = row.mode;
        rule.Release();
        if (row.loaded) MakeRule(kWidth, kHeight, RulePixel);
        const size_t sleeps = clock.sleeps.size();
        EXPECT_EQ(UserTransitionRun(*window, row.type, &rule, row.time, nullptr), row.ran);
        // With no time every level's due time has passed: none is drawn or slept for.
        for (size_t i = sleeps; i < clock.sleeps.size(); ++i) EXPECT_EQ(clock.sleeps[i], 0u);
        ExpectNewPicture();
    }
}

TEST_F(RuleWipe, ANegativeTimeTakesOneSecond) {
    MakeRule(kWidth, kHeight, RulePixel);
    UserTransitionRun(*window, 2, &rule, -5, nullptr);
    EXPECT_EQ(clock.Elapsed(), 1000u);
}

TEST_F(RuleWipe, LateLevelsAreLeftOut) {
    // 4 ms a level; drawing level 21 takes 50 ms, so the 11 levels due meanwhile are
    // never drawn, and the last one still leaves the new picture.
    MakeRule(kWidth, kHeight, RulePixel);
    bool overran = false;
    CaptureChanges([&overran](FakeClock& c, size_t index) {
        if (index == 20 && !overran) {
            overran = true;
            c.Advance(50);
        }
    });
    UserTransitionRun(*window, 2, &rule, 1024, nullptr);
    EXPECT_EQ(captures.size(), 256u - 11u);
    ExpectNewPicture();
}

class CrossFadeLate : public TransitionFixture {};

TEST_F(CrossFadeLate, SteppedFadeLeavesOutStepsByQuality) {
    // 400 ms at speed and 200 ms at normal are 100 ms: 8 steps of 100 ms; 100 ms in
    // quality: 32 steps of 25 ms. Step 2 takes 250 ms: speed leaves out two steps, normal
    // one, quality none. A step late near the end still leaves the last one drawn.
    struct Row { int mode; int32_t given; size_t slow_step; uint32_t slow_ms; size_t drawn; };
    for (const Row& row : {Row{0, 400, 2, 250, 6}, Row{1, 200, 2, 250, 7}, Row{2, 100, 2, 250, 32},
                           Row{0, 400, 6, 1000, 8}}) {
        SCOPED_TRACE("mode " + std::to_string(row.mode) + " slow step " + std::to_string(row.slow_step));
        MakeWindow(kWidth, kHeight);
        captures.clear();
        config.transition_mode = row.mode;
        CaptureChanges([row](FakeClock& c, size_t index) {
            if (index == row.slow_step) c.Advance(row.slow_ms);
        });
        TransitionRun(*window, 2, row.given, nullptr);
        EXPECT_EQ(captures.size(), row.drawn);
        // The last level drawn is exactly the new picture.
        ASSERT_FALSE(captures.empty());
        for (int32_t x = 0; x < kWidth; x += 9) EXPECT_EQ(captures.back().at(x, 40), NewPixel(x, 40)) << x;
    }
}

TEST_F(CrossFadeLate, ScheduledFadeDrawsNoLevelWithoutTime) {
    config.transition_wait_type = 2;
    config.transition_mode = 2;
    CaptureChanges();
    TransitionRun(*window, 2, 0, nullptr);
    // The only change is the final redraw, to the new picture.
    ASSERT_EQ(captures.size(), 0u);
    ExpectNewPicture();
}

}  // namespace
}  // namespace mirt::test
