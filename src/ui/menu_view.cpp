/*
 * Draws pop-up menus inside the window and runs them until an item is chosen or the menu is
 * dismissed. MenuSession holds a stack of MenuLevel objects, the root first and open sub-menus
 * after it, and lends their addresses to the overlay while they are shown. Input and two
 * deadlines, one for the hover delay and one for scrolling, change the levels, and Redraw then
 * brings the picture up to date. A level gets its frame in Place, and Refresh can later renew its
 * items within that frame. RunPopupMenu opens a session, runs it modally and returns the chosen
 * id, or 0.
 */
#include "ui/menu_view.h"

#include <algorithm>

#include "platform/keys.h"
#include "ui/canvas.h"
#include "ui/text_layout.h"
#include "ui/ui_font.h"
#include "ui/ui_style.h"
#include "ui/widgets.h"

namespace mirt::ui {

namespace {

constexpr int kPadding = 2;      // inside the border, above the first and below the last item
constexpr int kCheckGutter = 24;  // the check mark's column
constexpr int kArrowGutter = 24;  // the sub-menu arrow's column
constexpr int kMinWidth = 120;
constexpr int kScrollStepMs = 60;
constexpr int kWheelLines = 3;
constexpr uint32_t kSeparatorColour = 0xBDBDBD;

bool IsSeparator(const platform::MenuItem& item) { return item.separator; }

int ItemHeight(const platform::MenuItem& item) { return IsSeparator(item) ? kMenuSeparatorHeight : kMenuItemHeight; }

}  // namespace

// ---- MenuLevel -------------------------------------------------------------------------

MenuLevel::MenuLevel(platform::MenuHandle menu, std::vector<platform::MenuItem> items)
    : menu_(menu), items_(std::move(items)) {}

int MenuLevel::ContentHeight() const {
    int height = 0;
    for (const platform::MenuItem& item : items_) height += ItemHeight(item);
    return height;
}

void MenuLevel::Place(int x, int y, uint32_t flags, int width, int height, const Rect* parent) {
    UiFont& font = UiFont::Get();
    int text_width = 0;
    for (const platform::MenuItem& item : items_) {
        if (!IsSeparator(item)) text_width = std::max(text_width, font.Measure(CleanText(item.text_cp932)));
    }
    const int max_frame_width = std::max(kMinWidth, width - kShadowSize);
    // The 2 is the border, one pixel on each side. A widest text of 100 pixels gives 2 + 24 + 100
    // + 24 = 150; one of 50 gives 100 and is raised to kMinWidth.
    const int frame_width = std::min(std::max(kMinWidth, 2 + kCheckGutter + text_width + kArrowGutter), max_frame_width);
    const int full_height = 2 + 2 * kPadding + ContentHeight();
    // The frame keeps room for at least three item heights, even in a window too low for it; the
    // clamp below then puts its top at 0.
    const int max_frame_height = std::max(2 + 2 * kPadding + 3 * kMenuItemHeight, height - kShadowSize);
    scrolls_ = full_height > max_frame_height;
    const int frame_height = scrolls_ ? max_frame_height : full_height;

    int left = (flags & platform::kPopupAlignRight) != 0 ? x - frame_width : x;
    int top = y;
    if (parent != nullptr) {
        // `parent` is the opening item's rectangle. The sub-menu overlaps its right edge by 3
        // pixels, or its left edge when the right side has no room: beside an item from 200 to
        // 300, a frame 150 wide starts at 297 or at 53.
        left = parent->right - 3;
        if (left + frame_width > width - kShadowSize) left = parent->left - frame_width + 3;
        // Taking off the border and the padding puts the first item level with the item that
        // opened the sub-menu, as long as the frame is not moved up to fit and has no scroll
        // arrows.
        top = parent->top - kPadding - 1;
    }
    // std::clamp needs its low bound not above its high one, so the high bound is held at 0 when
    // the frame is larger than the window.
    left = std::clamp(left, 0, std::max(0, width - kShadowSize - frame_width));
    top = std::clamp(top, 0, std::max(0, height - kShadowSize - frame_height));
    frame_ = Rect{left, top, left + frame_width, top + frame_height};
    // This comes after frame_ is set, because Refresh elides the texts to the frame's width. It
    // takes the items by value, so handing it items_ passes a copy.
    Refresh(items_, width, height);
}

// The frame is not measured again, so a longer new text is elided to the width there is.
void MenuLevel::Refresh(std::vector<platform::MenuItem> items, int, int) {
    items_ = std::move(items);
    item_tops_.clear();
    shown_texts_.clear();
    int top = 0;
    const int text_room = frame_.right - frame_.left - 2 - kCheckGutter - kArrowGutter;
    const MeasureFunction measure = UiFont::Get().Measurer();
    for (const platform::MenuItem& item : items_) {
        item_tops_.push_back(top);
        top += ItemHeight(item);
        shown_texts_.push_back(IsSeparator(item) ? std::string() : ElideText(item.text_cp932, text_room, measure));
    }
    // The new list may be shorter: a selection past its end is dropped, and the first item shown
    // is pulled back into range, or to 0 for an empty list.
    if (selected_ >= static_cast<int>(items_.size())) selected_ = -1;
    first_ = std::clamp(first_, 0, std::max(0, static_cast<int>(items_.size()) - 1));
}

int MenuLevel::VisibleTop() const {
    return frame_.top + 1 + kPadding + (scrolls_ ? kMenuScrollArrowHeight : 0);
}

int MenuLevel::VisibleBottom() const {
    return frame_.bottom - 1 - kPadding - (scrolls_ ? kMenuScrollArrowHeight : 0);
}

Rect MenuLevel::ItemRect(int index) const {
    // An empty rectangle is the answer for an item not in view, and callers test bottom against
    // top to see it. The size check covers a level whose tops have not been worked out by Refresh
    // yet.
    if (index < 0 || static_cast<size_t>(index) >= items_.size() || item_tops_.size() != items_.size()) return Rect{};
    const int base = item_tops_[static_cast<size_t>(first_)];
    const int top = VisibleTop() + item_tops_[static_cast<size_t>(index)] - base;
    const int bottom = top + ItemHeight(items_[static_cast<size_t>(index)]);
    // An item that would be cut off at the bottom counts as out of view altogether, so no item is
    // drawn or hit in part.
    if (index < first_ || bottom > VisibleBottom()) return Rect{};
    return Rect{frame_.left + 1, top, frame_.right - 1, bottom};
}

int MenuLevel::ItemAt(int x, int y) const {
    if (!Inside(frame_, x, y) || y < VisibleTop() || y >= VisibleBottom()) return -1;
    for (size_t i = static_cast<size_t>(first_); i < items_.size(); ++i) {
        const Rect r = ItemRect(static_cast<int>(i));
        // Items lie in order from top to bottom, so the first one out of view ends the search.
        if (r.bottom <= r.top) break;
        // A separator gives -1 like empty space, but a greyed item gives its index; callers that
        // act on it must ask Choosable.
        if (Inside(r, x, y)) return IsSeparator(items_[i]) ? -1 : static_cast<int>(i);
    }
    return -1;
}

// The result doubles as the direction for Scroll: -1 over the upper arrow, 1 over the lower one, 0
// elsewhere. The border and padding next to an arrow count as part of it.
int MenuLevel::ArrowAt(int x, int y) const {
    if (!scrolls_ || !Inside(frame_, x, y)) return 0;
    if (y < VisibleTop()) return -1;
    if (y >= VisibleBottom()) return 1;
    return 0;
}

bool MenuLevel::Choosable(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= items_.size()) return false;
    const platform::MenuItem& item = items_[static_cast<size_t>(index)];
    return !IsSeparator(item) && !item.greyed;
}

// A greyed item can be selected, and Draw then outlines it rather than filling it; a separator or
// an index out of range clears the selection.
void MenuLevel::Select(int index) {
    selected_ = index >= 0 && static_cast<size_t>(index) < items_.size() && !IsSeparator(items_[static_cast<size_t>(index)])
                    ? index
                    : -1;
    ShowSelected();
}

int MenuLevel::NextChoosable(int direction) const {
    const int count = static_cast<int>(items_.size());
    if (count == 0) return -1;
    int index = selected_;
    for (int step = 0; step < count; ++step) {
        if (index < 0) index = direction > 0 ? 0 : count - 1;
        else index = (index + direction + count) % count;
        if (Choosable(index)) return index;
    }
    return -1;
}

void MenuLevel::ShowSelected() {
    if (!scrolls_ || selected_ < 0) return;
    // A selection above the view becomes the first item shown. For one below it, first_ moves down
    // item by item until the selection is wholly in view, so the menu scrolls no further than
    // needed.
    if (selected_ < first_) {
        first_ = selected_;
        return;
    }
    while (first_ < selected_ && ItemRect(selected_).bottom <= ItemRect(selected_).top) ++first_;
}

void MenuLevel::Scroll(int lines) {
    if (!scrolls_ || items_.empty()) return;
    const int count = static_cast<int>(items_.size());
    // The last first item: the one from which every item down to the end is in view.
    int last_first = count - 1;
    while (last_first > 0) {
        // `span` is the height from the item before last_first to the end. With ten items of 20
        // pixels and room for 100, item 5 spans 100 and fits while item 4 spans 120, so scrolling
        // stops with item 5 on top.
        const int span = item_tops_.back() + ItemHeight(items_.back()) - item_tops_[static_cast<size_t>(last_first - 1)];
        if (span > VisibleBottom() - VisibleTop()) break;
        --last_first;
    }
    first_ = std::clamp(first_ + lines, 0, std::max(0, last_first));
}

Rect MenuLevel::Bounds() const { return WithShadow(frame_); }

void MenuLevel::Draw(Canvas& canvas) {
    FrameLook look;
    look.caption = false;
    DrawFrame(canvas, frame_, look);
    for (size_t i = static_cast<size_t>(first_); i < items_.size(); ++i) {
        const Rect r = ItemRect(static_cast<int>(i));
        if (r.bottom <= r.top) break;
        const platform::MenuItem& item = items_[i];
        if (IsSeparator(item)) {
            const int y = (r.top + r.bottom) / 2;
            canvas.Fill(Rect{r.left + kCheckGutter - 2, y, r.right - 4, y + 1}, kSeparatorColour);
            continue;
        }
        const bool highlighted = static_cast<int>(i) == selected_ && !item.greyed;
        const uint32_t text_colour = item.greyed ? kGreyTextColour : highlighted ? kHighlightTextColour : kTextColour;
        if (highlighted) canvas.Fill(Rect{r.left + 2, r.top, r.right - 2, r.bottom}, kHighlightColour);
        if (static_cast<int>(i) == selected_ && item.greyed) canvas.Frame(Rect{r.left + 2, r.top, r.right - 2, r.bottom}, kBorderColour);
        if (item.checked)
            canvas.DrawMark(Rect{r.left, r.top, r.left + kCheckGutter, r.bottom}, Canvas::MarkShape::kCheck, text_colour);
        canvas.DrawTextIn(Rect{r.left + kCheckGutter, r.top, r.right - kArrowGutter, r.bottom}, shown_texts_[i], text_colour,
                          TextAlign::kLeft);
        if (item.submenu != platform::kNoMenu)
            canvas.DrawMark(Rect{r.right - kArrowGutter, r.top, r.right, r.bottom}, Canvas::MarkShape::kSubMenuArrow,
                            text_colour);
    }
    if (scrolls_) {
        const double cx = (frame_.left + frame_.right) / 2.0;
        const double up = frame_.top + 1 + kPadding + kMenuScrollArrowHeight / 2.0;
        const double down = frame_.bottom - 1 - kPadding - kMenuScrollArrowHeight / 2.0;
        const uint32_t up_colour = first_ > 0 ? kTextColour : kGreyTextColour;
        // The last item having a rectangle means the end is in view, which greys the lower arrow.
        const bool at_end = ItemRect(static_cast<int>(items_.size()) - 1).bottom > ItemRect(static_cast<int>(items_.size()) - 1).top;
        const uint32_t down_colour = at_end ? kGreyTextColour : kTextColour;
        canvas.FillTriangle(cx - 4.5, up + 2.5, cx, up - 2.5, cx + 4.5, up + 2.5, up_colour);
        canvas.FillTriangle(cx - 4.5, down - 2.5, cx + 4.5, down - 2.5, cx, down + 2.5, down_colour);
    }
}

// ---- MenuSession -----------------------------------------------------------------------

MenuSession::MenuSession(platform::WindowHandle owner, Overlay& overlay)
    : owner_(owner), overlay_(overlay), revision_(platform::MenuRevision()) {}

MenuSession::~MenuSession() {
    // The overlay holds plain pointers to the levels, so they are taken out before levels_ frees
    // them. After Finish the list is empty and nothing is left to remove.
    for (auto& level : levels_) overlay_.Remove(level.get());
    overlay_.Flush();
}

void MenuSession::Open(platform::MenuHandle menu, int x, int y, uint32_t flags) {
    platform::AnnounceMenuLevel(owner_, menu, 0);
    auto level = std::make_unique<MenuLevel>(menu, platform::MenuItems(menu));
    level->Place(x, y, flags, overlay_.width(), overlay_.height(), nullptr);
    // The overlay gets the address of the level itself, which does not change when its unique_ptr
    // moves into levels_.
    overlay_.Add(level.get(), NextModalLayer(owner_));
    levels_.push_back(std::move(level));
    // Read after the items, so AfterServe treats only later menu changes as news.
    revision_ = platform::MenuRevision();
    overlay_.Flush();
}

void MenuSession::Redraw() {
    for (auto& level : levels_) overlay_.Invalidate(level->Bounds());
    overlay_.Flush();
}

void MenuSession::CloseLevelsAbove(size_t level) {
    // Removes from the deepest level up and keeps `level` itself: with four levels open,
    // CloseLevelsAbove(1) leaves levels 0 and 1. It does not flush; that is left to the caller.
    while (levels_.size() > level + 1) {
        overlay_.Remove(levels_.back().get());
        levels_.pop_back();
    }
}

void MenuSession::OpenSubMenu(size_t level, int item, bool select_first) {
    // The reference stays good when levels_ grows below, since the vector moves only the pointers
    // and not the levels.
    MenuLevel& parent = *levels_[level];
    if (!parent.Choosable(item)) return;
    const platform::MenuItem opener = parent.items()[static_cast<size_t>(item)];
    if (opener.submenu == platform::kNoMenu) return;
    // A sub-menu already opened by this item is kept as it is, apart from selecting its first
    // choosable item when asked, so it does not flicker or lose its place.
    if (levels_.size() > level + 1 && levels_[level + 1]->opened_from == item) {
        if (select_first) levels_[level + 1]->Select(levels_[level + 1]->NextChoosable(1));
        return;
    }
    CloseLevelsAbove(level);
    platform::AnnounceMenuLevel(owner_, opener.submenu, item);
    auto sub = std::make_unique<MenuLevel>(opener.submenu, platform::MenuItems(opener.submenu));
    const Rect anchor = parent.ItemRect(item);
    sub->Place(0, 0, 0, overlay_.width(), overlay_.height(), &anchor);
    // The opener's index lets Hover and a repeated call recognise this sub-menu as the item's own.
    sub->opened_from = item;
    if (select_first) sub->Select(sub->NextChoosable(1));
    overlay_.Add(sub.get(), NextModalLayer(owner_));
    levels_.push_back(std::move(sub));
    revision_ = platform::MenuRevision();
}

// Destroys the levels at once, before the modal run has ended. A caller holding a reference to a
// level or an item must not use it after this call.
void MenuSession::Finish(uint32_t id) {
    chosen_ = id;
    done_ = true;
    CloseLevelsAbove(0);
    if (!levels_.empty()) {
        overlay_.Remove(levels_.front().get());
        levels_.clear();
    }
    overlay_.Flush();
}

void MenuSession::Choose(size_t level, int item) {
    MenuLevel& l = *levels_[level];
    if (!l.Choosable(item)) return;
    const platform::MenuItem& chosen = l.items()[static_cast<size_t>(item)];
    if (chosen.submenu != platform::kNoMenu) {
        OpenSubMenu(level, item, true);
        return;
    }
    // The id goes by value, so it outlives the item, which Finish destroys along with its level.
    Finish(chosen.id);
}

int MenuSession::LevelAt(int x, int y) const {
    // Searched from the deepest level up, because a sub-menu overlaps its parent and the one on
    // top must win.
    for (size_t i = levels_.size(); i-- > 0;) {
        if (Inside(levels_[i]->frame(), x, y)) return static_cast<int>(i);
    }
    return -1;
}

void MenuSession::Hover(size_t level, int item) {
    MenuLevel& l = *levels_[level];
    if (item != l.selected()) l.Select(item);
    // Deeper levels that this item did not open, and this item's own sub-menu, change
    // once the pointer has rested.
    const bool own_open = levels_.size() > level + 1 && levels_[level + 1]->opened_from == item;
    const bool has_sub = l.Choosable(item) && l.items()[static_cast<size_t>(item)].submenu != platform::kNoMenu;
    const bool deeper_open = levels_.size() > level + 1;
    // Nothing is due when the item's own sub-menu is open already, or when there is neither a
    // sub-menu to open nor a deeper level to close. This also drops a wait begun on another item.
    if (own_open || (!has_sub && !deeper_open)) {
        hover_pending_ = false;
        return;
    }
    // Only a change of level or item starts the wait anew; small moves over the same item leave
    // the deadline where it is, so it can still be reached.
    if (!hover_pending_ || hover_level_ != level || hover_item_ != item) {
        hover_pending_ = true;
        hover_level_ = level;
        hover_item_ = item;
        hover_due_ = platform::TickCount() + kSubMenuDelayMs;
    }
}

uint32_t MenuSession::MsUntilDeadline(uint32_t now) const {
    uint32_t wait = platform::kWaitInfinite;
    if (hover_pending_) {
        // The signed difference stays right when the tick counter wraps: a deadline of 5 seen at
        // 0xFFFFFFFB leaves 10 ms. A deadline already past gives a wait of 0.
        const int32_t left = static_cast<int32_t>(hover_due_ - now);
        wait = std::min<uint32_t>(wait, left <= 0 ? 0 : static_cast<uint32_t>(left));
    }
    if (scroll_direction_ != 0) {
        const int32_t left = static_cast<int32_t>(scroll_due_ - now);
        wait = std::min<uint32_t>(wait, left <= 0 ? 0 : static_cast<uint32_t>(left));
    }
    return wait;
}

void MenuSession::OnDeadline(uint32_t now) {
    if (done_) return;
    if (hover_pending_ && static_cast<int32_t>(now - hover_due_) >= 0) {
        hover_pending_ = false;
        // The level may have been closed while the pointer rested.
        if (hover_level_ < levels_.size()) {
            // For an item without a sub-menu OpenSubMenu does nothing, so the effect is just to
            // close the deeper levels.
            CloseLevelsAbove(hover_level_);
            OpenSubMenu(hover_level_, hover_item_, false);
        }
    }
    if (scroll_direction_ != 0 && static_cast<int32_t>(now - scroll_due_) >= 0) {
        if (scroll_level_ >= 0 && static_cast<size_t>(scroll_level_) < levels_.size()) {
            levels_[static_cast<size_t>(scroll_level_)]->Scroll(scroll_direction_);
            // Counted from now and not from the missed deadline, so a late wake-up scrolls one
            // item rather than several in a row.
            scroll_due_ = now + kScrollStepMs;
        } else {
            scroll_direction_ = 0;
        }
    }
    Redraw();
}

void MenuSession::AfterServe() {
    // A posted change (the save menus' texts, say) is shown at once.
    const uint64_t now = platform::MenuRevision();
    if (now == revision_ || done_) return;
    revision_ = now;
    for (auto& level : levels_) {
        // A menu destroyed in the meantime keeps showing the items it was last given.
        if (!platform::IsMenu(level->menu())) continue;
        overlay_.Invalidate(level->Bounds());
        level->Refresh(platform::MenuItems(level->menu()), overlay_.width(), overlay_.height());
    }
    overlay_.Flush();
}

void MenuSession::Cancel() { Finish(0); }

// Keys go to the deepest open level, and every key press is taken, known or not, so none reaches
// the targets or the window beneath.
bool MenuSession::OnKey(int vk) {
    if (levels_.empty()) return true;
    const size_t active = levels_.size() - 1;
    MenuLevel& level = *levels_[active];
    switch (vk) {
        case platform::kVkUp:
        case platform::kVkDown: {
            const int next = level.NextChoosable(vk == platform::kVkDown ? 1 : -1);
            if (next >= 0) level.Select(next);
            // A sub-menu the resting pointer was about to open must not appear once the keyboard
            // has moved the selection.
            hover_pending_ = false;
            break;
        }
        case platform::kVkHome:
        case platform::kVkEnd: {
            // With no selection NextChoosable starts from an end of the list: the first item going
            // down, the last going up.
            level.Select(-1);
            const int next = level.NextChoosable(vk == platform::kVkHome ? 1 : -1);
            if (next >= 0) level.Select(next);
            break;
        }
        case platform::kVkRight:
            // Into a sub-menu the pointer opened: its first item.
            if (active > 0 && level.selected() < 0) {
                level.Select(level.NextChoosable(1));
                break;
            }
            if (level.Choosable(level.selected()) &&
                level.items()[static_cast<size_t>(level.selected())].submenu != platform::kNoMenu)
                OpenSubMenu(active, level.selected(), true);
            break;
        case platform::kVkLeft:
            // The parent becomes the deepest level again and still has its item selected. On the
            // root level Left does nothing.
            if (active > 0) CloseLevelsAbove(active - 1);
            break;
        case platform::kVkEscape:
            if (active > 0) CloseLevelsAbove(active - 1);
            else Finish(0);
            return true;
        case platform::kVkReturn:
        case platform::kVkSpace:
            if (level.selected() >= 0) Choose(active, level.selected());
            // Choose may have finished the session, and then `level` is gone and there is nothing
            // to redraw.
            if (done_) return true;
            break;
        case platform::kVkMenu:
        // F1 plus nine is F10, which dismisses the menu as Alt does, whatever the depth.
        case platform::kVkF1 + 9:
            Finish(0);
            return true;
        default:
            return true;
    }
    Redraw();
    return true;
}

bool MenuSession::OnInput(const platform::UiInput& input) {
    using Kind = platform::UiInput::Kind;
    // Once finished, the session lets events pass on to whatever lies beneath it in the stack.
    if (done_) return false;
    switch (input.kind) {
        case Kind::kKeyDown:
            return OnKey(input.vk);
        case Kind::kMouseMove: {
            const int at = LevelAt(input.x, input.y);
            // Any move stops the scrolling; it starts again below, with a full step to wait, if
            // the pointer is still over an arrow.
            scroll_direction_ = 0;
            if (at >= 0) {
                MenuLevel& level = *levels_[static_cast<size_t>(at)];
                const int arrow = level.ArrowAt(input.x, input.y);
                if (arrow != 0) {
                    scroll_level_ = at;
                    scroll_direction_ = arrow;
                    scroll_due_ = platform::TickCount() + kScrollStepMs;
                } else {
                    const int item = level.ItemAt(input.x, input.y);
                    // Over a separator or the padding the selection and a pending wait stay as
                    // they are.
                    if (item >= 0) Hover(static_cast<size_t>(at), item);
                }
            }
            Redraw();
            return true;
        }
        case Kind::kButtonDown: {
            const int at = LevelAt(input.x, input.y);
            if (at < 0) {
                // A click outside closes every level; the click itself goes nowhere.
                Finish(0);
                return true;
            }
            if (input.button != 1) return true;
            // Remembered so that only a release whose press was also inside can choose. The
            // release of a button that was already down when the menu opened picks nothing.
            left_pressed_inside_ = true;
            MenuLevel& level = *levels_[static_cast<size_t>(at)];
            const int arrow = level.ArrowAt(input.x, input.y);
            if (arrow != 0) {
                level.Scroll(arrow);
                Redraw();
                return true;
            }
            const int item = level.ItemAt(input.x, input.y);
            // An item with a sub-menu acts on the press, a plain one on the release, so pressing,
            // dragging and letting go over another item chooses that one.
            if (item >= 0 && level.Choosable(item) && level.items()[static_cast<size_t>(item)].submenu != platform::kNoMenu) {
                level.Select(item);
                OpenSubMenu(static_cast<size_t>(at), item, false);
                hover_pending_ = false;
                Redraw();
            }
            return true;
        }
        case Kind::kButtonUp: {
            // Releases still reach the window (its held buttons must not stick); the left
            // button chooses the item it comes up over.
            if (input.button == 1 && left_pressed_inside_) {
                left_pressed_inside_ = false;
                const int at = LevelAt(input.x, input.y);
                if (at >= 0) {
                    MenuLevel& level = *levels_[static_cast<size_t>(at)];
                    const int item = level.ItemAt(input.x, input.y);
                    // An item with a sub-menu was dealt with on the press. A greyed one gets as
                    // far as Choose, which turns it down and leaves the menu open.
                    if (item >= 0 && level.items()[static_cast<size_t>(item)].submenu == platform::kNoMenu)
                        Choose(static_cast<size_t>(at), item);
                }
            }
            return false;
        }
        case Kind::kWheel: {
            const int at = LevelAt(input.x, input.y);
            if (at >= 0) {
                // Turning the wheel up shows earlier items, three at a time. Outside the levels
                // the event is taken without effect.
                levels_[static_cast<size_t>(at)]->Scroll(input.wheel > 0 ? -kWheelLines : kWheelLines);
                Redraw();
            }
            return true;
        }
        case Kind::kClose:
        case Kind::kFocusLost:
            // Leaving the window closes the menu; the close box still asks its question.
            Finish(0);
            return false;
        case Kind::kKeyUp:
            return false;
        case Kind::kText:
        case Kind::kTextEditing:
            return true;
    }
    return true;
}

uint32_t RunPopupMenu(platform::WindowHandle owner, platform::MenuHandle menu, int x, int y, uint32_t flags) {
    Overlay* overlay = Overlay::For(owner);
    if (overlay == nullptr || !platform::IsMenu(menu)) {
        // With no overlay for the owner, or a handle that is not a menu, the root level is still
        // announced and the answer is 0, the same as for a dismissed menu.
        platform::AnnounceMenuLevel(owner, menu, 0);
        return 0;
    }
    MenuSession session(owner, *overlay);
    session.Open(menu, x, y, flags);
    RunModal(owner, session);
    return session.chosen();
}

}  // namespace mirt::ui
