#pragma once
// A control the game window holds over its picture (the text-entry box). It lives on the
// window thread: made, replaced and destroyed there, and it sees every message of the
// window before the window's own handling does.
#include <cstdint>

#include "platform/window_handle.h"

namespace mirt {

class WindowChildControl {
public:
    virtual ~WindowChildControl() = default;
    // True when the message is the control's alone: the window does nothing more with
    // it. False lets the window handle it as well (after the control).
    virtual bool HandleWindowMessage(platform::WindowHandle window, uint32_t msg, uintptr_t wparam,
                                     intptr_t lparam) = 0;
};

}  // namespace mirt
