#include "ui/modal_loop.h"

#include <map>

#include "platform/game_window.h"
#include "platform/window.h"
#include "ui/overlay.h"

namespace mirt::ui {

namespace {

std::map<platform::WindowHandle, int>& Depths() {
    static auto* depths = new std::map<platform::WindowHandle, int>;
    return *depths;
}

}  // namespace

int ModalDepth(platform::WindowHandle window) {
    const auto found = Depths().find(window);
    return found == Depths().end() ? 0 : found->second;
}

int NextModalLayer(platform::WindowHandle window) { return kOverlayLayerModal + ModalDepth(window); }

int RunModal(platform::WindowHandle window, ModalElement& element) {
    const int depth = ModalDepth(window);
    ++Depths()[window];
    // The player needs the pointer for what is asked.
    while (platform::CursorShowCount() < 0) platform::ChangeCursorShowCount(true);
    const bool captured = PushInputTarget(window, &element);
    for (;;) {
        if (element.Done()) break;
        if (!captured || !platform::IsWindowObject(window) || !platform::PumpPendingMessages()) {
            element.Cancel();
            break;
        }
        if (element.Done()) break;
        const uint32_t now = platform::TickCount();
        const uint32_t wait = element.MsUntilDeadline(now);
        if (wait == 0) {
            element.OnDeadline(now);
            continue;
        }
        // Serve until the prompt is done or its next deadline comes; input that sets an
        // earlier deadline (the pointer resting on a sub-menu) ends the wait early.
        const auto deadline_due = [&] {
            const uint32_t at = platform::TickCount();
            const uint32_t elapsed = at - now;
            const uint32_t next = element.MsUntilDeadline(at);
            if (next == 0) return true;
            return wait != platform::kWaitInfinite ? elapsed >= wait || next < wait - elapsed
                                                   : next != platform::kWaitInfinite;
        };
        // Only served work (input, sends, posts) changes the prompt: no looking in between.
        platform::PumpMessagesUntil(
            [&] {
                element.AfterServe();
                return element.Done() || !platform::IsWindowObject(window) || deadline_due();
            },
            wait, platform::kWaitInfinite);
        if (!element.Done() && element.MsUntilDeadline(platform::TickCount()) == 0)
            element.OnDeadline(platform::TickCount());
    }
    RemoveInputTarget(window, &element);
    if (--Depths()[window] <= 0) Depths().erase(window);
    return depth;
}

}  // namespace mirt::ui
