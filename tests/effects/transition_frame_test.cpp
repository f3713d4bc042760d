// The frame every transition shares: the settings that skip it or change its time, the
// rectangle, the types outside 1 to 32, the inputs and requests that end it early, and
// the two schedules of TransitionWaitType.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "effects/transition.h"
#include "transition_fixture.h"

namespace mirt::test {
namespace {

class TransitionFrame : public TransitionFixture {};

TEST_F(TransitionFrame, SkippedOrOffShowsTheNewPictureAtOnce) {
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "TransitionSkip" : "TransitionMode -1");
        MakeWindow(kWidth, kHeight);
        config.transition_skip = variant == 0 ? 1 : 0;
        config.transition_mode = variant == 0 ? 1 : -1;
        EXPECT_FALSE(TransitionRun(*window, 2, 500, nullptr));
        EXPECT_TRUE(clock.sleeps.empty());
        ExpectNewPicture();
        EXPECT_EQ(window->effect_running.load(), 0);
    }
}

TEST_F(TransitionFrame, TypesOutsideTheTableComposeAndRedrawOnly) {
    for (int type : {0, 33, -5}) {
        MakeWindow(kWidth, kHeight);
        EXPECT_FALSE(TransitionRun(*window, type, -1, nullptr)) << type;
        EXPECT_TRUE(clock.sleeps.empty());
        ExpectNewPicture();
    }
}

TEST_F(TransitionFrame, NoLayerManagerLeavesEverythingAlone) {
    window->ReplaceLayerManager(nullptr);
    window->effect_running = 0;
    EXPECT_FALSE(TransitionRun(*window, 1, -1, nullptr));
    EXPECT_EQ(window->window_surface.Pixel(3, 3), OldPixel(3, 3));
}

// Type 1 has 16 steps of the (adjusted) time each, so the total tells the step time.
TEST_F(TransitionFrame, EffectQualityAdjustsTheTime) {
    struct Row { int mode; int32_t given; uint32_t step; };
    for (const Row& row : {Row{0, 3, 1}, Row{0, 100, 25}, Row{1, 1, 1}, Row{1, 100, 50}, Row{2, 100, 100},
                           Row{2, 0, 0}, Row{7, 40, 40}, Row{0, -1, 12}, Row{2, -1, 50}}) {
        SCOPED_TRACE("mode " + std::to_string(row.mode) + " time " + std::to_string(row.given));
        MakeWindow(kWidth, kHeight);
        config.transition_mode = row.mode;
        const uint32_t before = clock.Elapsed();
        const size_t sleeps_before = clock.sleeps.size();
        EXPECT_TRUE(TransitionRun(*window, 1, row.given, nullptr));
        EXPECT_EQ(clock.Elapsed() - before, 16 * row.step);
        // A time of 0 runs without pauses.
        if (row.step == 0) {
            EXPECT_EQ(clock.sleeps.size(), sleeps_before);
        }
        ExpectNewPicture();
    }
}

TEST_F(TransitionFrame, DefaultTimes) {
    struct Row { int type; uint32_t total; };
    // Type 20: 10 ms steps over 7 x 5 squares; type 1: 50 ms x 16; type 29: 1000 ms in all.
    for (const Row& row : {Row{20, 35 * 10}, Row{1, 16 * 50}, Row{29, 1000}}) {
        MakeWindow(kWidth, kHeight);
        config.transition_mode = 2;
        const uint32_t before = clock.Elapsed();
        TransitionRun(*window, row.type, -1, nullptr);
        EXPECT_GE(clock.Elapsed() - before, row.total) << row.type;
        EXPECT_LE(clock.Elapsed() - before, row.total + 10) << row.type;
    }
}

TEST_F(TransitionFrame, RectangleIsClippedAndAnInvertedOneDrawsNothing) {
    // (-10, -10, 2000, 2000) is the whole window: type 5 runs its 8-pixel bands over all
    // 157 rows.
    const Rect huge{-10, -10, 2000, 2000};
    TransitionRun(*window, 5, 10, &huge);
    EXPECT_EQ(clock.Elapsed(), 20u * 5u);
    ExpectNewPicture();
    for (const Rect& r : {Rect{50, 50, 10, 10}, Rect{300, 300, 400, 400}, Rect{20, 20, 20, 90}}) {
        for (int type : {1, 2, 12, 14, 16, 18, 19, 20, 21, 29}) {
            MakeWindow(kWidth, kHeight);
            const uint32_t before = clock.Elapsed();
            TransitionRun(*window, type, 10, &r);
            EXPECT_EQ(clock.Elapsed(), before) << type;
            ExpectNewPicture();
        }
    }
}

// How the early-end inputs reach the window, and whether they end a transition.
struct SkipCase {
    const char* name;
    std::function<void(MainWindow&, SystemConfig&)> input;
    bool clicks_may_skip;
    bool auto_mode;
    bool ends;
};

const SkipCase kSkipCases[] = {
    {"click", [](MainWindow& w, SystemConfig&) { w.left_button.Press(); }, true, false, true},
    {"decide key", [](MainWindow& w, SystemConfig&) { w.decide_key.Press(); }, true, false, true},
    {"skip key held", [](MainWindow& w, SystemConfig&) { w.skip_key.Press(); }, true, false, true},
    {"skip mode", [](MainWindow&, SystemConfig& c) { c.skip_mode = 1; }, true, false, true},
    {"click not allowed", [](MainWindow& w, SystemConfig&) { w.left_button.Press(); }, false, false, false},
    {"skip key not allowed", [](MainWindow& w, SystemConfig&) { w.skip_key.Press(); }, false, false, false},
    {"click in auto mode", [](MainWindow& w, SystemConfig&) { w.left_button.Press(); }, true, true, false},
    {"skip key in auto mode", [](MainWindow& w, SystemConfig&) { w.skip_key.Press(); }, true, true, true},
    {"quit", [](MainWindow&, SystemConfig& c) { c.quit_flag = 1; }, false, false, true},
    {"host destroyed", [](MainWindow&, SystemConfig& c) { c.host_destroyed = 1; }, false, false, true},
    {"effect running cleared", [](MainWindow& w, SystemConfig&) { w.effect_running = 0; }, false, false, true},
};

class TransitionSkip : public TransitionFixture, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(TransitionSkip, EndsAfterTheStepOrRunsOn) {
    const SkipCase& c = GetParam();
    window->effect_skip_allowed = c.clicks_may_skip ? 1 : 0;
    config.auto_mode = c.auto_mode ? 1 : 0;
    // Input during the pause after the fourth step of the dissolve (40 ms steps).
    config.transition_mode = 2;
    int steps_seen = 0;
    clock.on_sleep = [&](FakeClock& clk, uint32_t) {
        const uint32_t step = (clk.Elapsed() - 1) / 40;
        if (step >= static_cast<uint32_t>(steps_seen)) steps_seen = static_cast<int>(step) + 1;
        if (step == 3 && clk.Elapsed() == 3 * 40 + 10) c.input(*window, config);
    };
    EXPECT_TRUE(TransitionRun(*window, 1, 40, nullptr));
    if (c.ends) {
        EXPECT_EQ(steps_seen, 4);
        // Requests wake the pause at once; the inputs are tested after it.
        const bool request = std::string(c.name) == "quit" || std::string(c.name) == "host destroyed";
        EXPECT_EQ(clock.Elapsed(), request ? 3u * 40 + 10 : 4u * 40);
    } else {
        EXPECT_EQ(steps_seen, 16);
        EXPECT_EQ(clock.Elapsed(), 16u * 40);
    }
    // The test consumed nothing.
    EXPECT_EQ(window->left_button.consumed.load(), 0);
    ExpectNewPicture();
    EXPECT_EQ(window->effect_running.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, TransitionSkip, ::testing::ValuesIn(kSkipCases),
                         [](const ::testing::TestParamInfo<SkipCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

class TransitionEarlyEnd : public TransitionFixture, public ::testing::WithParamInterface<int> {};

TEST_P(TransitionEarlyEnd, AClickAfterTheFirstStepShowsTheNewPicture) {
    window->effect_skip_allowed = 1;
    clock.on_sleep = [this](FakeClock&, uint32_t) { window->left_button.Press(); };
    EXPECT_TRUE(TransitionRun(*window, GetParam(), 30, &kRect));
    ExpectNewPicture();
    EXPECT_EQ(window->effect_running.load(), 0);
    EXPECT_LE(clock.Elapsed(), 30u);
}

INSTANTIATE_TEST_SUITE_P(EveryType, TransitionEarlyEnd, ::testing::Range(1, 33));

TEST_F(TransitionFrame, ScheduledPacingSpreadsTheTimeOverTheSteps) {
    // TransitionWaitType 2: dissolve step k is due at 10k ms of 160; the last at 150.
    config.transition_wait_type = 2;
    config.transition_mode = 2;
    CaptureSteps();
    TransitionRun(*window, 1, 160, nullptr);
    EXPECT_EQ(clock.Elapsed(), 150u);
    ASSERT_EQ(captures.size(), 15u);
    for (size_t i = 0; i < capture_times.size(); ++i) EXPECT_EQ(capture_times[i], 10 * i) << i;
    ExpectNewPicture();
}

TEST_F(TransitionFrame, ScheduledPacingDoesNotSleepWhenLate) {
    // Every step's pause overruns by 25 ms: the steps that are then behind their due
    // time are drawn at once, without a pause.
    config.transition_wait_type = 2;
    config.transition_mode = 2;
    clock.on_sleep = [](FakeClock& c, uint32_t) { c.Advance(25); };
    TransitionRun(*window, 1, 160, nullptr);
    // The step due at 10 ms sleeps and overruns to 35; then 40 is ahead (sleep 5, to
    // 65); 50 and 60 are behind; 70 sleeps to 95 ...
    EXPECT_EQ(clock.sleeps.size(), 5u);
    ExpectNewPicture();
}

}  // namespace
}  // namespace mirt::test
