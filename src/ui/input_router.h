#pragma once
// Input of a window for what we draw inside it. Targets are stacked per window: each
// input event goes to the top target first and on down while none takes it; an event no
// target takes becomes the window's message as usual. Modal prompts push themselves on
// top while they run; the text-entry box stays beneath them. Window thread only.
#include "platform/ui_input.h"
#include "platform/window_handle.h"

namespace mirt::ui {

class InputTarget {
public:
    virtual ~InputTarget() = default;
    // True when the target took the event.
    virtual bool OnInput(const platform::UiInput& input) = 0;
};

// Puts a target on top of the window's stack; false when the window cannot capture.
bool PushInputTarget(platform::WindowHandle window, InputTarget* target);
// Takes a target out wherever it is in the stack (it sees no event afterwards).
void RemoveInputTarget(platform::WindowHandle window, InputTarget* target);
// Hands an event to the window's targets as the capture does (tests and tools).
bool DispatchInput(platform::WindowHandle window, const platform::UiInput& input);

}  // namespace mirt::ui
