/*
 * Composes the items added to a window into one off-screen picture and hands that to the
 * presenter. Callers get the overlay through For, then Add, Remove or Invalidate, and nothing
 * reaches the screen until Flush. Changes gather in one dirty rectangle, which Flush redraws from
 * the lowest layer up. Items are held by plain pointer and not owned, so each must be removed
 * before it is destroyed.
 */
#include "ui/overlay.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/present.h"
#include "platform/window.h"
#include "ui/canvas.h"

namespace mirt::ui {

namespace {

std::map<platform::WindowHandle, std::unique_ptr<Overlay>>& Overlays() {
    static auto* overlays = new std::map<platform::WindowHandle, std::unique_ptr<Overlay>>;
    return *overlays;
}

}  // namespace

// Do not keep the returned pointer once the overlay has no items: a later call, even for another
// window, may erase it, because empty overlays of vanished windows are swept first.
Overlay* Overlay::For(platform::WindowHandle window) {
    auto& overlays = Overlays();
    // Overlays of windows that are gone go with them.
    for (auto it = overlays.begin(); it != overlays.end();) {
        if (!platform::IsWindowObject(it->first) && it->second->entries_.empty()) it = overlays.erase(it);
        else ++it;
    }
    const auto found = overlays.find(window);
    int width = 0;
    int height = 0;
    if (!platform::GetPresentSize(window, &width, &height) || width <= 0 || height <= 0) return nullptr;
    if (found != overlays.end()) {
        if (found->second->width() == width && found->second->height() == height) return found->second.get();
        // The picture took another size: a new overlay of that size once the items of the
        // old one are gone (until then the old one no longer shows).
        if (!found->second->entries_.empty()) return found->second.get();
        overlays.erase(found);
    }
    auto overlay = std::make_unique<Overlay>(window, width, height);
    Overlay* result = overlay.get();
    overlays.emplace(window, std::move(overlay));
    return result;
}

Overlay::Overlay(platform::WindowHandle window, int width, int height)
    : window_(window), width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, 0) {}

// An item already present keeps its old layer and order; to move it to another layer, Remove it
// first.
void Overlay::Add(OverlayItem* item, int layer) {
    if (item == nullptr || Contains(item)) return;
    entries_.push_back(Entry{item, layer, next_order_++});
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.layer != b.layer ? a.layer < b.layer : a.order < b.order;
    });
    Invalidate(item->Bounds());
}

void Overlay::Remove(OverlayItem* item) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.item == item; });
    if (it == entries_.end()) return;
    // Bounds must still cover where the item was last drawn, or its old pixels stay in the
    // picture.
    Invalidate(item->Bounds());
    entries_.erase(it);
}

bool Overlay::Contains(const OverlayItem* item) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.item == item; });
}

// Far-apart changes cost the area between them: (0,0)-(10,10) and (90,90)-(100,100) make one dirty
// rectangle (0,0)-(100,100).
void Overlay::Invalidate(const Rect& rect) { dirty_ = RectUnion(dirty_, RectIntersection(rect, Rect{0, 0, width_, height_})); }

Rect Overlay::ItemsBounds() const {
    Rect bounds{};
    for (const Entry& e : entries_) bounds = RectUnion(bounds, RectIntersection(e.item->Bounds(), Rect{0, 0, width_, height_}));
    return bounds;
}

void Overlay::Flush() {
    if (entries_.empty()) {
        dirty_ = Rect{};
        std::fill(pixels_.begin(), pixels_.end(), 0u);
        if (presented_) platform::ClearPresentOverlay(window_);
        presented_ = false;
        return;
    }
    // After a failed hand-over presented_ is false, so the picture is offered again even with
    // nothing dirty.
    if (RectIsEmpty(dirty_) && presented_) return;
    const Rect area = dirty_;
    // Reset before drawing, so that an Invalidate made from inside a Draw is kept for the next
    // Flush.
    dirty_ = Rect{};
    Canvas canvas(pixels_.data(), width_, height_, area);
    canvas.Clear(area);
    for (const Entry& e : entries_) {
        const Rect part = RectIntersection(e.item->Bounds(), area);
        if (RectIsEmpty(part)) continue;
        Canvas item_canvas(pixels_.data(), width_, height_, part);
        e.item->Draw(item_canvas);
    }
    const Rect bounds = ItemsBounds();
    const platform::PresentRect changed{area.left, area.top, area.right, area.bottom};
    const platform::PresentRect held{bounds.left, bounds.top, bounds.right, bounds.bottom};
    presented_ = platform::UpdatePresentOverlay(window_, pixels_.data(), width_, height_, changed, held);
}

}  // namespace mirt::ui
