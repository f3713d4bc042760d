/*
 * Keeps a stack of input targets for each window and offers a captured event to them from the
 * newest down until one takes it. The first push on a window installs the capture and the removal
 * of the last target clears it, so an entry in the map goes with a capture in force.
 */
#include "ui/input_router.h"

#include <algorithm>
#include <map>
#include <vector>

namespace mirt::ui {

namespace {

std::map<platform::WindowHandle, std::vector<InputTarget*>>& Stacks() {
    static auto* stacks = new std::map<platform::WindowHandle, std::vector<InputTarget*>>;
    return *stacks;
}

}  // namespace

bool DispatchInput(platform::WindowHandle window, const platform::UiInput& input) {
    const auto found = Stacks().find(window);
    if (found == Stacks().end()) return false;
    // A copy: a target may push or remove targets while it handles the event.
    const std::vector<InputTarget*> targets = found->second;
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        const auto now = Stacks().find(window);
        if (now == Stacks().end()) return false;
        // The copy may still name a target that an earlier handler removed or even destroyed, so
        // its address is looked up again before it is called.
        if (std::find(now->second.begin(), now->second.end(), *it) == now->second.end()) continue;
        if ((*it)->OnInput(input)) return true;
    }
    return false;
}

bool PushInputTarget(platform::WindowHandle window, InputTarget* target) {
    auto& stack = Stacks()[window];
    if (stack.empty()) {
        const bool captured = platform::SetUiInputCapture(
            window, [window](const platform::UiInput& input) { return DispatchInput(window, input); });
        if (!captured) {
            // Stacks()[window] has just made an empty entry; dropping it makes the next push try
            // the capture again.
            Stacks().erase(window);
            return false;
        }
    }
    // Pushing a target already in the stack moves it to the top, so it gets an event once.
    stack.erase(std::remove(stack.begin(), stack.end(), target), stack.end());
    stack.push_back(target);
    return true;
}

void RemoveInputTarget(platform::WindowHandle window, InputTarget* target) {
    const auto found = Stacks().find(window);
    if (found == Stacks().end()) return;
    auto& stack = found->second;
    stack.erase(std::remove(stack.begin(), stack.end(), target), stack.end());
    if (stack.empty()) {
        platform::SetUiInputCapture(window, {});
        Stacks().erase(found);
    }
}

}  // namespace mirt::ui
