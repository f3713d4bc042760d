#pragma once
// The game window: a real SDL window behind a window object. It is created with the
// game's client size, position, title and style (caption or popup), shown, hidden,
// raised, switched to desktop full screen (the picture scaled with its aspect kept),
// and its SDL events become the window object's messages on the window thread:
//   key down / up      kMsgKeyDown / kMsgKeyUp (kMsgSysKeyDown / kMsgSysKeyUp while Alt
//                      is held) with the virtual-key code as wparam; lparam holds the
//                      repeat count 1, the scancode in bits 16-23, Alt in bit 29, the
//                      previous key state (held: an auto-repeat) in bit 30 and the
//                      transition (key up) in bit 31
//   mouse buttons      kMsgLeftDown/Up, kMsgRightDown/Up, kMsgMiddleDown/Up; lparam is
//                      the game-coordinate client point (x low word, y high word),
//                      wparam the held buttons and keys (1 left, 2 right, 4 Shift,
//                      8 Ctrl, 16 middle)
//   mouse movement     kMsgSetCursor (lparam low word 1: over the client area), then
//                      kMsgMouseMove as for buttons
//   wheel              kMsgWheel: wparam high word the signed delta (120 a notch), low
//                      word the held buttons and keys; lparam the screen point
//   focus              kMsgActivate, wparam 1 active, 0 inactive
//   close box          kMsgClose;  exposure kMsgPaint
//   typed text         while text input runs (StartGameWindowTextInput): kMsgChar per
//                      character, wparam the CP932 code (lead byte << 8 | trail byte,
//                      or the single byte); a character CP932 cannot hold is not sent
//   composition        kMsgImeComposition, lparam a CompositionText* valid while the
//                      message is handled; an empty text ends the composition
// The second press of a double click carries kMouseDoubleClick in wparam.
// Key and button state is kept from the events themselves (not from SDL's state
// functions, which do not see events pushed by tests).
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window.h"

namespace mirt::platform {

// Window styles (the classic bit values the engine keeps).
constexpr uint32_t kStylePopup = 0x80000000u;
constexpr uint32_t kStyleVisible = 0x10000000u;
constexpr uint32_t kStyleCaption = 0x00C00000u;
constexpr uint32_t kStyleSysMenu = 0x00080000u;
constexpr uint32_t kStyleMinimizeBox = 0x00020000u;
constexpr uint32_t kExStyleToolWindow = 0x00000080u;
constexpr uint32_t kExStyleAppWindow = 0x00040000u;

// The lparam of kMsgClose when the system asks the program to end (a signal), not the
// player at the close box (lparam 0): the game ends without asking.
constexpr intptr_t kCloseBySystem = 1;

// Hit-test code of the client area (low word of kMsgSetCursor's lparam).
constexpr intptr_t kHitClient = 1;

// Mouse-message key-state bits.
constexpr uintptr_t kMouseLeft = 0x01;
constexpr uintptr_t kMouseRight = 0x02;
constexpr uintptr_t kMouseShift = 0x04;
constexpr uintptr_t kMouseControl = 0x08;
constexpr uintptr_t kMouseMiddle = 0x10;
constexpr uintptr_t kMouseDoubleClick = 0x8000;  // the press completes a double click

// The input method's text being composed (CP932; characters it cannot hold become '?')
// with its caret as a byte offset into it.
constexpr uint32_t kMsgImeComposition = 0x010F;
struct CompositionText {
    const char* text_cp932 = "";
    int32_t caret = 0;
};

struct GameWindowOptions {
    int x = 0;                 // screen position
    int y = 0;
    int client_width = 640;    // the game's screen size
    int client_height = 480;
    uint32_t style = kStylePopup;
    uint32_t ex_style = 0;
    std::string title_cp932;
    bool opengl = false;       // made for a GL context of the GPU device
};

// Creates the game window (window thread only): a window object with `procedure`,
// which receives kMsgCreate first, tied to an SDL window with a presenter for the
// game's picture. The window starts hidden unless the style has kStyleVisible. Returns
// kNoWindow when not on the window thread or when no window can be made. Destroying
// the window object (DestroyWindowObject) closes the SDL window after the procedure
// has received kMsgDestroy.
WindowHandle CreateGameWindow(const GameWindowOptions& options, WindowProc procedure);
bool IsGameWindow(WindowHandle window);

// Shows the window above the others and gives it the focus, or hides it.
bool ShowGameWindow(WindowHandle window, bool show);
// Screen position of the window.
bool MoveGameWindow(WindowHandle window, int x, int y);
bool GetGameWindowPosition(WindowHandle window, int* x, int* y);
// The size of the window's drawing area in window pixels (the client size, or the
// screen in full screen).
bool GetGameWindowSize(WindowHandle window, int* width, int* height);
// Caption or popup (by kStyleCaption); kStyleVisible shows it.
bool SetGameWindowStyle(WindowHandle window, uint32_t style);
bool SetGameWindowTitle(WindowHandle window, const std::string& title_cp932);
// Desktop full screen (no display-mode change; the picture is scaled) or back to the
// window at its client size.
bool SetGameWindowFullScreen(WindowHandle window, bool on);
bool IsGameWindowFullScreen(WindowHandle window);
// A client point of the window (game coordinates) in screen coordinates.
bool GameClientToScreen(WindowHandle window, int* x, int* y);
// The pointer's place in game coordinates: the system pointer's position relative to the
// window where it can be read, else the last mouse event's.
bool GetGameCursorPosition(WindowHandle window, int* x, int* y);
// Moves the pointer to a point of the window's picture (game coordinates).
bool WarpGameCursor(WindowHandle window, int x, int y);
// Whether the window has the keyboard focus.
bool GameWindowHasFocus(WindowHandle window);
bool MinimizeGameWindow(WindowHandle window);

// Text input through the input method, for a text field over the picture: started, the
// window receives kMsgChar and kMsgImeComposition for what the player types, and the
// input method's candidate window is placed at the caret (a rectangle of the game
// picture). Stopped (the state a window starts in), keys are only keys. Any thread.
bool StartGameWindowTextInput(WindowHandle window, int caret_x, int caret_y, int caret_width, int caret_height);
bool StopGameWindowTextInput(WindowHandle window);
bool IsGameWindowTextInputActive(WindowHandle window);

// What the input method delivers, as the window's text fields take it: typed text in CP932
// with each character CP932 cannot hold left out whole, and a composition in CP932
// (characters it cannot hold become '?') with its caret as a byte offset into it, from
// SDL's start and length in characters.
std::string TypedTextCp932(std::string_view utf8);
std::string CompositionCp932(std::string_view utf8, int start, int length, int32_t* caret);

// --- Input injection (tests and tools) ----------------------------------------------
// Pushes a real SDL event for the game window into SDL's queue; the window thread turns
// it into messages like any other. Keys are named as SDL names them ("Left Ctrl",
// "Return", "Keypad Enter", "Space", "A", "F5", ...). False for an unknown name or when
// SDL refuses the event.
bool InjectKey(WindowHandle window, const char* sdl_key_name, bool down, bool repeat = false);
// Button 1 left, 2 middle, 3 right; the point in window pixels; clicks 2 for the second
// press of a double click.
bool InjectMouseButton(WindowHandle window, int button, bool down, int x, int y, int clicks = 1);
bool InjectMouseMotion(WindowHandle window, int x, int y);
bool InjectWheel(WindowHandle window, float notches);
bool InjectFocus(WindowHandle window, bool gained);
// Committed text and a composition as the input method delivers them (UTF-8); `start` and
// `length` (in characters) mark the part being converted, whose end is the composition's
// caret. Text longer than one SDL event holds comes in several events, a composition that
// long in one extended event (SDL_TEXTEDITING_EXT).
bool InjectTextInput(WindowHandle window, const char* utf8);
bool InjectTextEditing(WindowHandle window, const char* utf8, int start, int length = 0);
// The request to end the program that the system sends (as on SIGTERM).
bool InjectQuitRequest();

// The cursor display count: show adds one, hide subtracts one; the mouse cursor is
// visible while the count is 0 or more. Returns the new count.
int ChangeCursorShowCount(bool show);
int CursorShowCount();

}  // namespace mirt::platform
