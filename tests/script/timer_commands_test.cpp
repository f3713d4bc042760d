// The waits against the game window: skipping text ends them, and Wait takes the presses
// that came meanwhile unless the frame skips to its end.
#include <gtest/gtest.h>

#include "graphic_layer_commands_fixture.h"
#include "graphics/window/window_base.h"
#include "parameter_operands.h"
#include "platform/clock.h"
#include "script/commands/timer_commands.h"
#include "script/engine_state.h"
#include "script/script_frame.h"
#include "shell/system_config.h"

namespace mirt::test {
namespace {

class WaitsWithWindow : public LayerScriptFixture {
protected:
    void SetUp() override {
        LayerScriptFixture::SetUp();
        window = &BindWindow();
        window->SetConfig(config.get());
    }
    void PressAll() {
        window->decide_key.Press();
        window->left_button.Press();
        window->right_button.Press();
    }
    WindowBase* window = nullptr;
};

TEST_F(WaitsWithWindow, SkippingTextEndsBothWaits) {
    ScriptFrame* frame = engine->PushFrame();
    frame->skip_mode = 1;
    config->skip_mode = 1;
    config->timers[0] = platform::TickCount() | 1;
    Operands long_ms, long_timer;
    long_ms.N(20000);
    long_timer.N(0).N(20000);
    const uint32_t start = platform::TickCount();
    CommandWait(*engine, 1, long_ms.area());
    CommandTimerWait(*engine, 2, long_timer.area());
    EXPECT_LT(platform::TickCount() - start, 10000u);
}

TEST_F(WaitsWithWindow, WaitConsumesPressesUnlessTheFrameSkipsToItsEnd) {
    struct Case {
        int32_t frame_skip_mode;
        bool consumed;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame skip mode " << c.frame_skip_mode);
        engine->PopAllFrames();
        engine->PushFrame()->skip_mode = c.frame_skip_mode;
        PressAll();
        Operands short_ms;
        short_ms.N(1);
        // A press counts as skipping in a skippable frame, which ends the wait at once.
        CommandWait(*engine, 1, short_ms.area());
        EXPECT_EQ(!window->decide_key.HasUnconsumed(), c.consumed);
        EXPECT_EQ(!window->left_button.HasUnconsumed(), c.consumed);
        EXPECT_EQ(!window->right_button.HasUnconsumed(), c.consumed);
        ConsumePendingPresses(*window);
    }

    // A wait below 1 ms returns at once and takes nothing.
    engine->PopAllFrames();
    engine->PushFrame();
    PressAll();
    Operands zero;
    zero.N(0);
    CommandWait(*engine, 1, zero.area());
    EXPECT_TRUE(window->decide_key.HasUnconsumed());
    EXPECT_TRUE(window->left_button.HasUnconsumed());
    EXPECT_TRUE(window->right_button.HasUnconsumed());
}

}  // namespace
}  // namespace mirt::test
