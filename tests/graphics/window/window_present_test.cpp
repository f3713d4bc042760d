// The game window made by WindowBase under SDL's dummy driver: a redraw composes the
// layers and the picture that reaches the window is read back through the platform.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "graphics/layers/frame_thread.h"
#include "graphics/window/window_base.h"
#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/window.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// Drives a 32 by 24 window through composing, presenting, shaping, input, hooks and the
// full-screen switch. The fixture makes a new window before a test and drops it before the window
// system shuts down. Tests paint a layer or one of the window's own surfaces, ask for a redraw or
// a present, and read single pixels back through Shown. Redraw is called with the draw lock held
// by the test, RedrawLocked without it.
class WindowPresent : public ::testing::Test {
protected:
    void SetUp() override {
        platform::InitWindowSystem();
        window = std::make_unique<WindowBase>();
        window->client_width = 32;
        window->client_height = 24;
        ASSERT_TRUE(window->Create());
    }
    void TearDown() override {
        window.reset();
        platform::ShutdownWindowSystem();
    }
    // A picture of another size gives the marker colour, so the row-by-row index stays within the
    // pixels: (31, 23) is 23 * 32 + 31 = 767, the last of 768. Callers pass coordinates inside 32
    // by 24.
    uint32_t Shown(int x, int y) {
        std::vector<uint32_t> pixels;
        int w = 0;
        int h = 0;
        EXPECT_TRUE(platform::ReadPresentedPicture(window->window.load(), &pixels, &w, &h));
        if (w != 32 || h != 24) return 0xDEADBEEF;
        return pixels[static_cast<size_t>(y * w + x)];
    }
    std::unique_ptr<WindowBase> window;
};

TEST_F(WindowPresent, RedrawComposesAndPresentsTheDirtyRectangle) {
    GraphicLayer* layer = window->layer_manager()->CreateLayer(1);
    layer->surface.Create(32, 24, 32);
    layer->surface.Fill(0x203040);
    layer->SetVisible(true);
    ASSERT_TRUE(window->RedrawLocked());
    EXPECT_EQ(Shown(0, 0), 0x203040u);
    EXPECT_EQ(Shown(31, 23), 0x203040u);
    // Only the dirty rectangle is recomposed and presented.
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        layer->surface.Fill(0x00FF00);
        // The last two numbers are the right and bottom edges. As a width and height of 8 they
        // would reach column and row 11 and cover (9, 9), which must keep the old colour although
        // the whole layer was refilled.
        window->layer_manager()->AddDirtyRect(4, 4, 8, 8);
        window->Redraw();
    }
    EXPECT_EQ(Shown(5, 5), 0x00FF00u);
    EXPECT_EQ(Shown(9, 9), 0x203040u);
}

TEST_F(WindowPresent, EmptyRectanglePresentsNothingAndNullPresentsAll) {
    window->Present(nullptr);
    EXPECT_EQ(Shown(3, 3), 0xFFFFFFu);  // the window Surface starts white
    // From here the surface and the shown picture differ, so the next two reads tell whether
    // Present copied anything.
    window->window_surface.Fill(0x000080);
    const Rect empty{0, 0, 0, 0};
    window->Present(&empty);
    EXPECT_EQ(Shown(3, 3), 0xFFFFFFu);
    window->Present(nullptr);
    EXPECT_EQ(Shown(3, 3), 0x000080u);
}

TEST_F(WindowPresent, NothingIsDrawnAfterTheWindowIsDestroyed) {
    ASSERT_TRUE(window->Destroy());
    EXPECT_EQ(window->destroyed.load(), 1);
    // Gives the redraw something to do, so that the false results come from the destroyed window
    // and not from a lack of dirty area.
    window->layer_manager()->MarkAllDirty();
    EXPECT_FALSE(window->RedrawLocked());
    EXPECT_FALSE(window->Update(16));
}

TEST_F(WindowPresent, ShapedWindowRegionFollowsThePicture) {
    window->shaped = true;
    window->composition_surface.Fill(0x000000);
    window->BuildWindowRegion();
    EXPECT_TRUE(window->pending_region.empty());  // one colour: no region
    window->composition_surface.Pixel(3, 2) = 0x00FF00;
    window->composition_surface.Pixel(4, 2) = 0x00FF00;
    window->composition_surface.Pixel(9, 5) = 0x0000FF;
    // Pixels 3 and 4 of row 2 join into one run whose right edge is 5, one past the last pixel;
    // the lone pixel in row 5 makes the second run.
    window->BuildWindowRegion();
    ASSERT_EQ(window->pending_region.rows.size(), 2u);
    EXPECT_EQ(window->pending_region.rows[0].left, 3);
    EXPECT_EQ(window->pending_region.rows[0].right, 5);
    EXPECT_EQ(window->pending_region.rows[0].top, 2);
    EXPECT_EQ(window->pending_region.rows[1].left, 9);
}

TEST_F(WindowPresent, RealInputEventsReachTheCounters) {
    const platform::WindowHandle handle = window->window.load();
    platform::InjectKey(handle, "Right Ctrl", true);
    platform::InjectKey(handle, "Return", true);
    // Two downs of this key arrive before its release, but the repeat must not count as a press.
    platform::InjectKey(handle, "Return", true, true);  // auto-repeat
    platform::InjectKey(handle, "Return", false);
    platform::InjectMouseButton(handle, 1, true, 3, 4);
    platform::InjectWheel(handle, -2.0f);
    platform::PumpMessagesUntil([] { return false; }, 30);
    EXPECT_EQ(window->skip_key.presses.load(), 1);
    EXPECT_TRUE(window->skip_key.IsHeld());
    EXPECT_EQ(window->decide_key.presses.load(), 1);
    EXPECT_FALSE(window->decide_key.IsHeld());
    EXPECT_EQ(window->left_button.presses.load(), 1);
    EXPECT_EQ(window->wheel_steps.load(), -2);
    // Right Ctrl was never released, so only the loss of focus can end its held state.
    platform::InjectFocus(handle, false);
    platform::PumpMessagesUntil([] { return false; }, 30);
    EXPECT_FALSE(window->skip_key.IsHeld());
}

class EndedWait : public WindowMessageHook {
public:
    EndedWait() : WindowMessageHook(kHookClickRegionWait) {}
    void HandleMessage(platform::WindowHandle, uint32_t msg, uintptr_t, intptr_t) override {
        if (msg == platform::kMsgDestroy) ++destroys;
        if (msg == kMsgHookRemoved) ++removals;
    }
    int destroys = 0;
    int removals = 0;
};

TEST_F(WindowPresent, ClosingTheWindowEndsEveryInstalledWait) {
    EndedWait first;
    EndedWait second;
    // The window gets pointers to these two locals, so its slots must be empty again before they
    // go out of scope.
    ASSERT_TRUE(window->AddHook(&first));
    ASSERT_TRUE(window->AddHook(&second));
    ASSERT_TRUE(window->Destroy());
    EXPECT_EQ(first.destroys, 1);
    EXPECT_EQ(second.destroys, 1);
    EXPECT_GE(first.removals, 1);
    EXPECT_GE(second.removals, 1);
    for (int i = 0; i < kHookSlots; ++i) EXPECT_EQ(window->hook_slot(i), nullptr);
    EXPECT_EQ(window->window.load(), platform::kNoWindow);
}

TEST_F(WindowPresent, FullScreenSettingFollowsTheSwitch) {
    SystemConfig config;
    config.desktop_depth = 32;
    window->SetConfig(&config);
    int reloads = 0;
    window->SetCursorReloadFunction([&] { ++reloads; });
    ASSERT_TRUE(window->SetFullScreen(true));
    // The result of SetFullScreen does not tell whether the switch took place; the setting does.
    if (config.start_in_full_screen.load() != 1) GTEST_SKIP() << "no desktop full screen here";
    // Empties the dirty area left by the first switch, so that the later Update can report only
    // what the switch back marked.
    window->layer_manager()->TakeDirty();
    ASSERT_TRUE(window->SetFullScreen(false));
    EXPECT_EQ(config.start_in_full_screen.load(), 0);
    // The next frame recomposes the whole window.
    EXPECT_TRUE(window->Update(0));
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        window->Redraw();
    }
    EXPECT_FALSE(window->Update(0));
    EXPECT_EQ(reloads, 2);
    // On a desktop of 8 bits the window stays as it is and the setting at 1.
    config.desktop_depth = 8;
    ASSERT_TRUE(window->SetFullScreen(true));
    ASSERT_TRUE(window->SetFullScreen(false));
    EXPECT_EQ(config.start_in_full_screen.load(), 1);
}

}  // namespace
}  // namespace mirt
