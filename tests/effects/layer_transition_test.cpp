// The transitions and shakes while the display device draws: a game window made for GL
// on SDL's offscreen driver, its frame thread drawing with the GPU, DrawStop freezing
// the screen, and the routines run on a script thread with a fake clock. Frames are read
// back mid-way and compared with the picture the transition layer must give: the old
// picture over the new one by the layer's transmittance, through its rule image.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "effects/transition.h"
#include "effects/transition_fixture.h"
#include "graphics/gpu/display_device.h"
#include "graphics/gpu/gpu_fixture.h"
#include "graphics/gpu/gpu_composition.h"
#include "graphics/gpu/transition_layer.h"
#include "graphics/gpu/transition_rules.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/main_window.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "script/commands/sprite_screen_commands.h"
#include "script/engine_state.h"
#include "script/parameter_operands.h"
#include "shell/system_config.h"
#include "support/fake_clock.h"

namespace mirt::test {
namespace {

constexpr int32_t kW = 160;
constexpr int32_t kH = 120;

using PixelFunction = uint32_t (*)(int32_t, int32_t);

// The pictures of the software transitions' tests, and a third.
uint32_t First(int32_t x, int32_t y) { return OldPixel(x, y); }
uint32_t Second(int32_t x, int32_t y) { return NewPixel(x, y); }
uint32_t Third(int32_t x, int32_t y) { return (x / 20 + y / 20) % 2 != 0 ? 0x30C060u : 0xE02080u; }

// A frame as the device reads it back: bottom-up rows.
size_t At(int32_t x, int32_t y) { return static_cast<size_t>(kH - 1 - y) * kW + static_cast<size_t>(x); }
int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// The transition layer's vertex alpha for transmittance t.
int VertexAlpha(double t) { return 255 - static_cast<int>(std::clamp(t, 0.0, 1000.0) * 0.255); }

// What the screen showed at one sleep of the script thread.
struct Shot {
    uint32_t elapsed = 0;  // fake milliseconds since the routine's start
    bool has_layer = false;
    double transmittance = 0;
    double x = 0;
    double y = 0;
    float view_x = 0;
    float view_y = 0;
    std::vector<uint32_t> frame;
};

class LayerTransitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("SDL_VIDEODRIVER")) old_driver_ = old;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        platform::SetPrompts(&prompts_);
        ASSERT_TRUE(platform::InitWindowSystem());
        InstallDirect3DComposer();
        ASSERT_TRUE(DisplayDevice::Startup(1, &frame_thread_));
        config.transition_mode = 2;
        config.transition_wait_type = 0;
        window = std::make_unique<MainWindow>();
        window->client_width = kW;
        window->client_height = kH;
        window->SetConfig(&config);
        ASSERT_TRUE(window->Create());
        {
            std::lock_guard<DrawLock> guard(TheDrawLock());
            GraphicLayer* layer = window->layer_manager()->CreateLayer(0);
            ASSERT_TRUE(layer->surface.Create(kW, kH, 32));
            layer->SetVisible(true);
            frame_thread_.SetWindow(window.get());
        }
        engine_ = std::make_unique<EngineState>(config);
        engine_->command_window = window.get();
        engine_->layer_manager = window->layer_manager();
        OnScriptThread([&] {
            DisplayDevice::CreateDevice(window->window.load(), kW, kH, false, false, false);
        });
        ASSERT_TRUE(DisplayDevice::HasDevice()) << "no OpenGL ES 3.0 device on the offscreen driver";
        Show(First);
    }

    void TearDown() override {
        {
            std::lock_guard<DrawLock> guard(TheDrawLock());
            frame_thread_.SetWindow(nullptr);
        }
        DisplayDevice::Shutdown();
        engine_.reset();
        window.reset();
        platform::ShutdownWindowSystem();
        platform::SetPrompts(nullptr);
        if (old_driver_.empty()) unsetenv("SDL_VIDEODRIVER");
        else setenv("SDL_VIDEODRIVER", old_driver_.c_str(), 1);
    }

    // Runs `work` on a script thread with the fake clock while this thread serves the
    // window's messages.
    void OnScriptThread(const std::function<void()>& work) {
        std::atomic<bool> done{false};
        std::thread script([&] {
            ScopedThreadClock scope(&clock);
            work();
            done = true;
        });
        platform::PumpMessagesUntil([&] { return done.load(); }, 60000);
        script.join();
    }

    // Puts a picture on layer 0 (the screen shows it with the next frame unless frozen).
    void Paint(PixelFunction pixel) {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        Surface& s = window->layer_manager()->FindLayer(0)->surface;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) s.Pixel(x, y) = pixel(x, y);
        s.set_tiles_stale(true);
        window->layer_manager()->MarkAllDirty();
    }
    // Shows a picture and waits until the screen has it.
    void Show(PixelFunction pixel) {
        Paint(pixel);
        std::vector<uint32_t> frame;
        for (int i = 0; i < 50; ++i) {
            frame = Capture();
            if (!frame.empty() && frame[At(3, 4)] == (pixel(3, 4) & 0xFFFFFF)) return;
        }
        FAIL() << "the picture did not reach the screen";
    }
    // The next frame (or the frozen screen), read back from any thread but the frame
    // thread.
    std::vector<uint32_t> Capture() {
        std::vector<uint32_t> frame;
        if (platform::IsWindowThread()) CaptureFrameServingMessages(&frame);
        else DisplayDevice::CaptureFrame(&frame, nullptr, nullptr);
        return frame;
    }
    // DrawStop, then the layers change to the new picture behind the frozen screen.
    void FreezeAndChange(PixelFunction next) {
        OnScriptThread([&] {
            Operands none;
            CommandDrawStop(*engine_, 0, none.area());
        });
        ASSERT_EQ(window->effect_running.load(), 1);
        Paint(next);
    }
    // Takes a shot at the first sleep that begins at or after `at_ms`.
    void ShootAt(uint32_t at_ms) {
        shots.clear();
        clock.on_sleep = [this, at_ms, taken = false](FakeClock& c, uint32_t ms) mutable {
            const uint32_t began = c.Elapsed() - ms - start_;
            if (taken || began < at_ms) return;
            taken = true;
            shots.push_back(Shoot(began));
        };
    }
    Shot Shoot(uint32_t elapsed) {
        Shot shot;
        shot.elapsed = elapsed;
        {
            std::lock_guard<DrawLock> guard(TheDrawLock());
            GraphicLayerManager& manager = *window->layer_manager();
            if (const GraphicLayer* layer = manager.FindLayer(kTransitionLayerNumber)) {
                shot.has_layer = true;
                shot.transmittance = layer->transmittance;
                shot.x = layer->x;
                shot.y = layer->y;
            }
            shot.view_x = manager.view_offset_x;
            shot.view_y = manager.view_offset_y;
        }
        shot.frame = Capture();
        return shot;
    }
    // Runs a transition on the script thread, timed from its start.
    void RunTransition(int32_t type, int32_t ms) {
        OnScriptThread([&] {
            StartTiming();
            TransitionRun(*window, type, ms, nullptr);
        });
    }
    // Shots are timed from here.
    void StartTiming() { start_ = clock.Elapsed(); }
    bool TransitionLayerLeft() {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        return window->layer_manager()->FindLayer(kTransitionLayerNumber) != nullptr;
    }

    // Pixels (sampled) that differ from old drawn with opacity `opacity(x, y)` over new by
    // more than `tolerance`; a negative opacity leaves the pixel out.
    static int Mismatches(const std::vector<uint32_t>& frame, PixelFunction old_picture, PixelFunction new_picture,
                          const std::function<double(int32_t, int32_t)>& opacity, int tolerance) {
        if (frame.size() != static_cast<size_t>(kW * kH)) return 9999;
        int wrong = 0;
        for (int32_t y = 0; y < kH; y += 3)
            for (int32_t x = 0; x < kW; x += 2) {
                const double o = opacity(x, y);
                if (o < 0) continue;
                for (int s = 0; s < 24; s += 8) {
                    const double want = Channel(old_picture(x, y), s) * o + Channel(new_picture(x, y), s) * (1 - o);
                    if (std::abs(want - Channel(frame[At(x, y)], s)) > tolerance) {
                        ++wrong;
                        break;
                    }
                }
            }
        return wrong;
    }
    static bool Shows(const std::vector<uint32_t>& frame, PixelFunction picture) {
        return Mismatches(frame, picture, picture, [](int32_t, int32_t) { return 1.0; }, 0) == 0;
    }

    SystemConfig config;
    std::unique_ptr<MainWindow> window;
    FakeClock clock;
    std::vector<Shot> shots;

private:
    platform::ScriptedPrompts prompts_;
    FrameThread frame_thread_;
    std::unique_ptr<EngineState> engine_;
    std::string old_driver_;
    uint32_t start_ = 0;
};

// Mid-way the screen shows the rule display of the layer's transmittance T: with the
// vertex alpha A, hard rules show old where R <= A, the soft rule old with opacity
// (2A - R) / 255, the fade old with opacity A / 255.
struct MidWayCase {
    const char* name;
    int32_t type;          // the transition type; 101, 102 the hard and soft rule wipes
    int32_t ms;
    uint32_t shot_ms;      // when the shot is taken
    double step_of_t;      // T is a whole multiple of it
};

class LayerMidWay : public LayerTransitionTest, public ::testing::WithParamInterface<MidWayCase> {};

// A rule image for the wipes: bright at the left, dark at the right, blue in the low byte.
void MakeSweepRule(Surface& rule) {
    rule.Create(kW, kH, 32);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) rule.Pixel(x, y) = 0x010101u * static_cast<uint32_t>(255 - x * 255 / (kW - 1));
}

TEST_P(LayerMidWay, ShowsTheRuleDisplayOfTheLayer) {
    const MidWayCase& c = GetParam();
    FreezeAndChange(Second);
    ShootAt(c.shot_ms);
    Surface rule_image;
    MakeSweepRule(rule_image);
    OnScriptThread([&] {
        StartTiming();
        if (c.type > 100) UserTransitionRun(*window, c.type - 100, &rule_image, c.ms, nullptr);
        else TransitionRun(*window, c.type, c.ms, nullptr);
    });
    ASSERT_EQ(shots.size(), 1u);
    const Shot& mid = shots[0];
    ASSERT_TRUE(mid.has_layer);
    EXPECT_GT(mid.transmittance, 0.0);
    EXPECT_LT(mid.transmittance, 1000.0);
    const double steps = mid.transmittance / c.step_of_t;
    EXPECT_NEAR(steps, std::round(steps), 1e-6) << mid.transmittance;
    const int a = VertexAlpha(mid.transmittance);
    std::vector<uint32_t> rule;
    if (c.type > 100) {
        ASSERT_TRUE(RuleImageForWindow(rule_image, kW, kH, &rule));
    } else if (c.type != 2) {
        ASSERT_TRUE(BuildTransitionRule(c.type, kW, kH, &rule));
    }
    const bool soft = c.type == 102;
    int changed = 0;
    const int wrong = Mismatches(mid.frame, First, Second, [&](int32_t x, int32_t y) {
        if (rule.empty()) return a / 255.0;
        const int r = static_cast<int>(rule[At(x, y)] & 0xFF);
        if (soft) return std::clamp((2.0 * a - r) / 255.0, 0.0, 1.0);
        if (std::abs(r - a) <= 1) return -1.0;  // the edge itself may fall either way
        changed += r > a ? 1 : 0;
        return r <= a ? 1.0 : 0.0;
    }, soft ? 3 : 2);
    EXPECT_EQ(wrong, 0) << "T " << mid.transmittance;
    if (!rule.empty() && !soft) {
        EXPECT_GT(changed, 0);
    }
    // At the end the layer is gone and the new picture shows.
    EXPECT_FALSE(TransitionLayerLeft());
    EXPECT_TRUE(Shows(Capture(), Second));
}

// Quality mode, TransitionWaitType 0. Type 2 at 100 ms: 32 steps of 25 ms, T = 1000 (k +
// 1) / 33. Type 3 at 50 ms: 4-pixel bands of 25 ms, 40 of them, T = 1000 k / 40. Type 11
// at 50 ms: 26 steps, T = 10^6 x 16k / 416^2. The rule wipes: 256 levels over 1000 ms,
// T = 1000 s / 257.
INSTANTIATE_TEST_SUITE_P(Types, LayerMidWay,
                         ::testing::Values(MidWayCase{"fade", 2, 100, 400, 1000.0 / 33},
                                           MidWayCase{"hard_wipe", 3, 50, 500, 25.0},
                                           MidWayCase{"feathered", 11, 50, 300, 16e6 / (416.0 * 416.0)},
                                           MidWayCase{"rule_hard", 101, 1000, 500, 1000.0 / 257},
                                           MidWayCase{"rule_soft", 102, 1000, 500, 1000.0 / 257}),
                         [](const ::testing::TestParamInfo<MidWayCase>& info) { return std::string(info.param.name); });

TEST_F(LayerTransitionTest, TheSlideMovesTheOldPictureOut) {
    FreezeAndChange(Second);
    ShootAt(500);
    RunTransition(29, 1000);
    ASSERT_EQ(shots.size(), 1u);
    const Shot& mid = shots[0];
    ASSERT_TRUE(mid.has_layer);
    // Step k is due at k x 1000 / 160 ms and moves the layer k pixels to the left.
    EXPECT_NEAR(mid.x, -std::floor(500.0 * kW / 1000.0), 1.0);
    EXPECT_EQ(mid.y, 0.0);
    const int32_t k = static_cast<int32_t>(-mid.x);
    ASSERT_EQ(mid.frame.size(), static_cast<size_t>(kW * kH));
    for (int32_t y : {0, 50, kH - 1}) {
        EXPECT_EQ(mid.frame[At(10, y)], First(10 + k, y) & 0xFFFFFF);
        EXPECT_EQ(mid.frame[At(kW - 1, y)], Second(kW - 1, y) & 0xFFFFFF);
    }
    EXPECT_FALSE(TransitionLayerLeft());
}

TEST_F(LayerTransitionTest, EveryTypeWithALayerPathStepsItsLayerForward) {
    // Types 1 to 14 raise the transmittance step by step, the slides move the layer
    // further out; the layer is there at every pause and gone at the end.
    PixelFunction pictures[2] = {First, Second};
    int round = 0;
    for (int32_t type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 29, 30, 31, 32}) {
        SCOPED_TRACE(type);
        PixelFunction new_picture = pictures[++round % 2];
        FreezeAndChange(new_picture);
        std::vector<double> values;
        bool always_there = true;
        clock.on_sleep = [&](FakeClock&, uint32_t) {
            std::lock_guard<DrawLock> guard(TheDrawLock());
            const GraphicLayer* layer = window->layer_manager()->FindLayer(kTransitionLayerNumber);
            if (layer == nullptr) {
                always_there = false;
                return;
            }
            // The slides' distance out: x for 29 (left) and 30 (right), y for 31 and 32.
            const double out = type == 29 ? -layer->x : type == 30 ? layer->x : type == 31 ? -layer->y : layer->y;
            values.push_back(type >= 29 ? out : layer->transmittance);
        };
        RunTransition(type, type >= 29 ? 200 : 20);
        EXPECT_TRUE(always_there);
        ASSERT_GT(values.size(), 2u);
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_GT(values.back(), values.front());
        // The first pause comes after the first step that is not due at once; at 20 ms
        // the fade has 8 steps, T = 1000 k / 9.
        if (type >= 29) {
            EXPECT_LE(values.front(), 1.0);
            EXPECT_GE(values.back(), (type <= 30 ? kW : kH) - 2.0);
        } else {
            EXPECT_LE(values.front(), type == 2 ? 1000.0 / 9 : 62.5);
            EXPECT_GT(values.back(), type == 2 ? 8000.0 / 9 - 1 : 900.0);
        }
        EXPECT_FALSE(TransitionLayerLeft());
        EXPECT_TRUE(Shows(Capture(), new_picture));
    }
}

TEST_F(LayerTransitionTest, AClickEndsItAndLeavesNoLayer) {
    window->effect_skip_allowed.store(1);
    FreezeAndChange(Second);
    int sleeps = 0;
    clock.on_sleep = [&](FakeClock&, uint32_t) {
        if (++sleeps == 5) window->left_button.Press();
    };
    RunTransition(3, 50);
    // 40 steps of 25 ms unless it ended early.
    EXPECT_LT(clock.Elapsed(), 40u * 25u);
    EXPECT_FALSE(TransitionLayerLeft());
    EXPECT_EQ(window->effect_running.load(), 0);
    EXPECT_TRUE(Shows(Capture(), Second));
}

TEST_F(LayerTransitionTest, TypesWithoutALayerPathStayFrozenThenShowTheNewPicture) {
    PixelFunction pictures[2] = {First, Second};
    for (int32_t type = 15; type <= 28; ++type) {
        SCOPED_TRACE(type);
        PixelFunction old_picture = pictures[(type - 15) % 2];
        PixelFunction new_picture = pictures[(type - 14) % 2];
        FreezeAndChange(new_picture);
        ShootAt(0);
        RunTransition(type, 20);
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_FALSE(shots[0].has_layer);
        EXPECT_TRUE(Shows(shots[0].frame, old_picture));
        EXPECT_TRUE(Shows(Capture(), new_picture));
    }
}

TEST_F(LayerTransitionTest, WithoutAFreshSnapshotTheScreenAsItIsIsTheOldPicture) {
    // DrawStop kept the first picture; the screen was released and shows the second
    // before the layers change again: the transition starts from the second.
    FreezeAndChange(Second);
    window->effect_running.store(0);
    Show(Second);
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        window->effect_running.store(1);
    }
    Paint(Third);
    ShootAt(400);
    RunTransition(2, 100);
    ASSERT_EQ(shots.size(), 1u);
    ASSERT_TRUE(shots[0].has_layer);
    const double o = VertexAlpha(shots[0].transmittance) / 255.0;
    EXPECT_EQ(Mismatches(shots[0].frame, Second, Third, [o](int32_t, int32_t) { return o; }, 2), 0);
    EXPECT_TRUE(Shows(Capture(), Third));
}

TEST_F(LayerTransitionTest, ShakesMoveTheViewAndPutItBack) {
    // Type 2, amplitude 6: right, left, right, left, 100 ms each.
    ShootAt(0);
    const uint32_t start = clock.Elapsed();
    OnScriptThread([&] { EffectRun(*window, 2, 100, 6); });
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].view_x, 6.0f);
    EXPECT_EQ(shots[0].view_y, 0.0f);
    ASSERT_EQ(shots[0].frame.size(), static_cast<size_t>(kW * kH));
    for (int32_t y : {0, 60, kH - 1}) {
        EXPECT_EQ(shots[0].frame[At(2, y)], 0u) << "uncovered: black";
        EXPECT_EQ(shots[0].frame[At(50, y)], First(44, y) & 0xFFFFFF);
    }
    EXPECT_EQ(clock.Elapsed() - start, 400u);
    EXPECT_EQ(window->effect_running.load(), 0);
    EXPECT_TRUE(Shows(Capture(), First));
    // With a step time of 0 each step still lasts a frame.
    const uint32_t before = clock.Elapsed();
    clock.on_sleep = nullptr;
    OnScriptThread([&] { EffectRun(*window, 1, 0, 5); });
    EXPECT_EQ(clock.Elapsed() - before, 4u * 15u);
    std::lock_guard<DrawLock> guard(TheDrawLock());
    EXPECT_EQ(window->layer_manager()->view_offset_x, 0.0f);
    EXPECT_EQ(window->layer_manager()->view_offset_y, 0.0f);
}

TEST_F(LayerTransitionTest, AShakeOnAFrozenScreenShakesThePictureItShowsThenReleasesIt) {
    FreezeAndChange(Second);
    ShootAt(0);
    OnScriptThread([&] { EffectRun(*window, 2, 100, 6); });
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(shots[0].has_layer);
    ASSERT_EQ(shots[0].frame.size(), static_cast<size_t>(kW * kH));
    for (int32_t y : {0, 60, kH - 1}) EXPECT_EQ(shots[0].frame[At(50, y)], First(44, y) & 0xFFFFFF);
    EXPECT_FALSE(TransitionLayerLeft());
    EXPECT_EQ(window->effect_running.load(), 0);
    EXPECT_TRUE(Shows(Capture(), Second));
}

}  // namespace
}  // namespace mirt::test
