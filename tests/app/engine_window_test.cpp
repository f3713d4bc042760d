// The engine with its real game window, in this process under SDL's dummy driver: the
// start-up sequence (StartUp), the window thread's loop until the engine has ended,
// then the picture the game window shows, read back through the platform layer, and at
// last the shutdown sequence (ShutDown). Prompts are scripted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/main_window.h"
#include "graphics/images/surface.h"
#include "graphics/window/window_message_hook.h"
#include "platform/clock.h"
#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/system_info.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "script/engine_state.h"
#include "app/process_objects.h"
#include "shell/system_config.h"
#include "shell/archive_builder.h"
#include "support/engine_run.h"
#include "support/game_images.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

constexpr uint32_t kGameTimeLimitMs = 45000;
constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t Background(int x, int y) { return static_cast<uint32_t>(x % 256) << 16 | static_cast<uint32_t>(y % 256) << 8 | 0x80; }
uint32_t Mark(int x, int y) { return (x + y) % 2 == 0 ? 0xFF0000u : 0x0000FFu; }

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // rows from the top
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

class EngineWindowTest : public test::EngineRunTest {
protected:
    EngineWindowTest() : EngineRunTest(kGameTimeLimitMs) {}

    Picture Shown() {
        Picture picture;
        EXPECT_TRUE(platform::ReadPresentedPicture(objects_->main_window().window.load(), &picture.pixels,
                                                   &picture.width, &picture.height));
        return picture;
    }
};

TEST_F(EngineWindowTest, TheFirstRedrawShowsTheEmptyLayersOfTheFirstRun) {
    game_.Write("start.mts", "Flag[1] = 1\n");
    ASSERT_TRUE(RunGame());
    EXPECT_TRUE(prompts_.Boxes().empty());  // system.mtg was found and decoded

    MainWindow& window = objects_->main_window();
    ASSERT_NE(window.window.load(), platform::kNoWindow);
    EXPECT_EQ(objects_->engine().game_window, window.window.load());
    EXPECT_EQ(objects_->frame_thread().window(), &window);
    EXPECT_EQ(window.engine.load(), nullptr);  // the engine has ended
    EXPECT_FALSE(platform::IsGameWindowFullScreen(window.window.load()));
    EXPECT_EQ(objects_->system_image().type(), 0);  // released at the end

    // The run's layers: the text window and layer 11, in the window's own manager.
    GraphicLayerManager* manager = window.layer_manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(objects_->engine().layer_manager, manager);
    GraphicLayer* text = manager->FindLayer(10);
    GraphicLayer* upper = manager->FindLayer(11);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(manager->first(), text);
    EXPECT_EQ(manager->last(), upper);
    EXPECT_EQ(text->x, 24.0);
    EXPECT_EQ(text->y, 382.0);
    EXPECT_EQ(text->text_rect.left, 10);
    EXPECT_EQ(text->text_rect.top, 5);
    EXPECT_EQ(text->text_rect.right, 586);
    EXPECT_EQ(text->text_rect.bottom, 78);
    EXPECT_EQ(text->cursor_x, 10);
    EXPECT_EQ(text->cursor_y, 5);
    EXPECT_TRUE(text->visible);
    EXPECT_TRUE(upper->visible);
    EXPECT_EQ(objects_->engine().current_text_layer, text);

    // Nothing is drawn by empty layers: the window shows its white start picture.
    const Picture picture = Shown();
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    for (const uint32_t pixel : picture.pixels) ASSERT_EQ(pixel, kWhite);
}

TEST_F(EngineWindowTest, LoadedPicturesAreComposedOnTheWindow) {
    game_.Write("bg.bmp", test::BmpImage(640, 480, Background));
    game_.Write("mark.bmp", test::BmpImage(20, 10, Mark));
    game_.Write("start.mts",
                "GraphicLoad(0, \"bg.bmp\")\n"
                "GraphicLoad(12, \"mark.bmp\", \"\", 100, 50)\n"
                "GraphicLoad(13, \"mark.bmp\", 0, 0)\n"
                // Only marked dirty: the frame thread draws the move.
                "GraphicMove(13, 300, 200)\n");
    ASSERT_TRUE(RunGame());
    EXPECT_TRUE(prompts_.Boxes().empty());

    const Picture picture = Shown();
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            uint32_t expected = Background(x, y);
            // Layer 13, opaque, at (300, 200).
            if (x >= 300 && x < 320 && y >= 200 && y < 210) expected = Mark(x - 300, y - 200);
            // Layer 12, colour key: the bottom-left pixel's colour is left out.
            if (x >= 100 && x < 120 && y >= 50 && y < 60) {
                const uint32_t mark = Mark(x - 100, y - 50);
                if (mark != Mark(0, 9)) expected = mark;
            }
            ASSERT_EQ(picture.at(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(EngineWindowTest, PicturesAreFoundInTheComponentArchives) {
    std::filesystem::remove(game_ / "system.mtg");
    const auto as_text = [](const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    game_.Write("RP01.dat", test::BuildArchive({{"SYSTEM.MTG", as_text(test::SystemImageMtg())},
                                                 {"bg.bmp", as_text(test::BmpImage(640, 480, Background))}}));
    game_.Write("start.mts", "GraphicLoad(0, \"BG.BMP\")\n");
    ASSERT_TRUE(RunGame());
    EXPECT_TRUE(prompts_.Boxes().empty());
    const Picture picture = Shown();
    ASSERT_EQ(picture.width, 640);
    EXPECT_EQ(picture.at(0, 0), Background(0, 0));
    EXPECT_EQ(picture.at(639, 479), Background(639, 479));
}

TEST_F(EngineWindowTest, AMissingSystemImageAsksAndTheGameGoesOnAfterIgnore) {
    std::filesystem::remove(game_ / "system.mtg");
    game_.Write("start.mts", "Flag[1] = 1\n");
    prompts_.QueueAnswer(platform::kAnswerIgnore);
    ASSERT_TRUE(RunGame());
    const auto boxes = prompts_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption_cp932, "File Access Error");
    EXPECT_NE(boxes[0].text_cp932.find("system.mtg"), std::string::npos);
    EXPECT_EQ(objects_->engine().flags[1], 1);
}

TEST_F(EngineWindowTest, AWindowAsLargeAsTheDesktopPlaysInFullScreenAndKeepsTheSetting) {
    const platform::DisplayMode desktop = platform::DesktopMode();
    game_.Write("default.ini", "WindowSize = " + std::to_string(desktop.width) + ", " +
                                   std::to_string(desktop.height) + "\r\n");
    game_.Write("start.mts", "Flag[1] = 1\n");
    ASSERT_TRUE(RunGame());
    MainWindow& window = objects_->main_window();
    EXPECT_EQ(window.client_width, desktop.width);
    EXPECT_EQ(window.client_height, desktop.height);
    // Back to a window at the end. The setting is 1 only because full screen was on:
    // the choice clears it and the switch sets it again once the window is full screen.
    EXPECT_FALSE(platform::IsGameWindowFullScreen(window.window.load()));
    EXPECT_EQ(objects_->config().start_in_full_screen.load(), 1);
}

// --- The demo game -------------------------------------------------------------------
// Where demo/start.mts leaves its pictures, and the text window: layer 10 shows the
// panel at (24, 344) and types three lines of 34 pixels from y 20 of its text rectangle
// (16, 20, 580, 124), each with a 12-pixel ruby line above it.
constexpr int kCloudX = 500;
constexpr int kCloudY = 100;
constexpr int kGirlX = 120;
constexpr int kGirlY = 140;
constexpr int kPanelX = 24;
constexpr int kPanelY = 344;
constexpr int kFirstLineTop = kPanelY + 20;
constexpr int kLineHeight = 34;
constexpr int kGlyphHeight = 24;
constexpr int kRubyHeight = 12;
constexpr int kDemoLines = 3;
constexpr int kDemoKeyWaits = 6;  // five KeyWait statements and one full page
constexpr uint32_t kClickIntervalMs = 300;

// Where the demo's last choice offers "good night" (its second answer).
constexpr int kGoodNightX = 320;
constexpr int kGoodNightY = 240;

uint32_t ColourKeyOf(const Surface& image) { return image.pixels()[0] & 0xFFFFFFu; }  // bottom-left

// The demo's last picture without its text: the sky, the cloud and the panel without
// their colour keys, and the girl where her mask is black.
Picture DemoPictureWithoutText() {
    Surface sky, cloud, girl, girl_mask, panel;
    EXPECT_TRUE(sky.LoadFile("title.png"));
    EXPECT_TRUE(cloud.LoadFile("cloud.png"));
    EXPECT_TRUE(girl.LoadFile("girl.png"));
    EXPECT_TRUE(girl_mask.LoadFile("girl_mask.png"));
    EXPECT_TRUE(panel.LoadFile("window.png"));
    Picture picture{640, 480, std::vector<uint32_t>(640 * 480)};
    int girl_pixels = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            uint32_t c = sky.Pixel(x, y) & 0xFFFFFFu;
            if (cloud.Contains(x - kCloudX, y - kCloudY)) {
                const uint32_t v = cloud.Pixel(x - kCloudX, y - kCloudY) & 0xFFFFFFu;
                if (v != ColourKeyOf(cloud)) c = v;
            }
            if (girl.Contains(x - kGirlX, y - kGirlY)) {
                // A mask of pure black and white, so that the picture is exact.
                const uint32_t m = girl_mask.Pixel(x - kGirlX, y - kGirlY) & 0xFFFFFFu;
                EXPECT_TRUE(m == 0 || m == 0xFFFFFFu) << x << "," << y;
                if (m == 0) {
                    c = girl.Pixel(x - kGirlX, y - kGirlY) & 0xFFFFFFu;
                    if (y < kPanelY) ++girl_pixels;
                }
            }
            if (panel.Contains(x - kPanelX, y - kPanelY)) {
                const uint32_t v = panel.Pixel(x - kPanelX, y - kPanelY) & 0xFFFFFFu;
                if (v != ColourKeyOf(panel)) c = v;
            }
            picture.pixels[static_cast<size_t>(y * 640 + x)] = c;
        }
    }
    EXPECT_GT(girl_pixels, 5000);  // she stands above the text window
    return picture;
}

bool Brighter(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
        if ((a >> shift & 0xFF) < (b >> shift & 0xFF)) return false;
    return true;
}

// The window shows the demo's last page: exact outside the text area (the text rectangle
// with the ruby line above its first line); inside it, the anti-aliased white glyphs
// differ from the panel only by being lighter, on each of the three lines, with the
// ruby over the first word of the last line.
void ExpectTheDemosLastPage(const Picture& shown) {
    const Picture expected = DemoPictureWithoutText();
    ASSERT_EQ(shown.width, 640);
    ASSERT_EQ(shown.height, 480);
    const Rect text_area{kPanelX + 16, kFirstLineTop - kRubyHeight, kPanelX + 580, kPanelY + 124};
    int line_pixels[kDemoLines] = {};
    int last_ruby_pixels = 0;
    int text_pixels = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const uint32_t want = expected.at(x, y);
            const uint32_t got = shown.at(x, y);
            if (x < text_area.left || x >= text_area.right || y < text_area.top || y >= text_area.bottom) {
                ASSERT_EQ(got, want) << x << "," << y;
                continue;
            }
            if (got == want) continue;
            ASSERT_TRUE(Brighter(got, want)) << x << "," << y;
            ++text_pixels;
            for (int line = 0; line < kDemoLines; ++line) {
                const int top = kFirstLineTop + line * kLineHeight;
                if (y >= top && y < top + kGlyphHeight) ++line_pixels[line];
            }
            const int last_top = kFirstLineTop + (kDemoLines - 1) * kLineHeight;
            if (y >= last_top - kRubyHeight && y < last_top && x < text_area.left + 4 * kGlyphHeight)
                ++last_ruby_pixels;
        }
    }
    for (int line = 0; line < kDemoLines; ++line) EXPECT_GT(line_pixels[line], 400) << "line " << line;
    EXPECT_GT(last_ruby_pixels, 20);
    EXPECT_LT(text_pixels, (text_area.right - text_area.left) * (text_area.bottom - text_area.top) / 3);
}

class DemoWindowTest : public EngineWindowTest {
protected:
    void SetUp() override {
        EngineWindowTest::SetUp();
        test::CopyDemoGame(game_);
    }
};

TEST_F(DemoWindowTest, APlayerClicksThroughTheDemoToItsLastPage) {
    // The player clicks whenever the game waits for a click, one click at a time; the click
    // also answers the last choice with "good night".
    MainWindow& window = objects_->main_window();
    int clicks = 0;
    uint32_t last_click = 0;
    ASSERT_TRUE(RunGame([&] {
        const platform::WindowHandle handle = window.window.load();
        if (handle == platform::kNoWindow || !window.HasHookOfKind(kHookClickRegionWait)) return;
        const uint32_t now = platform::TickCount();
        if (clicks > 0 && now - last_click < kClickIntervalMs) return;
        platform::InjectMouseButton(handle, 1, true, kGoodNightX, kGoodNightY);
        platform::InjectMouseButton(handle, 1, false, kGoodNightX, kGoodNightY);
        last_click = now;
        ++clicks;
    }));
    EXPECT_TRUE(prompts_.Boxes().empty());
    EXPECT_GE(clicks, kDemoKeyWaits);
    ExpectTheDemosLastPage(Shown());
}

TEST_F(DemoWindowTest, HoldingTheSkipKeySkipsEveryWaitForAClick) {
    // The player holds Ctrl from the start; the window lets go of a held key when it
    // loses the focus (as it may while it is shown), so the player presses it again then.
    // Skipping stops at the last choice, which the player answers with "good night".
    MainWindow& window = objects_->main_window();
    int presses = 0;
    int waits = 0;
    bool waiting = false;
    ASSERT_TRUE(RunGame([&] {
        const platform::WindowHandle handle = window.window.load();
        if (handle == platform::kNoWindow) return;
        if (!window.skip_key.IsHeld() && presses < 10 && platform::InjectKey(handle, "Left Ctrl", true)) ++presses;
        const bool now_waiting = window.HasHookOfKind(kHookClickRegionWait);
        if (now_waiting && !waiting) {
            ++waits;
            platform::InjectMouseButton(handle, 1, true, kGoodNightX, kGoodNightY);
            platform::InjectMouseButton(handle, 1, false, kGoodNightX, kGoodNightY);
        }
        waiting = now_waiting;
    }));
    EXPECT_GE(presses, 1);
    EXPECT_EQ(waits, 1) << "only the last choice waits";
    EXPECT_TRUE(prompts_.Boxes().empty());
    ExpectTheDemosLastPage(Shown());
}

}  // namespace
}  // namespace mirt
