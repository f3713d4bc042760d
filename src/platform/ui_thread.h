#pragma once
// Prompts are drawn and answered on the window thread: a prompt asked on another thread
// is carried out there (served like a sent message, also inside nested modal loops)
// while the asking thread waits.
#include <cstdint>
#include <functional>

namespace mirt::platform {

// Runs the task on the window thread and returns its result: at once on the window
// thread, else served there. False (and *result untouched) when there is no window thread
// to run it (before the window system is up or after the message loop has ended).
bool RunUiTask(const std::function<intptr_t()>& task, intptr_t* result);

}  // namespace mirt::platform
