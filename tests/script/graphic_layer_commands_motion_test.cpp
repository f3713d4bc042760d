// The scroll, fade, zoom and rotation commands and the two waits for their animations.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "graphic_layer_commands_fixture.h"
#include "graphics/layers/frame_thread.h"
#include "platform/clock.h"
#include "script/commands/graphic_layer_commands.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// Runs the animation commands on one visible 4 x 4 layer, checks the speeds, bounds and modes they
// store, and moves time on by calling Tick, which keeps the results exact. The layer pointer
// belongs to the manager made in SetUp; after BindWindow the engine works on another manager,
// where that layer is not found. A wait command blocks its caller until the animations end, so
// each wait test supplies idle layers, a request flag or a second thread that ticks.
class LayerMotion : public test::LayerScriptFixture {
protected:
    void SetUp() override {
        LayerScriptFixture::SetUp();
        layer = manager().CreateLayer(3);
        layer->surface.Create(4, 4, 32);
        layer->visible = true;
    }
    // Ticks the layer manager as the frame thread would.
    void Tick(uint32_t ms) {
        // The fade wait test ticks from a second thread while the script works on the same layers,
        // so the tick has to hold the draw lock.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        manager().Tick(ms);
    }
    GraphicLayer* layer = nullptr;
};

TEST_F(LayerMotion, ScrollToATargetSetsBoundsFromTheTruncatedPosition) {
    struct Case {
        double x;
        int32_t tx;
        int32_t left, right;
    };
    // The range runs from the lower of target and truncated position to the higher of target and
    // truncated position plus one. 10.7 truncates to 10, so going to 5 gives 5 to 11 and going to
    // 20 gives 10 to 20. Truncation is towards zero: -3.5 becomes -3, and going to -9 gives -9 to
    // -2.
    const Case cases[] = {{10.7, 5, 5, 11}, {10.7, 20, 10, 20}, {-3.5, 4, -3, 4}, {-3.5, -9, -9, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " to " << c.tx);
        layer->x = c.x;
        layer->y = 0;
        EXPECT_TRUE(RunStart("GraphicScroll(3, 1000, " + std::to_string(c.tx) + ", 0)\n"));
        EXPECT_EQ(layer->scroll_mode, 1);
        EXPECT_EQ(layer->scroll_bounds.left, c.left);
        EXPECT_EQ(layer->scroll_bounds.right, c.right);
        EXPECT_EQ(layer->scroll_bounds.top, 0);
        // The y axis stands still at 0 but follows the same rule, 0 to 0 + 1.
        EXPECT_EQ(layer->scroll_bounds.bottom, 1);
        // Speeds are pixels per millisecond and start from the untruncated position: from 10.7 to
        // 5 in 1000 ms is -0.0057.
        EXPECT_DOUBLE_EQ(layer->scroll_speed_x, (c.tx - c.x) / 1000);
        EXPECT_EQ(layer->scroll_speed_y, 0.0);
        // Unchecked, 1500 ms at -0.0057 would carry the layer from 10.7 to 2.15 instead of 5.
        Tick(1500);  // past the end: the tick puts the layer on the target
        EXPECT_EQ(layer->x, c.tx);
        EXPECT_EQ(layer->scroll_mode, 0);
    }
}

TEST_F(LayerMotion, ScrollShapes) {
    layer->x = 0;
    layer->y = 0;
    // Distance over time along the line to the target: 10 px per 100 ms towards (30, 40).
    EXPECT_TRUE(RunStart("GraphicScroll(3, 100, 0 - 10, 30, 40)\n"));
    // The line from (0, 0) to (30, 40) is 50 long, which gives the factors 0.6 and 0.8. The
    // distance is passed as -10, yet the layer still heads for the target: the sign is dropped.
    EXPECT_DOUBLE_EQ(layer->scroll_speed_x, 0.1 * 0.6);
    EXPECT_DOUBLE_EQ(layer->scroll_speed_y, 0.1 * 0.8);
    EXPECT_EQ(layer->scroll_bounds.right, 30);
    EXPECT_EQ(layer->scroll_bounds.bottom, 40);

    // Pixels per second within bounds.
    EXPECT_TRUE(RunStart("GraphicScroll(3, 250, 0 - 500, 1, 2, 3, 4)\n"));
    // 250 pixels a second is 0.25 a millisecond. In this shape the sign does count and sets the
    // direction.
    EXPECT_DOUBLE_EQ(layer->scroll_speed_x, 0.25);
    EXPECT_DOUBLE_EQ(layer->scroll_speed_y, -0.5);
    EXPECT_EQ(layer->scroll_bounds.left, 1);
    EXPECT_EQ(layer->scroll_bounds.bottom, 4);
    EXPECT_EQ(layer->scroll_mode, 1);

    // A distance over a time, wrapping; then the one-parameter form lets it stop.
    EXPECT_TRUE(RunStart("GraphicScrollLoop(3, 200, 100, 50, 0, 0, 640, 480)\n"));
    // 100 pixels in 200 ms is 0.5 a millisecond, and 50 pixels is 0.25.
    EXPECT_DOUBLE_EQ(layer->scroll_speed_x, 0.5);
    EXPECT_DOUBLE_EQ(layer->scroll_speed_y, 0.25);
    EXPECT_EQ(layer->scroll_mode, 2);
    EXPECT_TRUE(RunStart("GraphicScroll(3)\n"));
    EXPECT_EQ(layer->scroll_mode, 1);
    layer->scroll_mode = 0;
    EXPECT_TRUE(RunStart("GraphicScroll(3)\n"));
    EXPECT_EQ(layer->scroll_mode, 0);  // only a wrapping scroll becomes a stopping one

    // Standing on the target already: nothing changes.
    layer->x = 7;
    layer->y = 8;
    // 42 is a marker that any newly computed speed would overwrite. In the five-parameter shape
    // the line to the target has length 0 here, so there is no direction to divide out.
    layer->scroll_speed_x = 42;
    EXPECT_TRUE(RunStart("GraphicScroll(3, 100, 7, 8)\nGraphicScroll(3, 100, 5, 7, 8)\n"));
    EXPECT_EQ(layer->scroll_speed_x, 42.0);
    EXPECT_EQ(layer->scroll_mode, 0);

    // Counts no shape lists, and GraphicScrollLoop's short forms, do nothing.
    EXPECT_TRUE(RunStart("GraphicScroll(3, 100, 1)\nGraphicScroll(3, 1, 2, 3, 4, 5)\nGraphicScrollLoop(3, 100, 1, 1)\n"));
    EXPECT_EQ(layer->scroll_mode, 0);
    EXPECT_EQ(layer->x, 7.0);
}

TEST_F(LayerMotion, ZeroOrNegativeTimesReachTheTargetAtOnce) {
    layer->x = 10;
    layer->y = 10;
    // No Tick follows: the command itself has to place the layer, since a distance over zero time
    // gives no usable speed.
    EXPECT_TRUE(RunStart("GraphicScroll(3, 0, 50, 60)\n"));
    EXPECT_EQ(layer->x, 50.0);
    EXPECT_EQ(layer->y, 60.0);
    EXPECT_EQ(layer->scroll_mode, 0);
    EXPECT_TRUE(RunStart("GraphicScroll(3, 0 - 5, 10, 1, 2)\n"));
    EXPECT_EQ(layer->x, 1.0);
    EXPECT_EQ(layer->y, 2.0);
    // A bounded stopping scroll ends on the edge it runs towards.
    EXPECT_TRUE(RunStart("GraphicScroll(3, 0, 5, 0 - 5, 0, 0, 100, 80)\n"));
    // The x distance 5 is positive, so x ends on the right bound 100; the y distance -5 takes y to
    // the top bound 0.
    EXPECT_EQ(layer->x, 100.0);
    EXPECT_EQ(layer->y, 0.0);
    EXPECT_EQ(layer->scroll_mode, 0);
    EXPECT_TRUE(RunStart("GraphicScrollLoop(3, 0, 5, 5, 0, 0, 100, 80)\n"));
    EXPECT_EQ(layer->scroll_mode, 0);
    EXPECT_EQ(layer->x, 100.0);

    EXPECT_TRUE(RunStart("GraphicTransmittanceScroll(3, 600, 0)\n"
                         "GraphicScaleScroll(3, 2000, 500, 0)\n"
                         "GraphicRotateScroll(3, 700, 0)\n"));
    EXPECT_EQ(layer->transmittance, 600.0);
    EXPECT_EQ(layer->fade_rate, 0.0);
    // Scales are given in thousandths, so 2000 is 2.0 and 500 is 0.5.
    EXPECT_EQ(layer->zoom_x, 2.0);
    EXPECT_EQ(layer->zoom_y, 0.5);
    EXPECT_TRUE(layer->zoom_on);
    EXPECT_FALSE(layer->zoom_scrolling);
    EXPECT_EQ(layer->angle, 700.0);
    EXPECT_EQ(layer->rotate_mode, 0);
    EXPECT_TRUE(RunStart("GraphicRotateScrollLoop(3, 900, 0)\nGraphicScaleScroll(3, 1000, 1000, 0 - 1)\n"));
    EXPECT_EQ(layer->angle, 900.0);
    EXPECT_EQ(layer->rotate_mode, 0);
    // 1000 by 1000 is natural size, so reaching it switches the zoom off, unlike the 2000 by 500
    // above.
    EXPECT_FALSE(layer->zoom_on);
    // A rate left over from a division by zero would spread into these values on the next tick.
    Tick(100);
    EXPECT_FALSE(std::isnan(layer->x) || std::isnan(layer->transmittance) || std::isnan(layer->angle) ||
                 std::isnan(layer->zoom_x));
}

TEST_F(LayerMotion, FadeScaleAndRotationRates) {
    layer->transmittance = 200;
    EXPECT_TRUE(RunStart("GraphicTransmittanceScroll(3, 1000, 400)\n"));
    // From 200 to 1000 in 400 ms is 2.0 a millisecond.
    EXPECT_DOUBLE_EQ(layer->fade_rate, 2.0);
    EXPECT_EQ(layer->fade_target, 1000.0);
    EXPECT_TRUE(RunStart("GraphicTransmittance(3, 300)\n"));
    EXPECT_EQ(layer->transmittance, 300.0);
    EXPECT_DOUBLE_EQ(layer->fade_rate, 2.0);  // a running fade goes on

    EXPECT_TRUE(RunStart("GraphicScale(3, 1000, 1000)\n"));
    EXPECT_FALSE(layer->zoom_on);
    // One axis away from 1000 is enough to switch the zoom on.
    EXPECT_TRUE(RunStart("GraphicScale(3, 1500, 1000)\nGraphicScaleCenter(3, 2, 3)\n"));
    EXPECT_TRUE(layer->zoom_on);
    EXPECT_DOUBLE_EQ(layer->zoom_x, 1.5);
    EXPECT_EQ(layer->zoom_centre_x, 2);
    EXPECT_EQ(layer->zoom_centre_y, 3);

    // Off: the zoom starts from natural size.
    layer->zoom_on = false;
    layer->zoom_x = 5;
    EXPECT_TRUE(RunStart("GraphicScaleScroll(3, 3000, 500, 1000)\n"));
    // The stale 5 is ignored: from 1.0 to 3.0 in 1000 ms is 0.002, and from 1.0 to 0.5 is -0.0005.
    EXPECT_DOUBLE_EQ(layer->zoom_rate_x, 0.002);
    EXPECT_DOUBLE_EQ(layer->zoom_rate_y, -0.0005);
    EXPECT_TRUE(layer->zoom_scrolling);
    // Twice the length of the zoom; without the stop at the target zoom_x would reach 5.0.
    Tick(2000);
    EXPECT_EQ(layer->zoom_x, 3.0);
    EXPECT_FALSE(layer->zoom_scrolling);

    EXPECT_TRUE(RunStart("GraphicRotate(3, 250)\nGraphicRotateCenter(3, 7, 8)\n"));
    EXPECT_EQ(layer->angle, 250.0);
    EXPECT_EQ(layer->rotation_centre_x, 7);
    EXPECT_TRUE(RunStart("GraphicRotateScroll(3, 1250, 500)\n"));
    EXPECT_DOUBLE_EQ(layer->rotate_rate, 2.0);
    EXPECT_EQ(layer->rotate_mode, 1);
    // Unlike GraphicTransmittance, which lets a fade go on, setting an angle ends the running
    // rotation.
    EXPECT_TRUE(RunStart("GraphicRotate(3, 0)\n"));
    EXPECT_EQ(layer->rotate_mode, 0);
    EXPECT_EQ(layer->rotate_rate, 0.0);
}

TEST_F(LayerMotion, EndlessRotationTurnsUntilStopped) {
    layer->angle = 100;
    EXPECT_TRUE(RunStart("GraphicRotateScrollLoop(3, 2100, 1000)\n"));
    EXPECT_EQ(layer->rotate_mode, 2);
    EXPECT_DOUBLE_EQ(layer->rotate_rate, 2.0);  // one full turn a second
    Tick(1500);
    // 100 + 1500 x 2.0: the angle runs past the 2100 it was given and is not reduced to a single
    // turn.
    EXPECT_DOUBLE_EQ(layer->angle, 3100.0);
    EXPECT_EQ(layer->rotate_mode, 2);
    EXPECT_TRUE(RunStart("GraphicRotateScrollLoop(3)\n"));
    EXPECT_EQ(layer->rotate_mode, 0);
    EXPECT_EQ(layer->rotate_rate, 0.0);
    Tick(500);
    EXPECT_DOUBLE_EQ(layer->angle, 3100.0);  // stopped where it stood
}

TEST_F(LayerMotion, WaitsOverMissingOrIdleLayersReturnAndConsumeTheInputs) {
    WindowBase& window = BindWindow();
    manager().CreateLayer(4)->scroll_mode = 2;  // a wrapping scroll does not hold the wait
    window.decide_key.Press();
    window.left_button.Press();
    window.right_button.Press();
    // A second press checks that the wait uses up all pending presses and not just one.
    window.right_button.Press();
    EXPECT_TRUE(RunStart("GraphicScrollWait(40, 41, 4)\n"));
    EXPECT_FALSE(window.decide_key.HasUnconsumed());
    EXPECT_FALSE(window.left_button.HasUnconsumed());
    EXPECT_FALSE(window.right_button.HasUnconsumed());

    // In a frame of skip mode 2 the inputs are left alone.
    window.decide_key.Press();
    ScriptFrame* frame = engine->PushFrame();
    frame->skip_mode = 2;
    Call(CommandGraphicTransmittanceScrollWait, test::Operands().N(40));
    Call(CommandGraphicScrollWait, test::Operands());
    EXPECT_TRUE(window.decide_key.HasUnconsumed());
}

TEST_F(LayerMotion, WaitsEndOnARequest) {
    // Nothing ticks in this test, so neither animation can end by itself. If a wait missed its
    // request, the test would hang rather than fail a check.
    layer->scroll_mode = 1;
    layer->fade_rate = 1.0;
    config->quit_flag = 1;
    Call(CommandGraphicScrollWait, test::Operands().N(3));
    Call(CommandGraphicTransmittanceScrollWait, test::Operands().N(9).N(3));
    // Cleared so that only the title request can end the next wait.
    config->quit_flag = 0;
    config->return_to_title_request = 1;
    Call(CommandGraphicScrollWait, test::Operands().N(3));
    // The request ends the wait, not the scroll.
    EXPECT_EQ(layer->scroll_mode, 1);
}

TEST_F(LayerMotion, FadeWaitEndsWhenTheFadeEnds) {
    layer->transmittance = 0;
    std::atomic<bool> done{false};
    std::thread frames([&] {
        // The frame thread's part; a wait that never ends is ended by the quit flag after
        // a generous limit, which the test then reports.
        const uint32_t start = platform::TickCount();
        while (!done.load()) {
            Tick(20);
            platform::SleepMs(5);
            // The unsigned difference stays right even if the tick counter wraps between the two
            // readings.
            if (platform::TickCount() - start > 10000) config->quit_flag = 1;
        }
    });
    // The fade runs at 10 a millisecond, so each 20 ms tick adds 200 and about five ticks finish
    // it. This must not become an ASSERT: returning before the join would destroy a running thread
    // and terminate the program.
    EXPECT_TRUE(RunStart("GraphicTransmittanceScroll(3, 1000, 100)\nGraphicTransmittanceScrollWait(3)\n"
                         "Flag[0] = 1\n"));
    done = true;
    // After the join no other thread touches the layer, so the checks below need no lock.
    frames.join();
    // Still 0 means that the fade ended the wait, not the time limit.
    EXPECT_EQ(config->quit_flag.load(), 0);
    EXPECT_EQ(engine->flags[0], 1);
    EXPECT_EQ(layer->transmittance, 1000.0);
    EXPECT_EQ(layer->fade_rate, 0.0);
}

}  // namespace
}  // namespace mirt
