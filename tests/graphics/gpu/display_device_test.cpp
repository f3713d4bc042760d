// The display device with the frame thread: the device is made on the frame thread for
// the game window, draws every tick, comes back after a loss, switches full screen and
// falls back to normal mode where it cannot be had.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "graphics/gpu/display_device.h"
#include "graphics/gpu/gpu_composition.h"
#include "graphics/gpu/gpu_fixture.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/layer_composition.h"
#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "platform/game_window.h"
#include "platform/gpu_device.h"
#include "platform/present.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/engine_state.h"
#include "script/save/save_writer.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// Runs the display device against a real window and checks its frames against the software
// composer. The test's thread is the window thread: calls that belong to the script side run on a
// helper thread while this one pumps messages until they answer. Start builds the window with one
// gradient layer and gives it to the frame thread, CreateDevice then asks for the device, and
// DifferenceFromSoftware compares the two pictures. The layers are shared with the frame thread,
// so they are changed under the draw lock. TearDown takes the window from the frame thread before
// anything is destroyed.
class DisplayDeviceTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    void Start(const char* driver, int32_t mode) {
        if (const char* old = std::getenv("SDL_VIDEODRIVER")) old_driver_ = old;
        // Set before InitWindowSystem, so that the window system starts with this driver; TearDown
        // puts the old value back.
        setenv("SDL_VIDEODRIVER", driver, 1);
        platform::SetPrompts(&prompts_);
        ASSERT_TRUE(platform::InitWindowSystem());
        InstallDirect3DComposer();
        ASSERT_TRUE(DisplayDevice::Startup(mode, &frame_thread_));
        window = std::make_unique<WindowBase>();
        window->client_width = kWidth;
        window->client_height = kHeight;
        ASSERT_TRUE(window->Create());
        // Held to the end of Start, so the layer is filled and visible before another holder of
        // the lock can look at it.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        GraphicLayer* layer = window->layer_manager()->CreateLayer(1);
        ASSERT_TRUE(layer->surface.Create(kWidth, kHeight, 32));
        // Each pixel tells its own position: x in bits 16 to 23, y in bits 8 to 15. Both sizes are
        // below 256, so neither spills over. The pixel at (7, 5) is 0x070540, the value later
        // tests look for.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) layer->surface.Pixel(x, y) = static_cast<uint32_t>(x * 0x010000 + y * 0x000100 + 0x40);
        layer->visible = true;
        frame_thread_.SetWindow(window.get());
    }

    // CreateDevice as the script thread calls it, while this (window) thread serves it.
    bool CreateDevice() {
        // -1 means the call has not answered yet. The thread writes to this local through a
        // reference, so it is joined before the function returns.
        std::atomic<int> result{-1};
        std::thread script([&] {
            result = DisplayDevice::CreateDevice(window->window.load(), kWidth, kHeight, false, false, false) ? 1 : 0;
        });
        platform::PumpMessagesUntil([&] { return result.load() != -1; }, 20000);
        script.join();
        return result.load() == 1;
    }

    void TearDown() override {
        // The order matters: the frame thread lets go of the window first, the device is shut down
        // while the window still exists, and the window system goes last. The shader override is
        // cleared because it would otherwise last into the next test.
        frame_thread_.SetWindow(nullptr);
        DisplayDevice::Shutdown();
        DisplayDevice::OverrideShaderTexts(nullptr);
        window.reset();
        platform::ShutdownWindowSystem();
        platform::SetPrompts(nullptr);
        if (old_driver_.empty()) unsetenv("SDL_VIDEODRIVER");
        else setenv("SDL_VIDEODRIVER", old_driver_.c_str(), 1);
    }

    // The next Direct3D frame, read back, compared with the software picture.
    int DifferenceFromSoftware() {
        std::vector<uint32_t> frame;
        int32_t w = 0, h = 0;
        const bool ok = CaptureFrameServingMessages(&frame, &w, &h);
        // 999 is above any channel difference (at most 255), so a failed capture or a wrong size
        // fails the callers' limit of 4. The size has to be checked here because
        // MaxChannelDifference only compares up to the shorter picture.
        if (!ok || w != kWidth || h != kHeight) return 999;
        Surface expected;
        expected.Create(kWidth, kHeight, 32);
        {
            std::lock_guard<DrawLock> guard(TheDrawLock());
            // Switched off so that Compose works in software, and set back to match the device
            // before the lock is released, so a holder of the draw lock does not meet the
            // temporary state.
            SetDirect3DDrawingActive(false);
            window->layer_manager()->Compose(expected, Rect{0, 0, kWidth, kHeight}, kHighestLayerNumber,
                                             kLowestLayerNumber, 0);
            SetDirect3DDrawingActive(DisplayDevice::HasDevice());
        }
        return MaxChannelDifference(frame, std::vector<uint32_t>(expected.pixels(), expected.pixels() + expected.pixel_count()));
    }

    std::unique_ptr<WindowBase> window;
    platform::ScriptedPrompts prompts_;
    FrameThread frame_thread_;

private:
    std::string old_driver_;
};

TEST(DisplayDeviceStartupTest, WithoutAnyVideoTheStartFailsAndNoDeviceComes) {
    // No window system at all: no display-mode change, no vertical-blank wait, no
    // Direct3D object (start-up shows its box and goes on in normal mode).
    FrameThread frame_thread;
    EXPECT_FALSE(DisplayDevice::Startup(1, &frame_thread));
    EXPECT_FALSE(DisplayDevice::HasDirect3DObject());
    // The frame thread runs even though Startup returned false, so Shutdown is needed on this path
    // too.
    EXPECT_TRUE(frame_thread.IsRunning());
    EXPECT_FALSE(DisplayDevice::EnterFullScreen(platform::kNoWindow, 640, 480));
    DisplayDevice::Shutdown();
    EXPECT_FALSE(frame_thread.IsRunning());
}

TEST_F(DisplayDeviceTest, DummyDriverGivesNormalModeWithoutABox) {
    Start("dummy", 1);
    EXPECT_FALSE(DisplayDevice::HasDirect3DObject());
    // True here means that nothing failed, not that a device exists; that is why HasDevice is
    // checked separately.
    EXPECT_TRUE(CreateDevice());
    EXPECT_FALSE(DisplayDevice::HasDevice());
    EXPECT_FALSE(Direct3DDrawingActive());
    EXPECT_TRUE(prompts_.Boxes().empty());
}

TEST_F(DisplayDeviceTest, NormalModeAsksForNoDevice) {
    Start("offscreen", 0);
    EXPECT_FALSE(DisplayDevice::HasDirect3DObject());
    EXPECT_TRUE(CreateDevice());
    EXPECT_FALSE(DisplayDevice::HasDevice());
}

TEST_F(DisplayDeviceTest, FailingProgramShowsOneBoxAndTheGameGoesOnInNormalMode) {
    // Only the third program has an unknown instruction, so one bad program is enough to refuse
    // the device. The array is static because the override keeps being set until TearDown, after
    // this body has returned.
    static const std::array<std::string_view, platform::kEnginePrograms> broken = {
        "ps.1.0\ntex t0\nmov r0, t0\n", "ps.1.0\ntex t0\nmov r0, t0\n", "ps.1.0\nbogus\n",
        "ps.1.0\ntex t0\nmov r0, t0\n", "ps.1.0\ntex t0\nmov r0, t0\n"};
    DisplayDevice::OverrideShaderTexts(&broken);
    Start("offscreen", 1);
    ASSERT_TRUE(DisplayDevice::HasDirect3DObject());
    // The Direct3D object exists, so it is the making of the device that fails. Unlike the dummy
    // driver's case this is reported as false, with a box.
    EXPECT_FALSE(CreateDevice());
    EXPECT_FALSE(DisplayDevice::HasDevice());
    const auto boxes = prompts_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption_cp932, "Direct3D DeviceCreateError");
    EXPECT_EQ(boxes[0].text_cp932, "PixelShader Not Found\n\nThe graphic mode is made the ordinary mode.");
    // Normal mode draws: a redraw presents the software picture.
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        window->layer_manager()->MarkAllDirty();
    }
    EXPECT_TRUE(window->RedrawLocked());
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(platform::ReadPresentedPicture(window->window.load(), &shown, &w, &h));
    ASSERT_EQ(w, kWidth);
    // The presented picture has its top row first: with w = 160, the pixel (7, 5) is at index 807.
    EXPECT_EQ(shown[static_cast<size_t>(5 * w + 7)], 7u * 0x010000 + 5u * 0x100 + 0x40);
}

TEST_F(DisplayDeviceTest, DeviceDrawsEveryTickOnTheFrameThreadAndComesBackAfterALoss) {
    Start("offscreen", 1);
    // Read before the device is made, so that a GPU call from the wrong thread during creation
    // counts as well. Only growth of the counter matters, not its value.
    const uint64_t off_thread = platform::GpuCallsOffOwnerThread();
    ASSERT_TRUE(CreateDevice());
    ASSERT_TRUE(DisplayDevice::HasDevice());
    EXPECT_TRUE(Direct3DDrawingActive());
    EXPECT_LE(DifferenceFromSoftware(), 4);
    // Frames are drawn even with nothing dirty.
    const uint32_t frames = frame_thread_.frame_count();
    // Waits for at least four more frames: from a count of 10 it goes on until 14.
    platform::PumpMessagesUntil([&] { return frame_thread_.frame_count() > frames + 3; }, 3000);
    EXPECT_GT(frame_thread_.frame_count(), frames + 3);
    // A redraw asked for on this thread only wakes the frame thread.
    EXPECT_TRUE(window->RedrawLocked());
    // A loss: the device is made again and every image draws again.
    const uint32_t made = DisplayDevice::devices_created();
    // The count above is read before the loss; read afterwards, it could already include the new
    // device and the wait would run out.
    DisplayDevice::SimulateLoss();
    platform::PumpMessagesUntil([&] { return DisplayDevice::devices_created() > made; }, 5000);
    EXPECT_GT(DisplayDevice::devices_created(), made);
    EXPECT_TRUE(DisplayDevice::HasDevice());
    EXPECT_LE(DifferenceFromSoftware(), 4);
    // Changes from the script side reach the screen.
    {
        // The lock is released at the end of this block, before DifferenceFromSoftware, which
        // takes it itself and needs the frame thread to draw.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        GraphicLayer* top = window->layer_manager()->CreateLayer(2);
        top->surface.Create(20, 20, 32);
        top->surface.Fill(0xFF00FF);
        top->x = 30;
        top->y = 40;
        top->visible = true;
    }
    EXPECT_LE(DifferenceFromSoftware(), 4);
    EXPECT_EQ(platform::GpuCallsOffOwnerThread(), off_thread);
    // Full screen and back: the request follows what the window did.
    std::atomic<int> entered{-1};
    // The stored result only ends the wait. Whether full screen was reached is not asserted; what
    // must hold is that the device's request agrees with the window's real state.
    std::thread script([&] { entered = window->SetFullScreen(true) ? 1 : 0; });
    platform::PumpMessagesUntil([&] { return entered.load() != -1; }, 5000);
    script.join();
    EXPECT_EQ(DisplayDevice::full_screen_request(), platform::IsGameWindowFullScreen(window->window.load()));
    std::atomic<int> left{-1};
    std::thread back([&] { left = window->SetFullScreen(false) ? 1 : 0; });
    platform::PumpMessagesUntil([&] { return left.load() != -1; }, 5000);
    back.join();
    EXPECT_FALSE(DisplayDevice::full_screen_request());
    EXPECT_LE(DifferenceFromSoftware(), 4);
}

TEST_F(DisplayDeviceTest, AGameWindowMadeAgainGetsADeviceOfItsOwn) {
    Start("offscreen", 1);
    ASSERT_TRUE(CreateDevice());
    const uint32_t made = DisplayDevice::devices_created();
    // The device lets its window go first, then the window goes.
    ASSERT_TRUE(window->Destroy());
    EXPECT_FALSE(DisplayDevice::HasDevice());
    ASSERT_TRUE(window->Create());
    // CreateDevice is not called again: the new window gets its device while messages are pumped.
    // The count below must be made + 1, so exactly one device was created for it.
    platform::PumpMessagesUntil([&] { return DisplayDevice::HasDevice(); }, 5000);
    EXPECT_TRUE(DisplayDevice::HasDevice());
    EXPECT_EQ(DisplayDevice::devices_created(), made + 1);
    EXPECT_LE(DifferenceFromSoftware(), 4);
}

TEST_F(DisplayDeviceTest, TheSaveThumbnailShowsWhatTheDeviceDraws) {
    // A faded layer under a sepia filter layer: the thumbnail is composed in software
    // with the filters' own arithmetic, and agrees with the GPU's frame.
    Start("offscreen", 1);
    ASSERT_TRUE(CreateDevice());
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        GraphicLayerManager& manager = *window->layer_manager();
        GraphicLayer* faded = manager.CreateLayer(2);
        faded->surface.Create(kWidth / 2, kHeight, 32);
        faded->surface.Fill(0x2080F0);
        faded->transmittance = 400;
        faded->visible = true;
        GraphicLayer* sepia = manager.CreateLayer(3);
        sepia->surface.Create(kWidth, kHeight, 32);
        sepia->surface.set_type(kSurfaceFilterSepia);
        sepia->visible = true;
    }
    std::vector<uint32_t> frame;
    CaptureFrameServingMessages(&frame);
    // Stands in for the capture's ignored result: an empty frame would otherwise compare as equal,
    // since no pixel would be looked at.
    ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
    SystemConfig config;
    EngineState engine(config);
    BindLayerCommandScreen(engine, LayerCommandScreen{window.get(), nullptr});
    // Asked for at the full client size, so that thumbnail and frame can be compared pixel by
    // pixel without scaling.
    std::vector<uint8_t> bmp = BuildThumbnail(engine, kWidth, kHeight);
    Surface thumbnail;
    ASSERT_TRUE(thumbnail.LoadBmp(bmp.data(), bmp.size()));
    ASSERT_EQ(thumbnail.width(), kWidth);
    ASSERT_EQ(thumbnail.height(), kHeight);
    std::vector<uint32_t> picture(thumbnail.pixels(), thumbnail.pixels() + thumbnail.pixel_count());
    for (uint32_t& p : picture) p &= 0xFFFFFF;
    EXPECT_LE(MaxChannelDifference(frame, picture), 4);
}

TEST_F(DisplayDeviceTest, SnapshotRequestIsServedByTheNextFrameOrGivenUp) {
    Start("offscreen", 1);
    ASSERT_TRUE(CreateDevice());
    GraphicLayerManager& manager = *window->layer_manager();
    SystemConfig config;
    // Makes one request from a thread of its own, as the script would, while this thread serves
    // messages. It gives true only when the request was answered with a picture.
    auto wait = [&] {
        std::atomic<int> result{-1};
        std::thread script([&] { result = WaitForDirect3DSnapshot(manager, &config) ? 1 : 0; });
        platform::PumpMessagesUntil([&] { return result.load() != -1; }, 5000);
        script.join();
        return result.load() == 1;
    };
    // The snapshot has its bottom row first, so row 5 from the top is row 114 of 120: 114 * 160 +
    // 7 = 18247.
    const size_t probe = static_cast<size_t>((kHeight - 1 - 5) * kWidth + 7);
    const uint32_t serial = DisplayDevice::snapshot_serial();
    EXPECT_TRUE(wait());
    EXPECT_GT(DisplayDevice::snapshot_serial(), serial);
    EXPECT_FALSE(manager.snapshot_request.load());
    std::vector<uint32_t> picture;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(DisplayDevice::SnapshotImage(&picture, &w, &h));
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(picture[probe], 7u * 0x010000 + 5u * 0x100 + 0x40);
    // A frozen screen draws no frame: it answers with the picture it shows, not with
    // the layers changed meanwhile, and that picture stays the screen's.
    window->effect_running.store(1);
    {
        // Done only after effect_running is set. The other way round, a frame with the green layer
        // could still be drawn, and the probe would no longer read 0x070540.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        window->layer_manager()->FindLayer(1)->surface.Fill(0x00FF00);
    }
    EXPECT_TRUE(wait());
    ASSERT_TRUE(DisplayDevice::SnapshotImage(&picture, &w, &h));
    EXPECT_EQ(picture[probe], 7u * 0x010000 + 5u * 0x100 + 0x40);
    EXPECT_TRUE(DisplayDevice::SnapshotShowsScreen());
    window->effect_running.store(0);
    // Once frames are drawn again it no longer shows the screen.
    platform::PumpMessagesUntil([&] { return !DisplayDevice::SnapshotShowsScreen(); }, 3000);
    EXPECT_FALSE(DisplayDevice::SnapshotShowsScreen());
    // The quit request ends it too.
    config.quit_flag = 1;
    {
        // The window is taken away first, so the wait below cannot succeed by being served and has
        // to end through the quit request.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        frame_thread_.SetWindow(nullptr);  // nobody serves it
    }
    EXPECT_FALSE(wait());
    // A request that was given up is also withdrawn, so it does not stay pending for a later
    // frame.
    EXPECT_FALSE(manager.snapshot_request.load());
    // Cleared so that the next failure comes from the time limit and not from the quit request.
    config.quit_flag = 0;
    // Unserved, it gives up after a second.
    EXPECT_FALSE(wait());
    EXPECT_FALSE(manager.snapshot_request.load());
    // Without a device it does not wait at all.
    DisplayDevice::ReleaseDevice();
    EXPECT_FALSE(DisplayDevice::HasDevice());
    EXPECT_FALSE(wait());
}

TEST_F(DisplayDeviceTest, PicturesGivenToTheWindowAreShownByTheDevice) {
    // A movie presents its frames itself while the layers are not drawn.
    Start("offscreen", 1);
    ASSERT_TRUE(CreateDevice());
    window->presents_suppressed.store(1);
    // Read before the movie thread starts, so that its picture is counted even if it is shown at
    // once.
    const uint32_t shown = DisplayDevice::pictures_shown();
    std::vector<uint32_t> frame(static_cast<size_t>(kWidth * kHeight), 0x336699);
    std::thread movie([&] {
        platform::PresentToWindow(window->window.load(), platform::PresentImage{frame.data(), kWidth, kHeight}, nullptr);
    });
    // Joined before any message is pumped, so PresentToWindow has to return without help from the
    // window thread. Only the showing is waited for afterwards.
    movie.join();
    platform::PumpMessagesUntil([&] { return DisplayDevice::pictures_shown() > shown; }, 3000);
    EXPECT_GT(DisplayDevice::pictures_shown(), shown);
    window->presents_suppressed.store(0);
}

TEST_F(DisplayDeviceTest, ScriptSideChangesRaceTheFrameThreadSafely) {
    Start("offscreen", 1);
    ASSERT_TRUE(CreateDevice());
    ASSERT_TRUE(DisplayDevice::HasDevice());
    const uint64_t off_thread = platform::GpuCallsOffOwnerThread();
    std::atomic<bool> done{false};
    std::thread script([&] {
        for (int i = 0; i < 60; ++i) {
            {
                // Taken anew in each round: between rounds the frame thread can draw, and so it
                // meets the layers in many different states.
                std::lock_guard<DrawLock> guard(TheDrawLock());
                GraphicLayerManager& m = *window->layer_manager();
                GraphicLayer* l = m.CreateLayer(10 + i % 5);
                l->surface.Create(16 + i, 16, 32);
                l->surface.Fill(0x102030u * static_cast<uint32_t>(i % 7));
                l->visible = true;
                l->x = i;
                GraphicLayer* base = m.FindLayer(1);
                for (int y = 0; y < 8; ++y) base->surface.Pixel(i, y) = 0xFFFFFF;
                // Marks just the column written above; right and bottom are exclusive. For i = 3
                // that is x = 3 and y from 0 to 7.
                base->surface.MarkTilesStale(Rect{i, 0, i + 1, 8});
                // Deletes the layer made two rounds earlier: i = 5 deletes layer 13, made at i =
                // 3. Others stay, so layer 11 is asked for again at i = 6 while the one from i = 1
                // is still there.
                if (i % 3 == 2) m.DeleteLayer(10 + (i - 2) % 5);
            }
            window->RedrawLocked();
            platform::SleepMs(2);
        }
        done = true;
    });
    platform::PumpMessagesUntil([&] { return done.load(); }, 20000);
    script.join();
    EXPECT_EQ(platform::GpuCallsOffOwnerThread(), off_thread);
    // Compared only after the script thread has ended, so both pictures come from the same final
    // layers.
    EXPECT_LE(DifferenceFromSoftware(), 4);
}

}  // namespace
}  // namespace mirt
