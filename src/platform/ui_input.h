#pragma once
// Input capture of a game window for what we draw inside it (menus, boxes, dialogs, the
// file chooser, the text-entry box). While a handler is set, each input event of the
// window is offered to it first, on the window thread; an event it takes never becomes a
// message of the window, one it leaves goes on as usual. Window events (exposure, focus,
// size) always reach the window as well; the close box is offered as kClose first.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/window_handle.h"

namespace mirt::platform {

constexpr uint32_t kUiShift = 1;
constexpr uint32_t kUiControl = 2;
constexpr uint32_t kUiAlt = 4;

struct UiInput {
    enum class Kind {
        kKeyDown,     // vk, repeat, modifiers
        kKeyUp,       // vk, modifiers
        kText,        // text_utf8: committed text of the input method or keyboard
        kTextEditing, // text_utf8: the input method's composition (empty when it ends),
                      // edit_start, edit_length: the part being converted (characters)
        kMouseMove,   // x, y
        kButtonDown,  // button, x, y, clicks
        kButtonUp,    // button, x, y
        kWheel,       // wheel (notches x 120, up positive), x, y
        kClose,       // the window's close box
        kFocusLost,   // the window lost the keyboard
    };
    Kind kind = Kind::kKeyDown;
    int vk = 0;
    bool repeat = false;
    uint32_t modifiers = 0;
    int x = 0;  // game coordinates of the window's picture
    int y = 0;
    int button = 0;  // 1 left, 2 middle, 3 right
    int clicks = 1;
    int wheel = 0;
    std::string text_utf8;
    int edit_start = 0;
    int edit_length = 0;
};

// True when the handler took the event.
using UiInputHandler = std::function<bool(const UiInput&)>;

// Sets (or with an empty handler removes) the window's capture; false for a window that
// is not a game window. Window thread.
bool SetUiInputCapture(WindowHandle window, UiInputHandler handler);

}  // namespace mirt::platform
