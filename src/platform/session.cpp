/*
 * Turns down both requests whatever the window, and keeps no state.
 */
#include "platform/session.h"

namespace mirt::platform {

bool RegisterSessionNotification(WindowHandle) { return false; }

bool UnregisterSessionNotification(WindowHandle) { return false; }

}  // namespace mirt::platform
