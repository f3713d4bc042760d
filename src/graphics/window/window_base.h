#pragma once
// WindowBase: the base behaviour of the engine's windows (the game window and the
// text-entry box). It owns the window, the three window-sized Surfaces through which
// all drawing reaches the screen, the layer manager of the current run, the 16 hook
// slots through which the waits and the movie player see the window's messages, and
// the key, click and wheel counters the waits, the skip modes and the transitions read.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/images/surface.h"
#include "graphics/window/window_child_control.h"
#include "graphics/window/window_message_hook.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace mirt {

struct SystemConfig;
namespace platform {
class Cursor;
}

// Application messages of the engine's windows (kMsgApp + n).
inline constexpr uint32_t kMsgHookRemoved = platform::kMsgApp + 7;
inline constexpr uint32_t kMsgConfirmOkCancel = platform::kMsgApp + 10;
inline constexpr uint32_t kMsgCursorShow = platform::kMsgApp + 11;
inline constexpr uint32_t kMsgCursorHide = platform::kMsgApp + 12;
inline constexpr uint32_t kMsgSaveFileDialog = platform::kMsgApp + 15;
inline constexpr uint32_t kMsgConfirmOk = platform::kMsgApp + 16;
inline constexpr uint32_t kMsgConfirmYesNo = platform::kMsgApp + 17;

inline constexpr int kHookSlots = 16;

// One key or button as the window thread counts it and the script thread consumes it:
// counts only grow; an input is taken by setting consumed to presses. A press or release
// wakes the waits that watch shared state.
struct InputCounter {
    std::atomic<uint8_t> held{0};
    std::atomic<int32_t> presses{0};
    std::atomic<int32_t> consumed{0};

    bool IsHeld() const { return held.load(std::memory_order_relaxed) != 0; }
    bool HasUnconsumed() const {
        return presses.load(std::memory_order_relaxed) != consumed.load(std::memory_order_relaxed);
    }
    void Consume() { consumed.store(presses.load(std::memory_order_relaxed), std::memory_order_relaxed); }
    void Press() {
        held.store(1, std::memory_order_relaxed);
        presses.fetch_add(1, std::memory_order_relaxed);
        platform::NotifySharedStateChanged();
    }
    void Release() {
        if (held.exchange(0, std::memory_order_relaxed) != 0) platform::NotifySharedStateChanged();
    }
};

// A window region: the one-row rectangles of a shaped window's visible pixels.
struct WindowRegion {
    std::vector<Rect> rows;
    bool empty() const { return rows.empty(); }
};

class WindowBase {
public:
    WindowBase();
    virtual ~WindowBase();
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // The window's message handler (window thread).
    virtual intptr_t HandleMessage(platform::WindowHandle window, uint32_t msg, uintptr_t wparam,
                                   intptr_t lparam);
    // Builds the window and the three Surfaces (window thread); true with a window.
    virtual bool Create();
    // Destroys the window; true when there was one and it went.
    virtual bool Destroy();

    // Asks the host window to run Create / Destroy on the window thread (synchronous).
    bool RequestCreate();
    bool RequestDestroy();

    // --- Hooks ------------------------------------------------------------------------
    // False when the hook is already installed or all 16 slots are used.
    bool AddHook(WindowMessageHook* hook);
    // Sends kMsgHookRemoved to the window (every installed hook sees it), then clears the
    // hook's slot; no hook is called after this returns. Always false.
    bool RemoveHook(WindowMessageHook* hook);
    // Whether a hook of that kind is installed.
    bool HasHookOfKind(int32_t kind) const;
    int used_hook_count() const { return used_hook_count_.load(std::memory_order_relaxed); }
    WindowMessageHook* hook_slot(int i) const { return hooks_[static_cast<size_t>(i)].load(); }
    // Hands the message to every installed hook (the base handler's "then hooks").
    void DeliverToHooks(platform::WindowHandle window, uint32_t msg, uintptr_t wparam, intptr_t lparam);

    // Runs the task on the thread that serves the window's messages and returns its
    // result: the window thread, or the calling thread when the window has no system
    // window yet (nothing else serves it then).
    intptr_t RunOnWindowThread(const std::function<intptr_t()>& task);
    // Replaces the pop-up menu a right click shows (0: none) and returns the one it had.
    // The window thread reads the menu for every right click, so the change is made
    // there.
    uintptr_t ExchangePopupMenu(uintptr_t menu);

    // --- Screen -------------------------------------------------------------------------
    bool SetFullScreen(bool on);
    bool BringToFront(bool show);
    void BuildWindowRegion();
    // The skip test of the screen transitions and effects; consumes nothing.
    bool IsSkipRequested() const;
    // Frame tick (under DrawLock): true when something moved or is dirty.
    bool Update(uint32_t elapsed_ms);
    // How long after the last frame tick the next one is needed (under DrawLock): 0 when
    // something is dirty or moves on every tick, the time to the next sprite animation
    // step, kNoUpdateDue when nothing would change.
    static constexpr uint32_t kNoUpdateDue = 0xFFFFFFFFu;
    uint32_t NextUpdateDueMs() const;
    // Composes the dirty rectangle and presents it (caller holds DrawLock).
    bool Redraw();
    bool RedrawLocked();
    // Copies the rectangle (null: all) of the window Surface to the window.
    void Present(const Rect* rect);
    // Makes the three window-sized Surfaces (Create does it; also usable without a window).
    bool CreateSurfaces();
    // Asks the next redraw to recompose the whole window (any thread, no lock).
    void RequestFullRedraw();

    // The layer manager of the current run (owned); the engine replaces it per run.
    GraphicLayerManager* layer_manager() const { return layer_manager_.get(); }
    // Takes ownership of `manager` and returns the previous one.
    std::unique_ptr<GraphicLayerManager> ReplaceLayerManager(std::unique_ptr<GraphicLayerManager> manager);

    // Settings this window reads (null: built-in defaults).
    void SetConfig(SystemConfig* config) { config_ = config; }
    SystemConfig* config() const { return config_; }
    // Lowers or restores the script thread while a pop-up menu is open.
    void SetScriptPriorityFunction(std::function<void(platform::ThreadPriority)> set_priority) {
        set_script_priority_ = std::move(set_priority);
    }

    // Reloads the normal and select cursors from their configured files (after a switch
    // between full screen and window).
    void SetCursorReloadFunction(std::function<void()> reload) { reload_cursors_ = std::move(reload); }
    // Told the new window's handle once Create has made it (window thread).
    void SetCreatedFunction(std::function<void(platform::WindowHandle)> created) { created_ = std::move(created); }

    // The title (also the default comment of a menu save); any thread.
    void SetTitle(std::string text);
    std::string Title() const;

    // --- Fields -------------------------------------------------------------------------
    std::atomic<platform::WindowHandle> window{platform::kNoWindow};
    // The pop-up menu (a platform menu handle) a right click or the menu key shows; 0: none.
    std::atomic<uintptr_t> popup_menu{0};
    WindowRegion current_region;
    WindowRegion pending_region;
    uint32_t style = 0x80000000u;    // popup
    uint32_t ex_style = 0x00000080u;  // tool window
    int32_t client_height = 480;
    int32_t client_width = 640;
    int32_t x = 0;
    int32_t y = 0;
    platform::WindowHandle parent = platform::kNoWindow;
    std::string class_name = "MirtWindowClass";
    std::string title;
    bool shaped = false;
    std::atomic<uint8_t> effect_running{0};
    std::atomic<uint8_t> in_menu_loop{0};
    std::atomic<uint8_t> effect_skip_allowed{0};
    // The text-entry box over the picture (window thread only), or null.
    std::unique_ptr<WindowChildControl> text_box;
    std::atomic<uint8_t> cursor_hidden{0};
    // The pointer shown over the client area: chosen by the script thread's waits and
    // commands, shown by the window thread.
    std::shared_ptr<platform::Cursor> CurrentCursor() const;
    void SetCurrentCursor(std::shared_ptr<platform::Cursor> cursor);
    Surface window_surface;
    Surface composition_surface;
    Surface work_surface;

    // Input state: written by the window thread, read and consumed by the script thread.
    InputCounter skip_key;   // only held and presses are used
    InputCounter decide_key;
    InputCounter space_key;
    InputCounter left_key;
    InputCounter right_key;
    InputCounter left_button;
    InputCounter right_button;
    std::atomic<int32_t> wheel_steps{0};

    std::atomic<uint8_t> presents_suppressed{0};
    std::atomic<uint8_t> destroyed{0};

protected:
    // Shows the pop-up menu at a client point (game coordinates); the choice arrives as a
    // posted kMsgCommand.
    virtual void ShowPopupMenu(platform::WindowHandle handle, int x, int y);
    // The five counted keys from the configuration: skip, decide, Space, Left, Right.
    std::array<int32_t, 5> CountedKeyCodes() const;

private:
    intptr_t ConfirmationBox(intptr_t lparam, uintptr_t wparam, uint32_t buttons);
    void OnDestroy(platform::WindowHandle handle);

    SystemConfig* config_ = nullptr;
    std::function<void(platform::ThreadPriority)> set_script_priority_;
    std::function<void()> reload_cursors_;
    std::function<void(platform::WindowHandle)> created_;
    std::unique_ptr<GraphicLayerManager> layer_manager_;
    std::array<std::atomic<WindowMessageHook*>, kHookSlots> hooks_{};
    std::atomic<int> used_hook_count_{0};
    std::atomic<bool> full_redraw_requested_{false};
    // Held around each hook call and each slot change, so a hook is never called after
    // RemoveHook has cleared its slot.
    mutable std::recursive_mutex hook_lock_;
    mutable std::mutex title_lock_;
    mutable std::mutex cursor_lock_;
    std::shared_ptr<platform::Cursor> cursor_;
};

}  // namespace mirt
