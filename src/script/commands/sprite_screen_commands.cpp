/*
 * Carries out the script commands that edit numbered sprites on layers, freeze and release the
 * screen, run transitions and shakes, and start or stop particles. The sprite commands look up a
 * layer by number and a sprite by id, change it under the draw lock and mark the areas dirty, so
 * the picture changes only with a later frame. The screen commands work through the window's
 * effect_running flag: CommandDrawStop raises it and Unfreeze clears it. A set pending_unfreeze
 * makes the next CommandDrawStart or CommandTransition run one dissolve instead of its usual work.
 * Wrong parameter counts and missing layers or windows end a command quietly, and no handler here
 * returns a value to the script.
 */
#include "script/commands/sprite_screen_commands.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "effects/transition.h"
#include "graphics/gpu/display_device.h"
#include "graphics/gpu/gpu_composition.h"
#include "graphics/images/surface.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/particles.h"
#include "graphics/layers/sprite.h"
#include "graphics/window/main_window.h"
#include "platform/clock.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/script_frame.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// Pause between two looks at a sprite in CommandSpriteMotionWait; the draw lock is not held while
// it sleeps.
constexpr uint32_t kMotionPollMs = 10;
constexpr int32_t kDefaultTime = -1;           // the routine takes the type's own
constexpr int32_t kUserTransitionMs = 1000;
constexpr int32_t kShakeAmplitude = 5;

// Null both without a layer manager and when no layer has that number, so callers need only one
// test.
GraphicLayer* ExistingLayer(EngineState& engine, int32_t number) {
    return engine.layer_manager != nullptr ? engine.layer_manager->FindLayer(number) : nullptr;
}

// The first script sprite of the layer with that id, in slot order.
Sprite* FindScriptSprite(const GraphicLayer& layer, int32_t id) {
    // Slots may be empty, and an id counts only where has_id is set; without that test a sprite
    // that never got a script id could match by the value left in its id field.
    for (int32_t i = 0; i < layer.sprite_count; ++i) {
        Sprite* sprite = layer.sprites[static_cast<size_t>(i)];
        if (sprite != nullptr && sprite->has_id && sprite->id == id) return sprite;
    }
    return nullptr;
}

// The game window the transitions run on; null without one.
MainWindow* GameWindow(EngineState& engine) { return dynamic_cast<MainWindow*>(engine.command_window); }

// Runs `change` on the script sprite (n, id) under DrawLock; its old and new areas and
// the layer are marked dirty for the next frame.
template <typename Change>
void ChangeSprite(EngineState& engine, const ParameterArea& params, Change change) {
    // Parameters 0 and 1 are the layer number and the sprite id for every command that comes
    // through here.
    GraphicLayer* layer = ExistingLayer(engine, params.Number(0));
    if (layer == nullptr) return;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    Sprite* sprite = FindScriptSprite(*layer, params.Number(1));
    if (sprite == nullptr) return;
    // The order matters: the sprite must mark its area before the change, while it still has its
    // old position. Afterwards only the layer is touched, because the change may have deleted the
    // sprite.
    sprite->Invalidate();
    change(*layer, *sprite);
    layer->Invalidate();
}

// SpriteCreate and SpriteCreateHide: n, id, x, y, source layer, character.
void CreateSprite(EngineState& engine, int32_t argc, const ParameterArea& params, int32_t loop_mode,
                  bool visible) {
    // All six parameters are required; the loop mode and visibility come from the calling command.
    if (argc < 6) return;
    GraphicLayer* layer = ExistingLayer(engine, params.Number(0));
    if (layer == nullptr) return;
    const int32_t id = params.Number(1);
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // An id stays unique within a layer: a sprite that already has it is removed first. This
    // happens before the source layer is looked up, so when the source is missing the old sprite
    // is gone and no new one takes its place.
    if (Sprite* old = FindScriptSprite(*layer, id)) {
        old->visible = false;
        layer->DeleteSprite(old);
        layer->Invalidate();
    }
    GraphicLayer* source = ExistingLayer(engine, params.Number(4));
    if (source == nullptr) return;
    auto* sprite = new Sprite();
    // The character is cut from the source layer's surface, which may belong to a different layer
    // than the one that gets the sprite. Until AddSprite is called the new sprite belongs to this
    // function, so a failure here has to delete it.
    if (!sprite->SetCharacter(&source->surface, params.Number(5), params.Number(2), params.Number(3), loop_mode,
                              visible)) {
        delete sprite;
        return;
    }
    // The id and has_id go together: FindScriptSprite needs both to find this sprite for the later
    // commands.
    sprite->id = id;
    sprite->kind = kSpriteLayerPart;
    sprite->has_id = true;
    if (layer->AddSprite(sprite)) layer->Invalidate();
}

// Whether the script sprite (n, id) is still animating towards its last (or first)
// frame; false when it is gone or its loop mode never comes to rest.
bool SpriteStillMoving(EngineState& engine, int32_t number, int32_t id) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    GraphicLayer* layer = ExistingLayer(engine, number);
    const Sprite* sprite = layer != nullptr ? FindScriptSprite(*layer, id) : nullptr;
    if (sprite == nullptr) return false;
    // Only the modes that play once come to rest. With four frames, a forward run is still moving
    // at frames 0 to 2 and done at 3; a backward run is moving at 3 to 1 and done at 0. Adding
    // kLoopCarryOffset does not change where a run ends.
    switch (sprite->loop_mode) {
        case kLoopForwardOnce:
        case kLoopForwardOnce + kLoopCarryOffset: return sprite->frame_index < sprite->frame_count() - 1;
        case kLoopBackwardOnce:
        case kLoopBackwardOnce + kLoopCarryOffset: return sprite->frame_index > 0;
        // Any other mode counts as resting, since waiting for an endless loop would never finish.
        default: return false;
    }
}

// Lets the frame thread draw again: at once, or after the next frame unless text is
// being skipped with SkipDrawSmooth on.
void Unfreeze(EngineState& engine, bool wait_for_frame) {
    // The flag is cleared before the wait, because the frame waited for can only come once drawing
    // is allowed again.
    if (WindowBase* window = engine.command_window) window->effect_running.store(0);
    if (wait_for_frame) WaitForFrame(engine);
}

// Stores whether clicks may cut the coming effect short: only when a script frame is on top and
// its skip_mode is not 0. It is written before each run, in both directions, so a setting from an
// earlier transition does not linger.
void SetClicksMaySkip(EngineState& engine, WindowBase& window) {
    const bool skippable = engine.top_frame != nullptr && engine.top_frame->skip_mode != 0;
    window.effect_skip_allowed.store(skippable ? 1 : 0);
}

// The particle layer numbers from parameter `first` on, at most ten.
int32_t ParticleLayersFrom(int32_t argc, const ParameterArea& params, int32_t first,
                           std::array<int32_t, ParticleLayerTable::kDepths>& layers) {
    // With nine parameters and `first` at 6, the count is 3 and parameters 6, 7 and 8 are copied.
    // Too few parameters make the count negative; the loop then does nothing and 0 is returned.
    const int32_t count = std::min<int32_t>(argc - first, ParticleLayerTable::kDepths);
    for (int32_t i = 0; i < count; ++i) layers[static_cast<size_t>(i)] = params.Number(first + i);
    return std::max(count, 0);
}

// Replaces the shared particle picture while holding the draw lock, so that nobody else holding it
// meets a half-loaded image. The lock is released again before the particles are started.
void LoadParticleImage(const char* name) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    ParticleImage().LoadFile(name);
}

// Both particle commands call this first, before they check their parameters, so the surfaces are
// dropped even when the command then stops early.
void DropWorkSurfaces(EngineState& engine) {
    if (engine.layer_manager == nullptr) return;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    engine.layer_manager->DropWorkSurfaces();
}

}  // namespace

// The sprite is visible from the start and animates with kLoopForward.
std::optional<ScriptValue> CommandSpriteCreate(EngineState& engine, int32_t argc, ParameterArea& params) {
    CreateSprite(engine, argc, params, kLoopForward, true);
    return std::nullopt;
}

// Takes the same parameters as CommandSpriteCreate, but the sprite stays unseen until
// CommandSpriteShow and gets kLoopNone.
std::optional<ScriptValue> CommandSpriteCreateHide(EngineState& engine, int32_t argc, ParameterArea& params) {
    CreateSprite(engine, argc, params, kLoopNone, false);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSpriteShow(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc >= 2) ChangeSprite(engine, params, [](GraphicLayer&, Sprite& s) { s.visible = true; });
    return std::nullopt;
}

std::optional<ScriptValue> CommandSpriteHide(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc >= 2) ChangeSprite(engine, params, [](GraphicLayer&, Sprite& s) { s.visible = false; });
    return std::nullopt;
}

// The position is absolute, not an offset from the old one. The numbers are read first and
// captured by value, so the parameters are not read under the draw lock.
std::optional<ScriptValue> CommandSpriteMove(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 4) return std::nullopt;
    const int32_t x = params.Number(2);
    const int32_t y = params.Number(3);
    ChangeSprite(engine, params, [x, y](GraphicLayer&, Sprite& s) {
        s.x = x;
        s.y = y;
    });
    return std::nullopt;
}

// Deleting inside the callback works only because ChangeSprite does not use the sprite after the
// callback returns.
std::optional<ScriptValue> CommandSpriteDelete(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 2) return std::nullopt;
    ChangeSprite(engine, params, [](GraphicLayer& layer, Sprite& s) {
        s.visible = false;
        layer.DeleteSprite(&s);
    });
    return std::nullopt;
}

// Blocks the script until the sprite rests or a stop is requested. The number and id are looked up
// anew on each pass instead of keeping a pointer, so a sprite or layer deleted meanwhile simply
// ends the wait.
std::optional<ScriptValue> CommandSpriteMotionWait(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 2) return std::nullopt;
    const int32_t number = params.Number(0);
    const int32_t id = params.Number(1);
    while (SpriteStillMoving(engine, number, id) && !engine.StopRequested()) platform::SleepMs(kMotionPollMs);
    return std::nullopt;
}

std::optional<ScriptValue> CommandDrawStop(EngineState& engine, int32_t, ParameterArea&) {
    WindowBase* window = engine.command_window;
    GraphicLayerManager* manager = engine.layer_manager;
    const int32_t mode = engine.config().transition_mode.load();
    // Asked once, so that the snapshot wait and the branch under the lock agree on which path this
    // freeze takes.
    const bool direct3d = DisplayDevice::HasDevice();
    // Direct3D: the frame thread keeps the screen as this freezes it, the old picture of
    // the next transition.
    if (direct3d && manager != nullptr) WaitForDirect3DSnapshot(*manager, &engine.config());
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        if (manager != nullptr && !direct3d) {
            // The extra pictures are prepared only when particles are running, the configured
            // transition mode is 1 or 2 and there is a window to give the size and take the
            // result.
            if (Particles().mode != kParticlesOff && (mode == 1 || mode == 2) && window != nullptr) {
                // The pictures the cross-fade keeps the particles moving in: each particle
                // layer's stencil, and the frozen picture without the particles.
                manager->BuildParticleStencils(window->client_width, window->client_height);
                manager->Compose(window->work_surface, kFullClip, kHighestLayerNumber, kLowestLayerNumber,
                                 kComposeSkipParticles);
            } else {
                // In every other case without Direct3D the manager gives up its work surfaces
                // instead.
                manager->DropWorkSurfaces();
            }
        }
        if (window != nullptr) window->Redraw();
    }
    // The flag goes up last, after the final Redraw, so the screen freezes on the current picture.
    if (window != nullptr) window->effect_running.store(1);
    return std::nullopt;
}

// Ends a freeze without a transition, unless pending_unfreeze asks for the dissolve. That flag is
// cleared before the run, and also when there is no window, so it is used up by one command.
std::optional<ScriptValue> CommandDrawStart(EngineState& engine, int32_t, ParameterArea&) {
    MainWindow* window = GameWindow(engine);
    if (engine.pending_unfreeze != 0) {
        engine.pending_unfreeze = 0;
        if (window != nullptr) TransitionRun(*window, 1, kDefaultTime, nullptr);
        return std::nullopt;
    }
    Unfreeze(engine, true);
    return std::nullopt;
}

// Accepts one parameter (type), two (type, time) or six (type, time and the four rectangle
// values); other counts do nothing. The pending dissolve is checked before skipping, so it runs
// even while text is being skipped.
std::optional<ScriptValue> CommandTransition(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1 && argc != 2 && argc != 6) return std::nullopt;
    MainWindow* window = GameWindow(engine);
    if (engine.pending_unfreeze != 0) {
        // A save made with the screen frozen was loaded: the dissolve shows it.
        engine.pending_unfreeze = 0;
        if (window != nullptr) TransitionRun(*window, 1, kDefaultTime, nullptr);
        return std::nullopt;
    }
    // Skipping drops the transition and shows the new picture directly; a skip_draw_smooth of 1
    // also saves the wait for a frame.
    if (engine.IsSkipping()) {
        Unfreeze(engine, engine.config().skip_draw_smooth != 1);
        return std::nullopt;
    }
    if (window == nullptr) return std::nullopt;
    SetClicksMaySkip(engine, *window);
    const int32_t time = argc >= 2 ? params.Number(1) : kDefaultTime;
    // The rectangle is handed on only with six parameters; otherwise the routine gets null.
    const Rect rect{params.Number(2), params.Number(3), params.Number(4), params.Number(5)};
    TransitionRun(*window, params.Number(0), time, argc == 6 ? &rect : nullptr);
    return std::nullopt;
}

// Accepts two parameters (type, rule image), three (with a time) or seven (with a rectangle).
// Without a time the wipe takes 1000 ms.
std::optional<ScriptValue> CommandUserTransition(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 2 && argc != 3 && argc != 7) return std::nullopt;
    // Tested before the rule image is loaded, so skipping costs no file access. Here the wait for
    // a frame does not depend on skip_draw_smooth, unlike in CommandTransition.
    if (engine.IsSkipping()) {
        Unfreeze(engine, true);
        return std::nullopt;
    }
    MainWindow* window = GameWindow(engine);
    if (window == nullptr) return std::nullopt;
    // The rule image lives only until this command returns, so UserTransitionRun must be finished
    // with the pointer by then.
    Surface rule;
    rule.LoadFile(params.Text(1));
    SetClicksMaySkip(engine, *window);
    const int32_t time = argc >= 3 ? params.Number(2) : kUserTransitionMs;
    const Rect rect{params.Number(3), params.Number(4), params.Number(5), params.Number(6)};
    UserTransitionRun(*window, params.Number(0), &rule, time, argc == 7 ? &rect : nullptr);
    return std::nullopt;
}

// Takes a type, then an optional time and an optional strength, which falls back to 5.
std::optional<ScriptValue> CommandEffect(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1 || argc > 3) return std::nullopt;
    MainWindow* window = GameWindow(engine);
    if (window == nullptr) return std::nullopt;
    EffectRun(*window, params.Number(0), argc >= 2 ? params.Number(1) : kDefaultTime,
              argc >= 3 ? params.Number(2) : kShakeAmplitude);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSnowEffect(EngineState& engine, int32_t argc, ParameterArea& params) {
    DropWorkSurfaces(engine);
    if (argc == 0) {
        StopParticles();
        return std::nullopt;
    }
    // Seven parameters are the minimum: image, a number, four area values and at least one layer.
    if (argc < 7 || engine.layer_manager == nullptr) return std::nullopt;
    LoadParticleImage(params.Text(0));
    std::array<int32_t, ParticleLayerTable::kDepths> layers{};
    const int32_t count = ParticleLayersFrom(argc, params, 6, layers);
    const Rect area{params.Number(2), params.Number(3), params.Number(4), params.Number(5)};
    // A second parameter of 0 or less is raised to 1.
    StartSnow(*engine.layer_manager, std::max(params.Number(1), 1), area, layers.data(), count);
    return std::nullopt;
}

std::optional<ScriptValue> CommandSakuraEffect(EngineState& engine, int32_t argc, ParameterArea& params) {
    DropWorkSurfaces(engine);
    // The manager is checked before the stop case, because stopping here also deletes layers;
    // stopping snow needs no manager.
    if (engine.layer_manager == nullptr) return std::nullopt;
    if (argc == 0) {
        StopParticlesAndDeleteLayers(*engine.layer_manager);
        return std::nullopt;
    }
    if (argc < 3) return std::nullopt;
    LoadParticleImage(params.Text(0));
    std::array<int32_t, ParticleLayerTable::kDepths> layers{};
    const int32_t count = ParticleLayersFrom(argc, params, 2, layers);
    const WindowBase* window = engine.command_window;
    // Without a window, the configured window size stands in for the client area.
    const int32_t width = window != nullptr ? window->client_width : engine.config().window_width;
    const int32_t height = window != nullptr ? window->client_height : engine.config().window_height;
    StartSakura(*engine.layer_manager, std::max(params.Number(1), 1), layers.data(), count, width, height);
    return std::nullopt;
}

}  // namespace mirt
