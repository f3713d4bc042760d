/*
 * Turns SDL input and window events into Win32-style messages for a game's window procedure, and
 * carries the game's window requests back to SDL. One listener, added with the first window,
 * receives the events, finds the target's state in a mutex-guarded registry and offers the event
 * to that window's UI capture. What the capture leaves is converted by an On... handler and sent
 * with SendToWindow. Functions that change the SDL window run their work through
 * RunOnWindowThread, while creation simply refuses another thread. A window leaves the registry
 * once its procedure has answered kMsgDestroy. The Inject functions build SDL events and push
 * them, so synthetic input goes through the same queue and handlers.
 */
#include "platform/game_window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "platform/present.h"
#include "platform/text.h"
#include "platform/ui_input.h"
#include "platform/window_events.h"

namespace mirt::platform {

namespace {

// Shared ownership keeps this alive for a handler that is still running when its own message
// closes the window. The SDL pointer is null without video, when SDL could not make a window, and
// after closing, so it is tested before use.
struct GameWindowState {
    WindowHandle handle = kNoWindow;
    SDL_Window* sdl = nullptr;
    // Stays 0 without an SDL window; 0 is also what WindowIdOf gives for an event that names no
    // window.
    uint32_t sdl_id = 0;
    // The size in game pixels given at creation. It does not follow SDL resizes: it bounds the hit
    // test in OnMotion and is the size restored after full screen.
    int client_width = 0;
    int client_height = 0;
    uint32_t style = 0;
    bool full_screen = false;
    // Indexed by virtual key. The old value tells a first press from a repeat, so it must be read
    // before it is overwritten.
    std::array<bool, 256> keys_down{};
    uintptr_t buttons = 0;
    std::atomic<int> mouse_x{0};  // last pointer position, window pixels
    std::atomic<int> mouse_y{0};
    UiInputHandler capture;  // what we draw inside the window takes its input first
    bool text_input = false;  // typed text and compositions become messages
};

// The mutex guards the map and the listener id, not the fields of the states the map points to. It
// is not recursive, so no message may be sent while it is held: the answer could call back into
// Find.
struct Registry {
    std::mutex mutex;
    std::map<WindowHandle, std::shared_ptr<GameWindowState>> windows;
    // 0 until the first window is created.
    uint32_t listener = 0;
};

// Allocated once and never deleted, so it stays usable for calls made while static objects are
// being destroyed at exit.
Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

// Starts at 0, which counts as shown; the cursor is hidden only below zero.
std::atomic<int> g_cursor_count{0};

// Returns a shared copy and drops the lock on return, so the caller can send messages and the
// state outlives a removal from the map.
std::shared_ptr<GameWindowState> Find(WindowHandle window) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto it = registry.windows.find(window);
    return it == registry.windows.end() ? nullptr : it->second;
}

// Windows without an SDL window all have id 0, so the lookup means something only for a nonzero
// id; TargetOf checks that first.
std::shared_ptr<GameWindowState> FindBySdlId(uint32_t id) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    for (auto& [handle, state] : registry.windows)
        if (state->sdl_id == id) return state;
    return nullptr;
}

// Puts x in the low 16 bits and y in the next 16, each in two's complement: (-1, 5) becomes
// 0x0005FFFF. A reader must sign-extend each half to get negative coordinates back.
intptr_t PackPoint(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFFu) |
                                 ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}

// Alt has no bit here; the key messages carry it instead.
uintptr_t HeldFlags(const GameWindowState& state) {
    uintptr_t flags = state.buttons;
    if (state.keys_down[kVkShift]) flags |= kMouseShift;
    if (state.keys_down[kVkControl]) flags |= kMouseControl;
    return flags;
}

// Builds the Win32 key lparam: a count of 1, the scancode's low byte in bits 16 to 23, then Alt,
// previous state and release in bits 29, 30 and 31. With scancode 4 and no Alt, a first press
// gives 0x00040001 and its release 0xC0040001.
void OnKey(GameWindowState& state, const SDL_KeyboardEvent& key, bool down) {
    const int vk = VirtualKeyFromSdl(key.keysym.sym, key.keysym.scancode);
    // Keeps the index inside the 256-entry key table; keys without a virtual key in that range
    // send nothing.
    if (vk <= 0 || vk > 255) return;
    // For Alt itself the state before this event counts too, so its release, when Alt is already
    // up, is still sent as a system key. For other keys SDL's modifier flag covers an Alt press
    // that the table did not record.
    const bool alt = vk == kVkMenu ? down || state.keys_down[kVkMenu]
                                   : state.keys_down[kVkMenu] || (key.keysym.mod & KMOD_ALT) != 0;
    const bool was_down = state.keys_down[static_cast<size_t>(vk)];
    state.keys_down[static_cast<size_t>(vk)] = down;
    uint32_t lparam = 1u | ((static_cast<uint32_t>(key.keysym.scancode) & 0xFFu) << 16);
    if (alt) lparam |= 1u << 29;
    // A release always reports the key as previously down, even if its press was never seen here.
    if (!down || was_down || key.repeat != 0) lparam |= 1u << 30;
    if (!down) lparam |= 1u << 31;
    // With Alt held, a key arrives as a system key message instead of a plain one.
    const uint32_t msg = alt ? (down ? kMsgSysKeyDown : kMsgSysKeyUp) : (down ? kMsgKeyDown : kMsgKeyUp);
    SendToWindow(state.handle, msg, static_cast<uintptr_t>(vk),
                 static_cast<intptr_t>(static_cast<int32_t>(lparam)));
    // The menu key and Shift+F10 ask for the context menu at the keyboard's place.
    const bool menu_key = vk == kVkApps || (vk == kVkF1 + 9 && state.keys_down[kVkShift]);
    // Follows the key message, on presses only. The -1 stands where a mouse request has its packed
    // screen point, which lets the receiver tell the two apart.
    if (down && !alt && menu_key) SendToWindow(state.handle, kMsgContextMenu, state.handle, -1);
}

// The button state changes before the message is built, so a press carries its own bit and a
// release no longer does. The stored position stays in window pixels; the message carries game
// coordinates.
void OnButton(GameWindowState& state, const SDL_MouseButtonEvent& button, bool down) {
    uint32_t msg = 0;
    uintptr_t bit = 0;
    switch (button.button) {
        case SDL_BUTTON_LEFT: msg = down ? kMsgLeftDown : kMsgLeftUp; bit = kMouseLeft; break;
        case SDL_BUTTON_RIGHT: msg = down ? kMsgRightDown : kMsgRightUp; bit = kMouseRight; break;
        case SDL_BUTTON_MIDDLE: msg = down ? kMsgMiddleDown : kMsgMiddleUp; bit = kMouseMiddle; break;
        // Other buttons send no message and leave the state and the stored position alone.
        default: return;
    }
    if (down) state.buttons |= bit;
    else state.buttons &= ~bit;
    state.mouse_x = button.x;
    state.mouse_y = button.y;
    int gx = 0;
    int gy = 0;
    WindowToGame(state.handle, button.x, button.y, &gx, &gy);
    // SDL numbers quick successive clicks, so the second press (clicks of 2) and any further one
    // carry the flag; releases do not.
    const uintptr_t double_click = down && button.clicks >= 2 ? kMouseDoubleClick : 0;
    SendToWindow(state.handle, msg, HeldFlags(state) | double_click, PackPoint(gx, gy));
    if (msg == kMsgRightUp) {
        // After the right button comes up, the context menu is asked for at the screen point.
        int wx = 0;
        int wy = 0;
        // The button-up message may have closed the window and cleared the pointer, hence the test
        // after sending. The origin then stays at (0, 0).
        if (state.sdl != nullptr) SDL_GetWindowPosition(state.sdl, &wx, &wy);
        SendToWindow(state.handle, kMsgContextMenu, state.handle, PackPoint(wx + button.x, wy + button.y));
    }
}

// Length of the UTF-8 sequence a byte starts (1 for anything that starts none).
size_t Utf8Length(uint8_t lead) {
    // Tested from the highest range down: 0xE3, which starts most kana, gives 3. Continuation
    // bytes (0x80 to 0xBF) fall through to 1, so a scan over malformed text still moves forward.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

// Converts typed UTF-8 into a string made only of one- and two-byte CP932 characters, which
// OnTextInput relies on when it pairs lead bytes.
std::string TypedTextCp932(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        // A sequence cut off by the end of the text is shortened to the bytes that are left, so
        // the index cannot run past the end.
        const size_t length = std::min(Utf8Length(static_cast<uint8_t>(utf8[i])), utf8.size() - i);
        // One character at a time: one that CP932 cannot hold is left out whole.
        const std::string cp932 = Utf8ToCp932Strict(utf8.substr(i, length));
        i += length;
        if (!cp932.empty() && cp932.size() <= 2) out += cp932;
    }
    return out;
}

// For three kana with start 1 and length 1 the end is character 2: the prefix is 6 UTF-8 bytes, 4
// bytes in CP932, so the caret is 4. Negative values count as 0, and the 64-bit sum cannot
// overflow.
std::string CompositionCp932(std::string_view utf8, int start, int length, int32_t* caret) {
    // SDL gives the part being converted as a start and a length in characters (an input
    // method that tells no caret marks the whole text); the caret stands at its end, as a
    // byte offset of the CP932 text.
    const int64_t end = int64_t{std::max(start, 0)} + std::max(length, 0);
    size_t prefix = 0;
    // Stops at the end of the text, so a range reaching beyond it puts the caret after the last
    // character.
    for (int64_t n = 0; n < end && prefix < utf8.size(); ++n)
        prefix += std::min(Utf8Length(static_cast<uint8_t>(utf8[prefix])), utf8.size() - prefix);
    // The prefix is converted on its own because CP932 characters take one or two bytes, so a
    // character count would not give the offset.
    if (caret != nullptr) *caret = static_cast<int32_t>(Utf8ToCp932(utf8.substr(0, prefix)).size());
    return Utf8ToCp932(utf8);
}

namespace {

// Sends one kMsgChar for each character, not for each byte. Text is dropped unless
// StartGameWindowTextInput has been called for this window.
void OnTextInput(GameWindowState& state, const SDL_TextInputEvent& input) {
    if (!state.text_input) return;
    const std::string typed = TypedTextCp932(input.text);
    for (size_t i = 0; i < typed.size(); ++i) {
        uintptr_t code = static_cast<uint8_t>(typed[i]);
        // The lead byte goes into the high half: bytes 0x82 0xA0 are sent as 0x82A0. The index
        // moves past the trail byte here, so it is not sent again as a character of its own.
        if (IsLeadByte(static_cast<uint8_t>(typed[i])) && i + 1 < typed.size())
            code = code << 8 | static_cast<uint8_t>(typed[++i]);
        SendToWindow(state.handle, kMsgChar, code, 1);
    }
}

// The message points at a structure and a string on this stack frame. A receiver that wants the
// text after it returns must copy it.
void OnTextEditing(GameWindowState& state, const char* utf8, int start, int length) {
    if (!state.text_input) return;
    CompositionText composition;
    const std::string cp932 = CompositionCp932(utf8 != nullptr ? utf8 : "", start, length, &composition.caret);
    composition.text_cp932 = cp932.c_str();
    SendToWindow(state.handle, kMsgImeComposition, 0, reinterpret_cast<intptr_t>(&composition));
}

// Asks for the cursor shape before reporting the move, in the order Windows uses.
void OnMotion(GameWindowState& state, const SDL_MouseMotionEvent& motion) {
    state.mouse_x = motion.x;
    state.mouse_y = motion.y;
    int gx = 0;
    int gy = 0;
    WindowToGame(state.handle, motion.x, motion.y, &gx, &gy);
    // Compared in game coordinates, so it depends on the mapping done by WindowToGame; outside the
    // client area the hit code is 0.
    const bool inside = gx >= 0 && gy >= 0 && gx < state.client_width && gy < state.client_height;
    // The low word is the hit code and the high word the mouse message that caused the request.
    SendToWindow(state.handle, kMsgSetCursor, state.handle,
                 static_cast<intptr_t>((inside ? kHitClient : 0) | (static_cast<intptr_t>(kMsgMouseMove) << 16)));
    SendToWindow(state.handle, kMsgMouseMove, HeldFlags(state), PackPoint(gx, gy));
}

// Uses Win32 wheel units of 120 a notch, so half a notch gives 60. The precise value is preferred;
// when it is zero the whole-notch field is used.
void OnWheel(GameWindowState& state, const SDL_MouseWheelEvent& wheel) {
    double notches = wheel.preciseY != 0.0f ? wheel.preciseY : static_cast<double>(wheel.y);
    // SDL reports a flipped direction when the system reverses scrolling; negating brings the sign
    // back to the usual sense.
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    const int delta = static_cast<int>(std::lround(notches * 120.0));
    // Movements under 1/240 of a notch round to nothing and are not saved up for the next event.
    if (delta == 0) return;
    int wx = 0;
    int wy = 0;
    if (state.sdl != nullptr) SDL_GetWindowPosition(state.sdl, &wx, &wy);
    // Held flags in the low word, the signed delta in the high word: -120 is stored as 0xFF88.
    const uintptr_t wparam = (HeldFlags(state) & 0xFFFFu) |
                             ((static_cast<uintptr_t>(static_cast<uint16_t>(delta))) << 16);
    // The position is the last one recorded from the pointer, turned into screen coordinates, not
    // game coordinates as in the button and move messages.
    SendToWindow(state.handle, kMsgWheel, wparam, PackPoint(wx + state.mouse_x, wy + state.mouse_y));
}

void OnWindowEvent(GameWindowState& state, const SDL_WindowEvent& window) {
    switch (window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            SendToWindow(state.handle, kMsgActivate, 1, 0);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keys released while another window has the focus never reach us.
            state.keys_down.fill(false);
            state.buttons = 0;
            SendToWindow(state.handle, kMsgActivate, 0, 0);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // A size change only asks for a repaint; the stored client size keeps its value.
            SendToWindow(state.handle, kMsgPaint, 0, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // Only a request: the window stays until its procedure lets it be destroyed.
            SendToWindow(state.handle, kMsgClose, 0, 0);
            break;
        default:
            break;
    }
}

// The id sits in a different member of the SDL union for each event type, so it must be read
// through the member that matches.
uint32_t WindowIdOf(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: return event.key.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return event.button.windowID;
        case SDL_MOUSEMOTION: return event.motion.windowID;
        case SDL_MOUSEWHEEL: return event.wheel.windowID;
        case SDL_WINDOWEVENT: return event.window.windowID;
        case SDL_TEXTINPUT: return event.text.windowID;
        case SDL_TEXTEDITING: return event.edit.windowID;
        case SDL_TEXTEDITING_EXT: return event.editExt.windowID;
        default: return 0;
    }
}

// The capture's counterpart of HeldFlags, with its own bits and with Alt included.
uint32_t ModifiersOf(const GameWindowState& state) {
    uint32_t modifiers = 0;
    if (state.keys_down[kVkShift]) modifiers |= kUiShift;
    if (state.keys_down[kVkControl]) modifiers |= kUiControl;
    if (state.keys_down[kVkMenu]) modifiers |= kUiAlt;
    return modifiers;
}

// Offers an input event to the window's capture; true when it took it. The window's own
// key and button state follows every event, taken or not.
bool OfferToCapture(GameWindowState& state, const SDL_Event& event) {
    // A copy: the handler may remove or replace the capture while it runs.
    const UiInputHandler capture = state.capture;
    UiInput input;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int vk = VirtualKeyFromSdl(event.key.keysym.sym, event.key.keysym.scancode);
            if (vk <= 0 || vk > 255) return false;
            const bool down = event.type == SDL_KEYDOWN;
            input.kind = down ? UiInput::Kind::kKeyDown : UiInput::Kind::kKeyUp;
            input.vk = vk;
            // The table still holds the state before this event, so a second press without a
            // release counts as a repeat even when SDL does not mark it.
            input.repeat = down && (event.key.repeat != 0 || state.keys_down[static_cast<size_t>(vk)]);
            input.modifiers = ModifiersOf(state);
            // SDL's modifier flags add keys whose press the table missed, for example one held
            // down before the window got the focus.
            if (event.key.keysym.mod & KMOD_SHIFT) input.modifiers |= kUiShift;
            if (event.key.keysym.mod & KMOD_CTRL) input.modifiers |= kUiControl;
            if (event.key.keysym.mod & KMOD_ALT) input.modifiers |= kUiAlt;
            // When the key is refused the table must stay as it was: OnKey runs next and needs the
            // old value for its previous-state bit.
            if (!capture(input)) return false;
            // OnKey does not run for a key that was taken, so the change is recorded here;
            // otherwise later mouse flags would miss a held Shift or Control.
            state.keys_down[static_cast<size_t>(vk)] = down;
            return true;
        }
        case SDL_TEXTINPUT:
            input.kind = UiInput::Kind::kText;
            input.text_utf8 = event.text.text;
            return capture(input);
        case SDL_TEXTEDITING:
            input.kind = UiInput::Kind::kTextEditing;
            input.text_utf8 = event.edit.text;
            input.edit_start = event.edit.start;
            input.edit_length = event.edit.length;
            return capture(input);
        case SDL_TEXTEDITING_EXT:
            input.kind = UiInput::Kind::kTextEditing;
            input.text_utf8 = event.editExt.text != nullptr ? event.editExt.text : "";
            input.edit_start = event.editExt.start;
            input.edit_length = event.editExt.length;
            return capture(input);
        case SDL_MOUSEMOTION:
            input.kind = UiInput::Kind::kMouseMove;
            // Recorded before the offer, so wheel events and cursor queries have the current
            // position even when the capture takes the move.
            state.mouse_x = event.motion.x;
            state.mouse_y = event.motion.y;
            WindowToGame(state.handle, event.motion.x, event.motion.y, &input.x, &input.y);
            return capture(input);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            input.kind = down ? UiInput::Kind::kButtonDown : UiInput::Kind::kButtonUp;
            input.button = event.button.button;
            input.clicks = event.button.clicks;
            input.modifiers = ModifiersOf(state);
            state.mouse_x = event.button.x;
            state.mouse_y = event.button.y;
            WindowToGame(state.handle, event.button.x, event.button.y, &input.x, &input.y);
            if (!capture(input)) return false;
            // Other buttons are offered too, but map to 0 and so leave the held state unchanged.
            const uintptr_t bit = input.button == SDL_BUTTON_LEFT    ? kMouseLeft
                                  : input.button == SDL_BUTTON_RIGHT ? kMouseRight
                                  : input.button == SDL_BUTTON_MIDDLE ? kMouseMiddle
                                                                      : 0;
            if (down) state.buttons |= bit;
            else state.buttons &= ~bit;
            return true;
        }
        case SDL_MOUSEWHEEL: {
            double notches = event.wheel.preciseY != 0.0f ? event.wheel.preciseY : static_cast<double>(event.wheel.y);
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            input.kind = UiInput::Kind::kWheel;
            // Same units and sign as OnWheel, but a delta that rounds to 0 is still offered.
            input.wheel = static_cast<int>(std::lround(notches * 120.0));
            WindowToGame(state.handle, state.mouse_x, state.mouse_y, &input.x, &input.y);
            return capture(input);
        }
        case SDL_WINDOWEVENT:
            // A capture that takes the close request keeps it from reaching the game.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                input.kind = UiInput::Kind::kClose;
                return capture(input);
            }
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                input.kind = UiInput::Kind::kFocusLost;
                // The answer is ignored: OnWindowEvent must still run to clear the held keys and
                // report the deactivation.
                capture(input);
            }
            return false;
        default:
            return false;
    }
}

// Events pushed without a window (tests) go to the only game window.
std::shared_ptr<GameWindowState> TargetOf(const SDL_Event& event) {
    const uint32_t id = WindowIdOf(event);
    // An id that matches no game window gives null, so events for other SDL windows are not
    // redirected to the game.
    if (id != 0) return FindBySdlId(id);
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    // With several windows there is no telling which one was meant, and the event is dropped.
    if (registry.windows.size() == 1) return registry.windows.begin()->second;
    return nullptr;
}

void OnSdlEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN: case SDL_KEYUP: case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: case SDL_MOUSEWHEEL: case SDL_WINDOWEVENT: case SDL_TEXTINPUT:
        case SDL_TEXTEDITING: case SDL_TEXTEDITING_EXT: break;
        // Other event types leave before the registry lock is taken.
        default: return;
    }
    // This reference lasts until the function returns, so the handlers' state stays valid even if
    // a message closes the window.
    std::shared_ptr<GameWindowState> state = TargetOf(event);
    if (state == nullptr) return;
    // The test also guards OfferToCapture, which calls the handler without checking whether it is
    // empty.
    if (state->capture && OfferToCapture(*state, event)) return;
    switch (event.type) {
        case SDL_KEYDOWN: OnKey(*state, event.key, true); break;
        case SDL_KEYUP: OnKey(*state, event.key, false); break;
        case SDL_MOUSEBUTTONDOWN: OnButton(*state, event.button, true); break;
        case SDL_MOUSEBUTTONUP: OnButton(*state, event.button, false); break;
        case SDL_MOUSEMOTION: OnMotion(*state, event.motion); break;
        case SDL_MOUSEWHEEL: OnWheel(*state, event.wheel); break;
        case SDL_WINDOWEVENT: OnWindowEvent(*state, event.window); break;
        case SDL_TEXTINPUT: OnTextInput(*state, event.text); break;
        case SDL_TEXTEDITING: OnTextEditing(*state, event.edit.text, event.edit.start, event.edit.length); break;
        case SDL_TEXTEDITING_EXT:
            OnTextEditing(*state, event.editExt.text, event.editExt.start, event.editExt.length);
            break;
        default: break;
    }
}

// Leaves the registry first, so lookups no longer find the window while it is taken down, and a
// second call returns at once. The teardown itself runs outside the lock.
void CloseGameWindow(WindowHandle window) {
    std::shared_ptr<GameWindowState> state;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        auto it = registry.windows.find(window);
        if (it == registry.windows.end()) return;
        state = it->second;
        registry.windows.erase(it);
    }
    // The presenter and the handle's attachment were given the SDL window, so both are let go
    // before it is destroyed.
    DetachPresenter(window);
    AttachSdlWindow(window, nullptr);
    if (state->sdl != nullptr) SDL_DestroyWindow(state->sdl);
    // Handlers that still hold the state see that the window is gone.
    state->sdl = nullptr;
}

}  // namespace

// Must run on the window thread with a non-empty procedure. Without video, or when SDL cannot make
// a window, it still returns a handle: the window then takes messages but has nothing on screen.
WindowHandle CreateGameWindow(const GameWindowOptions& options, WindowProc procedure) {
    if (!IsWindowThread() || !procedure) return kNoWindow;
    auto state = std::make_shared<GameWindowState>();
    state->client_width = options.client_width;
    state->client_height = options.client_height;
    state->style = options.style;
    if (WindowSystemHasVideo()) {
        uint32_t flags = 0;
        if (!(options.style & kStyleVisible)) flags |= SDL_WINDOW_HIDDEN;
        // The caption style counts only when all its bits are set, hence the comparison with the
        // full mask.
        if ((options.style & kStyleCaption) != kStyleCaption) flags |= SDL_WINDOW_BORDERLESS;
        if (options.ex_style & kExStyleToolWindow) flags |= SDL_WINDOW_SKIP_TASKBAR;
        const std::string title = Cp932ToUtf8(options.title_cp932);
        if (options.opengl) {
            state->sdl = SDL_CreateWindow(title.c_str(), options.x, options.y, options.client_width,
                                          options.client_height, flags | SDL_WINDOW_OPENGL);
        }
        // Without GL the GPU device will not start: the window is made for normal drawing.
        if (state->sdl == nullptr)
            state->sdl = SDL_CreateWindow(title.c_str(), options.x, options.y, options.client_width,
                                          options.client_height, flags);
        if (state->sdl != nullptr) state->sdl_id = SDL_GetWindowID(state->sdl);
    }
    // The game's procedure answers kMsgDestroy first, while the window is still registered and its
    // SDL window exists; only then is it closed.
    WindowProc wrapped = [procedure](WindowHandle window, uint32_t msg, uintptr_t wparam,
                                     intptr_t lparam) -> intptr_t {
        const intptr_t result = procedure(window, msg, wparam, lparam);
        if (msg == kMsgDestroy) CloseGameWindow(window);
        return result;
    };
    const WindowHandle handle = CreateWindowObject(std::move(wrapped));
    state->handle = handle;
    Registry& registry = TheRegistry();
    {
        std::lock_guard<std::mutex> guard(registry.mutex);
        registry.windows[handle] = state;
        // One listener serves all windows and picks the target for each event, so later windows do
        // not add another, which would deliver everything twice.
        if (registry.listener == 0) registry.listener = AddSdlEventListener(&OnSdlEvent);
    }
    if (state->sdl != nullptr) {
        AttachSdlWindow(handle, state->sdl);
        AttachPresenter(handle, state->sdl, options.client_width, options.client_height);
        // Keys are only keys until a text field asks for typed text: an input method left
        // on would take the game's keys for its composition.
        SDL_StopTextInput();
    }
    return handle;
}

bool IsGameWindow(WindowHandle window) { return Find(window) != nullptr; }

// An empty handler ends the capture. A handler may replace or remove itself from inside its own
// call, because OfferToCapture runs a copy.
bool SetUiInputCapture(WindowHandle window, UiInputHandler handler) {
    std::shared_ptr<GameWindowState> state = Find(window);
    if (state == nullptr) return false;
    state->capture = std::move(handler);
    return true;
}

// True means there was a window to ask, not that any of them closed.
bool SendCloseToGameWindows() {
    std::vector<WindowHandle> handles;
    {
        Registry& registry = TheRegistry();
        std::lock_guard<std::mutex> guard(registry.mutex);
        for (const auto& entry : registry.windows) handles.push_back(entry.first);
    }
    // Outside the lock: a window may close (and leave the registry) while it answers.
    for (const WindowHandle handle : handles) SendToWindow(handle, kMsgClose, 0, kCloseBySystem);
    return !handles.empty();
}

// The calls below change the SDL window; any thread may make them, and they are carried
// out on the window thread, where SDL's video functions belong.
bool ShowGameWindow(WindowHandle window, bool show) {
    // The lookup is part of the work done on the window thread, so a window closed while the call
    // was waiting is noticed. The calls of this kind below do the same.
    return RunOnWindowThread([&]() -> intptr_t {
        std::shared_ptr<GameWindowState> state = Find(window);
        if (state == nullptr) return 0;
        // A window without an SDL window still counts as a success, so callers behave the same
        // without video.
        if (state->sdl == nullptr) return 1;
        if (show) {
            SDL_ShowWindow(state->sdl);
            SDL_SetWindowAlwaysOnTop(state->sdl, SDL_FALSE);
            SDL_RaiseWindow(state->sdl);
        } else {
            SDL_HideWindow(state->sdl);
        }
        return 1;
    }) != 0;
}

bool MoveGameWindow(WindowHandle window, int x, int y) {
    return RunOnWindowThread([&]() -> intptr_t {
        std::shared_ptr<GameWindowState> state = Find(window);
        if (state == nullptr) return 0;
        // In full screen the move is skipped but still reported as done.
        if (state->sdl != nullptr && !state->full_screen) SDL_SetWindowPosition(state->sdl, x, y);
        return 1;
    }) != 0;
}

bool GetGameWindowPosition(WindowHandle window, int* x, int* y) {
    std::shared_ptr<GameWindowState> state = Find(window);
    if (state == nullptr || state->sdl == nullptr) return false;
    SDL_GetWindowPosition(state->sdl, x, y);
    return true;
}

// The size of the SDL window as it is now, which in full screen differs from the client size given
// at creation.
bool GetGameWindowSize(WindowHandle window, int* width, int* height) {
    std::shared_ptr<GameWindowState> state = Find(window);
    if (state == nullptr || state->sdl == nullptr || width == nullptr || height == nullptr) return false;
    SDL_GetWindowSize(state->sdl, width, height);
    return true;
}

bool SetGameWindowStyle(WindowHandle window, uint32_t style) {
    return RunOnWindowThread([&]() -> intptr_t {
        std::shared_ptr<GameWindowState> state = Find(window);
        if (state == nullptr) return 0;
        // Stored before the SDL test, so the style is kept without video too.
        state->style = style;
        if (state->sdl == nullptr) return 1;
        SDL_SetWindowBordered(state->sdl, (style & kStyleCaption) == kStyleCaption ? SDL_TRUE : SDL_FALSE);
        if (style & kStyleVisible) SDL_ShowWindow(state->sdl);
        return 1;
    }) != 0;
}

bool SetGameWindowTitle(WindowHandle window, const std::string& title_cp932) {
    return RunOnWindowThread([&]() -> intptr_t {
        std::shared_ptr<GameWindowState> state = Find(window);
        if (state == nullptr) return 0;
        if (state->sdl != nullptr) SDL_SetWindowTitle(state->sdl, Cp932ToUtf8(title_cp932).c_str());
        return 1;
    }) != 0;
}

// Uses the desktop's own resolution instead of switching the video mode. The flag changes only
// after SDL has agreed, so a failure leaves the old state in force.
bool SetGameWindowFullScreen(WindowHandle window, bool on) {
    return RunOnWindowThread([&]() -> intptr_t {
        std::shared_ptr<GameWindowState> state = Find(window);
        if (state == nullptr || state->sdl == nullptr) return 0;
        if (SDL_SetWindowFullscreen(state->sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return 0;
        if (!on) SDL_SetWindowSize(state->sdl, state->client_width, state->client_height);
        state->full_screen = on;
        RepaintWindow(window);
        return 1;
    }) != 0;
}

bool IsGameWindowFullScreen(WindowHandle window) {
    std::shared_ptr<GameWindowState> state = Find(window);
    return state != nullptr && state->full_screen;
}

// Adds the window's origin to the point in place; without an SDL window the origin is (0, 0) and
// the point stays as it was.
bool GameClientToScreen(WindowHandle window, int* x, int* y) {
    std::shared_ptr<GameWindowState> state = Find(window);
    if (state == nullptr || x == nullptr || y == nullptr) return false;
    int wx = 0;
    int wy = 0;
    if (state->sdl != nullptr) SDL_GetWindowPosition(state->sdl, &wx, &wy);
    *x += wx;
    *y += wy;
    return true;
}

bool StartGameWindowTextInput(WindowHandle window, int caret_x, int caret_y, int caret_width, int caret_height) {
    return RunOnWindowThread([&]() -> intptr_t {
        std::shared_ptr<GameWindowState> state = Find(window);
        if (state == nullptr) return 0;
        // Set before the SDL test, so injected text also reaches a window that has no video.
        state->text_input = true;
        if (state->sdl == nullptr) return 1;
        int left = 0, top = 0, right = 0, bottom = 0;
        // Both corners are mapped, so the rectangle follows the picture's scale: at twice the size
        // with no offset, a 1 x 16 caret at (100, 50) becomes 2 x 32 at (200, 100).
        GameToWindow(window, caret_x, caret_y, &left, &top);
        GameToWindow(window, caret_x + caret_width, caret_y + caret_height, &right, &bottom);
        SDL_Rect rect{left, top, std::max(right - left, 1), std::max(bottom - top, 1)};
        SDL_SetTextInputRect(&rect);
        // Called again while typing is on, this only moves the rectangle that the input method
        // places its candidates by.
        if (!SDL_IsTextInputActive()) SDL_StartTextInput();
        return 1;
    }) != 0;
}

bool StopGameWindowTextInput(WindowHandle window) {
    return RunOnWindowThread([&]() -> intptr_t {
        std::shared_ptr<GameWindowState> state = Find(window);
        if (state == nullptr) return 0;
        // Text events already queued are dropped from here on, since both text handlers test this
        // flag.
        state->text_input = false;
        if (state->sdl != nullptr) SDL_StopTextInput();
        return 1;
    }) != 0;
}

bool IsGameWindowTextInputActive(WindowHandle window) {
    std::shared_ptr<GameWindowState> state = Find(window);
    return state != nullptr && state->text_input;
}

// Starts from the last position an event recorded, and replaces it with the live one only when SDL
// has the pointer over this window.
bool GetGameCursorPosition(WindowHandle window, int* x, int* y) {
    std::shared_ptr<GameWindowState> state = Find(window);
    if (state == nullptr) return false;
    int wx = state->mouse_x;
    int wy = state->mouse_y;
    // The system's pointer is asked on the window thread, where SDL's video calls belong.
    RunOnWindowThread([&]() -> intptr_t {
        if (state->sdl == nullptr || SDL_GetMouseFocus() != state->sdl) return 0;
        int gx = 0;
        int gy = 0;
        int left = 0;
        int top = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(state->sdl, &left, &top);
        // Screen position less window origin: a pointer at (500, 300) over a window at (400, 200)
        // is at (100, 100).
        wx = gx - left;
        wy = gy - top;
        return 1;
    });
    WindowToGame(window, wx, wy, x, y);
    return true;
}

bool WarpGameCursor(WindowHandle window, int x, int y) {
    return RunOnWindowThread([&]() -> intptr_t {
        std::shared_ptr<GameWindowState> state = Find(window);
        if (state == nullptr || state->sdl == nullptr) return 0;
        int wx = 0;
        int wy = 0;
        GameToWindow(window, x, y, &wx, &wy);
        SDL_WarpMouseInWindow(state->sdl, wx, wy);
        // Recorded at once, so a wheel event or a query that comes before the resulting motion
        // event does not use the old position.
        state->mouse_x = wx;
        state->mouse_y = wy;
        return 1;
    }) != 0;
}

bool GameWindowHasFocus(WindowHandle window) {
    std::shared_ptr<GameWindowState> state = Find(window);
    if (state == nullptr || state->sdl == nullptr) return false;
    return (SDL_GetWindowFlags(state->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool MinimizeGameWindow(WindowHandle window) {
    return RunOnWindowThread([&]() -> intptr_t {
        std::shared_ptr<GameWindowState> state = Find(window);
        if (state == nullptr || state->sdl == nullptr) return 0;
        SDL_MinimizeWindow(state->sdl);
        return 1;
    }) != 0;
}

namespace {

// 0 for a window without an SDL window; TargetOf then falls back to the single registered window.
uint32_t SdlIdOf(WindowHandle window) {
    std::shared_ptr<GameWindowState> state = Find(window);
    return state != nullptr ? state->sdl_id : 0;
}

bool Push(SDL_Event& event) { return PushSdlEvent(event); }

}  // namespace

// No modifier flags are filled in, so a combination is made by injecting the modifier's press
// first: Shift down, then F10.
bool InjectKey(WindowHandle window, const char* sdl_key_name, bool down, bool repeat) {
    if (sdl_key_name == nullptr || !IsGameWindow(window)) return false;
    const SDL_Keycode key = SDL_GetKeyFromName(sdl_key_name);
    const SDL_Scancode scancode = SDL_GetScancodeFromName(sdl_key_name);
    // The name may be known as a key or as a scancode. One is enough, and the other is derived
    // from it below.
    if (key == SDLK_UNKNOWN && scancode == SDL_SCANCODE_UNKNOWN) return false;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SdlIdOf(window);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key != SDLK_UNKNOWN ? key : SDL_GetKeyFromScancode(scancode);
    event.key.keysym.scancode = scancode != SDL_SCANCODE_UNKNOWN ? scancode : SDL_GetScancodeFromKey(key);
    return Push(event);
}

// The position is in window pixels, as SDL reports it, and is mapped to game coordinates by the
// handlers.
bool InjectMouseButton(WindowHandle window, int button, bool down, int x, int y, int clicks) {
    if (!IsGameWindow(window)) return false;
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SdlIdOf(window);
    event.button.button = static_cast<uint8_t>(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Clamped to fit SDL's one-byte field; 2 or more makes a press a double click.
    event.button.clicks = static_cast<uint8_t>(std::clamp(clicks, 1, 255));
    event.button.x = x;
    event.button.y = y;
    return Push(event);
}

bool InjectMouseMotion(WindowHandle window, int x, int y) {
    if (!IsGameWindow(window)) return false;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SdlIdOf(window);
    event.motion.x = x;
    event.motion.y = y;
    return Push(event);
}

// Names no window, and OnSdlEvent passes over this event type.
bool InjectQuitRequest() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return Push(event);
}

bool InjectWheel(WindowHandle window, float notches) {
    if (!IsGameWindow(window)) return false;
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SdlIdOf(window);
    // The whole part loses any fraction, so half a notch gives 0 here; the precise field keeps 0.5
    // and the handlers use it.
    event.wheel.y = static_cast<int32_t>(notches);
    event.wheel.preciseY = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return Push(event);
}

bool InjectFocus(WindowHandle window, bool gained) {
    if (!IsGameWindow(window)) return false;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SdlIdOf(window);
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    return Push(event);
}

bool InjectTextInput(WindowHandle window, const char* utf8) {
    if (utf8 == nullptr || !IsGameWindow(window)) return false;
    // Text longer than one event holds comes in several, each cut at a whole character.
    std::string_view rest(utf8);
    // Runs at least once, so an empty text still sends one empty event.
    do {
        size_t take = 0;
        while (take < rest.size()) {
            const size_t next = std::min(Utf8Length(static_cast<uint8_t>(rest[take])), rest.size() - take);
            // Leaves a byte for the terminator. With SDL2's 32-byte buffer, three-byte characters
            // go ten to an event.
            if (take + next >= SDL_TEXTINPUTEVENT_TEXT_SIZE) break;
            take += next;
        }
        if (take == 0 && !rest.empty()) return false;
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SdlIdOf(window);
        // The copy adds no terminator; the zeroed event supplies it.
        rest.substr(0, take).copy(event.text.text, take);
        rest.remove_prefix(take);
        // Pieces pushed before a failure stay queued, so false can mean that part of the text was
        // delivered.
        if (!Push(event)) return false;
    } while (!rest.empty());
    return true;
}

bool InjectTextEditing(WindowHandle window, const char* utf8, int start, int length) {
    if (utf8 == nullptr || !IsGameWindow(window)) return false;
    SDL_Event event{};
    // Strictly less, so the terminator fits in the event's fixed buffer as well.
    if (SDL_strlen(utf8) < SDL_TEXTEDITINGEVENT_TEXT_SIZE) {
        event.type = SDL_TEXTEDITING;
        event.edit.windowID = SdlIdOf(window);
        SDL_strlcpy(event.edit.text, utf8, sizeof event.edit.text);
        event.edit.start = start;
        event.edit.length = length;
        return Push(event);
    }
    // As SDL delivers a long composition: the whole text on the heap, freed once served.
    event.type = SDL_TEXTEDITING_EXT;
    event.editExt.windowID = SdlIdOf(window);
    event.editExt.text = SDL_strdup(utf8);
    event.editExt.start = start;
    event.editExt.length = length;
    if (event.editExt.text == nullptr) return false;
    // A successful push hands the heap string over with the event; only after a failure does it
    // still belong to this function.
    if (Push(event)) return true;
    SDL_free(event.editExt.text);
    return false;
}

// Shows and hides nest as in Win32: after two hides the count is -2, and the cursor returns only
// with the second show, at 0.
int ChangeCursorShowCount(bool show) {
    // The atomic operations return the value before the change, so the step is applied again to
    // get the new count.
    const int count = show ? g_cursor_count.fetch_add(1) + 1 : g_cursor_count.fetch_sub(1) - 1;
    if (WindowSystemHasVideo()) SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return count;
}

int CursorShowCount() { return g_cursor_count.load(); }

}  // namespace mirt::platform
