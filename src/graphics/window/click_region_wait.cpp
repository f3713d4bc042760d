/*
 * Blocks a caller until the user picks one of a set of regions, the time runs out or the window or
 * game ends. Wait installs the object as a window hook and sleeps; HandleMessage then gets the
 * window's messages, moves the focus, swaps region sprites and, through Trigger, records the
 * chosen region and wakes the sleeper. The two sides share focused_, triggered_, ended_ and
 * event_, so results are written before the event is set. Sprite changes are made under DrawLock,
 * and region sounds start after it is released.
 */
#include "graphics/window/click_region_wait.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/sprite.h"
#include "graphics/window/region_sounds.h"
#include "graphics/window/window_base.h"
#include "platform/cursor.h"
#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/window.h"
#include "shell/system_config.h"

namespace mirt {

namespace {

// Bit 30 of a key-down message's lParam is set when the key was already down, which marks an
// auto-repeat.
constexpr uint32_t kRepeatBit = 1u << 30;
// Stands in for the configured decide key when no config can be reached.
constexpr int32_t kDefaultDecideKey = 13;

// Key codes of keyboard navigation (arrows and the numpad's arrow digits).
constexpr uintptr_t kKeyLeft = 37;
constexpr uintptr_t kKeyUp = 38;
constexpr uintptr_t kKeyRight = 39;
constexpr uintptr_t kKeyDown = 40;
constexpr uintptr_t kKeyNumpad2 = 98;
constexpr uintptr_t kKeyNumpad4 = 100;
constexpr uintptr_t kKeyNumpad6 = 102;
constexpr uintptr_t kKeyNumpad8 = 104;

// The mouse position the waits last saw, x in the high half, y in the low half.
std::atomic<uint64_t> g_pointer{(static_cast<uint64_t>(0xFFFFFFFFu) << 32) | 0xFFFFFFFFu};

// The casts through int16_t keep the sign, which positions left of or above the origin need:
// lParam 0x0005FFF6 gives x = -10 and y = 5.
int32_t SignedLowWord(intptr_t value) { return static_cast<int16_t>(value & 0xFFFF); }
int32_t SignedHighWord(intptr_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }

// Restarts a sprite's frame list when the sprite type offers it.
template <typename S>
void RestartAnimation(S& sprite) {
    // Sprite types without ResetAnimation compile to an empty function, because the discarded
    // branch is not instantiated.
    if constexpr (requires { sprite.ResetAnimation(); }) sprite.ResetAnimation();
}

// Shows or hides a sprite (a shown one may restart its animation); true when its
// visibility changed, and then its area is marked dirty. The caller holds DrawLock.
bool SetSpriteVisible(Sprite* sprite, bool visible, bool restart_when_shown = false) {
    // Callers may pass sprites a region does not have. Stopping when nothing changes also keeps a
    // shown sprite's animation from restarting on each update.
    if (sprite == nullptr || sprite->visible == visible) return false;
    if (visible && restart_when_shown) RestartAnimation(*sprite);
    sprite->visible = visible;
    sprite->Invalidate();
    return true;
}

// Size of the fixed list in UpdateRegionStates; sounds that do not fit are left out.
constexpr size_t kNotedSoundsMax = 10;

const SystemConfig* ConfigOf(const WindowBase* window) { return window != nullptr ? window->config() : nullptr; }

// Plays a voice of a region once on the one-shot ring, unless its number is muted.
void PlayRegionSound(SoundVoice* voice, const WindowBase* window) {
    RegionSoundPlayer* player = TheRegionSoundPlayer();
    // The order matters: IsMuted is reached only with both a voice and a player.
    if (voice == nullptr || player == nullptr || player->IsMuted(voice, ConfigOf(window))) return;
    player->PlayOneShot(voice);
}

// Without a window or config there is no flag to read, and the answer is no.
bool StopRequested(const WindowBase* window) {
    const SystemConfig* config = window != nullptr ? window->config() : nullptr;
    return config != nullptr && (config->quit_flag.load() != 0 || config->host_destroyed.load() != 0);
}

}  // namespace

// --- Coordinates ---------------------------------------------------------------------

void ScreenToGame(platform::WindowHandle window, int32_t* x, int32_t* y) {
    // Works in two steps: the window's position is taken off, so screen x 500 with the window at
    // 120 becomes 380, and WindowToGame then maps that to game pixels. If the position cannot be
    // read, the coordinates go into the second step as they came.
    int wx = 0;
    int wy = 0;
    int px = *x;
    int py = *y;
    if (platform::GetGameWindowPosition(window, &wx, &wy)) {
        px -= wx;
        py -= wy;
    }
    // Preset, so the result is defined even if the mapping leaves its outputs untouched.
    int gx = px;
    int gy = py;
    platform::WindowToGame(window, px, py, &gx, &gy);
    *x = gx;
    *y = gy;
}

// Leaves the coordinates unchanged: move and button positions are used just as lParam gives them,
// while the wheel goes through ScreenToGame.
void ClientToGame(platform::WindowHandle, int32_t*, int32_t*) {}

void LastPointerPosition(int32_t* x, int32_t* y) {
    // Both halves come from one atomic load, so x and y belong to the same stored position. Before
    // the first store the result is (-1, -1).
    const uint64_t packed = g_pointer.load(std::memory_order_relaxed);
    *x = static_cast<int32_t>(static_cast<uint32_t>(packed >> 32));
    *y = static_cast<int32_t>(static_cast<uint32_t>(packed & 0xFFFFFFFFu));
}

void NotePointerPosition(int32_t x, int32_t y) {
    // Each value passes through uint32_t first; otherwise a negative y would be sign-extended and
    // overwrite the half that holds x.
    g_pointer.store((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y),
                    std::memory_order_relaxed);
}

// --- Regions -------------------------------------------------------------------------

ClickRegionWait::ClickRegionWait(WindowBase* window)
    : WindowMessageHook(kHookClickRegionWait), window_(window) {}

// Frees the regions and the event; the sprites and voices that regions point to are not owned and
// stay.
ClickRegionWait::~ClickRegionWait() { Clear(); }

// Keeps the list in ascending id order, which the lookups and list navigation rely on. An equal id
// goes after those already there: adding 3 to 1, 3, 5 puts it just before the 5. The returned
// pointer stays good while other regions are added, since the list holds owning pointers and not
// the regions themselves; it ends with RemoveRegion or Clear.
ClickRegion* ClickRegionWait::AddRegion(int32_t id) {
    std::unique_ptr<ClickRegion> region(new (std::nothrow) ClickRegion());
    if (region == nullptr) return nullptr;
    region->id = id;
    ClickRegion* added = region.get();
    auto place = std::find_if(regions_.begin(), regions_.end(),
                              [id](const std::unique_ptr<ClickRegion>& r) { return r->id > id; });
    try {
        regions_.insert(place, std::move(region));
    } catch (const std::bad_alloc&) {
        // The new region is not in the list, so its pointer must not be handed out.
        return nullptr;
    }
    return added;
}

// With duplicate ids the one added first is returned.
ClickRegion* ClickRegionWait::FindRegion(int32_t id) const {
    for (const std::unique_ptr<ClickRegion>& r : regions_)
        if (r->id == id) return r.get();
    return nullptr;
}

// Removes the first region with this id; an unknown id also counts as success. Raw pointers to the
// region are held as the focus, the trigger and the links of other regions, so all of them are
// cleared before the erase frees it.
bool ClickRegionWait::RemoveRegion(int32_t id) {
    auto it = std::find_if(regions_.begin(), regions_.end(),
                           [id](const std::unique_ptr<ClickRegion>& r) { return r->id == id; });
    if (it == regions_.end()) return true;
    const ClickRegion* gone = it->get();
    if (focused_ == gone) focused_ = nullptr;
    if (triggered_ == gone) triggered_ = nullptr;
    for (const std::unique_ptr<ClickRegion>& r : regions_) {
        for (ClickRegion** link : {&r->up_link, &r->down_link, &r->left_link, &r->right_link})
            if (*link == gone) *link = nullptr;
    }
    regions_.erase(it);
    return true;
}

void ClickRegionWait::Clear() {
    // The raw pointers go before the regions they point into. The next Wait with regions creates a
    // new event.
    focused_ = nullptr;
    triggered_ = nullptr;
    regions_.clear();
    event_.reset();
}

// Returns -1 for null or for a region that is not in this list.
ptrdiff_t ClickRegionWait::IndexOf(const ClickRegion* region) const {
    for (size_t i = 0; i < regions_.size(); ++i)
        if (regions_[i].get() == region) return static_cast<ptrdiff_t>(i);
    return -1;
}

// --- Lookups -------------------------------------------------------------------------

ClickRegion* ClickRegionWait::RectAt(int32_t x, int32_t y) const {
    // The last match wins, so where rectangles overlap the highest id is hit. Disabled rectangles
    // are found as well: callers need them to play the refusal sound and to keep the focus where
    // it is.
    ClickRegion* found = nullptr;
    for (const std::unique_ptr<ClickRegion>& r : regions_)
        if (r->kind == kRegionRect && r->Contains(x, y)) found = r.get();
    return found;
}

// The lowest id wins. A region that refuses auto-repeats is passed over on a repeat, and the
// search goes on, so a later region with the same key that accepts them can still match.
ClickRegion* ClickRegionWait::KeyRegion(uintptr_t wparam, intptr_t lparam) const {
    const bool repeat = (static_cast<uint32_t>(lparam) & kRepeatBit) != 0;
    for (const std::unique_ptr<ClickRegion>& r : regions_) {
        if (r->kind != kRegionKey || r->disabled != 0) continue;
        // Widened without sign extension, so a negative key code compares as its 32-bit pattern.
        if (static_cast<uintptr_t>(static_cast<uint32_t>(r->key)) != wparam) continue;
        if (r->accept_repeat || !repeat) return r.get();
    }
    return nullptr;
}

ClickRegion* ClickRegionWait::SequenceRegion() const {
    for (const std::unique_ptr<ClickRegion>& r : regions_) {
        if (r->kind != kRegionKeySequence || r->disabled != 0) continue;
        bool matches = true;
        // Both lists start with the newest key, and the first zero ends the comparison. The
        // sequence 66, 65 therefore matches a history of 66, 65, 70: what was typed earlier does
        // not count. Among several matches the lowest id wins, not the longest sequence.
        for (size_t i = 0; i < r->key_sequence.size() && r->key_sequence[i] != 0; ++i) {
            if (r->key_sequence[i] != key_history_[i]) {
                matches = false;
                break;
            }
        }
        if (matches) return r.get();
    }
    return nullptr;
}

ClickRegion* ClickRegionWait::ButtonRegion(uint32_t msg, int32_t x, int32_t y, uintptr_t wparam) const {
    int32_t button = 0;
    switch (msg) {
        case platform::kMsgLeftDown: button = kRegionButtonLeft; break;
        case platform::kMsgRightDown: button = kRegionButtonRight; break;
        case platform::kMsgMiddleDown: button = kRegionButtonMiddle; break;
        case platform::kMsgWheel: {
            // The wheel movement is the signed high word of wParam: 0x00780000 gives 120 and
            // counts as forward, 0xFF880000 gives -120 and counts as backward. Zero selects no
            // button.
            const int32_t delta = SignedHighWord(static_cast<intptr_t>(wparam));
            if (delta > 0) button = kRegionWheelForward;
            else if (delta < 0) button = kRegionWheelBackward;
            break;
        }
        default: break;
    }
    if (button == 0) return nullptr;
    for (const std::unique_ptr<ClickRegion>& r : regions_) {
        if (r->kind != kRegionMouseButton || r->disabled != 0 || r->key != button) continue;
        // An untouched rectangle means anywhere, so a region cannot be limited to the single pixel
        // (0, 0).
        const bool anywhere = r->left == 0 && r->top == 0 && r->right == 0 && r->bottom == 0;
        if (anywhere || r->Contains(x, y)) return r.get();
    }
    return nullptr;
}

ClickRegion* ClickRegionWait::MessageRegion(uint32_t msg) const {
    // The whole list is searched and the last match kept, so the highest id wins.
    ClickRegion* found = nullptr;
    for (const std::unique_ptr<ClickRegion>& r : regions_)
        if (r->kind == kRegionMessage && r->message == msg) found = r.get();
    return found;
}

// --- States --------------------------------------------------------------------------

void ClickRegionWait::UpdateRegionStates() {
    // Brings sprites and states in line with focused_. Focus is tested before disabled, so a
    // focused region shows its focused sprite even when disabled. The focused region's sound is
    // noted on each call, which is why FocusOn avoids calling this when nothing changes.
    std::array<SoundVoice*, kNotedSoundsMax> noted{};
    size_t noted_count = 0;
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        bool changed = false;
        for (const std::unique_ptr<ClickRegion>& r : regions_) {
            // Hover areas get their state from UpdateHoverRegions; setting it here would undo
            // that.
            if (r->kind == kRegionHover) continue;
            if (r.get() == focused_) {
                changed |= SetSpriteVisible(r->normal_sprite, false);
                changed |= SetSpriteVisible(r->focused_sprite, true, true);
                changed |= SetSpriteVisible(r->disabled_sprite, false);
                r->state = kRegionStateFocused;
                // With quiet_start set, the focus that Wait itself gives at its start makes no
                // sound.
                if (r->hover_sound != nullptr && !(quiet_start && starting_) && noted_count < kNotedSoundsMax)
                    noted[noted_count++] = r->hover_sound;
            } else if (r->disabled == 0) {
                changed |= SetSpriteVisible(r->normal_sprite, true, true);
                changed |= SetSpriteVisible(r->focused_sprite, false);
                changed |= SetSpriteVisible(r->disabled_sprite, false);
                r->state = kRegionStateNormal;
            } else {
                changed |= SetSpriteVisible(r->normal_sprite, false);
                changed |= SetSpriteVisible(r->focused_sprite, false);
                changed |= SetSpriteVisible(r->disabled_sprite, true, true);
                r->state = kRegionStateDisabled;
            }
        }
        // One redraw covers all the sprites changed in this pass.
        if (changed && window_ != nullptr) window_->Redraw();
    }
    // Played after DrawLock is given back: the sound lock and DrawLock are never held
    // together.
    for (size_t i = 0; i < noted_count; ++i) PlayRegionSound(noted[i], window_);
}

void ClickRegionWait::UpdateHoverRegions(int32_t x, int32_t y) {
    const bool any_hover = std::any_of(regions_.begin(), regions_.end(),
                                       [](const std::unique_ptr<ClickRegion>& r) { return r->kind == kRegionHover; });
    // Spares the lock and the pass below on each mouse move when there is nothing to light.
    if (!any_hover) return;
    // A focused region also lights the hover areas that contain its centre, wherever the mouse is.
    const ClickRegion* link = focused_ != nullptr && !focused_->no_hover_link ? focused_ : nullptr;
    std::vector<SoundVoice*> lit;
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        bool changed = false;
        for (const std::unique_ptr<ClickRegion>& r : regions_) {
            if (r->kind != kRegionHover) continue;
            const bool hovered =
                r->Contains(x, y) || (link != nullptr && r->Contains(link->CentreX(), link->CentreY()));
            if (!hovered) {
                // A new region has state 0, not normal, so its sprites are still set up on the
                // first pass.
                if (r->state == kRegionStateNormal) continue;
                changed |= SetSpriteVisible(r->normal_sprite, true, true);
                changed |= SetSpriteVisible(r->focused_sprite, false);
                changed |= SetSpriteVisible(r->disabled_sprite, true);
                r->state = kRegionStateNormal;
            } else if (r->state != kRegionStateFocused) {
                changed |= SetSpriteVisible(r->normal_sprite, false);
                changed |= SetSpriteVisible(r->focused_sprite, true, true);
                changed |= SetSpriteVisible(r->disabled_sprite, false);
                // Noted only on the change to focused, so a pointer moving about inside the area
                // does not start the sound again.
                if (r->hover_sound != nullptr) lit.push_back(r->hover_sound);
                r->state = kRegionStateFocused;
            }
        }
        if (changed && window_ != nullptr) window_->Redraw();
    }
    // A lit hover area starts its own voice once, at the sound timer's next tick.
    if (RegionSoundPlayer* player = TheRegionSoundPlayer()) {
        for (SoundVoice* voice : lit)
            if (!player->IsMuted(voice, ConfigOf(window_))) player->PlayPending(voice);
    }
}

void ClickRegionWait::FocusOn(ClickRegion* region) {
    // Moves within one region end here, so its hover sound does not play again. A null region is
    // allowed and takes the focus away.
    if (region == focused_) return;
    focused_ = region;
    UpdateRegionStates();
}

void ClickRegionWait::UpdateHoverAtCursor(int32_t cursor_x, int32_t cursor_y) {
    // When the focus has moved away from the mouse, as after an arrow key, hover areas are tested
    // at the centre of the focused region instead. With the focus on 100..200 by 50..70 and the
    // mouse at (10, 10), the point used is (150, 60). Regions with negative ids do not replace the
    // mouse position.
    if (focused_ != nullptr && focused_->id >= 0 && !focused_->Contains(cursor_x, cursor_y)) {
        cursor_x = focused_->CentreX();
        cursor_y = focused_->CentreY();
    }
    UpdateHoverRegions(cursor_x, cursor_y);
}

// --- Cursor --------------------------------------------------------------------------

namespace {

void ShowWindowCursor(WindowBase* window, std::shared_ptr<platform::Cursor> wanted) {
    // Skipping a cursor that is already current avoids showing it again on each mouse move.
    if (window == nullptr || wanted == nullptr || window->CurrentCursor() == wanted) return;
    window->SetCurrentCursor(wanted);
    // Without a window handle the cursor is only recorded as current.
    if (window->window.load() != platform::kNoWindow) wanted->Show();
}

}  // namespace

void ClickRegionWait::ShowCursorFor(const ClickRegion* under_mouse) {
    const SystemConfig* config = window_ != nullptr ? window_->config() : nullptr;
    if (config == nullptr) return;
    std::shared_ptr<platform::Cursor> select = config->SelectCursor();
    // With no select cursor configured, hovering leaves the current cursor alone.
    if (select == nullptr) return;
    const bool over_select = under_mouse != nullptr && under_mouse->select_cursor;
    ShowWindowCursor(window_, over_select ? select : config->NormalCursor());
}

void ClickRegionWait::ShowNormalCursor() {
    const SystemConfig* config = window_ != nullptr ? window_->config() : nullptr;
    if (config != nullptr) ShowWindowCursor(window_, config->NormalCursor());
}

// --- Navigation ----------------------------------------------------------------------

ClickRegion* ClickRegionWait::FirstNavigable() const {
    // The list is in id order, so this is the navigable region with the lowest id.
    for (const std::unique_ptr<ClickRegion>& r : regions_)
        if (r->IsNavigable()) return r.get();
    return nullptr;
}

// Passes over regions that cannot take the focus: from A, whose link leads to disabled B and on to
// C, it returns C. The starting region must not be null.
ClickRegion* ClickRegionWait::FollowLink(ClickRegion* from, ClickRegion* ClickRegion::*link) const {
    // A chain longer than the list has come round in a ring of regions that are not
    // navigable.
    ClickRegion* r = from->*link;
    for (size_t steps = 0; r != nullptr && steps < regions_.size(); ++steps) {
        if (r->IsNavigable()) return r;
        r = r->*link;
    }
    return nullptr;
}

// Moves the focus for an arrow key in one of two ways. Link mode follows the neighbour pointers of
// the regions. Otherwise the list is walked in id order, with left and up going back and right and
// down going forward.
void ClickRegionWait::Navigate(uintptr_t key) {
    ClickRegion* ClickRegion::*link = nullptr;
    int step = 0;
    switch (key) {
        case kKeyLeft: case kKeyNumpad4: link = &ClickRegion::left_link; step = -1; break;
        case kKeyUp: case kKeyNumpad8: link = &ClickRegion::up_link; step = -1; break;
        case kKeyRight: case kKeyNumpad6: link = &ClickRegion::right_link; step = 1; break;
        case kKeyDown: case kKeyNumpad2: link = &ClickRegion::down_link; step = 1; break;
        default: break;
    }
    if (navigation_mode == kLinkNavigation) {
        if (link == nullptr) {
            // In link mode, any key that is not an arrow gives the focus to the first navigable
            // region when nothing has it.
            if (focused_ == nullptr) FocusOn(FirstNavigable());
            return;
        }
        // With no focus the step is taken from the first navigable region, so the focus goes to
        // its neighbour, not to that region itself.
        ClickRegion* start = focused_ != nullptr ? focused_ : FirstNavigable();
        if (start == nullptr) return;
        if (ClickRegion* to = FollowLink(start, link)) FocusOn(to);
        return;
    }
    if (step == 0 || regions_.empty()) return;
    const ptrdiff_t count = static_cast<ptrdiff_t>(regions_.size());
    const ptrdiff_t at = focused_ != nullptr ? IndexOf(focused_) : -1;
    // With no focus, going back begins at the last region and going forward at the first.
    ptrdiff_t i = at >= 0 ? at + step : (step < 0 ? count - 1 : 0);
    // Regions that are not navigable are passed over and the ends do not wrap. With five regions,
    // the focus at index 2 and index 3 disabled, down lands on index 4; a further down changes
    // nothing.
    for (; i >= 0 && i < count; i += step) {
        if (regions_[static_cast<size_t>(i)]->IsNavigable()) {
            FocusOn(regions_[static_cast<size_t>(i)].get());
            return;
        }
    }
}

// --- Messages ------------------------------------------------------------------------

void ClickRegionWait::Trigger(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    // Callers set the focus first, because triggered_ is copied from it below.
    ShowNormalCursor();
    if (focused_ != nullptr) PlayRegionSound(focused_->decide_sound, window_);
    trigger_message_ = msg;
    trigger_wparam_ = wparam;
    trigger_lparam_ = lparam;
    triggered_ = focused_;
    // Set after the result fields, since the waiting thread may read them as soon as it sees the
    // event. The notification comes last, so that the woken thread finds the event already set.
    if (event_ != nullptr) event_->Set();
    platform::NotifySharedStateChanged();
}

void ClickRegionWait::OnMouseMove(platform::WindowHandle window, intptr_t lparam) {
    int32_t x = SignedLowWord(lparam);
    int32_t y = SignedHighWord(lparam);
    ClientToGame(window, &x, &y);
    // Noted even when the position is unchanged, because the pointer is shared by all waits while
    // last_mouse_x_ and last_mouse_y_ belong to this one.
    NotePointerPosition(x, y);
    // A move message can arrive without any movement; acting on it would pull the focus back from
    // a region chosen by keyboard to the one under the resting mouse.
    if (x == last_mouse_x_ && y == last_mouse_y_) return;
    ClickRegion* under = RectAt(x, y);
    if (under != nullptr) {
        // Over a disabled rectangle the focus stays as it is, even with lose_focus_on_leave set.
        if (under->disabled == 0) FocusOn(under);
    } else if (lose_focus_on_leave && focused_ != nullptr) {
        FocusOn(nullptr);
    }
    last_mouse_x_ = x;
    last_mouse_y_ = y;
    ShowCursorFor(under);
    UpdateHoverAtCursor(x, y);
}

bool ClickRegionWait::OnKeyDown(uintptr_t wparam, intptr_t lparam) {
    const bool repeat = (static_cast<uint32_t>(lparam) & kRepeatBit) != 0;
    // Holding a key enters it once, so auto-repeats do not push a typed sequence out of the
    // history.
    if (!repeat) {
        // Shifts the history up by one and drops the oldest: 66, 65 followed by key 67 becomes 67,
        // 66, 65. The ranges overlap, so the copy has to run from the back.
        std::copy_backward(key_history_.begin(), key_history_.end() - 1, key_history_.end());
        key_history_[0] = static_cast<int32_t>(wparam);
    }
    bool trigger = false;
    // Sequences come first: a key that completes one selects the sequence region even when the key
    // has a region of its own.
    ClickRegion* keyed = SequenceRegion();
    if (keyed == nullptr) keyed = KeyRegion(wparam, lparam);
    if (keyed != nullptr) {
        FocusOn(keyed);
        if (!keyed->no_trigger) trigger = true;
    } else {
        // Keys that belong to a region do not navigate.
        Navigate(wparam);
    }
    const SystemConfig* config = window_ != nullptr ? window_->config() : nullptr;
    const int32_t decide = config != nullptr ? config->keys.decide : kDefaultDecideKey;
    // Looks at the focus as the steps above left it. Auto-repeats do not count, so a decide key
    // held down from earlier does not trigger.
    if (!repeat && wparam == static_cast<uintptr_t>(static_cast<uint32_t>(decide)) && focused_ != nullptr &&
        !focused_->no_trigger)
        trigger = true;
    return trigger;
}

// Returns whether to trigger and leaves that to HandleMessage, so hover areas are updated first.
bool ClickRegionWait::OnLeftButton(platform::WindowHandle window, uint32_t msg, uintptr_t wparam,
                                   intptr_t lparam) {
    int32_t x = SignedLowWord(lparam);
    int32_t y = SignedHighWord(lparam);
    ClientToGame(window, &x, &y);
    NotePointerPosition(x, y);
    bool trigger = false;
    ClickRegion* button = ButtonRegion(msg, x, y, wparam);
    if (button != nullptr && !button->no_trigger) {
        FocusOn(button);
        trigger = true;
    }
    // Tested after the button regions, so when both match the rectangle takes the focus and
    // becomes the triggered region.
    if (ClickRegion* under = RectAt(x, y)) {
        if (under->disabled == 0) {
            if (!under->no_trigger) {
                FocusOn(under);
                trigger = true;
            }
        } else {
            // The refusal does not cancel a trigger already given by a button region.
            PlayRegionSound(under->refusal_sound, window_);
        }
    }
    UpdateHoverAtCursor(x, y);
    return trigger;
}

void ClickRegionWait::HandleMessage(platform::WindowHandle window, uint32_t msg, uintptr_t wparam,
                                    intptr_t lparam) {
    // Message regions come before the switch, so one can claim any message, including mouse, key
    // and destroy messages, whose usual handling is then skipped.
    ClickRegion* by_message = MessageRegion(msg);
    if (by_message != nullptr && !by_message->no_trigger) {
        // Set directly and not through FocusOn, so the states are refreshed even if this region
        // already had the focus.
        focused_ = by_message;
        UpdateRegionStates();
        Trigger(msg, wparam, lparam);
        return;
    }
    switch (msg) {
        case platform::kMsgDestroy:
            // With triggered_ and focused_ cleared the wait returns -1, and ended_ tells this
            // apart from a choice.
            ended_ = true;
            triggered_ = nullptr;
            focused_ = nullptr;
            if (event_ != nullptr) event_->Set();
            platform::NotifySharedStateChanged();
            return;
        case platform::kMsgMouseMove:
            OnMouseMove(window, lparam);
            return;
        case platform::kMsgKeyDown: {
            const bool trigger = OnKeyDown(wparam, lparam);
            int32_t cx = 0;
            int32_t cy = 0;
            // A key message carries no mouse position, so the last one noted is used.
            LastPointerPosition(&cx, &cy);
            UpdateHoverAtCursor(cx, cy);
            // Comes after the hover update, so the screen is up to date before the waiting thread
            // can go on.
            if (trigger) Trigger(msg, wparam, lparam);
            return;
        }
        case platform::kMsgLeftDown:
            if (OnLeftButton(window, msg, wparam, lparam)) Trigger(msg, wparam, lparam);
            return;
        case platform::kMsgRightDown:
        case platform::kMsgMiddleDown: {
            int32_t x = SignedLowWord(lparam);
            int32_t y = SignedHighWord(lparam);
            ClientToGame(window, &x, &y);
            NotePointerPosition(x, y);
            // These buttons act through mouse-button regions alone; a rectangle under the pointer
            // is not triggered by them.
            if (ClickRegion* button = ButtonRegion(msg, x, y, wparam)) {
                FocusOn(button);
                Trigger(msg, wparam, lparam);
            }
            return;
        }
        case platform::kMsgWheel: {
            int32_t x = SignedLowWord(lparam);
            int32_t y = SignedHighWord(lparam);
            // Wheel messages give the position in screen coordinates, unlike the other mouse
            // messages handled here.
            ScreenToGame(window, &x, &y);
            if (ClickRegion* button = ButtonRegion(msg, x, y, wparam)) {
                FocusOn(button);
                Trigger(msg, wparam, lparam);
            }
            return;
        }
        default:
            return;
    }
}

// --- Waiting -------------------------------------------------------------------------

int32_t ClickRegionWait::Wait(uint32_t milliseconds) {
    // A triggered region comes before a merely focused one, so a timeout can still return the
    // focused region's id. As ids may be negative, -1 can also be a real id; wait_result_ and
    // ended_ tell how the wait ended.
    auto result = [this] {
        if (triggered_ != nullptr) return triggered_->id;
        if (focused_ != nullptr) return focused_->id;
        return int32_t{-1};
    };
    if (regions_.empty()) return result();
    starting_ = true;
    // Created on first use and kept for later waits, until Clear drops it.
    if (event_ == nullptr) event_ = std::make_unique<platform::Event>(true, false);
    if (focused_ == nullptr) {
        int32_t cx = 0;
        int32_t cy = 0;
        LastPointerPosition(&cx, &cy);
        ClickRegion* under = RectAt(cx, cy);
        // The region under the resting mouse gets the focus before any message arrives. A focus
        // that is already set is kept, and this block is skipped.
        if (under != nullptr && under->disabled == 0) focused_ = under;
        UpdateHoverRegions(cx, cy);
        UpdateRegionStates();
    }
    starting_ = false;
    wait_result_ = platform::kWaitSignalled;
    // A trigger left from an earlier wait would otherwise end this one at once. It must happen
    // before AddHook, or a trigger arriving in between would be wiped out.
    event_->Reset();
    // Without a live window nothing could ever end the wait: it does not block.
    if (window_ == nullptr || window_->destroyed.load() != 0) {
        ended_ = window_ != nullptr;
        return result();
    }
    // Blocking the thread that serves the window would never end.
    if (window_->window.load() != platform::kNoWindow && platform::IsWindowThread()) return result();
    // From here HandleMessage can be called; if the hook cannot be added, nothing could trigger a
    // region, so the wait does not start.
    if (!window_->AddHook(this)) return result();

    // The wait sleeps until shared state changes (a trigger sets the event and says so; the
    // quit and host-destroyed flags and the window's end say so too) or its time is up.
    const uint32_t start = platform::TickCount();
    bool stopped = false;
    for (;;) {
        // Taken before the checks and handed to the sleep below, so a change made between a check
        // and the sleep counts as newer than this version.
        const uint64_t seen = platform::SharedStateVersion();
        // Tested before the time, so a trigger that arrives just as the time runs out still
        // counts.
        if (event_->IsSet()) {
            wait_result_ = platform::kWaitSignalled;
            break;
        }
        uint32_t remaining = platform::kWaitInfinite;
        if (milliseconds != platform::kWaitInfinite) {
            // Unsigned subtraction stays right when the tick count wraps: start 0xFFFFFFF0 and now
            // 0x10 give 32. With 1000 ms allowed and 400 gone, the next sleep gets 600.
            const uint32_t elapsed = platform::TickCount() - start;
            if (elapsed >= milliseconds) {
                wait_result_ = platform::kWaitTimeout;
                break;
            }
            remaining = milliseconds - elapsed;
        }
        if (StopRequested(window_) || window_->destroyed.load() != 0) {
            stopped = true;
            wait_result_ = platform::kWaitSignalled;
            break;
        }
        platform::WaitForSharedStateChange(seen, remaining);
    }
    // Each way out of the loop comes through here, so the window does not keep a hook to a
    // finished wait.
    window_->RemoveHook(this);
    if (stopped) {
        // The game is ending: the wait ends as when the window goes.
        ended_ = true;
        // Clearing both makes the result -1, the same as after a destroy message.
        triggered_ = nullptr;
        focused_ = nullptr;
    }
    return result();
}

}  // namespace mirt
