// The game window under SDL's dummy video driver: pictures presented whole or by
// rectangle reach the window and are read back from it; SDL events become messages.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/window.h"

namespace mirt::platform {
namespace {

// A bottom-up picture as the engine's Surfaces keep it.
struct Picture {
    int width;
    int height;
    std::vector<uint32_t> words;  // bottom-up
    Picture(int w, int h, uint32_t colour) : width(w), height(h), words(static_cast<size_t>(w * h), colour) {}
    uint32_t& At(int x, int y) { return words[static_cast<size_t>((height - 1 - y) * width + x)]; }
    PresentImage Image() const { return PresentImage{words.data(), width, height}; }
};

class PresentTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitWindowSystem();
        GameWindowOptions options;
        options.client_width = 64;
        options.client_height = 48;
        options.style = kStylePopup | kStyleVisible;
        window = CreateGameWindow(options, [this](WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
            messages.push_back(msg);
            return DefaultWindowProc(w, msg, wp, lp);
        });
        ASSERT_NE(window, kNoWindow);
    }
    void TearDown() override {
        DestroyWindowObject(window);
        ShutdownWindowSystem();
    }
    std::vector<uint32_t> ReadBack() {
        std::vector<uint32_t> pixels;
        int w = 0;
        int h = 0;
        EXPECT_TRUE(ReadPresentedPicture(window, &pixels, &w, &h));
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);
        return pixels;
    }
    WindowHandle window = kNoWindow;
    std::vector<uint32_t> messages;
};

TEST_F(PresentTest, WholePictureAndRectanglesReachTheWindow) {
    Picture picture(64, 48, 0x112233);
    picture.At(0, 0) = 0xFF0000;    // top-left
    picture.At(63, 47) = 0x0000FF;  // bottom-right
    ASSERT_TRUE(PresentToWindow(window, picture.Image(), nullptr));
    std::vector<uint32_t> shown = ReadBack();
    ASSERT_EQ(shown.size(), 64u * 48u);
    EXPECT_EQ(shown[0], 0xFF0000u);  // read back top-down
    EXPECT_EQ(shown[47 * 64 + 63], 0x0000FFu);
    EXPECT_EQ(shown[10 * 64 + 10], 0x112233u);

    // Only the rectangle is taken from a new picture.
    Picture next(64, 48, 0x445566);
    const PresentRect rect{8, 4, 16, 12};
    ASSERT_TRUE(PresentToWindow(window, next.Image(), &rect));
    shown = ReadBack();
    EXPECT_EQ(shown[4 * 64 + 8], 0x445566u);
    EXPECT_EQ(shown[11 * 64 + 15], 0x445566u);
    EXPECT_EQ(shown[12 * 64 + 16], 0x112233u);
    EXPECT_EQ(shown[0], 0xFF0000u);
    EXPECT_TRUE(RepaintWindow(window));
    EXPECT_EQ(ReadBack()[4 * 64 + 8], 0x445566u);
}

TEST_F(PresentTest, PresentFromAnotherThreadArrivesOnTheWindowThread) {
    Picture picture(64, 48, 0x0A0B0C);
    std::thread other([&] { EXPECT_TRUE(PresentToWindow(window, picture.Image(), nullptr)); });
    other.join();
    PumpMessagesUntil([] { return false; }, 50);
    EXPECT_EQ(ReadBack()[100], 0x0A0B0Cu);
}

TEST_F(PresentTest, DummyDriverPresentsThroughTheWindowSurface) {
    if (!WindowSystemHasVideo()) GTEST_SKIP();
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver == nullptr || std::string(driver) != "dummy") GTEST_SKIP() << "not the dummy driver";
    EXPECT_FALSE(PresentsThroughTexture(window));
}

TEST_F(PresentTest, WindowOfTheGameSizeMapsPointsOneToOne) {
    int gx = 0;
    int gy = 0;
    WindowToGame(window, 10, 20, &gx, &gy);
    EXPECT_EQ(gx, 10);
    EXPECT_EQ(gy, 20);
}

TEST_F(PresentTest, CursorShowCountFollowsShowsAndHides) {
    const int start = CursorShowCount();
    EXPECT_EQ(ChangeCursorShowCount(false), start - 1);
    EXPECT_EQ(ChangeCursorShowCount(true), start);
}

}  // namespace
}  // namespace mirt::platform

namespace mirt::platform {
namespace {

TEST_F(PresentTest, FullScreenScalesThePictureAndMapsPointsBack) {
    if (!SetGameWindowFullScreen(window, true)) GTEST_SKIP() << "no desktop full screen here";
    // A picture of 2:1 on a screen of another shape: black bars on two sides.
    Picture picture(64, 32, 0x101010);
    ASSERT_TRUE(PresentToWindow(window, picture.Image(), nullptr));
    EXPECT_TRUE(IsGameWindowFullScreen(window));
    int screen_w = 0;
    int screen_h = 0;
    ASSERT_TRUE(GetGameWindowSize(window, &screen_w, &screen_h));
    if (screen_w == 2 * screen_h) GTEST_SKIP() << "the screen has the picture's shape";
    // The centre of the screen is the centre of the game, whatever the scale.
    int gx = -1;
    int gy = -1;
    WindowToGame(window, screen_w / 2, screen_h / 2, &gx, &gy);
    EXPECT_NEAR(gx, 32, 1);
    EXPECT_NEAR(gy, 16, 1);

    // What the screen shows: the scaled picture with black bars beside or above and below.
    std::vector<uint32_t> shown;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(ReadWindowPixels(window, &shown, &w, &h));
    ASSERT_EQ(w, screen_w);
    ASSERT_EQ(h, screen_h);
    auto at = [&](int x, int y) { return shown[static_cast<size_t>(y) * w + x]; };
    EXPECT_EQ(at(w / 2, h / 2), 0x101010u);
    const bool bars_above_and_below = screen_w < 2 * screen_h;
    // The picture's edge along the bars and the bars themselves, on both sides.
    const int scaled = bars_above_and_below ? screen_w / 2 : screen_h * 2;  // the picture's other side
    const int bar = ((bars_above_and_below ? screen_h : screen_w) - scaled) / 2;
    ASSERT_GT(bar, 2);
    for (const int offset : {0, bar - 2}) {
        const int near_side = offset;
        const int far_side = (bars_above_and_below ? h : w) - 1 - offset;
        EXPECT_EQ(bars_above_and_below ? at(w / 2, near_side) : at(near_side, h / 2), 0u) << offset;
        EXPECT_EQ(bars_above_and_below ? at(w / 2, far_side) : at(far_side, h / 2), 0u) << offset;
    }
    const int inside_near = bar + 2;
    const int inside_far = (bars_above_and_below ? h : w) - 1 - bar - 2;
    EXPECT_EQ(bars_above_and_below ? at(w / 2, inside_near) : at(inside_near, h / 2), 0x101010u);
    EXPECT_EQ(bars_above_and_below ? at(w / 2, inside_far) : at(inside_far, h / 2), 0x101010u);
    // A point on a bar maps outside the game picture.
    WindowToGame(window, bars_above_and_below ? w / 2 : 0, bars_above_and_below ? 0 : h / 2, &gx, &gy);
    EXPECT_TRUE(gx < 0 || gy < 0);
    // A game point goes into the screen pixels that show it (the script's pointer moves
    // there), past the bar.
    const int pixel = scaled / (bars_above_and_below ? 64 : 32);  // one game pixel on the screen
    int wx = -1;
    int wy = -1;
    GameToWindow(window, 0, 0, &wx, &wy);
    EXPECT_GE(bars_above_and_below ? wy : wx, bar);
    EXPECT_LT(bars_above_and_below ? wy : wx, bar + pixel + 1);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{32, 16}, std::pair{63, 31}}) {
        GameToWindow(window, x, y, &wx, &wy);
        WindowToGame(window, wx, wy, &gx, &gy);
        EXPECT_EQ(gx, x);
        EXPECT_EQ(gy, y);
    }

    ASSERT_TRUE(SetGameWindowFullScreen(window, false));
    EXPECT_FALSE(IsGameWindowFullScreen(window));
    Picture window_sized(64, 48, 0x101010);  // the window's own shape again: no bars
    ASSERT_TRUE(PresentToWindow(window, window_sized.Image(), nullptr));
    WindowToGame(window, 10, 20, &gx, &gy);
    EXPECT_EQ(gx, 10);
    EXPECT_EQ(gy, 20);
}

}  // namespace
}  // namespace mirt::platform
