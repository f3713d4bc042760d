#pragma once
// What the toolkit and the text-entry box draw over a window's picture.
//
// Each window with a presenter has one Overlay: a game-sized transparent picture that the
// presenter lays over the composed picture on every present (platform/present.h), so the
// frame thread, the script thread and the transitions keep drawing beneath it and
// removing the last item restores the picture exactly.
//
// Who draws what, when (all on the window thread):
// - An OverlayItem (a menu level, a message box, a dialog, the text-entry box) is added
//   with a layer; higher layers are drawn over lower ones, items of one layer in the
//   order they were added. The text-entry box uses kOverlayLayerTextBox, modal prompts
//   kOverlayLayerModal and above.
// - An item draws only inside its Draw, into a canvas clipped to the part being redrawn
//   (already cleared to transparent and with the lower items drawn), and only within its
//   Bounds.
// - When an item's look or place changes it calls Invalidate with the old and the new
//   rectangles; Flush then draws what was invalidated and hands it to the presenter.
//   Add and Remove invalidate the item's bounds themselves; callers Flush after a batch.
#include <cstdint>
#include <vector>

#include "graphics/images/surface.h"
#include "platform/window_handle.h"

namespace mirt::ui {

class Canvas;

inline constexpr int kOverlayLayerTextBox = 0;
inline constexpr int kOverlayLayerModal = 100;

class OverlayItem {
public:
    virtual ~OverlayItem() = default;
    // Where the item draws, in game coordinates.
    virtual Rect Bounds() const = 0;
    virtual void Draw(Canvas& canvas) = 0;
};

class Overlay {
public:
    // The window's overlay, made on first use; null when the window has no presenter.
    // An overlay lives as long as items are in it, also past its window.
    static Overlay* For(platform::WindowHandle window);

    void Add(OverlayItem* item, int layer);
    void Remove(OverlayItem* item);
    bool Contains(const OverlayItem* item) const;
    void Invalidate(const Rect& rect);
    // Draws every invalidated part and presents it; the last item gone, the overlay is
    // dropped from the window altogether.
    void Flush();

    int width() const { return width_; }
    int height() const { return height_; }
    platform::WindowHandle window() const { return window_; }
    // The picture as drawn so far (premultiplied, top-down), for tests.
    const std::vector<uint32_t>& pixels() const { return pixels_; }

    Overlay(platform::WindowHandle window, int width, int height);

private:
    struct Entry {
        OverlayItem* item;
        int layer;
        uint64_t order;
    };
    Rect ItemsBounds() const;

    platform::WindowHandle window_;
    int width_;
    int height_;
    std::vector<uint32_t> pixels_;
    std::vector<Entry> entries_;
    uint64_t next_order_ = 0;
    Rect dirty_{};
    bool presented_ = false;  // the presenter holds this overlay
};

}  // namespace mirt::ui
