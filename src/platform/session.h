#pragma once
// User-session lock and unlock notification. This system has no session service yet:
// registration reports that, and the engine runs without session handling (the same
// as a system without the service library).
#include "platform/window_handle.h"

namespace mirt::platform {

// Session events delivered as kMsgSessionChange's wparam, once a service exists.
constexpr unsigned kSessionConsoleConnect = 1;
constexpr unsigned kSessionConsoleDisconnect = 2;
constexpr unsigned kSessionLock = 7;
constexpr unsigned kSessionUnlock = 8;

// Asks for kMsgSessionChange messages at window; false: no session service.
bool RegisterSessionNotification(WindowHandle window);
// Ends the notification; false when none was registered.
bool UnregisterSessionNotification(WindowHandle window);

}  // namespace mirt::platform
