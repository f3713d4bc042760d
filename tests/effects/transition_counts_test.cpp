// The numbers of steps and their times for the cases the patterns spell out, on full
// game-sized windows: the steps that changed the picture are counted, and since the
// fake clock moves only when the routine sleeps, the total time is the steps' sum.
#include <gtest/gtest.h>

#include <string>

#include "effects/transition.h"
#include "transition_fixture.h"

namespace mirt::test {
namespace {

struct CountCase {
    const char* name;
    int type;
    int mode;
    int32_t time;  // as given to TransitionRun (-1: the default)
    int32_t window_width, window_height;
    Rect rect;     // empty: the whole window
    int changes;   // steps that changed the picture
    uint32_t total_ms;
};

const CountCase kCases[] = {
    // Quality: 4-pixel bands at 25 ms; below 32 ms the 8-pixel bands stay.
    {"wipe quality 50 ms", 3, 2, 50, 640, 480, {}, 160, 160 * 25},
    {"wipe quality 31 ms", 3, 2, 31, 640, 480, {}, 80, 80 * 31},
    {"wipe 100 pixels", 4, 2, 20, 640, 480, {0, 0, 100, 480}, 13, 13 * 20},
    // The cross-fade's default 100 ms: 32 steps of 25, 8 of 50, 4 of 50.
    {"fade quality", 2, 2, -1, 640, 480, {}, 32, 32 * 25},
    {"fade normal", 2, 1, -1, 640, 480, {}, 8, 8 * 50},
    {"fade speed", 2, 0, -1, 640, 480, {}, 4, 4 * 50},
    {"feathered 11", 11, 1, 20, 640, 640, {}, 56, 56 * 10},
    {"feathered 12", 12, 1, 20, 640, 640, {}, 56, 56 * 10},
    {"feathered 13", 13, 1, 20, 640, 640, {}, 56, 56 * 10},
    {"feathered 14", 14, 1, 20, 640, 640, {}, 56, 56 * 10},
    // The front starts 255 pixels before the corner: the first step changes nothing.
    {"diagonal 8-pixel band", 15, 1, 20, 640, 480, {}, 171, 172 * 10},
    // Speed mode doubles the time and the band while below 32 ms, four times at most.
    {"diagonal from 3 ms", 15, 0, 12, 640, 480, {}, 10, 11 * 48},
    {"diagonal from 5 ms", 15, 0, 20, 640, 480, {}, 21, 22 * 40},
    {"squares 64", 19, 1, 20, 640, 480, {}, 80, 80 * 10},
    {"squares 32", 20, 1, 20, 640, 480, {}, 300, 300 * 10},
    // 100 ms in quality: three halvings to 4-pixel steps of 12 ms.
    {"quarters", 21, 2, 100, 640, 480, {}, 80, 80 * 12},
    {"halves normal", 24, 1, -1, 640, 480, {}, 20, 20 * 25},
    {"halves speed", 24, 0, -1, 640, 480, {}, 10, 10 * 25},
    {"centre", 27, 1, 20, 640, 480, {}, 5, 5 * 10},
};

class TransitionCounts : public TransitionFixture, public ::testing::WithParamInterface<CountCase> {};

TEST_P(TransitionCounts, StepsAndTimes) {
    const CountCase& c = GetParam();
    config.transition_mode = c.mode;
    config.transition_wait_type = 0;
    MakeWindow(c.window_width, c.window_height);
    CountChanges();
    const bool whole = c.rect.right == 0;
    EXPECT_TRUE(TransitionRun(*window, c.type, c.time, whole ? nullptr : &c.rect));
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(clock.Elapsed(), c.total_ms);
    ExpectNewPicture();
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, TransitionCounts, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CountCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ' || ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace mirt::test
