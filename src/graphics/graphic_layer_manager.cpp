/*
 * Keeps the graphic layers in a doubly linked list in ascending order of number, owns them, and
 * moves their animations on with time. Tick takes DrawLock and runs TickLayer on each layer in
 * list order, which scrolls, fades, zooms and rotates it and, on some ticks, moves its sprites.
 * Creating, deleting and swapping layers take the same lock, while DeleteAllLayers, AddDirtyRect
 * and TakeDirty take none themselves. Changed areas are gathered in one bounding rectangle until
 * TakeDirty fetches it.
 */
#include "graphics/graphic_layer_manager.h"

#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "graphics/frame_thread.h"

namespace mirt {

namespace {

// Inverted rectangles count as empty too, not only those of zero size.
bool RectEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// The state is created on first use and never destroyed, so it stays valid even while other static
// objects are torn down at exit.
ParticleState& Particles() {
    static ParticleState* state = new ParticleState();
    return *state;
}

GraphicLayerManager::~GraphicLayerManager() { DeleteAllLayers(); }

void GraphicLayerManager::LinkSorted(GraphicLayer* layer) {
    // Equal numbers are passed over, so a new layer goes behind those that already have its
    // number.
    GraphicLayer* after = first_;
    while (after != nullptr && after->number <= layer->number) after = after->next;
    // Nothing has a higher number, or the list is empty: the layer becomes the tail, and in the
    // empty case the head as well.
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

// Only takes the layer out of the list; deleting it is left to the caller.
void GraphicLayerManager::Unlink(GraphicLayer* layer) {
    if (layer->prev != nullptr) layer->prev->next = layer->next;
    else first_ = layer->next;
    if (layer->next != nullptr) layer->next->prev = layer->prev;
    else last_ = layer->prev;
    layer->prev = layer->next = nullptr;
}

GraphicLayer* GraphicLayerManager::CreateLayer(int32_t number) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    GraphicLayer* layer = new GraphicLayer();
    // The number must be set before LinkSorted, which places the layer by it. Duplicates are not
    // refused: FindLayer then returns the older layer.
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

bool GraphicLayerManager::DeleteLayer(int32_t number) {
    GraphicLayer* doomed = FindLayer(number);
    // A layer that does not exist counts as deleted, so callers need not check first.
    if (doomed == nullptr) return true;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // Sprites elsewhere that show part of this layer's image must not draw freed pixels.
    for (GraphicLayer* layer = first_; layer != nullptr; layer = layer->next) {
        for (int32_t i = 0; i < layer->sprite_count; ++i) {
            Sprite* sprite = layer->sprites[static_cast<size_t>(i)];
            if (sprite != nullptr && sprite->image == &doomed->surface) sprite->image = nullptr;
        }
    }
    // Unlinking comes before the delete because it reads the layer's own prev and next.
    Unlink(doomed);
    delete doomed;
    return true;
}

void GraphicLayerManager::DeleteAllLayers() {
    GraphicLayer* layer = first_;
    // The list is emptied before the first delete, so the manager never points at a freed layer
    // during the loop.
    first_ = last_ = nullptr;
    while (layer != nullptr) {
        GraphicLayer* next = layer->next;
        delete layer;
        layer = next;
    }
}

bool GraphicLayerManager::SwapLayers(GraphicLayer* a, GraphicLayer* b) {
    // Both layers must belong to this manager, as the relinking below covers only its own list.
    if (a == nullptr || b == nullptr || a->manager != this || b->manager != this) return false;
    if (a == b) return true;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // The new order is collected first because relinking overwrites the next pointers being
    // walked. With a = 1, c = 3 and b = 7 it becomes b, c, a.
    std::vector<GraphicLayer*> order;
    for (GraphicLayer* layer = first_; layer != nullptr; layer = layer->next) {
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
    // The places have been exchanged, so the numbers must be as well: b now has 1 and a has 7, and
    // the list stays ascending for LinkSorted.
    std::swap(a->number, b->number);
    MarkAllDirty();
    return true;
}

void GraphicLayerManager::AddDirtyRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // With nothing gathered yet the new rectangle is taken as it is; merging it with an empty one
    // would pull in that one's meaningless edges.
    if (RectEmpty(dirty_)) {
        dirty_ = Rect{left, top, right, bottom};
        return;
    }
    // An empty rectangle must not stretch the region. Otherwise the result is the bounding box:
    // (0, 0, 10, 10) and (90, 90, 100, 100) give (0, 0, 100, 100).
    if (right <= left || bottom <= top) return;
    if (left < dirty_.left) dirty_.left = left;
    if (top < dirty_.top) dirty_.top = top;
    if (right > dirty_.right) dirty_.right = right;
    if (bottom > dirty_.bottom) dirty_.bottom = bottom;
}

// Hands the region over once and resets it, so later changes are gathered afresh.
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
            // The group is a lower limit: 5 deletes sprites of groups 5 and 9 but keeps group 4.
            if (slot == nullptr || slot->group < group) continue;
            slot->Invalidate();
            delete slot;
            // The slot stays as a hole and sprite_count is not lowered here, which is why loops
            // over the sprites test for null.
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
        // Cleared along with the surface, so IsSoloDrawActive reports false until a layer is set
        // to solo drawing again.
        layer->solo_draw = false;
        layer->work_surface.Release();
    }
}

bool GraphicLayerManager::DropSnapshot() {
    snapshot_.reset();
    snapshot_top_ = 0;
    return true;
}

// Expects DrawLock to be held, as Tick does. The result reports scrolling and sprite moves only;
// fade, zoom and rotation make themselves known through Invalidate alone.
bool GraphicLayerManager::TickLayer(GraphicLayer& layer, double dt, bool move_particles,
                                    int32_t elapsed_total) {
    bool changed = false;
    // Scroll.
    if (layer.scroll_mode != 0 && layer.visible) {
        // Speeds are pixels per millisecond: 0.1 over a 16 ms tick moves the layer by 1.6.
        const double nx = layer.x + dt * layer.scroll_speed_x;
        const double ny = layer.y + dt * layer.scroll_speed_y;
        const Rect& b = layer.scroll_bounds;
        if (nx >= b.left && nx <= b.right && ny >= b.top && ny <= b.bottom) {
            // Only a change of whole pixel needs redrawing: 10.2 to 10.9 is just stored, 10.9 to
            // 11.1 is drawn.
            if (TruncateToInt(nx) != TruncateToInt(layer.x) ||
                TruncateToInt(ny) != TruncateToInt(layer.y)) {
                // Called before and after the move, so that both the area left behind and the area
                // newly covered are redrawn.
                layer.Invalidate();
                layer.x = nx;
                layer.y = ny;
                layer.Invalidate();
                changed = true;
            } else {
                layer.x = nx;
                layer.y = ny;
            }
        } else {
            layer.Invalidate();
            layer.x = nx;
            layer.y = ny;
            // Mode 2 wraps round by one span: with bounds 0 to 640, 645 becomes 5.
            if (layer.scroll_mode == 2) {
                const double span_x = static_cast<double>(b.right) - b.left;
                const double span_y = static_cast<double>(b.bottom) - b.top;
                if (layer.x < b.left) layer.x += span_x;
                else if (layer.x > b.right) layer.x -= span_x;
                if (layer.y < b.top) layer.y += span_y;
                else if (layer.y > b.bottom) layer.y -= span_y;
            } else {
                // Any other mode ends at the bounds. Reaching them on one axis stops the scroll on
                // both.
                layer.scroll_mode = 0;
                if (layer.x < b.left) layer.x = b.left;
                if (layer.x > b.right) layer.x = b.right;
                if (layer.y < b.top) layer.y = b.top;
                if (layer.y > b.bottom) layer.y = b.bottom;
            }
            layer.Invalidate();
            changed = true;
        }
    }
    // Fade.
    if (layer.fade_rate != 0.0) {
        layer.transmittance += dt * layer.fade_rate;
        // The test is strict, so a fade landing exactly on its target ends one tick later. At rate
        // 1, 990 plus 16 ms gives 1006, which is cut to 1000.
        if ((layer.fade_rate > 0.0 && layer.transmittance > layer.fade_target) ||
            (layer.fade_rate < 0.0 && layer.transmittance < layer.fade_target)) {
            layer.transmittance = layer.fade_target;
            layer.fade_rate = 0.0;
        }
        // Compared in steps of 255: 500 and 501 both give 127 and look the same, 502 gives 128 and
        // needs a redraw.
        if (TruncateToInt(layer.transmittance * 0.255) != layer.transmittance_level)
            layer.Invalidate();
    }
    // Zoom animation.
    if (layer.zoom_scrolling) {
        layer.Invalidate();
        layer.zoom_x += dt * layer.zoom_rate_x;
        layer.zoom_y += dt * layer.zoom_rate_y;
        auto passed = [](double value, double rate, double target) {
            return rate > 0.0 ? value > target : value < target;
        };
        // An axis that overshoots is set to exactly its target, which is what lets the equality
        // test below end the animation.
        if (passed(layer.zoom_x, layer.zoom_rate_x, layer.zoom_target_x))
            layer.zoom_x = layer.zoom_target_x;
        if (passed(layer.zoom_y, layer.zoom_rate_y, layer.zoom_target_y))
            layer.zoom_y = layer.zoom_target_y;
        if (layer.zoom_x == layer.zoom_target_x && layer.zoom_y == layer.zoom_target_y) {
            layer.zoom_scrolling = false;
            // At a scale of 1 on both axes the layer no longer needs zoomed drawing.
            if (layer.zoom_x == 1.0 && layer.zoom_y == 1.0) layer.zoom_on = false;
        } else {
            layer.zoom_on = true;
        }
        layer.Invalidate();
    }
    // Rotation animation.
    if (layer.rotate_mode != 0) {
        layer.Invalidate();
        layer.angle += dt * layer.rotate_rate;
        // Only mode 1 has a target; other non-zero modes keep turning, and the angle is not
        // wrapped here.
        if (layer.rotate_mode == 1) {
            const double target = layer.rotate_target;
            const bool done = layer.rotate_rate > 0.0 ? layer.angle >= target : layer.angle <= target;
            if (done) {
                layer.angle = target;
                layer.rotate_mode = 0;
            }
        }
        layer.Invalidate();
    }
    // Moving sprites (particles). A sprite deleted here compacts the slots, so the walk
    // stays on the same slot to visit the sprite that moved into it.
    if (layer.visible && move_particles) {
        const ParticleState& particles = Particles();
        int32_t i = 0;
        while (i < layer.sprite_count) {
            Sprite* sprite = layer.sprites[static_cast<size_t>(i)];
            if (sprite == nullptr || !sprite->visible || sprite->image == nullptr ||
                (sprite->velocity_x == 0.0 && sprite->velocity_y == 0.0)) {
                ++i;
                continue;
            }
            // Covers the ticks skipped since the last move as well as this one, so the speed does
            // not depend on how many were skipped.
            const double t = static_cast<double>(elapsed_total) + dt;
            sprite->pos_x += t * sprite->velocity_x;
            sprite->pos_y += t * sprite->velocity_y;
            // The wind changes the velocity after the move, so it first shows in the next one. It
            // is added per move, not per millisecond.
            if (particles.mode == kParticlesSakura) sprite->velocity_x += particles.wind * 0.0002;
            const int32_t nx = TruncateToInt(sprite->pos_x);
            const int32_t ny = TruncateToInt(sprite->pos_y);
            if (nx != sprite->x || ny != sprite->y) {
                sprite->Invalidate();
                sprite->x = nx;
                sprite->y = ny;
                sprite->Invalidate();
                changed = true;
                // Only falling below the particle area deletes a sprite. The sum is 64-bit so that
                // large coordinates cannot overflow.
                if (static_cast<int64_t>(sprite->y) + TruncateToInt(layer.y) > particles.area.bottom) {
                    layer.DeleteSprite(sprite);
                    continue;
                }
            }
            ++i;
        }
    }
    return changed;
}

bool GraphicLayerManager::Tick(uint32_t elapsed_ms) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    const double dt = static_cast<double>(elapsed_ms);
    // Decided once before the walk, so all layers move their sprites on the same tick.
    const bool move_particles = particle_countdown == 0;
    bool changed = false;
    for (GraphicLayer* layer = first_; layer != nullptr; layer = layer->next)
        changed |= TickLayer(*layer, dt, move_particles, particle_elapsed);
    ParticleState& particles = Particles();
    // With step_skip 2 and 16 ms ticks, a move is followed by two ticks that add up 32 ms; the
    // third moves by 32 + 16 = 48 ms. With 0 every tick moves.
    if (particle_countdown == 0) {
        particle_elapsed = 0;
        particle_countdown = particles.step_skip;
    } else {
        particle_elapsed += static_cast<int32_t>(elapsed_ms);
        particle_countdown -= 1;
    }
    return changed;
}

}  // namespace mirt
