// The demo with its real game window (SDL's dummy driver): on the second page the player
// presses Left, the backlog lists the first page on its panel, a click returns to the
// game exactly as it was, and the game goes on to its end. The picture is read back from
// the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/window/main_window.h"
#include "graphics/window/window_message_hook.h"
#include "platform/clock.h"
#include "platform/game_window.h"
#include "platform/present.h"
#include "support/engine_run.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

constexpr uint32_t kPanel = 0x182448;  // the backlog panel's fill
constexpr int kPanelX = 50;            // a point of the panel outside its text
constexpr int kPanelY = 400;
constexpr uint32_t kClickIntervalMs = 300;
constexpr int kClicksToTheSecondPage = 4;  // three lines and the full first page

class HistoryDemo : public test::EngineRunTest {
protected:
    HistoryDemo() : EngineRunTest(30000) {}
    void SetUp() override {
        EngineRunTest::SetUp();
        test::CopyDemoGame(game_);
    }
    uint32_t PixelShown(platform::WindowHandle handle, int x, int y) {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
        if (!platform::ReadPresentedPicture(handle, &pixels, &width, &height) || x >= width || y >= height) return 0;
        return pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF;
    }
};

TEST_F(HistoryDemo, LeftOnTheSecondPageListsTheFirstAndAClickReturns) {
    MainWindow& window = objects_->main_window();
    enum class Step { kClicking, kListing, kReturning, kFinishing } step = Step::kClicking;
    int clicks = 0;
    uint32_t last_click = 0;
    uint32_t before = 0;
    bool listed = false;
    bool returned = false;
    ASSERT_TRUE(RunGame([&] {
        const platform::WindowHandle handle = window.window.load();
        if (handle == platform::kNoWindow || !window.HasHookOfKind(kHookClickRegionWait)) return;
        const uint32_t now = platform::TickCount();
        if (clicks > 0 && now - last_click < kClickIntervalMs) return;
        switch (step) {
            case Step::kListing:
                if (PixelShown(handle, kPanelX, kPanelY) != kPanel) return;
                listed = true;
                break;
            case Step::kReturning:
                if (PixelShown(handle, kPanelX, kPanelY) != before) return;
                returned = true;
                step = Step::kFinishing;
                return;
            default:
                break;
        }
        if (step == Step::kClicking && clicks == kClicksToTheSecondPage) {
            before = PixelShown(handle, kPanelX, kPanelY);
            platform::InjectKey(handle, "Left", true);
            platform::InjectKey(handle, "Left", false);
            step = Step::kListing;
            last_click = now;
            return;
        }
        platform::InjectMouseButton(handle, 1, true, 320, 240);
        platform::InjectMouseButton(handle, 1, false, 320, 240);
        if (step == Step::kListing) step = Step::kReturning;
        last_click = now;
        ++clicks;
    }));
    EXPECT_TRUE(listed);
    EXPECT_TRUE(returned);
    EXPECT_NE(before, kPanel);
    EXPECT_TRUE(prompts_.Boxes().empty());
}

}  // namespace
}  // namespace mirt
