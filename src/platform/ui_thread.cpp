/*
 * Wraps RunOnWindowThread so that a task that returned 0 can be told from one that never ran.
 */
#include "platform/ui_thread.h"

#include "platform/window_events.h"

namespace mirt::platform {

bool RunUiTask(const std::function<intptr_t()>& task, intptr_t* result) {
    bool ran = false;
    intptr_t value = RunOnWindowThread([&]() -> intptr_t {
        ran = true;
        return task();
    });
    if (ran && result != nullptr) *result = value;
    return ran;
}

}  // namespace mirt::platform
