#pragma once
// ClickRegionWait: the way the script thread waits for the player. It holds an id-sorted
// list of ClickRegions, installs itself as a hook of the game window while it waits,
// lets the window thread move a focus over the regions with the mouse and the keyboard
// (changing the regions' sprites and the cursor), and blocks until a region is
// triggered or the time runs out.
//
// Threads: the regions are built and Wait is called on the script thread; while Wait
// blocks, only the window thread touches the wait (HandleMessage). The hook goes in just
// before the block and comes out (RemoveHook, which returns after the window thread has
// seen kMsgHookRemoved) right after it. Wait must not be called on the window thread nor
// while holding DrawLock: the window thread serves the wait and takes DrawLock for the
// state changes. Besides a trigger, a time-out and the window's end, the quit and
// host-destroyed flags of the window's configuration end a wait.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/window/click_region.h"
#include "graphics/window/window_message_hook.h"
#include "platform/thread.h"
#include "platform/window_handle.h"

namespace mirt {

class WindowBase;

// Navigation modes.
inline constexpr int32_t kListNavigation = 0;
inline constexpr int32_t kLinkNavigation = 2;

// Value of the last mouse point before any mouse message.
inline constexpr int32_t kNoMousePoint = 0x7FFFFFFF;

// A screen point (what wheel messages carry) in game coordinates: into the window's
// client area, then through the inverse of the presenter's letterbox transform.
void ScreenToGame(platform::WindowHandle window, int32_t* x, int32_t* y);
// A client point of a mouse message in game coordinates. The game window's messages
// already carry game coordinates (the platform maps them), so the point stays.
void ClientToGame(platform::WindowHandle window, int32_t* x, int32_t* y);

// The mouse position in game coordinates as the waits last saw it; (-1, -1), outside
// the game screen, before any mouse message reached a wait.
void LastPointerPosition(int32_t* x, int32_t* y);
// Records the mouse position (the waits do it for every mouse message they see).
void NotePointerPosition(int32_t x, int32_t y);

class ClickRegionWait : public WindowMessageHook {
public:
    explicit ClickRegionWait(WindowBase* window);
    ~ClickRegionWait() override;

    // --- Regions (script thread, not while waiting) ------------------------------------
    // A new zero-filled rectangle region, placed before the first region with a greater
    // id (equal ids keep the order of adding); null when memory is exhausted.
    ClickRegion* AddRegion(int32_t id);
    // The first region with the id, or null.
    ClickRegion* FindRegion(int32_t id) const;
    // Unlinks and frees the first region with the id; links, focus and trigger that
    // pointed at it are cleared. Always true.
    bool RemoveRegion(int32_t id);
    // Frees every region and the event (sprites and sounds belong to the caller).
    void Clear();
    const std::vector<std::unique_ptr<ClickRegion>>& regions() const { return regions_; }

    // --- Waiting (script thread) -------------------------------------------------------
    // Waits up to `milliseconds` (platform::kWaitInfinite: no limit) and returns the
    // triggered region's id, else the focused region's id, else -1. wait_result() tells
    // a trigger or an end (kWaitSignalled) from a time-out (kWaitTimeout).
    int32_t Wait(uint32_t milliseconds);
    int32_t WaitForever() { return Wait(platform::kWaitInfinite); }

    // The hook operation (window thread).
    void HandleMessage(platform::WindowHandle window, uint32_t msg, uintptr_t wparam,
                       intptr_t lparam) override;

    // Sets the sprites and states of every region but the hover areas from the focus,
    // under DrawLock, and redraws what changed.
    void UpdateRegionStates();
    // Lights the hover areas that the point, or the focused region's centre, lies in.
    void UpdateHoverRegions(int32_t x, int32_t y);

    // --- State ------------------------------------------------------------------------
    // Sets the focus without touching the sprites (between waits; null clears it).
    void SetFocus(ClickRegion* region) { focused_ = region; }
    ClickRegion* focused() const { return focused_; }
    ClickRegion* triggered() const { return triggered_; }
    uint32_t wait_result() const { return wait_result_; }
    bool ended() const { return ended_; }
    // True while Wait prepares the first state (a quiet start plays no hover sound then).
    bool starting() const { return starting_; }
    uint32_t trigger_message() const { return trigger_message_; }
    uintptr_t trigger_wparam() const { return trigger_wparam_; }
    intptr_t trigger_lparam() const { return trigger_lparam_; }
    int32_t last_mouse_x() const { return last_mouse_x_; }
    int32_t last_mouse_y() const { return last_mouse_y_; }
    // The last 16 key codes pressed (auto-repeats not counted), most recent first.
    const std::array<int32_t, kKeySequenceLength>& key_history() const { return key_history_; }

    int32_t navigation_mode = kListNavigation;
    bool lose_focus_on_leave = false;  // moving off every rectangle drops the focus
    bool quiet_start = false;          // no hover sound for the focus a wait starts with

private:
    // Lookups, all walking the list in ascending id.
    ClickRegion* RectAt(int32_t x, int32_t y) const;
    ClickRegion* KeyRegion(uintptr_t wparam, intptr_t lparam) const;
    ClickRegion* SequenceRegion() const;
    ClickRegion* ButtonRegion(uint32_t msg, int32_t x, int32_t y, uintptr_t wparam) const;
    ClickRegion* MessageRegion(uint32_t msg) const;

    // Moves the focus and updates the states when it changed.
    void FocusOn(ClickRegion* region);
    // Keyboard navigation of a key that no key or sequence region took.
    void Navigate(uintptr_t key);
    ClickRegion* FollowLink(ClickRegion* from, ClickRegion* ClickRegion::*link) const;
    ClickRegion* FirstNavigable() const;
    ptrdiff_t IndexOf(const ClickRegion* region) const;

    void OnMouseMove(platform::WindowHandle window, intptr_t lparam);
    // Both return whether the message triggers.
    bool OnKeyDown(uintptr_t wparam, intptr_t lparam);
    bool OnLeftButton(platform::WindowHandle window, uint32_t msg, uintptr_t wparam, intptr_t lparam);
    // Hover areas at the cursor, or at the focused region's centre when the cursor is
    // off the focused region.
    void UpdateHoverAtCursor(int32_t cursor_x, int32_t cursor_y);
    void Trigger(uint32_t msg, uintptr_t wparam, intptr_t lparam);
    // The window's cursor for the region under the mouse.
    void ShowCursorFor(const ClickRegion* under_mouse);
    void ShowNormalCursor();

    WindowBase* window_;
    std::vector<std::unique_ptr<ClickRegion>> regions_;  // ascending id
    ClickRegion* focused_ = nullptr;
    ClickRegion* triggered_ = nullptr;
    std::unique_ptr<platform::Event> event_;  // manual reset; made by the first wait
    uint32_t wait_result_ = 0;
    bool ended_ = false;
    bool starting_ = false;
    uint32_t trigger_message_ = 0;
    uintptr_t trigger_wparam_ = 0;
    intptr_t trigger_lparam_ = 0;
    std::array<int32_t, kKeySequenceLength> key_history_{};
    int32_t last_mouse_x_ = kNoMousePoint;
    int32_t last_mouse_y_ = kNoMousePoint;
};

}  // namespace mirt
