/*
 * Keeps the layers in a doubly linked list ordered by number, gathers one dirty rectangle for them
 * and moves their animations on by the elapsed time. Tick holds DrawLock for a whole pass: it
 * takes the number of particles due, has TickLayer run scroll, fade, zoom, rotation and sprites
 * for each layer, and then updates the particle countdown. Steps that move something mark its area
 * before and after, so both end up in the dirty rectangle, which TakeDirty hands over and empties.
 * MsUntilNextStep tests the same animation state to say when the next step is due.
 */
#include "graphics/layers/graphic_layer_manager.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/particles.h"
#include "platform/thread.h"

namespace mirt {

ParticleState& Particles() {
    // Created on first use and never destroyed, so the reference stays valid while other static
    // objects are torn down at exit.
    static ParticleState* state = new ParticleState();
    return *state;
}

GraphicLayerManager::~GraphicLayerManager() { DeleteAllLayers(); }

// A layer goes behind those with the same number: 3 added to 1, 3, 5 lands between 3 and 5. When
// no higher number exists, which includes an empty list, it becomes the last one.
void GraphicLayerManager::LinkSorted(GraphicLayer* layer) {
    GraphicLayer* after = first_;
    while (after != nullptr && after->number <= layer->number) after = after->next;
    if (after == nullptr) {
        layer->prev = last_;
        layer->next = nullptr;
        if (last_ != nullptr) last_->next = layer;
        else first_ = layer;
        last_ = layer;
        return;
    }
    layer->next = after;
    layer->prev = after->prev;
    if (after->prev != nullptr) after->prev->next = layer;
    else first_ = layer;
    after->prev = layer;
}

void GraphicLayerManager::Unlink(GraphicLayer* layer) {
    if (layer->prev != nullptr) layer->prev->next = layer->next;
    else first_ = layer->next;
    if (layer->next != nullptr) layer->next->prev = layer->prev;
    else last_ = layer->prev;
    // The links are cleared so that the layer no longer points into the list. It is not deleted;
    // that is left to the caller.
    layer->prev = layer->next = nullptr;
}

// Numbers are not checked for duplicates. With two equal ones FindLayer returns the one nearer the
// front, and DeleteLayer removes that one. The list owns the new layer.
GraphicLayer* GraphicLayerManager::CreateLayer(int32_t number) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    GraphicLayer* layer = new GraphicLayer();
    layer->number = number;
    layer->manager = this;
    LinkSorted(layer);
    return layer;
}

GraphicLayer* GraphicLayerManager::FindLayer(int32_t number) const {
    for (GraphicLayer* layer = first_; layer != nullptr; layer = layer->next)
        if (layer->number == number) return layer;
    return nullptr;
}

// A number that no layer has counts as success.
bool GraphicLayerManager::DeleteLayer(int32_t number) {
    GraphicLayer* doomed = FindLayer(number);
    if (doomed == nullptr) return true;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // Sprites elsewhere that show part of this layer's image must not draw freed pixels.
    for (GraphicLayer* layer = first_; layer != nullptr; layer = layer->next) {
        for (int32_t i = 0; i < layer->sprite_count; ++i) {
            Sprite* sprite = layer->sprites[static_cast<size_t>(i)];
            // A sprite without an image is skipped by TickSprites and by the layer's Invalidate,
            // so it stays in its slot but is no longer animated.
            if (sprite != nullptr && sprite->image == &doomed->surface) sprite->image = nullptr;
        }
    }
    Unlink(doomed);
    delete doomed;
    return true;
}

void GraphicLayerManager::DeleteAllLayers() {
    GraphicLayer* layer = first_;
    // The list is emptied before the first delete, so it never leads to a layer that is already
    // gone. The next pointer is read before its layer is deleted.
    first_ = last_ = nullptr;
    while (layer != nullptr) {
        GraphicLayer* next = layer->next;
        delete layer;
        layer = next;
    }
}

// Exchanges both the places and the numbers, so the list stays sorted. With a = 1, c = 2 and b = 3
// the order becomes b, c, a, numbered 1, 2, 3. Both layers must belong to this manager.
bool GraphicLayerManager::SwapLayers(GraphicLayer* a, GraphicLayer* b) {
    if (a == nullptr || b == nullptr || a->manager != this || b->manager != this) return false;
    if (a == b) return true;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    std::vector<GraphicLayer*> order;
    for (GraphicLayer* layer = first_; layer != nullptr; layer = layer->next) {
        // Rebuilding the links from a list of pointers treats neighbours and distant layers alike,
        // with no special case for a next to b.
        order.push_back(layer == a ? b : layer == b ? a : layer);
    }
    first_ = last_ = nullptr;
    for (GraphicLayer* layer : order) {
        layer->prev = last_;
        layer->next = nullptr;
        if (last_ != nullptr) last_->next = layer;
        else first_ = layer;
        last_ = layer;
    }
    std::swap(a->number, b->number);
    MarkAllDirty();
    return true;
}

void GraphicLayerManager::AddDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // An empty rectangle is replaced, not widened; otherwise its zero corner would stretch the
    // area to the screen origin. After that the result is the box around all parts: (10, 10, 20,
    // 20) and (50, 0, 60, 15) give (10, 0, 60, 20).
    if (RectIsEmpty(dirty_)) {
        dirty_ = Rect{left, top, right, bottom};
        return;
    }
    if (right <= left || bottom <= top) return;
    if (left < dirty_.left) dirty_.left = left;
    if (top < dirty_.top) dirty_.top = top;
    if (right > dirty_.right) dirty_.right = right;
    if (bottom > dirty_.bottom) dirty_.bottom = bottom;
}

// Reading and clearing go together, so areas marked after this call belong to the next round.
Rect GraphicLayerManager::TakeDirty() {
    const Rect taken = dirty_;
    dirty_ = Rect{};
    return taken;
}

bool GraphicLayerManager::DeleteSpritesFromGroup(int32_t group) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    for (GraphicLayer* layer = first_; layer != nullptr; layer = layer->next) {
        for (int32_t i = 0; i < layer->sprite_count; ++i) {
            Sprite*& slot = layer->sprites[static_cast<size_t>(i)];
            // Removes the given group and every higher one: group 2 deletes sprites of groups 2
            // and 3 and keeps 0 and 1. The slots are not compacted, so AddSprite can fill the
            // gaps.
            if (slot == nullptr || slot->group < group) continue;
            slot->Invalidate();
            delete slot;
            slot = nullptr;
        }
    }
    return true;
}

bool GraphicLayerManager::IsSoloDrawActive() const {
    for (GraphicLayer* layer = first_; layer != nullptr; layer = layer->next)
        if (layer->solo_draw) return true;
    return false;
}

void GraphicLayerManager::DropWorkSurfaces() {
    for (GraphicLayer* layer = first_; layer != nullptr; layer = layer->next) {
        // The flag goes down before the surface is released, so IsSoloDrawActive does not count a
        // layer whose stencil is gone.
        layer->solo_draw = false;
        layer->work_surface.Release();
    }
}

bool GraphicLayerManager::DropSnapshot() {
    snapshot_.reset();
    snapshot_top_ = 0;
    return true;
}

namespace {

// A rate made of a zero or negative time (or from broken numbers) is not finite: such an
// animation lands on its target at once instead of running with an endless speed.
bool Finite(double v) { return std::isfinite(v); }

bool TickScroll(GraphicLayer& layer, double dt) {
    double nx = layer.x + dt * layer.scroll_speed_x;
    double ny = layer.y + dt * layer.scroll_speed_y;
    // An endless speed times a zero dt is NaN, which would fail every bounds test; the old
    // position is kept instead.
    if (std::isnan(nx)) nx = layer.x;
    if (std::isnan(ny)) ny = layer.y;
    const Rect& b = layer.scroll_bounds;
    if (nx >= b.left && nx <= b.right && ny >= b.top && ny <= b.bottom) {
        // Within one whole pixel nothing on the screen moves, so only the fraction is stored. At x
        // = 10.2, speed 0.03 and 16 ms, x becomes 10.68 and still draws at 10. Dropping the
        // fraction would stop slow scrolls altogether.
        if (TruncateToInt(nx) == TruncateToInt(layer.x) && TruncateToInt(ny) == TruncateToInt(layer.y)) {
            layer.x = nx;
            layer.y = ny;
            return false;
        }
        layer.Invalidate();
        layer.x = nx;
        layer.y = ny;
        layer.Invalidate();
        return true;
    }
    layer.Invalidate();
    layer.x = nx;
    layer.y = ny;
    // Mode 2 wraps round by the size of the bounds: with 0 to 640, an x of 645 becomes 5. Other
    // modes stop at the edge. An endless position also takes that branch, since subtracting a span
    // from infinity would leave it infinite.
    if (layer.scroll_mode == 2 && Finite(nx) && Finite(ny)) {
        const double span_x = static_cast<double>(b.right) - b.left;
        const double span_y = static_cast<double>(b.bottom) - b.top;
        if (layer.x < b.left) layer.x += span_x;
        else if (layer.x > b.right) layer.x -= span_x;
        if (layer.y < b.top) layer.y += span_y;
        else if (layer.y > b.bottom) layer.y -= span_y;
    } else {
        layer.scroll_mode = 0;
        if (layer.x < b.left) layer.x = b.left;
        if (layer.x > b.right) layer.x = b.right;
        if (layer.y < b.top) layer.y = b.top;
        if (layer.y > b.bottom) layer.y = b.bottom;
    }
    layer.Invalidate();
    return true;
}

void TickFade(GraphicLayer& layer, double dt) {
    if (!Finite(layer.fade_rate)) {
        layer.transmittance = layer.fade_target;
        layer.fade_rate = 0.0;
    } else {
        layer.transmittance += dt * layer.fade_rate;
        // The sign of the rate tells which side of the target is too far. Landing on the target
        // clears the rate, which ends the fade.
        if ((layer.fade_rate > 0.0 && layer.transmittance > layer.fade_target) ||
            (layer.fade_rate < 0.0 && layer.transmittance < layer.fade_target)) {
            layer.transmittance = layer.fade_target;
            layer.fade_rate = 0.0;
        }
    }
    // Repaints only when the whole-number level differs from the stored one: 500 gives 127.5 and
    // so 127, and 501 gives 127.755, still 127. The level itself is not updated here.
    if (TruncateToInt(layer.transmittance * 0.255) != layer.transmittance_level) layer.Invalidate();
}

void TickZoom(GraphicLayer& layer, double dt) {
    layer.Invalidate();
    auto step = [dt](double& value, double rate, double target) {
        if (!Finite(rate)) {
            value = target;
            return;
        }
        value += dt * rate;
        // Overshoot is cut to the target exactly, which the equality test below relies on. From
        // 1.9 at rate 0.002, 100 ms lead to 2.1, and a target of 2.0 is then assigned.
        if (rate > 0.0 ? value > target : value < target) value = target;
    };
    step(layer.zoom_x, layer.zoom_rate_x, layer.zoom_target_x);
    step(layer.zoom_y, layer.zoom_rate_y, layer.zoom_target_y);
    // Both axes must have arrived before the zoom ends. Ending at 1.0 by 1.0 also clears zoom_on,
    // so an unrotated layer is drawn directly again.
    if (layer.zoom_x == layer.zoom_target_x && layer.zoom_y == layer.zoom_target_y) {
        layer.zoom_scrolling = false;
        if (layer.zoom_x == 1.0 && layer.zoom_y == 1.0) layer.zoom_on = false;
    } else {
        layer.zoom_on = true;
    }
    layer.Invalidate();
}

void TickRotation(GraphicLayer& layer, double dt) {
    layer.Invalidate();
    if (!Finite(layer.rotate_rate)) {
        // A turn to a target lands on it; an endless turn without a speed stops.
        if (layer.rotate_mode == 1) layer.angle = layer.rotate_target;
        layer.rotate_mode = 0;
        layer.rotate_rate = 0.0;
    } else {
        layer.angle += dt * layer.rotate_rate;
        // Only mode 1 has a target; other modes keep turning, and the angle is not wrapped. With
        // target 500, angle 490 and rate 1.5, a 16 ms tick reaches 514 and is set to 500.
        if (layer.rotate_mode == 1) {
            const double target = layer.rotate_target;
            const bool done = layer.rotate_rate > 0.0 ? layer.angle >= target : layer.angle <= target;
            if (done) {
                layer.angle = target;
                layer.rotate_mode = 0;
            }
        }
    }
    layer.Invalidate();
}

}  // namespace

bool GraphicLayerManager::TickSprites(GraphicLayer& layer, uint32_t elapsed_ms, bool move_particles,
                                      int32_t elapsed_total) {
    const ParticleState& particles = Particles();
    // Particles skip ticks, so their step covers the time collected meanwhile plus this tick.
    // Frame animation runs on each tick and gets elapsed_ms alone.
    const double t = static_cast<double>(elapsed_total) + static_cast<double>(elapsed_ms);
    bool changed = false;
    // A particle deleted here compacts the slots: the sprites walked so far close up to
    // the front, so the walk goes on at the slot after them and skips no one.
    int32_t walked = 0;
    int32_t i = 0;
    while (i < layer.sprite_count) {
        Sprite* sprite = layer.sprites[static_cast<size_t>(i)];
        if (sprite == nullptr) {
            ++i;
            continue;
        }
        if (sprite->visible && sprite->image != nullptr) {
            if (move_particles && (sprite->velocity_x != 0.0 || sprite->velocity_y != 0.0)) {
                // pos_x and pos_y carry the fractions, while x and y hold the whole pixels drawn,
                // so slow particles still get ahead over several steps.
                sprite->pos_x += t * sprite->velocity_x;
                sprite->pos_y += t * sprite->velocity_y;
                if (particles.mode == kParticlesSakura) sprite->velocity_x += particles.wind * 0.0002;
                const int32_t nx = TruncateToInt(sprite->pos_x);
                const int32_t ny = TruncateToInt(sprite->pos_y);
                if (nx != sprite->x || ny != sprite->y) {
                    sprite->Invalidate();
                    sprite->x = nx;
                    sprite->y = ny;
                    sprite->Invalidate();
                    changed = true;
                    // Added in 64 bits because both parts may be near the int32_t limits. The test
                    // runs only after a move by a whole pixel.
                    if (static_cast<int64_t>(sprite->y) + TruncateToInt(layer.y) > particles.area.bottom) {
                        layer.DeleteSprite(sprite);
                        // With slots A, empty, B, C and B deleted at i = 2, walked is 1 and the
                        // slots close up to A, C; the walk goes on at slot 1, which is C. The
                        // sprite is freed by now, so the loop must restart without touching it.
                        i = walked;
                        continue;
                    }
                }
            }
            const Rect before = sprite->ScreenRect();
            if (sprite->AdvanceTime(elapsed_ms)) {
                // The new frame may be smaller than the old one: both areas are redrawn.
                AddDirtyRect(before);
                sprite->Invalidate();
                changed = true;
            }
        }
        ++walked;
        ++i;
    }
    return changed;
}

// The result covers scrolling and sprites only; fade, zoom and rotation show up through the dirty
// rectangle. Those three also run on a hidden layer, while scrolling and sprites wait until it is
// visible.
bool GraphicLayerManager::TickLayer(GraphicLayer& layer, uint32_t elapsed_ms, bool move_particles,
                                    int32_t elapsed_total, int32_t spawns) {
    const double dt = static_cast<double>(elapsed_ms);
    bool changed = false;
    if (layer.scroll_mode != 0 && layer.visible) changed |= TickScroll(layer, dt);
    if (layer.fade_rate != 0.0) TickFade(layer, dt);
    if (layer.zoom_scrolling) TickZoom(layer, dt);
    if (layer.rotate_mode != 0) TickRotation(layer, dt);
    if (spawns > 0) {
        ParticleState& particles = Particles();
        const int depth = particles.table.DepthOf(layer.number);
        // Spawning comes before TickSprites, so new particles are already part of this tick's
        // walk. A negative depth means the layer takes no particles.
        if (depth >= 0) SpawnParticles(layer, depth, spawns, particles, ParticleImage());
    }
    if (layer.visible) changed |= TickSprites(layer, elapsed_ms, move_particles, elapsed_total);
    return changed;
}

// Returns 0 when something moves continuously, otherwise the shortest wait for a sprite's next
// frame, or kNoStepDue when there is none. The conditions mirror those in TickLayer and
// TickSprites; an animation added there but not here would not be counted as due.
uint32_t GraphicLayerManager::MsUntilNextStep() const {
    if (Particles().mode != kParticlesOff) return 0;
    uint32_t due = kNoStepDue;
    for (const GraphicLayer* layer = first_; layer != nullptr; layer = layer->next) {
        if ((layer->scroll_mode != 0 && layer->visible) || layer->fade_rate != 0.0 || layer->zoom_scrolling ||
            layer->rotate_mode != 0)
            return 0;
        if (!layer->visible) continue;
        for (int32_t i = 0; i < layer->sprite_count; ++i) {
            const Sprite* sprite = layer->sprites[static_cast<size_t>(i)];
            if (sprite == nullptr || !sprite->visible || sprite->image == nullptr) continue;
            if (sprite->velocity_x != 0.0 || sprite->velocity_y != 0.0) return 0;
            due = std::min(due, sprite->MsUntilNextFrame());
        }
    }
    return due;
}

bool GraphicLayerManager::Tick(uint32_t elapsed_ms) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    ParticleState& particles = Particles();
    // Taken once per tick, so each layer is offered the same number of spawns.
    const int32_t spawns = TakeParticleSpawns(particles, elapsed_ms);
    const bool move_particles = particle_countdown == 0;
    bool changed = false;
    // The |= evaluates its right side every time, so each layer is ticked even after one has
    // reported a change; a short-circuiting || would skip the rest.
    for (GraphicLayer* layer = first_; layer != nullptr; layer = layer->next)
        changed |= TickLayer(*layer, elapsed_ms, move_particles, particle_elapsed, spawns);
    // Particles move when the countdown is 0. With step_skip 2 and 16 ms ticks, the next two ticks
    // only collect 16 and then 32 ms, and the third moves particles by 32 + 16 = 48 ms. This runs
    // after the layers, which still need the old values.
    if (particle_countdown == 0) {
        particle_elapsed = 0;
        particle_countdown = particles.step_skip;
    } else {
        const int64_t collected = static_cast<int64_t>(particle_elapsed) + elapsed_ms;
        // The sum is formed in 64 bits and capped, so a very long pause cannot turn the collected
        // time negative.
        particle_elapsed = collected > INT32_MAX ? INT32_MAX : static_cast<int32_t>(collected);
        particle_countdown -= 1;
    }
    // The waits on animations look again after every tick.
    platform::NotifySharedStateChanged();
    return changed;
}

}  // namespace mirt
