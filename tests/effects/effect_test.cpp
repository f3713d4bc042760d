// The screen shakes: the offsets of the six types, the step times with both kinds of
// TransitionWaitType, the picture back in place at the end, and the inputs that do
// not end a shake.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "effects/transition.h"
#include "transition_fixture.h"

namespace mirt::test {
namespace {

// How far the picture is moved; a positive x moves it right, a positive y toward higher row
// numbers.
struct Offset {
    int32_t x, y;
};

// The offsets a shake must show, in order: four for types 1 to 4, twelve for 5 and 6. The
// amplitude is negated here, so INT32_MIN must not be passed.
std::vector<Offset> Expected(int type, int32_t a) {
    const int32_t h = a / 2;
    switch (type) {
        case 1: return {{0, a}, {0, -a}, {0, a}, {0, -a}};
        case 2: return {{a, 0}, {-a, 0}, {a, 0}, {-a, 0}};
        case 3: return {{a, -a}, {-a, a}, {a, -a}, {-a, a}};
        case 4: return {{-a, -a}, {a, a}, {-a, -a}, {a, a}};
        default: {
            // Type 5 swings by half the amplitude and type 6 by all of it, with c half of that
            // swing. Halves round toward zero: amplitude 9 gives b = 4, c = 2 for type 5 and b =
            // 9, c = 4 for type 6.
            const int32_t b = type == 5 ? h : a;
            const int32_t c = type == 5 ? b / 2 : h;
            return {{-b, -b}, {b, -b}, {-b, b}, {b, b}, {-c, -c}, {b, b},
                    {b, -b},  {-b, -b}, {-b, c}, {0, -b}, {-c, b}, {b, -b}};
        }
    }
}

// The old picture moved by the offset, black where it uncovers the window.
bool ShowsShift(const Picture& p, Offset o) {
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            // Each window pixel is traced back to its source. With offset (9, 0), column 9 shows
            // old column 0, while columns 0 to 8 have no source and must be black.
            const int32_t sx = x - o.x, sy = y - o.y;
            const bool inside = sx >= 0 && sy >= 0 && sx < p.width && sy < p.height;
            if (p.at(x, y) != (inside ? OldPixel(sx, sy) : 0u)) return false;
        }
    return true;
}

class Effect : public TransitionFixture {
protected:
    // The old picture back in place, not yet redrawn.
    void ExpectOldPicture() const {
        const Picture p = PictureOf(window->window_surface);
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                if (p.at(x, y) != OldPixel(x, y)) {
                    // Only the first wrong pixel is reported, and the failure is not fatal, so the
                    // calling test goes on.
                    ADD_FAILURE() << "(" << x << ", " << y << ") not back in place";
                    return;
                }
    }
};

TEST_F(Effect, OffsetsOfEveryTypeAndAmplitude) {
    // A negative amplitude swaps the directions, and odd values exercise the rounding of the
    // halves.
    for (int32_t amplitude : {9, -5}) {
        for (int type = 1; type <= 6; ++type) {
            SCOPED_TRACE("type " + std::to_string(type) + " amplitude " + std::to_string(amplitude));
            MakeWindow(kWidth, kHeight);
            captures.clear();
            CaptureSteps();
            EXPECT_TRUE(EffectRun(*window, type, 10, amplitude));
            const std::vector<Offset> want = Expected(type, amplitude);
            // A fatal check, because the loop below indexes captures by the expected count.
            ASSERT_EQ(captures.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i)
                EXPECT_TRUE(ShowsShift(captures[i], want[i])) << "step " << i << " (" << want[i].x << ", " << want[i].y << ")";
            ExpectOldPicture();
            EXPECT_EQ(window->effect_running.load(), 0);
            EXPECT_TRUE(window->layer_manager()->HasDirty());
        }
    }
}

TEST_F(Effect, StepTimes) {
    // With wait type 0 the time is per step: 12 x 7 = 84 ms. With 1 it is the total: 400 ms over
    // four steps is 100 each, while 6 ms over twelve rounds down to 0. A time of -1 gives 100 ms a
    // step for four steps and, for type 5, 50 ms a step for twelve.
    struct Row { const char* name; int type; int32_t time; int32_t wait_type; uint32_t total; };
    for (const Row& row : {Row{"default", 1, -1, 0, 400}, Row{"default 12 steps", 5, -1, 0, 600},
                           Row{"given per step", 6, 7, 0, 84}, Row{"total of four", 3, 400, 1, 400},
                           Row{"total below one a step", 5, 6, 1, 0},
                           Row{"no time with total pacing", 2, -1, 1, 400}}) {
        SCOPED_TRACE(row.name);
        MakeWindow(kWidth, kHeight);
        config.transition_wait_type = row.wait_type;
        const uint32_t before = clock.Elapsed();
        EffectRun(*window, row.type, row.time, 5);
        EXPECT_EQ(clock.Elapsed() - before, row.total);
    }
}

TEST_F(Effect, NeitherClicksNorTransitionModeOffStopIt) {
    window->effect_skip_allowed = 1;
    config.transition_mode = -1;
    // The button and the key are pressed again at every sleep, so a shake that heeded either would
    // end before its full 4 x 20 = 80 ms.
    clock.on_sleep = [this](FakeClock&, uint32_t) {
        window->left_button.Press();
        window->skip_key.Press();
    };
    EffectRun(*window, 1, 20, 5);
    EXPECT_EQ(clock.Elapsed(), 80u);
    ExpectOldPicture();
}

TEST_F(Effect, QuitWakesThePausesButEveryStepIsShown) {
    // The quit flag goes up with a captured change, before any pause has been slept, so the list
    // of sleeps stays empty although all twelve steps are drawn.
    CaptureChanges([this](FakeClock&, size_t) { config.quit_flag = 1; });
    EffectRun(*window, 5, 100, 9);
    EXPECT_EQ(captures.size(), 12u);
    EXPECT_TRUE(clock.sleeps.empty());
    ExpectOldPicture();
}

TEST_F(Effect, SkippedOrUnknownRunsNothing) {
    config.transition_skip = 1;
    EXPECT_FALSE(EffectRun(*window, 1, 10, 5));
    config.transition_skip = 0;
    // 7 and 0 are the nearest values outside the valid types 1 to 6.
    EXPECT_FALSE(EffectRun(*window, 7, 10, 5));
    EXPECT_FALSE(EffectRun(*window, 0, 10, 5));
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(window->effect_running.load(), 0);
    // The layers are left marked for redrawing even though no shake ran.
    EXPECT_TRUE(window->layer_manager()->HasDirty());
}

TEST_F(Effect, ExtremeAmplitudesShowBlackAndPutThePictureBack) {
    // Each amplitude moves the picture fully out of the window at type 6's first step, which uses
    // the whole amplitude on both axes. INT32_MIN has no positive counterpart in 32 bits, so the
    // captures are not compared with Expected here.
    for (int32_t amplitude : {INT32_MIN, INT32_MAX, kWidth + 1}) {
        MakeWindow(kWidth, kHeight);
        captures.clear();
        CaptureSteps();
        EXPECT_TRUE(EffectRun(*window, 6, 10, amplitude));
        ASSERT_EQ(captures.size(), 12u);
        EXPECT_EQ(captures[0].at(kWidth / 2, kHeight / 2), 0u);
        ExpectOldPicture();
    }
}

}  // namespace
}  // namespace mirt::test
