/*
 * Creates the game window, handles its messages and brings the layers' picture to the screen.
 * HandleMessage updates the input counters and window state, then passes what it has not answered
 * to the hooks and the default procedure. Redraw takes the layer manager's dirty rectangle,
 * composes it into composition_surface, copies it to window_surface and presents it; in Direct3D
 * mode the frame thread draws instead. Layers and surfaces are shared under DrawLock, which
 * HandleMessage itself only tries to take, so a change it cannot draw stays behind as a
 * full-redraw request.
 */
#include "graphics/window/window_base.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "graphics/gpu/display_device.h"
#include "graphics/gpu/gpu_composition.h"
#include "graphics/images/blitter.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/layer_composition.h"
#include "platform/cursor.h"
#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/system_info.h"
#include "platform/ui.h"
#include "resources/icons.h"
#include "shell/host_messages.h"
#include "shell/system_config.h"

namespace mirt {

namespace {

constexpr uint32_t kWhite = 0x00FFFFFF;
// WM_CONTEXTMENU carries this in place of pointer coordinates when the menu was asked for from the
// keyboard.
constexpr intptr_t kKeyboardContextMenu = -1;
constexpr uint32_t kBoxTopMost = 0x00040000;

// One redraw at a time in the whole process (a redraw can be asked for from inside one).
std::atomic<bool> g_redraw_running{false};
// The drawing mode (Direct3D or normal) the last redraw drew in; a redraw in another
// mode draws the whole screen.
std::atomic<uint32_t> g_drawn_mode_generation{0};

// The words are signed: a window left of or above the main screen has negative coordinates, and a
// wheel turned back gives a negative step. 0xFF88 in the high word reads as -120.
int16_t HighWord(uintptr_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }
int16_t LowWord(uintptr_t value) { return static_cast<int16_t>(value & 0xFFFF); }

}  // namespace

WindowBase::WindowBase() : layer_manager_(std::make_unique<GraphicLayerManager>()) {
    // Centred on the desktop. The process-wide game window is made before the window
    // system is up, where asking for the desktop would start SDL's video once more just
    // for that; the engine places that window itself when it creates it.
    if (!platform::WindowSystemHasVideo()) return;
    const platform::DisplayMode desktop = platform::DesktopMode();
    // The 64-bit subtraction lets a client area larger than the desktop give a negative position:
    // 640 less 800, halved, is -80.
    x = static_cast<int32_t>((static_cast<int64_t>(desktop.width) - client_width) / 2);
    y = static_cast<int32_t>((static_cast<int64_t>(desktop.height) - client_height) / 2);
}

WindowBase::~WindowBase() {
    // The window goes first, while the text box, layers and surfaces that its messages reach still
    // exist. Nothing happens here if it has gone already.
    RequestDestroy();
    if (layer_manager_) layer_manager_->DeleteAllLayers();
    layer_manager_.reset();
    text_box.reset();
    work_surface.Release();
    composition_surface.Release();
    window_surface.Release();
}

std::unique_ptr<GraphicLayerManager> WindowBase::ReplaceLayerManager(
    std::unique_ptr<GraphicLayerManager> manager) {
    // The old manager goes back to the caller, so it is not destroyed inside this guard. A null
    // manager may be put in; the update and redraw paths test for it.
    std::lock_guard<DrawLock> guard(TheDrawLock());
    std::swap(manager, layer_manager_);
    return manager;
}

namespace {

// A window-sized plane, filled with `fill` when given; null when it cannot be made.
std::unique_ptr<uint32_t[]> NewWindowPlane(int32_t width, int32_t height, const uint32_t* fill) {
    // The size is checked before the multiplication and the allocation that depend on it.
    if (!SurfaceSizeAllowed(width, height)) return nullptr;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The trailing () clears the pixels, so a plane without a fill starts as zeros. Running out of
    // memory gives null instead of an exception.
    std::unique_ptr<uint32_t[]> plane(new (std::nothrow) uint32_t[count]());
    if (plane && fill != nullptr) std::fill_n(plane.get(), count, *fill);
    return plane;
}

}  // namespace

bool WindowBase::CreateSurfaces() {
    // The planes are made outside DrawLock and put in place under it: the frame thread
    // may be drawing from the old ones.
    const int32_t width = client_width;
    const int32_t height = client_height;
    std::unique_ptr<uint32_t[]> composition = NewWindowPlane(width, height, &kWhite);
    std::unique_ptr<uint32_t[]> shown = NewWindowPlane(width, height, &kWhite);
    std::unique_ptr<uint32_t[]> work = NewWindowPlane(width, height, nullptr);
    // This is worked out before the planes are moved into the surfaces, after which the three
    // pointers would all be null.
    const bool ok = composition && shown && work;
    DrawLock& lock = TheDrawLock();
    // A thread that holds DrawLock may itself be waiting for the window thread, so a plain lock()
    // on that thread could leave both waiting.
    lock.LockServingMessages();
    composition_surface.AdoptColourPlane(width, height, std::move(composition));
    window_surface.AdoptColourPlane(width, height, std::move(shown));
    work_surface.AdoptColourPlane(width, height, std::move(work));
    lock.unlock();
    return ok;
}

bool WindowBase::Create() {
    // The cursor is set before the window exists, so the first kMsgSetCursor can already find it.
    if (class_name != "EDIT" && config_ != nullptr) SetCurrentCursor(config_->NormalCursor());
    platform::GameWindowOptions options;
    options.x = x;
    options.y = y;
    options.client_width = client_width;
    options.client_height = client_height;
    options.style = style;
    options.ex_style = ex_style;
    options.title_cp932 = title;
    options.opengl = DisplayDevice::HasDirect3DObject();
    // The handler keeps a bare `this`, so the object has to outlive its window; the destructor
    // asks for the window's end before anything else.
    const platform::WindowHandle handle = platform::CreateGameWindow(
        options, [this](platform::WindowHandle w, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
            return HandleMessage(w, msg, wparam, lparam);
        });
    // A message handled before this store finds `window` still empty, which is why the handler
    // uses the handle passed to it.
    window.store(handle);
    // Update, Redraw and Present do nothing while this flag is set, so it is cleared for a window
    // made again after an earlier one ended.
    destroyed.store(0);
    // The engine's windows carry the program's own icon until a script changes it.
    if (handle != platform::kNoWindow) SetWindowProgramIcon(handle, kWindowClassIcon);
    // The surfaces are in place before the display device and the creation callback hear of the
    // window.
    CreateSurfaces();
    DisplayDevice::WindowMade(handle);
    if (handle != platform::kNoWindow && created_) created_(handle);
    return handle != platform::kNoWindow;
}

bool WindowBase::Destroy() {
    const platform::WindowHandle handle = window.load();
    if (handle == platform::kNoWindow) return false;
    const bool ok = platform::DestroyWindowObject(handle);
    // The handle is forgotten only on success; after a failure Destroy can be called again with
    // the same window.
    if (ok) window.store(platform::kNoWindow);
    return ok;
}

bool WindowBase::RequestCreate() {
    // With a host window, creation is left to that window's handler. Without one it runs only on
    // the window thread, and on another thread nothing is created. The result is true in each
    // case, so a caller learns of success from `window`.
    if (config_ != nullptr && config_->host_window != platform::kNoWindow)
        platform::SendToWindow(config_->host_window, kHostCreateWindow, 0,
                               reinterpret_cast<intptr_t>(this));
    else if (platform::IsWindowThread())
        Create();
    return true;
}

bool WindowBase::RequestDestroy() {
    if (window.load() == platform::kNoWindow) return true;
    // The host window may have gone first, as in a shutdown. Then nobody is there to take the
    // message, and the window is destroyed directly.
    if (config_ != nullptr && config_->host_window != platform::kNoWindow &&
        platform::IsWindowObject(config_->host_window))
        platform::SendToWindow(config_->host_window, kHostDestroyWindow, 0,
                               reinterpret_cast<intptr_t>(this));
    else
        Destroy();
    return true;
}

intptr_t WindowBase::RunOnWindowThread(const std::function<intptr_t()>& task) {
    // Before the window is made and after it has gone, the task runs on the calling thread.
    if (window.load() == platform::kNoWindow) return task();
    return platform::RunOnWindowThread(task);
}

uintptr_t WindowBase::ExchangePopupMenu(uintptr_t menu) {
    // Reading the old menu and storing the new one form a single task on the thread that opens the
    // menu, so no message is handled between the two steps.
    return static_cast<uintptr_t>(RunOnWindowThread([this, menu]() -> intptr_t {
        const uintptr_t previous = popup_menu;
        popup_menu = menu;
        return static_cast<intptr_t>(previous);
    }));
}

// --- Hooks --------------------------------------------------------------------------

bool WindowBase::AddHook(WindowMessageHook* hook) {
    if (hook == nullptr) return false;
    std::lock_guard<std::recursive_mutex> guard(hook_lock_);
    // The scan goes on after a free slot turns up, because the hook may already sit further along;
    // installed twice, it would get each message twice.
    int free_slot = -1;
    for (int i = 0; i < kHookSlots; ++i) {
        WindowMessageHook* in_slot = hooks_[static_cast<size_t>(i)].load();
        if (in_slot == hook) return false;
        if (in_slot == nullptr && free_slot < 0) free_slot = i;
    }
    if (free_slot < 0) return false;
    // The count of slots to look at grows before the hook is in its slot: whoever sees the
    // hook installed also has its messages delivered to it.
    int used = free_slot + 1;
    // Slots behind the new one may still be in use. With hooks in slots 0 and 2, the new one goes
    // into slot 1; the count starts at 2 and slot 2 raises it to 3. RemoveHook leaves the count
    // alone, so it can only shrink here.
    for (int i = free_slot + 1; i < kHookSlots; ++i)
        if (hooks_[static_cast<size_t>(i)].load() != nullptr) used = i + 1;
    used_hook_count_.store(used);
    hooks_[static_cast<size_t>(free_slot)].store(hook);
    return true;
}

bool WindowBase::RemoveHook(WindowMessageHook* hook) {
    if (hook == nullptr) return false;
    int slot = -1;
    for (int i = 0; i < kHookSlots; ++i)
        if (hooks_[static_cast<size_t>(i)].load() == hook) slot = i;
    if (slot < 0) return false;
    const platform::WindowHandle handle = window.load();
    // The departing hook and every other installed one see kMsgHookRemoved first.
    if (handle != platform::kNoWindow && !platform::IsWindowThread())
        platform::SendToWindow(handle, kMsgHookRemoved, 0, 0);
    else
        HandleMessage(handle, kMsgHookRemoved, 0, 0);
    // The lock is taken only after the notice. Held across it, it would block the window thread in
    // DeliverToHooks while this thread waits for that same delivery. Once it is taken, no other
    // thread is inside the hook's handler.
    std::lock_guard<std::recursive_mutex> guard(hook_lock_);
    // The slot is looked at again because it was unguarded during the notice: a handler may have
    // removed the hook, and another may have taken its place.
    if (hooks_[static_cast<size_t>(slot)].load() == hook) hooks_[static_cast<size_t>(slot)].store(nullptr);
    return false;
}

bool WindowBase::HasHookOfKind(int32_t kind) const {
    // Held over the whole scan, so a hook cannot be removed between reading its slot and asking
    // its kind.
    std::lock_guard<std::recursive_mutex> guard(hook_lock_);
    for (int i = 0; i < used_hook_count(); ++i) {
        WindowMessageHook* hook = hooks_[static_cast<size_t>(i)].load();
        if (hook != nullptr && hook->kind() == kind) return true;
    }
    return false;
}

void WindowBase::DeliverToHooks(platform::WindowHandle handle, uint32_t msg, uintptr_t wparam,
                                intptr_t lparam) {
    // The lock is taken anew for each slot, so other threads can get in between two hooks. It is
    // recursive because a handler may itself add or remove hooks. The count is read again on each
    // turn, so a hook added in a later slot during delivery still gets this message.
    for (int i = 0; i < used_hook_count(); ++i) {
        std::lock_guard<std::recursive_mutex> guard(hook_lock_);
        WindowMessageHook* hook = hooks_[static_cast<size_t>(i)].load();
        if (hook != nullptr) hook->HandleMessage(handle, msg, wparam, lparam);
    }
}

void WindowBase::OnDestroy(platform::WindowHandle handle) {
    // Every hook learns of the end before any is removed, so a running wait ends; then
    // each removal is announced to the hooks still installed.
    DeliverToHooks(handle, platform::kMsgDestroy, 0, 0);
    // All slots are walked, not just the counted ones. RemoveHook looks the hook up again, so one
    // that an earlier notice caused to be removed does no harm.
    for (int i = 0; i < kHookSlots; ++i) {
        WindowMessageHook* hook = hooks_[static_cast<size_t>(i)].load();
        if (hook != nullptr) RemoveHook(hook);
    }
    // The text-entry box goes with the window.
    text_box.reset();
    // The GPU device lets the window go before the window itself goes.
    DisplayDevice::WindowGoing(handle);
    // The flag is stored before the notification, so a thread woken by it finds the window marked
    // as ended.
    destroyed.store(1);
    platform::NotifySharedStateChanged();
}

// --- Messages -----------------------------------------------------------------------

std::array<int32_t, 5> WindowBase::CountedKeyCodes() const {
    // The order is fixed: skip, decide, erase window, history, next history. HandleMessage pairs
    // the codes with its counters by position.
    if (config_ == nullptr) return {17, 13, 32, 37, 39};
    const KeySettings& keys = config_->keys;
    return {keys.skip, keys.decide, keys.window_erase, keys.history, keys.history_next};
}

std::shared_ptr<platform::Cursor> WindowBase::CurrentCursor() const {
    std::lock_guard<std::mutex> hold(cursor_lock_);
    // The copy shares ownership, so the cursor stays valid for the caller even if another thread
    // replaces it right after the lock is released.
    return cursor_;
}

void WindowBase::SetCurrentCursor(std::shared_ptr<platform::Cursor> cursor) {
    std::lock_guard<std::mutex> hold(cursor_lock_);
    cursor_ = std::move(cursor);
}

void WindowBase::ShowPopupMenu(platform::WindowHandle handle, int x, int y) {
    // The menu is read once, so the value tested is also the one opened.
    const uintptr_t menu = popup_menu.load();
    if (menu != 0) platform::TrackPopupMenu(handle, menu, x, y, 0);
}

void WindowBase::SetTitle(std::string text) {
    std::lock_guard<std::mutex> guard(title_lock_);
    // Only the stored text changes here. Create hands it to a new window, and nothing in this
    // method touches the title bar of an existing one.
    title = std::move(text);
}

std::string WindowBase::Title() const {
    std::lock_guard<std::mutex> guard(title_lock_);
    // A copy is returned, made while the lock is held; a reference would be read without it.
    return title;
}

intptr_t WindowBase::ConfirmationBox(intptr_t lparam, uintptr_t wparam, uint32_t buttons) {
    // The two message parameters carry pointers to the text and the caption, so the sender has to
    // keep both strings alive until the box is answered. Null shows as empty text.
    const char* text = reinterpret_cast<const char*>(lparam);
    const char* caption = reinterpret_cast<const char*>(wparam);
    const int answer = platform::Prompts().MessageBox(
        window.load(), text != nullptr ? text : "", caption != nullptr ? caption : "",
        buttons | platform::kBoxIconExclamation | kBoxTopMost);
    // OK and Yes give 1. Every other answer gives 0, so a box that goes without agreement counts
    // as a refusal.
    return answer == platform::kAnswerOk || answer == platform::kAnswerYes ? 1 : 0;
}

intptr_t WindowBase::HandleMessage(platform::WindowHandle handle, uint32_t msg, uintptr_t wparam,
                                   intptr_t lparam) {
    using namespace platform;
    // The box over the picture has the keyboard and its own rectangle of the mouse.
    if (text_box != nullptr && text_box->HandleWindowMessage(handle, msg, wparam, lparam)) return 0;
    // A case that breaks goes on to the hooks and the default procedure below; one that returns
    // ends the message there, and the hooks do not see it.
    switch (msg) {
        case kMsgDestroy:
            // OnDestroy has already delivered this message to the hooks and removed them, so the
            // case does not go on to the delivery below.
            OnDestroy(handle);
            return DefaultWindowProc(handle, msg, wparam, lparam);
        case kMsgMove:
            x = LowWord(static_cast<uintptr_t>(lparam));
            y = HighWord(static_cast<uintptr_t>(lparam));
            return 0;
        case kMsgActivate:
            // Zero means the window is losing activation. Key and button releases then go to
            // another window, so whatever is down now would go on counting as held.
            if (LowWord(wparam) == 0) {
                skip_key.Release();
                decide_key.Release();
                space_key.Release();
                left_button.Release();
            }
            break;
        case kMsgPaint:
            if (!presents_suppressed.load()) {
                // The last picture the presenter holds; no engine lock on this thread.
                RepaintWindow(handle);
                return 0;
            }
            break;
        case kMsgSetCursor:
            // Outside the client area the default procedure picks the shape, such as the arrows
            // over a sizing border.
            if (const auto cursor = CurrentCursor();
                cursor != nullptr && LowWord(static_cast<uintptr_t>(lparam)) == kHitClient) {
                cursor->Show();
                return 0;
            }
            break;
        case kMsgContextMenu:
            if (popup_menu.load() != 0) {
                // From the keyboard the menu opens at the pointer; after a right click the
                // press has shown it already.
                if (lparam == kKeyboardContextMenu) {
                    int mx = 0;
                    int my = 0;
                    GetGameCursorPosition(handle, &mx, &my);
                    ShowPopupMenu(handle, mx, my);
                }
                return 0;
            }
            break;
        case kMsgKeyDown: {
            // Bit 30 is set when the key was already down, so automatic repeats are left out and
            // one push counts as one press.
            if ((static_cast<uint32_t>(lparam) & (1u << 30)) == 0) {
                const std::array<int32_t, 5> codes = CountedKeyCodes();
                InputCounter* counters[5] = {&skip_key, &decide_key, &space_key, &left_key, &right_key};
                // There is no break after a match: if two functions are set to the same key, both
                // counters take the press.
                for (int i = 0; i < 5; ++i)
                    if (static_cast<uintptr_t>(codes[static_cast<size_t>(i)]) == wparam) counters[i]->Press();
            }
            break;
        }
        case kMsgKeyUp: {
            const std::array<int32_t, 5> codes = CountedKeyCodes();
            if (static_cast<uintptr_t>(codes[0]) == wparam) skip_key.Release();
            if (static_cast<uintptr_t>(codes[1]) == wparam) decide_key.Release();
            if (static_cast<uintptr_t>(codes[2]) == wparam) space_key.Release();
            break;
        }
        case kMsgLeftDown:
            left_button.Press();
            break;
        case kMsgLeftUp:
            left_button.Release();
            break;
        case kMsgRightDown:
            right_button.Press();
            if (popup_menu.load() != 0) {
                ShowPopupMenu(handle, static_cast<uint16_t>(lparam & 0xFFFF), static_cast<uint16_t>((lparam >> 16) & 0xFFFF));
                // The press was counted above, but with a menu installed it opens the menu and
                // goes no further, so no hook takes it as a click.
                return 0;
            }
            break;
        case kMsgRightUp:
            right_button.Release();
            break;
        case kMsgWheel:
            // One notch is 120, so a high word of 240 adds 2 steps and -120 takes one away. Steps
            // add up until a reader takes them.
            wheel_steps.fetch_add(HighWord(wparam) / 120);
            platform::NotifySharedStateChanged();
            break;
        case kMsgEnterMenuLoop:
            // WM_ENTERMENULOOP carries 1 for a pop-up menu and 0 for the window's menu bar, so a
            // menu-bar loop leaves the flag and the script priority unchanged.
            if (wparam == 1) {
                in_menu_loop.store(1);
                if (set_script_priority_) set_script_priority_(ThreadPriority::kLowest);
            }
            break;
        case kMsgExitMenuLoop:
            // This runs for either kind of menu; clearing a flag that was never set changes
            // nothing.
            in_menu_loop.store(0);
            {
                // The window thread never waits for DrawLock: a thread holding it may be
                // waiting for this one. When it is taken, the next redraw takes the whole
                // window.
                DrawLock& lock = TheDrawLock();
                if (lock.try_lock()) {
                    if (layer_manager_ != nullptr) {
                        layer_manager_->AddDirtyRect(0, 0, client_width, client_height);
                        Redraw();
                    }
                    lock.unlock();
                } else {
                    RequestFullRedraw();
                }
            }
            if (set_script_priority_) set_script_priority_(ThreadPriority::kNormal);
            break;
        case kMsgConfirmOkCancel:
            return ConfirmationBox(lparam, wparam, kBoxOkCancel);
        case kMsgConfirmOk:
            return ConfirmationBox(lparam, wparam, kBoxOk);
        case kMsgConfirmYesNo:
            return ConfirmationBox(lparam, wparam, kBoxYesNo);
        case kMsgCursorShow:
            cursor_hidden.store(0);
            // The system keeps a count and shows the cursor while it is 0 or more, so one call may
            // not be enough: from -2 it takes two calls to reach 0.
            while (ChangeCursorShowCount(true) < 0) {
            }
            return 0;
        case kMsgCursorHide:
            cursor_hidden.store(1);
            // The same count the other way: from 1, the first call gives 0 with the cursor still
            // shown, and the second gives -1 and hides it.
            while (ChangeCursorShowCount(false) >= 0) {
            }
            return 0;
        case kMsgSaveFileDialog: {
            // The pointer belongs to the sender, who has to keep the request alive until this
            // message is answered.
            auto* request = reinterpret_cast<platform::SaveFileRequest*>(wparam);
            if (request == nullptr) return 0;
            return platform::Prompts().SaveFileDialog(handle, *request) ? 1 : 0;
        }
        default:
            break;
    }
    // The hooks come after the window's own handling, so a hook that looks at the input counters
    // finds this message already counted.
    DeliverToHooks(handle, msg, wparam, lparam);
    return DefaultWindowProc(handle, msg, wparam, lparam);
}

// --- Screen -------------------------------------------------------------------------

bool WindowBase::SetFullScreen(bool on) {
    const platform::WindowHandle handle = window.load();
    if (on) {
        if (DisplayDevice::EnterFullScreen(handle, client_width, client_height)) {
            style |= platform::kStyleVisible;
            if (config_ != nullptr) config_->start_in_full_screen = 1;
        } else {
            // When full screen cannot be entered, the off branch puts the window back in order.
            // The call goes one level deep, since that branch does not call this method again.
            SetFullScreen(false);
        }
    } else if (DisplayDevice::LeaveFullScreen(handle)) {
        const int32_t depth = config_ != nullptr ? config_->desktop_depth : 32;
        // The window is placed and shown again only for a desktop depth outside 1 to 8. Without a
        // configuration the depth counts as 32, so it is.
        if (depth < 1 || depth > 8) {
            // The desktop keeps its size, so there is nothing to wait for.
            const platform::DisplayMode desktop = platform::DesktopMode();
            x = static_cast<int32_t>((static_cast<int64_t>(desktop.width) - client_width) / 2);
            y = static_cast<int32_t>((static_cast<int64_t>(desktop.height) - client_height) / 2);
            style |= platform::kStyleVisible;
            platform::SetGameWindowStyle(handle, style);
            platform::MoveGameWindow(handle, x, y);
            platform::ShowGameWindow(handle, true);
            if (config_ != nullptr) config_->start_in_full_screen = 0;
        }
    }
    // The layers belong to DrawLock, which the window thread does not wait for: the next
    // redraw takes the whole window.
    RequestFullRedraw();
    if (reload_cursors_) reload_cursors_();
    return true;
}

void WindowBase::RequestFullRedraw() {
    // The flag is set before the notification, so the thread it wakes finds the request.
    full_redraw_requested_.store(true);
    NotifyDrawingChanged();
}

bool WindowBase::BringToFront(bool show) { return platform::ShowGameWindow(window.load(), show); }

void WindowBase::BuildWindowRegion() {
    pending_region.rows.clear();
    const Surface& picture = composition_surface;
    if (!picture.has_colour_plane()) return;
    // The top-left pixel gives the colour treated as outside the window. The top byte is masked
    // off, so pixels that differ only there count as the same colour.
    const uint32_t key = picture.pixels()[0] & 0x00FFFFFFu;
    for (int32_t row = 0; row < picture.height(); ++row) {
        const uint32_t* pixels = picture.Row(row);
        int32_t i = 0;
        while (i < picture.width()) {
            if ((pixels[i] & 0x00FFFFFFu) == key) {
                ++i;
                continue;
            }
            // Each unbroken run of other colours becomes a rectangle one row high, with its right
            // edge exclusive. In a row 6 wide with the key colour at 0, 1 and 5, the run is {2,
            // row, 5, row + 1}. A row of only the key colour adds none.
            const int32_t start = i;
            while (i < picture.width() && (pixels[i] & 0x00FFFFFFu) != key) ++i;
            pending_region.rows.push_back(Rect{start, row, i, row + 1});
        }
    }
}

bool WindowBase::IsSkipRequested() const {
    if (effect_skip_allowed.load() != 1) return false;
    // The held skip key and skip mode count in auto mode too. A waiting decide press or left click
    // counts only outside it.
    if (skip_key.IsHeld()) return true;
    const bool auto_mode = config_ != nullptr && config_->auto_mode.load() != 0;
    if (config_ != nullptr && config_->skip_mode.load() != 0) return true;
    if (!auto_mode && decide_key.HasUnconsumed()) return true;
    if (!auto_mode && left_button.HasUnconsumed()) return true;
    return false;
}

bool WindowBase::Update(uint32_t elapsed_ms) {
    if (destroyed.load() || layer_manager_ == nullptr) return false;
    // The tick comes first because advancing the layers may itself make something dirty. When it
    // reports a change, the other tests are not needed.
    if (layer_manager_->Tick(elapsed_ms)) return true;
    return full_redraw_requested_.load() || layer_manager_->HasDirty();
}

uint32_t WindowBase::NextUpdateDueMs() const {
    if (destroyed.load() || layer_manager_ == nullptr) return kNoUpdateDue;
    // Work that is already waiting is due at once; only without it does the time of the next layer
    // step matter.
    if (full_redraw_requested_.load() || layer_manager_->HasDirty()) return 0;
    return layer_manager_->MsUntilNextStep();
}

// The caller holds DrawLock, as RedrawLocked and the menu-loop case do.
bool WindowBase::Redraw() {
    if (destroyed.load()) return false;
    DisplayDevice::ApplyFullScreen();
    if (effect_running.load() || presents_suppressed.load()) {
        // A frozen screen still answers the snapshot and capture requests with the
        // picture it shows.
        if (layer_manager_ != nullptr && FrameThread::OnFrameThread()) ServeFrozenScreen(*layer_manager_);
        return false;
    }
    const bool direct3d = Direct3DDrawingActive();
    if (direct3d && !FrameThread::OnFrameThread()) {
        // Only the frame thread draws with the GPU: the change is drawn at its next tick.
        if (layer_manager_ != nullptr) layer_manager_->MarkAllDirty();
        DisplayDevice::RequestRedraw();
        return true;
    }
    // A redraw asked for from inside a running one ends here and reports true. Every path past
    // this point has to reach the store at the end; an early return between them would block all
    // later redraws.
    if (g_redraw_running.exchange(true)) return true;
    const uint32_t mode = DisplayDevice::mode_generation();
    // The exchange records the current mode and tells whether it changed in one step. What the
    // surfaces hold from another mode cannot be relied on, hence the whole window.
    if (g_drawn_mode_generation.exchange(mode) != mode && layer_manager_ != nullptr)
        layer_manager_->AddDirtyRect(0, 0, client_width, client_height);
    // The manager is tested first, so without one the request is not used up. Both full-window
    // additions have to come before TakeDirty, which collects them for this redraw.
    if (layer_manager_ != nullptr && full_redraw_requested_.exchange(false))
        layer_manager_->AddDirtyRect(0, 0, client_width, client_height);
    const Rect rect = layer_manager_ != nullptr ? layer_manager_->TakeDirty() : Rect{};
    if (layer_manager_ != nullptr && direct3d) RedrawDirect3D(*layer_manager_, composition_surface, rect);
    if (layer_manager_ != nullptr && !direct3d) {
        // With transition_mode at -1 and particles switched on, the particles are left out of this
        // composition.
        const bool leave_particles = config_ != nullptr && config_->transition_mode.load() == -1 &&
                                     Particles().mode != kParticlesOff;
        layer_manager_->Compose(composition_surface, rect, kHighestLayerNumber, kLowestLayerNumber,
                                leave_particles ? kComposeSkipParticles : 0);
    }
    if (shaped) {
        // The region is read from the composed picture, so this has to follow the composition
        // above.
        BuildWindowRegion();
        // SDL has no region call for an ordinary window: the region is kept for the
        // window's own use.
        if (!pending_region.empty()) current_region = std::move(pending_region);
        pending_region.rows.clear();
    }
    if (!direct3d && rect.right > rect.left && rect.bottom > rect.top) {
        // Only the changed part is copied; the rest of window_surface keeps the earlier picture,
        // so Present with a null rectangle can show the whole window.
        BlitPlain(window_surface, rect.left, rect.top, composition_surface, rect.left, rect.top,
                  rect.right, rect.bottom);
        // The wait sits directly before presenting, so that the new picture appears close to the
        // blank.
        if (config_ != nullptr && config_->wait_vertical_blank != 0) DisplayDevice::WaitVerticalBlank();
        Present(&rect);
    }
    g_redraw_running.store(false);
    return true;
}

bool WindowBase::RedrawLocked() {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    return Redraw();
}

void WindowBase::Present(const Rect* rect) {
    if (destroyed.load() || Direct3DDrawingActive()) return;
    if (rect != nullptr && rect->left == rect->right && rect->top == rect->bottom) return;
    if (!window_surface.has_colour_plane()) return;
    const platform::PresentImage image{window_surface.pixels(), window_surface.width(),
                                       window_surface.height()};
    // Null asks for the whole window instead of a part.
    if (rect == nullptr) {
        platform::PresentToWindow(window.load(), image, nullptr);
        return;
    }
    const platform::PresentRect area{rect->left, rect->top, rect->right, rect->bottom};
    platform::PresentToWindow(window.load(), image, &area);
}

}  // namespace mirt
