// The sprite and screen commands on a game window without a system window: script
// sprites, their animation wait, freezing and releasing the screen, the transition,
// rule-wipe and shake commands with their parameter counts and skip rules, and the
// particle switches.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/particles.h"
#include "graphics/layers/sprite_test_frames.h"
#include "graphics/window/main_window.h"
#include "parameter_operands.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/commands/sprite_screen_commands.h"
#include "script_run_fixture.h"
#include "support/fake_clock.h"
#include "support/game_images.h"

namespace mirt::test {
namespace {

// Calls the sprite and screen command handlers directly and checks what they leave on layers,
// window and particle state, and how much time they take. Time comes from a fake clock installed
// for the test's thread, so a wait is measured by Elapsed, and its on_sleep hook can play the
// frame thread or the player between two steps. The engine only borrows the window's layer
// manager, so SetUp builds the window before binding it and TearDown unbinds before freeing it. By
// convention layer 3 receives sprites and layer 7 supplies their images.
class SpriteScreenCommands : public ScriptRunFixture {
protected:
    void SetUp() override {
        ScriptRunFixture::SetUp();
        // Particle state is reached through a function and is not a member of the fixture, so it
        // is put back to off and empty before each test.
        Particles().mode = kParticlesOff;
        Particles().table.Clear();
        window = std::make_unique<MainWindow>();
        window->client_width = 64;
        window->client_height = 48;
        // Comes after the size is set, so that the surfaces are 64 by 48; the transition times
        // below are worked out from that width.
        window->CreateSurfaces();
        window->SetConfig(config.get());
        engine->layer_manager = window->layer_manager();
        // No frame thread is bound by default; the test that counts frames binds its own.
        BindLayerCommandScreen(*engine, LayerCommandScreen{window.get(), nullptr});
        frame = engine->PushFrame();
        // Layer 3 holds sprites; layer 7's image has two characters of 3 and 2 frames.
        engine->layer_manager->CreateLayer(3)->SetVisible(true);
        GraphicLayer* source = engine->layer_manager->CreateLayer(7);
        GiveCharacters(source->surface, {{Shown(30), Shown(30), Shown(30)}, {Shown(30), Shown(30)}});
        config->transition_mode = 2;
    }
    void TearDown() override {
        // Particles and layers go first, while the manager still exists. The engine's pointers are
        // cleared next, and only then is the window that owns the manager destroyed.
        StopParticlesAndDeleteLayers(*engine->layer_manager);
        engine->PopAllFrames();
        BindLayerCommandScreen(*engine, LayerCommandScreen{});
        engine->layer_manager = nullptr;
        window.reset();
        ScriptRunFixture::TearDown();
    }

    template <typename Handler>
    void Call(Handler handler, Operands ops) {
        handler(*engine, ops.count(), ops.area());
    }
    // The layer must exist: the result of FindLayer is dereferenced without a check.
    GraphicLayer& Layer(int32_t n) { return *engine->layer_manager->FindLayer(n); }
    // The script sprites of a layer, in slot order.
    std::vector<const Sprite*> Sprites(int32_t n) {
        std::vector<const Sprite*> out;
        GraphicLayer& layer = Layer(n);
        // Empty slots and sprites without an id are left out, so an index into the result is not
        // necessarily a slot number.
        for (int32_t i = 0; i < layer.sprite_count; ++i)
            if (const Sprite* s = layer.sprites[static_cast<size_t>(i)]; s != nullptr && s->has_id) out.push_back(s);
        return out;
    }

    std::unique_ptr<MainWindow> window;
    ScriptFrame* frame = nullptr;
    // Declared before clock_scope, so it is built first and destroyed last, and the scope never
    // refers to a dead clock.
    FakeClock clock;
    ScopedThreadClock clock_scope{&clock};
};

TEST_F(SpriteScreenCommands, CreateReplacesTheSpriteOfTheSameId) {
    // The operands are target layer, sprite id, x, y, source layer and character number.
    Call(CommandSpriteCreate, Operands().N(3).N(5).N(10).N(12).N(7).N(0));
    Call(CommandSpriteCreateHide, Operands().N(3).N(6).N(1).N(2).N(7).N(1));
    ASSERT_EQ(Sprites(3).size(), 2u);
    const Sprite* shown = Sprites(3)[0];
    EXPECT_EQ(shown->id, 5);
    EXPECT_TRUE(shown->visible);
    EXPECT_EQ(shown->loop_mode, kLoopForward);
    EXPECT_EQ(shown->kind, kSpriteLayerPart);
    EXPECT_EQ(shown->x, 10);
    // The sprite points at the source layer's own surface rather than at a copy, so layer 7 has to
    // outlive it.
    EXPECT_EQ(shown->image, &Layer(7).surface);
    const Sprite* hidden = Sprites(3)[1];
    EXPECT_FALSE(hidden->visible);
    EXPECT_EQ(hidden->loop_mode, kLoopNone);
    // Character 1 is the one with two frames.
    EXPECT_EQ(hidden->frame_count(), 2);

    // The same id again: the old sprite goes, the new one stands in the first free slot.
    Call(CommandSpriteCreate, Operands().N(3).N(5).N(40).N(0).N(7).N(1));
    // The list is fetched again because shown pointed at the sprite that was just replaced.
    ASSERT_EQ(Sprites(3).size(), 2u);
    EXPECT_EQ(Sprites(3)[0]->id, 6);
    EXPECT_EQ(Sprites(3)[1]->id, 5);
    EXPECT_EQ(Sprites(3)[1]->x, 40);
}

TEST_F(SpriteScreenCommands, AMissingSourceOnlyDeletesAndAMissingCharacterCreatesNothing) {
    Call(CommandSpriteCreate, Operands().N(3).N(5).N(0).N(0).N(7).N(0));
    // Layer 99 does not exist, but the old sprite 5 is removed all the same: deletion comes before
    // the source is looked up.
    Call(CommandSpriteCreate, Operands().N(3).N(5).N(0).N(0).N(99).N(0));
    EXPECT_TRUE(Sprites(3).empty());
    // Character 2 is the image's character count.
    Call(CommandSpriteCreate, Operands().N(3).N(8).N(0).N(0).N(7).N(2));
    EXPECT_TRUE(Sprites(3).empty());
    // No layer n, or too few parameters: nothing.
    Call(CommandSpriteCreate, Operands().N(4).N(8).N(0).N(0).N(7).N(0));
    // Five parameters, one short of the six that the command needs.
    Call(CommandSpriteCreate, Operands().N(3).N(8).N(0).N(0).N(7));
    EXPECT_TRUE(Sprites(3).empty());
}

TEST_F(SpriteScreenCommands, ShowHideMoveDelete) {
    Call(CommandSpriteCreateHide, Operands().N(3).N(1).N(0).N(0).N(7).N(0));
    Call(CommandSpriteCreateHide, Operands().N(3).N(2).N(0).N(0).N(7).N(0));
    // Creating the sprites may have marked areas dirty; taking them now makes the HasDirty check
    // below speak for SpriteShow alone.
    engine->layer_manager->TakeDirty();
    Call(CommandSpriteShow, Operands().N(3).N(2));
    // The sprite with the other id on the same layer must stay hidden.
    EXPECT_FALSE(Sprites(3)[0]->visible);
    EXPECT_TRUE(Sprites(3)[1]->visible);
    EXPECT_TRUE(engine->layer_manager->HasDirty());
    Call(CommandSpriteMove, Operands().N(3).N(2).N(21).N(-4));
    EXPECT_EQ(Sprites(3)[1]->x, 21);
    EXPECT_EQ(Sprites(3)[1]->y, -4);
    Call(CommandSpriteHide, Operands().N(3).N(2));
    EXPECT_FALSE(Sprites(3)[1]->visible);
    Call(CommandSpriteDelete, Operands().N(3).N(1));
    ASSERT_EQ(Sprites(3).size(), 1u);
    EXPECT_EQ(Sprites(3)[0]->id, 2);
    // Unknown sprites and layers change nothing.
    Call(CommandSpriteShow, Operands().N(3).N(9));
    Call(CommandSpriteDelete, Operands().N(8).N(2));
    EXPECT_EQ(Sprites(3).size(), 1u);
}

TEST_F(SpriteScreenCommands, MotionWaitEndsWhenAOnceAnimationRests) {
    // Loop mode 104 on a three-frame character; the frame tick stands in for the frame
    // thread at each 10 ms poll.
    Call(CommandSpriteCreate, Operands().N(3).N(1).N(0).N(0).N(7).N(0));
    Sprite* sprite = Layer(3).sprites[0];
    // Create gives a looping sprite, which never comes to rest, so the mode is changed by hand and
    // the animation restarted to match.
    sprite->loop_mode = kLoopForwardOnce + kLoopCarryOffset;
    sprite->ResetAnimation();
    // Each poll of the wait advances the layers by the time slept, under the draw lock.
    clock.on_sleep = [this](FakeClock&, uint32_t ms) {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        engine->layer_manager->Tick(ms);
    };
    Call(CommandSpriteMotionWait, Operands().N(3).N(1));
    EXPECT_EQ(sprite->frame_index, 2);
    // The frames last 30 ms each, so the last one, index 2, is reached after 2 x 30 = 60 ms, or
    // six polls of 10 ms.
    EXPECT_EQ(clock.Elapsed(), 60u);
    for (uint32_t ms : clock.sleeps) EXPECT_EQ(ms, 10u);
}

TEST_F(SpriteScreenCommands, MotionWaitReturnsAtOnceWhenItCouldNeverEnd) {
    Call(CommandSpriteCreate, Operands().N(3).N(1).N(0).N(0).N(7).N(0));  // loop mode 2
    Call(CommandSpriteMotionWait, Operands().N(3).N(1));
    // Sprite 77 does not exist, so there is nothing to wait for.
    Call(CommandSpriteMotionWait, Operands().N(3).N(77));
    EXPECT_TRUE(clock.sleeps.empty());
    // A once animation that nothing advances ends on the quit flag.
    Layer(3).sprites[0]->loop_mode = kLoopForwardOnce;
    // No tick runs in this hook, so the animation stands still and the wait would go on for ever
    // without the quit flag. It is raised at 50 ms, and the wait must end without another sleep.
    clock.on_sleep = [this](FakeClock& c, uint32_t) {
        if (c.Elapsed() >= 50) config->quit_flag = 1;
    };
    Call(CommandSpriteMotionWait, Operands().N(3).N(1));
    EXPECT_EQ(clock.Elapsed(), 50u);
}

TEST_F(SpriteScreenCommands, DrawStopFreezesAndDrawStartReleases) {
    Call(CommandDrawStop, Operands());
    EXPECT_EQ(window->effect_running.load(), 1);
    // While the screen is frozen Redraw refuses and reports false.
    EXPECT_FALSE(window->Redraw());
    Call(CommandDrawStart, Operands());
    EXPECT_EQ(window->effect_running.load(), 0);
    // With no pending unfreeze the release is immediate and plays no timed effect.
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(SpriteScreenCommands, ALoadedFrozenSaveIsShownWithTheDissolve) {
    // Both commands must treat the pending unfreeze alike. The operand 5 has no say in it: the
    // time measured is that of type 1.
    for (auto command : {CommandDrawStart, CommandTransition}) {
        engine->pending_unfreeze = 1;
        window->effect_running = 1;
        // The clock is not reset between passes, so each one measures a difference.
        const uint32_t before = clock.Elapsed();
        Call(command, Operands().N(5));
        EXPECT_EQ(engine->pending_unfreeze, 0);
        EXPECT_EQ(window->effect_running.load(), 0);
        // Type 1 with its default time: 16 steps of 50 ms.
        EXPECT_EQ(clock.Elapsed() - before, 16u * 50u);
    }
}

TEST_F(SpriteScreenCommands, TransitionParameterCountsAndTimes) {
    // ops is the whole parameter list of one call, and total the milliseconds it should take on
    // the fake clock.
    struct Row { Operands ops; uint32_t total; };
    // Type 3 over the 64-pixel width: 8 bands of the step time.
    for (const Row& row : {Row{Operands().N(3), 8 * 50}, Row{Operands().N(3).N(20), 8 * 20},
                           Row{Operands().N(3).N(20).N(0).N(0).N(16).N(48), 2 * 20},
                           Row{Operands().N(3).N(20).N(0), 0}, Row{Operands(), 0}}) {
        const uint32_t before = clock.Elapsed();
        Call(CommandTransition, row.ops);
        // 64 pixels in 8 bands makes 8 pixels a band, so the area 16 pixels wide takes 2 bands, or
        // 40 ms at 20 ms each. Three parameters or none run no transition, hence 0.
        EXPECT_EQ(clock.Elapsed() - before, row.total) << row.ops.count();
    }
}

TEST_F(SpriteScreenCommands, ClicksSkipOnlyInSkippableScripts) {
    for (int32_t skip_mode : {0, 1}) {
        frame->skip_mode = skip_mode;
        const uint32_t before = clock.Elapsed();
        // The click arrives during a sleep, so the first step has always been waited for by the
        // time it is seen.
        clock.on_sleep = [this](FakeClock&, uint32_t) { window->left_button.Press(); };
        Call(CommandTransition, Operands().N(1).N(20));
        clock.on_sleep = nullptr;
        // The last press is taken here, or the next pass would start with a click already waiting.
        window->left_button.Consume();
        // A frame in mode 0 ignores the clicks and runs the full 320 ms; in mode 1 the transition
        // ends after its first 20 ms step.
        EXPECT_EQ(clock.Elapsed() - before, skip_mode == 0 ? 16u * 20u : 20u) << skip_mode;
    }
}

TEST_F(SpriteScreenCommands, WhileSkippingNoTransitionRunsButTheScreenIsReleased) {
    // A frame thread that draws only when woken: a frame wait shows in its count.
    FrameThread frame_thread;
    frame_thread.SetPeriod(3600000);
    ASSERT_TRUE(frame_thread.Start());
    BindLayerCommandScreen(*engine, LayerCommandScreen{window.get(), &frame_thread});
    // Skipping needs both settings: a frame that permits it and the mode itself.
    frame->skip_mode = 1;
    config->skip_mode = 1;
    for (uint8_t smooth : {0, 1}) {
        config->skip_draw_smooth = smooth;
        // The window is put into the frozen state by hand, so that the 0 below shows the command
        // released it.
        window->effect_running = 1;
        const uint32_t frames = frame_thread.frame_count();
        Call(CommandTransition, Operands().N(2));
        EXPECT_EQ(window->effect_running.load(), 0);
        // With smooth skipping the transition returns without waiting for a frame; otherwise it
        // waits for exactly one.
        EXPECT_EQ(frame_thread.frame_count() - frames, smooth == 1 ? 0u : 1u) << int{smooth};
    }
    // The rule wipe waits for a frame either way.
    const uint32_t frames = frame_thread.frame_count();
    window->effect_running = 1;
    Call(CommandUserTransition, Operands().N(1).T("rule.bmp"));
    EXPECT_EQ(window->effect_running.load(), 0);
    EXPECT_EQ(frame_thread.frame_count() - frames, 1u);
    // No step was slept on the fake clock, so neither command played its effect.
    EXPECT_TRUE(clock.sleeps.empty());
    // The thread is a local object: it is stopped and unbound here so that the engine keeps no
    // pointer to it after the test body returns.
    frame_thread.Stop();
    BindLayerCommandScreen(*engine, LayerCommandScreen{window.get(), nullptr});
}

TEST_F(SpriteScreenCommands, UserTransitionLoadsTheRuleImage) {
    // The left half is white and the right half black, at the same 64 by 48 size as the window.
    game_.Write("rule.bmp", BmpImage(64, 48, [](int x, int) { return x < 32 ? 0xFFFFFFu : 0u; }));
    Call(CommandUserTransition, Operands().N(2).T("rule.bmp").N(512));
    EXPECT_EQ(clock.Elapsed(), 512u);
    // Without a time: 1000 ms. A file that is not there: its box (answered Ignore), then
    // no wipe.
    Call(CommandUserTransition, Operands().N(1).T("rule.bmp"));
    EXPECT_EQ(clock.Elapsed(), 1512u);
    // The answer has to be queued beforehand, because the box comes up inside the call.
    prompts.QueueAnswer(platform::kAnswerIgnore);
    Call(CommandUserTransition, Operands().N(1).T("missing.bmp").N(300));
    // Still 512 + 1000 = 1512 ms: the 300 ms wipe never started.
    EXPECT_EQ(clock.Elapsed(), 1512u);
    ASSERT_EQ(RuntimeBoxes().size(), 1u);
    EXPECT_EQ(RuntimeBoxes()[0].caption_cp932, "File Access Error");
}

TEST_F(SpriteScreenCommands, EffectDefaultsAndCounts) {
    struct Row { Operands ops; uint32_t total; };
    // One parameter takes the default time, and two or three are accepted. None or four must do
    // nothing, so the clock stands still.
    for (const Row& row : {Row{Operands().N(1), 400}, Row{Operands().N(5).N(10), 120},
                           Row{Operands().N(2).N(10).N(30), 40}, Row{Operands(), 0},
                           Row{Operands().N(2).N(10).N(30).N(1), 0}}) {
        const uint32_t before = clock.Elapsed();
        Call(CommandEffect, row.ops);
        EXPECT_EQ(clock.Elapsed() - before, row.total) << row.ops.count();
    }
}

TEST_F(SpriteScreenCommands, SnowAndSakuraSwitches) {
    game_.Write("snow.bmp", BmpImage(8, 8, [](int, int) { return 0xFFFFFFu; }));
    // Gives layer 3 a work surface, so that its removal by the six-parameter call can be seen.
    Layer(3).EnsureWorkSurface(64, 48);
    // Six parameters: only the work surfaces go.
    Call(CommandSnowEffect, Operands().T("snow.bmp").N(100).N(0).N(0).N(64).N(48));
    EXPECT_EQ(Particles().mode, kParticlesOff);
    EXPECT_FALSE(Layer(3).work_surface.has_colour_plane());
    // Seven: snow on one new layer; twelve layers: the first ten are kept.
    Call(CommandSnowEffect, Operands().T("snow.bmp").N(0).N(0).N(0).N(64).N(48).N(20));
    EXPECT_EQ(Particles().mode, kParticlesSnow);
    // The 0 given as the second operand is raised to 1, so the interval is never zero.
    EXPECT_EQ(Particles().spawn_interval, 1);
    EXPECT_NE(engine->layer_manager->FindLayer(20), nullptr);
    Operands many = Operands().T("snow.bmp").N(50).N(0).N(0).N(64).N(48);
    // Layers 30 to 41 make twelve. The table's last entry, index 9, is therefore 39, and layer 40
    // must not even be created.
    for (int32_t n = 30; n < 42; ++n) many.N(n);
    Call(CommandSnowEffect, many);
    EXPECT_EQ(Particles().table.layers[9], 39);
    EXPECT_EQ(engine->layer_manager->FindLayer(40), nullptr);
    EXPECT_EQ(Particles().area.right, 64);
    // Snow off keeps the layers; sakura off deletes them.
    Call(CommandSnowEffect, Operands());
    EXPECT_EQ(Particles().mode, kParticlesOff);
    EXPECT_NE(engine->layer_manager->FindLayer(30), nullptr);
    Call(CommandSakuraEffect, Operands().T("snow.bmp").N(40).N(50).N(51));
    EXPECT_EQ(Particles().mode, kParticlesSakura);
    // Sakura is given no area in its operands, yet the area reaches down to 48, the height of the
    // window.
    EXPECT_EQ(Particles().area.bottom, 48);
    EXPECT_TRUE(Layer(51).work_surface.has_colour_plane());
    Call(CommandSakuraEffect, Operands());
    EXPECT_EQ(Particles().mode, kParticlesOff);
    EXPECT_EQ(engine->layer_manager->FindLayer(50), nullptr);
    // Switching sakura off empties the layer table as well, with -1 marking a free entry, so no
    // number of a deleted layer stays behind.
    EXPECT_EQ(Particles().table.layers[0], -1);
}

}  // namespace
}  // namespace mirt::test
