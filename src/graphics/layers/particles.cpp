/*
 * Spawns snow and sakura particles as sprites on graphic layers. The start functions fill the
 * shared state from Particles() with the area, layer table, interval and mode. TakeParticleSpawns
 * then turns elapsed time into a number of due particles, and SpawnParticles places that many on
 * one layer with random positions and velocities. Functions that start, stop or spawn take
 * DrawLock themselves.
 */
#include "graphics/layers/particles.h"

#include <algorithm>
#include <mutex>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/sprite.h"
#include "graphics/images/surface.h"
#include "platform/crt.h"
#include "shell/random_range.h"
#include "shell/saturate.h"

namespace mirt {

namespace {

constexpr int32_t kWindLimit = 5;

// Snow: anywhere across the area, just above the top, falling slower the deeper it lies
// and drifting a tenth to a half of its fall either way.
void PlaceSnowflake(Sprite& sprite, int depth, const Rect& area) {
    // The span is taken in 64 bits because right minus left can overflow 32 bits; a zero span puts
    // the flake at the left edge instead of dividing by zero.
    const int64_t span = static_cast<int64_t>(area.right) - area.left;
    const int64_t r = platform::Rand();
    sprite.x = SaturateToInt32(area.left + (span != 0 ? r % span : 0));
    sprite.y = -sprite.height;
    sprite.velocity_y = 0.05 / (depth + 1);
    // The divisor runs from -5 to 4. At depth 0 the fall is 0.05, so 1 gives a drift of 0.025 and
    // -5 gives -0.005.
    const int32_t divisor = platform::Rand() % 10 - 5;
    // The one draw that gives no finite drift falls straight down.
    sprite.velocity_x = divisor != 0 ? (sprite.velocity_y * 0.5) / divisor : 0.0;
}

// Sakura: from a band three window widths wide and up to a window height above the top.
void PlacePetal(Sprite& sprite, int depth, const Rect& area) {
    const int64_t right = area.right;
    // With a right edge of 800 the band runs from -800 to 1600, so petals that drift sideways can
    // still enter from outside the window.
    sprite.x = RandomRange(SaturateToInt32(-right), SaturateToInt32(2 * right));
    sprite.y = SaturateToInt32(-(static_cast<int64_t>(RandomRange(0, area.bottom)) + sprite.height));
    // Depth 0 falls at about 0.267 and depth 1 at 0.2.
    sprite.velocity_y = 0.001 * 800 / (depth + 3);
    sprite.velocity_x = 0.001 * RandomRange(-50, 100);
}

// The wind now and then strengthens or turns; out of its range, or at random, it
// starts again as a light breeze one way or the other.
void TurnWind(ParticleState& state) {
    if (RandomRange(0, 1000) < 50) state.wind += RandomRange(-1, 2);
    // The wind is not clamped at the limit: a wind of 5 that gains 1 becomes 6 and restarts at 1
    // or -1.
    if (state.wind > kWindLimit || state.wind < -kWindLimit || RandomRange(0, 500) == 0)
        state.wind = RandomRange(0, 1) != 0 ? 1 : -1;
}

// Below the maximum there is room to append; at the maximum only an emptied (null) slot can take
// another sprite.
bool HasFreeSlot(const GraphicLayer& layer) {
    if (layer.sprite_count < kMaxSpritesPerLayer) return true;
    for (int32_t i = 0; i < layer.sprite_count; ++i)
        if (layer.sprites[static_cast<size_t>(i)] == nullptr) return true;
    return false;
}

// Replaces the whole table, creating layers that don't exist yet. A null list leaves it empty, and
// entries past kDepths are ignored.
void FillTable(GraphicLayerManager& manager, ParticleLayerTable& table, const int32_t* layers,
               int32_t layer_count) {
    table.Clear();
    if (layers == nullptr) return;
    const int32_t used = std::min<int32_t>(layer_count, ParticleLayerTable::kDepths);
    for (int32_t i = 0; i < used; ++i) {
        table.layers[static_cast<size_t>(i)] = layers[i];
        if (manager.FindLayer(layers[i]) == nullptr) manager.CreateLayer(layers[i]);
    }
}

}  // namespace

// Created on first use and never destroyed, so sprites may keep pointing at it until the process
// ends.
Surface& ParticleImage() {
    static Surface* const image = new Surface();
    return *image;
}

// Takes no lock itself, though it changes the countdown that the start functions set under
// DrawLock.
int32_t TakeParticleSpawns(ParticleState& state, uint32_t elapsed_ms) {
    if (state.mode == kParticlesOff || elapsed_ms == 0) return 0;
    const int64_t interval = std::max<int32_t>(state.spawn_interval, 1);
    int64_t countdown = static_cast<int64_t>(state.spawn_countdown) - elapsed_ms;
    int64_t due = 0;
    if (countdown <= 0) {
        // With 10 ms left, an interval of 20 and 50 ms elapsed, the countdown is -40: 3 are due
        // and it becomes 20. It thus ends between 1 and the interval.
        due = -countdown / interval + 1;
        countdown += due * interval;
    }
    state.spawn_countdown = SaturateToInt32(countdown);
    // Particles above the cap are dropped, not carried over, since the countdown has already moved
    // past them.
    return static_cast<int32_t>(std::min<int64_t>(due, kMaxSpritesPerLayer));
}

int32_t SpawnParticles(GraphicLayer& layer, int depth, int32_t count, ParticleState& state,
                       Surface& image) {
    if (count <= 0 || (state.mode != kParticlesSnow && state.mode != kParticlesSakura)) return 0;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    if (!layer.visible) layer.SetVisible(true);
    int32_t added = 0;
    for (int32_t n = 0; n < count && HasFreeSlot(layer); ++n) {
        Sprite* sprite = new Sprite();
        sprite->kind = kSpriteSharedImage;
        // On failure the layer does not hold the sprite yet, so it is deleted here.
        if (!sprite->SetCharacter(&image, depth, 0, 0, kLoopNone, false)) {
            delete sprite;
            break;
        }
        if (state.mode == kParticlesSnow) PlaceSnowflake(*sprite, depth, state.area);
        else PlacePetal(*sprite, depth, state.area);
        sprite->pos_x = sprite->x;
        sprite->pos_y = sprite->y;
        if (!layer.AddSprite(sprite)) break;
        sprite->visible = true;
        ++added;
    }
    // The wind turns once per call, not once per petal.
    if (state.mode == kParticlesSakura) TurnWind(state);
    return added;
}

void StartSnow(GraphicLayerManager& manager, int32_t interval, const Rect& area,
               const int32_t* layers, int32_t layer_count) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    ParticleState& state = Particles();
    state.area = area;
    FillTable(manager, state.table, layers, layer_count);
    state.spawn_interval = interval;
    // A zero countdown makes the first particle due at the first nonzero elapsed time.
    state.spawn_countdown = 0;
    state.mode = kParticlesSnow;
}

void StartSakura(GraphicLayerManager& manager, int32_t interval, const int32_t* layers,
                 int32_t layer_count, int32_t width, int32_t height) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    ParticleState& state = Particles();
    state.area = Rect{0, 0, width, height};
    FillTable(manager, state.table, layers, layer_count);
    for (int32_t number : state.table.layers) {
        if (number == -1) continue;
        if (GraphicLayer* layer = manager.FindLayer(number)) layer->EnsureWorkSurface(width, height);
    }
    state.spawn_interval = interval;
    state.spawn_countdown = 0;
    state.mode = kParticlesSakura;
}

// Only spawning ends; the table, the layers and the sprites already on them stay.
void StopParticles() {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    Particles().mode = kParticlesOff;
}

void StopParticlesAndDeleteLayers(GraphicLayerManager& manager) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    ParticleState& state = Particles();
    state.mode = kParticlesOff;
    for (size_t i = 0; i < state.table.layers.size(); ++i) {
        const int32_t number = state.table.layers[i];
        if (number == -1) continue;
        // A number listed twice names one layer: delete it once.
        bool seen = false;
        for (size_t j = 0; j < i; ++j) seen |= state.table.layers[j] == number;
        if (seen) continue;
        if (GraphicLayer* layer = manager.FindLayer(number)) {
            layer->SetVisible(false);
            manager.DeleteLayer(number);
        }
    }
    // Cleared only after the loop, because the duplicate check reads the earlier entries.
    state.table.Clear();
}

}  // namespace mirt
