/*
 * Runs one stored procedure on a worker thread and ends it by a polled flag and a bounded wait.
 */
#include "shell/thread_object.h"

namespace mirt {

namespace {
constexpr uint32_t kExitWaitMs = 1000;
}

ThreadObject::~ThreadObject() {
    RequestStop();
    if (thread_.HasThread()) {
        thread_.Join(kExitWaitMs);
        thread_.Close();
    }
}

bool ThreadObject::Start() {
    if (!procedure_ || thread_.IsAlive()) return false;
    // Cleared before the thread exists; otherwise a restarted procedure would see the previous
    // stop request.
    stop_.store(false, std::memory_order_relaxed);
    return thread_.Start([this]() { return procedure_(*this); });
}

bool ThreadObject::StartWith(Procedure procedure) {
    // Checked before the assignment, since a running thread is still executing procedure_.
    if (thread_.IsAlive()) return false;
    procedure_ = std::move(procedure);
    return Start();
}

uint32_t ThreadObject::Stop(uint32_t timeout_ms) {
    RequestStop();
    if (!thread_.HasThread()) return platform::kWaitNoThread;
    WakeForStop();
    return thread_.Join(timeout_ms);
}

}  // namespace mirt
