// The slides (types 29 to 32): the old picture leaves the rectangle pixel by pixel on
// the schedule of the whole time; a slow frame lets it lag by the effect quality.
#include <gtest/gtest.h>

#include <string>

#include "effects/transition.h"
#include "transition_fixture.h"

namespace mirt::test {
namespace {

constexpr Rect R = TransitionFixture::kRect;

// The rectangle after the old picture moved out by i pixels.
uint32_t SlideModel(int type, int32_t i, int32_t x, int32_t y) {
    switch (type) {
        case 29: return x < R.right - i ? OldPixel(x + i, y) : NewPixel(x, y);
        case 30: return x >= R.left + i ? OldPixel(x - i, y) : NewPixel(x, y);
        case 31: return y < R.bottom - i ? OldPixel(x, y + i) : NewPixel(x, y);
        default: return y >= R.top + i ? OldPixel(x, y - i) : NewPixel(x, y);
    }
}

bool ShowsOffset(const Picture& p, int type, int32_t i) {
    for (int32_t y = R.top; y < R.bottom; ++y)
        for (int32_t x = R.left; x < R.right; ++x)
            if (p.at(x, y) != SlideModel(type, i, x, y)) return false;
    return true;
}

class TransitionSlide : public TransitionFixture, public ::testing::WithParamInterface<int> {};

TEST_P(TransitionSlide, EveryOffsetOnceInSpeedMode) {
    const int type = GetParam();
    const int32_t extent = type <= 30 ? R.right - R.left : R.bottom - R.top;
    // 3 ms a pixel; TransitionMode 0 lets the offset follow the clock.
    config.transition_mode = 0;
    CaptureChanges();
    EXPECT_TRUE(TransitionRun(*window, type, extent * 3 * 4, &kRect));
    ASSERT_EQ(static_cast<int32_t>(captures.size()), extent);
    for (int32_t i : {1, extent / 2, extent}) {
        EXPECT_TRUE(ShowsOffset(captures[static_cast<size_t>(i - 1)], type, i)) << "offset " << i;
        // Offset i is drawn as soon as the schedule reaches it.
        EXPECT_EQ(capture_times[static_cast<size_t>(i - 1)], i == 1 ? 0u : static_cast<uint32_t>(i * 3));
    }
    ExpectOutsideUnchanged(kRect);
    ExpectNewPicture();
}

INSTANTIATE_TEST_SUITE_P(AllSlides, TransitionSlide, ::testing::Range(29, 33));

// Finds the offset a type-29 picture shows on the whole 640-pixel window.
int32_t OffsetOf(const Picture& p) {
    for (int32_t i = 0; i <= p.width; ++i) {
        bool match = true;
        for (int32_t x = 0; x < p.width && match; x += 7)
            match = p.at(x, 0) == (x < p.width - i ? OldPixel(x + i, 0) : NewPixel(x, 0)) &&
                    p.at(x, 1) == (x < p.width - i ? OldPixel(x + i, 1) : NewPixel(x, 1));
        if (match) return i;
    }
    return -1;
}

TEST_F(TransitionSlide, ASlowFrameLagsInQualityAndJumpsInSpeed) {
    struct Row { int mode; int32_t advance; };
    // 1000 ms over 640 pixels: a frame 100 ms late is 64 pixels behind; quality moves on
    // by the 33 ms worth of 21 pixels, speed jumps to the schedule.
    for (const Row& row : {Row{2, 21}, Row{0, 64}}) {
        SCOPED_TRACE("mode " + std::to_string(row.mode));
        captures.clear();
        capture_times.clear();
        config.transition_mode = row.mode;
        MakeWindow(640, 20);
        size_t late = 0;
        CaptureChanges([&late](FakeClock& c, size_t index) {
            if (index == 100) {
                c.Advance(100);
                late = index;
            }
        });
        // TransitionMode 0 quarters the time, so it is given four times as long.
        TransitionRun(*window, 29, row.mode == 0 ? 4000 : 1000, nullptr);
        ASSERT_GT(captures.size(), late + 1);
        const int32_t before = OffsetOf(captures[late]);
        const int32_t after = OffsetOf(captures[late + 1]);
        ASSERT_GT(before, 0);
        EXPECT_EQ(after - before, row.advance);
        ExpectNewPicture();
    }
}

TEST_F(TransitionSlide, NoTimeOrNoExtentDoesNothing) {
    config.transition_mode = 2;
    CaptureChanges();
    EXPECT_TRUE(TransitionRun(*window, 29, 0, &kRect));
    EXPECT_TRUE(captures.empty());
    EXPECT_TRUE(clock.sleeps.empty());
    ExpectNewPicture();
}

TEST_F(TransitionSlide, AVerySlowSlideStillMovesAndEnds) {
    // 100 s over 143 pixels: the 33 ms advance is under one pixel; each frame moves on by
    // one pixel as the schedule reaches it.
    config.transition_mode = 2;
    clock.on_sleep = [this](FakeClock& c, uint32_t) {
        if (c.Elapsed() > 300000) config.quit_flag = 1;  // a slide that never ends fails here
    };
    TransitionRun(*window, 31, 100000, &kRect);
    EXPECT_EQ(config.quit_flag.load(), 0);
    EXPECT_GE(clock.Elapsed(), 100000u);
    EXPECT_LE(clock.Elapsed(), 100000u + 100000u / 143 + 1);
    ExpectNewPicture();
}

TEST_F(TransitionSlide, FallingParticlesAreComposedAgainEachFrame) {
    config.transition_mode = 0;
    Particles().mode = kParticlesSnow;
    const uint64_t before = window->layer_manager()->composition_count();
    TransitionRun(*window, 32, 4 * 143 * 2, &kRect);
    Particles().mode = kParticlesOff;
    // One composition for the new picture, one each offset, one in the final redraw.
    EXPECT_EQ(window->layer_manager()->composition_count() - before, 143u + 2u);
}

}  // namespace
}  // namespace mirt::test
