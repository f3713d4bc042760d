#pragma once
// The window thread, window objects and messages.
//
// Window objects are message targets with a procedure; they all belong to the window
// thread (the thread that called InitWindowSystem), which runs RunMessageLoop. Any
// thread may send (blocking, returns the procedure's result) or post (queued) messages.
// A send to a destroyed window, or from another thread after the loop has ended,
// returns 0 at once. Sent messages are served before posted ones, and also inside
// nested modal loops (PumpMessagesUntil). SDL events are taken on the window thread
// and handed to the listeners of platform/window_events.h.
#include <cstdint>
#include <functional>

#include "platform/clock.h"
#include "platform/window_handle.h"

namespace mirt::platform {

// Message numbers (the classic values; engine code and saved data rely on them).
constexpr uint32_t kMsgCreate = 0x0001;
constexpr uint32_t kMsgDestroy = 0x0002;
constexpr uint32_t kMsgMove = 0x0003;
constexpr uint32_t kMsgActivate = 0x0006;
constexpr uint32_t kMsgPaint = 0x000F;
constexpr uint32_t kMsgClose = 0x0010;
constexpr uint32_t kMsgQuit = 0x0012;
constexpr uint32_t kMsgSetCursor = 0x0020;
constexpr uint32_t kMsgContextMenu = 0x007B;
constexpr uint32_t kMsgKeyDown = 0x0100;
constexpr uint32_t kMsgKeyUp = 0x0101;
constexpr uint32_t kMsgChar = 0x0102;
constexpr uint32_t kMsgSysKeyDown = 0x0104;  // key messages while Alt is held
constexpr uint32_t kMsgSysKeyUp = 0x0105;
constexpr uint32_t kMsgCommand = 0x0111;
constexpr uint32_t kMsgTimer = 0x0113;
constexpr uint32_t kMsgMouseMove = 0x0200;
constexpr uint32_t kMsgLeftDown = 0x0201;
constexpr uint32_t kMsgLeftUp = 0x0202;
constexpr uint32_t kMsgRightDown = 0x0204;
constexpr uint32_t kMsgRightUp = 0x0205;
constexpr uint32_t kMsgMiddleDown = 0x0207;
constexpr uint32_t kMsgMiddleUp = 0x0208;
constexpr uint32_t kMsgWheel = 0x020A;
constexpr uint32_t kMsgEnterMenuLoop = 0x0211;
constexpr uint32_t kMsgExitMenuLoop = 0x0212;
constexpr uint32_t kMsgSessionChange = 0x02B1;
constexpr uint32_t kMsgApp = 0x8000;  // application messages: kMsgApp + 1 ... + 17

// A window procedure: (window, message, wparam, lparam) -> result.
using WindowProc = std::function<intptr_t(WindowHandle, uint32_t, uintptr_t, intptr_t)>;

// Makes the calling thread the window thread, initialises SDL video and events on it
// (SDL_Init) and resets the message state (a new loop may run). Returns false only when
// SDL cannot be initialised at all; messages still work then, without SDL events.
bool InitWindowSystem();
// Forgets every remaining window object (without calling its procedure: the objects
// behind it may be gone at this point), releases waiting senders and quits SDL
// video. Call on the window thread after the loop has ended.
void ShutdownWindowSystem();
// True when SDL video is up (InitWindowSystem succeeded).
bool WindowSystemHasVideo();
// True for the names of SDL's video drivers that show nothing (dummy, offscreen).
bool IsHeadlessVideoDriver(const char* name);
// The display the environment names (DISPLAY, else WAYLAND_DISPLAY), or null.
const char* NamedDisplay();
// True on the window thread.
bool IsWindowThread();

// Creates a window object with the given procedure (any thread). Its procedure first
// receives kMsgCreate (on the window thread). Returns its handle (never 0).
WindowHandle CreateWindowObject(WindowProc procedure);
// Destroys a window object: its procedure receives kMsgDestroy, then the handle is
// dead (later sends return 0, posts are dropped). Runs on the window thread (a call
// from another thread is sent there). False when the handle is not a live window.
bool DestroyWindowObject(WindowHandle window);
bool IsWindowObject(WindowHandle window);

// Sends a message and waits for the procedure's result. Called on the window thread
// the procedure runs at once; from another thread the window thread serves it.
// Returns 0 for a dead window or when the loop has ended.
intptr_t SendToWindow(WindowHandle window, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Queues a message for the window; false when the window is dead or the loop ended.
bool PostToWindow(WindowHandle window, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Asks the message loop to end with the given code (any thread). The loop ends once
// the messages already posted have been served.
void PostQuit(int code);

// The default handling of a message: kMsgClose destroys the window; everything else
// returns 0.
intptr_t DefaultWindowProc(WindowHandle window, uint32_t msg, uintptr_t wparam, intptr_t lparam);

// Runs the message loop on the window thread until PostQuit; returns the quit code.
// Afterwards sends from other threads return 0 at once (also those still waiting).
int RunMessageLoop();
// A nested modal loop on the window thread (on another thread it only waits for
// done()): serves sends, posts and SDL events until done() is true
// (checked after each served item and at least every `recheck_ms`; kWaitInfinite when
// only served work can make it true), the time-out elapses or a quit is posted (which
// is left for the outer loop). True when done() became true.
bool PumpMessagesUntil(const std::function<bool()>& done, uint32_t timeout_ms = kWaitInfinite,
                       uint32_t recheck_ms = 10);
// Serves everything pending now without waiting; false when a quit is pending.
bool PumpPendingMessages();

// A periodic timer: every interval_ms the window receives kMsgTimer with wparam = id
// (posted). Setting an existing id restarts it. False for a dead window.
bool SetWindowTimer(WindowHandle window, uintptr_t id, uint32_t interval_ms);
bool KillWindowTimer(WindowHandle window, uintptr_t id);

}  // namespace mirt::platform
