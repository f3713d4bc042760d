#pragma once
// Pop-up menus drawn inside a window. Each open level is an overlay item of its own, so a
// menu changes only its own rectangles and closing it restores every pixel.
//
// A level opens at its point (its top-left there, or its right edge with
// kPopupAlignRight), is kept inside the window, and gets scroll arrows when it is taller
// than the window. Sub-menus open beside their item, to the right when they fit. Keys:
// Up and Down move over the items, skipping separators and greyed items; Right and Return
// open a sub-menu; Left and Escape close a level (Escape on the first closes the menu);
// Return chooses. The pointer highlights, rests 400 ms to open or change a sub-menu,
// clicks to choose (left button), and a click outside closes every level.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui_menu.h"
#include "platform/window_handle.h"
#include "ui/modal_loop.h"
#include "ui/overlay.h"

namespace mirt::ui {

inline constexpr uint32_t kSubMenuDelayMs = 400;
inline constexpr int kMenuItemHeight = 20;
inline constexpr int kMenuSeparatorHeight = 7;
inline constexpr int kMenuScrollArrowHeight = 14;

class MenuLevel : public OverlayItem {
public:
    MenuLevel(platform::MenuHandle menu, std::vector<platform::MenuItem> items);

    // Places the level (see the header's rules) for a window of width x height. For a
    // sub-menu `parent` is the rectangle of its item in the level below.
    void Place(int x, int y, uint32_t flags, int width, int height, const Rect* parent);
    // The items again (their texts or states changed); the place stays.
    void Refresh(std::vector<platform::MenuItem> items, int width, int height);

    platform::MenuHandle menu() const { return menu_; }
    const std::vector<platform::MenuItem>& items() const { return items_; }
    const Rect& frame() const { return frame_; }
    bool scrolls() const { return scrolls_; }
    int first_visible() const { return first_; }
    int selected() const { return selected_; }
    // The item under a point, -1 for none (also over a separator or a scroll arrow).
    int ItemAt(int x, int y) const;
    // -1 over the up arrow, 1 over the down arrow, 0 elsewhere.
    int ArrowAt(int x, int y) const;
    // The item's rectangle as shown now (empty when scrolled out of view).
    Rect ItemRect(int index) const;
    bool Choosable(int index) const;
    // Moves the selection (shown in view); -1 clears it.
    void Select(int index);
    // The next choosable item from the selection in a direction (wrapping); -1 for none.
    int NextChoosable(int direction) const;
    void Scroll(int lines);

    Rect Bounds() const override;
    void Draw(Canvas& canvas) override;

    int opened_from = -1;  // the item of the level below that opened this one

private:
    int ContentHeight() const;
    int VisibleTop() const;
    int VisibleBottom() const;
    void ShowSelected();

    platform::MenuHandle menu_;
    std::vector<platform::MenuItem> items_;
    std::vector<int> item_tops_;  // offsets from the content's top
    std::vector<std::string> shown_texts_;
    Rect frame_{};
    bool scrolls_ = false;
    int first_ = 0;
    int selected_ = -1;
};

class MenuSession : public ModalElement {
public:
    MenuSession(platform::WindowHandle owner, Overlay& overlay);
    ~MenuSession() override;

    // Opens the first level (announcing it to the owner first).
    void Open(platform::MenuHandle menu, int x, int y, uint32_t flags);

    uint32_t chosen() const { return chosen_; }
    const std::vector<std::unique_ptr<MenuLevel>>& levels() const { return levels_; }

    bool OnInput(const platform::UiInput& input) override;
    bool Done() const override { return done_; }
    uint32_t MsUntilDeadline(uint32_t now) const override;
    void OnDeadline(uint32_t now) override;
    void AfterServe() override;
    void Cancel() override;

private:
    void OpenSubMenu(size_t level, int item, bool select_first);
    void CloseLevelsAbove(size_t level);
    void Choose(size_t level, int item);
    void Finish(uint32_t id);
    int LevelAt(int x, int y) const;
    void Hover(size_t level, int item);
    void Redraw();
    bool OnKey(int vk);

    platform::WindowHandle owner_;
    Overlay& overlay_;
    std::vector<std::unique_ptr<MenuLevel>> levels_;
    uint64_t revision_ = 0;
    bool done_ = false;
    uint32_t chosen_ = 0;
    // A sub-menu to open (or deeper levels to close) once the pointer has rested.
    bool hover_pending_ = false;
    size_t hover_level_ = 0;
    int hover_item_ = -1;
    uint32_t hover_due_ = 0;
    // Scrolling while the pointer rests on an arrow.
    int scroll_level_ = -1;
    int scroll_direction_ = 0;
    uint32_t scroll_due_ = 0;
    bool left_pressed_inside_ = false;
};

// Shows the menu in the window and returns the chosen id (0: none). Window thread.
uint32_t RunPopupMenu(platform::WindowHandle owner, platform::MenuHandle menu, int x, int y, uint32_t flags);

}  // namespace mirt::ui
