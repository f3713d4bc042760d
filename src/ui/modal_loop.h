#pragma once
// The modal loop of a prompt drawn inside a window: while it runs, the window thread
// keeps serving sends, posts, timers and SDL events (so the script thread may still ask
// questions, which open above it, and the frame thread keeps presenting), and the
// window's input goes to the prompt first. The loop never takes an engine lock.
#include <cstdint>

#include "platform/clock.h"
#include "platform/window_handle.h"
#include "ui/input_router.h"

namespace mirt::ui {

class ModalElement : public InputTarget {
public:
    // True once the prompt has its answer.
    virtual bool Done() const = 0;
    // Milliseconds from now until the prompt wants OnDeadline (kWaitInfinite: never).
    virtual uint32_t MsUntilDeadline(uint32_t now) const {
        (void)now;
        return platform::kWaitInfinite;
    }
    virtual void OnDeadline(uint32_t now) { (void)now; }
    // Called after each piece of work the loop served (a posted change may need drawing).
    virtual void AfterServe() {}
    // The window went away or the program is ending: end without an answer.
    virtual void Cancel() = 0;
};

// Runs the element on the window thread until it is done, its window goes or a quit is
// pending (which stays pending for the outer loop). The element is the window's top input
// target meanwhile. Returns the number of modal prompts that were open around it (0 for
// the outermost), which is also what RunModalDepth gives while it runs.
int RunModal(platform::WindowHandle window, ModalElement& element);
// How many modal prompts are running in the window now.
int ModalDepth(platform::WindowHandle window);
// The overlay layer of a new modal prompt in the window: above every open one.
int NextModalLayer(platform::WindowHandle window);

}  // namespace mirt::ui
