#pragma once
// The hidden host window of the window thread. Other threads send it requests to have
// work done on the window thread: create or destroy a window object, start or stop the
// movie system, write System.dat or Already.dat. The script thread posts it
// kMsgDestroy when the engine has ended, which writes both files and ends the message
// loop. It also follows the user-session lock and unlock events.
#include <cstdint>

#include "platform/window.h"
#include "shell/host_messages.h"

namespace mirt {

class ProcessObjects;

// The session state of the process: whether the console session is disconnected and
// whether sound and the CD are paused for a locked or disconnected session.
class SessionPauseState {
public:
    enum class Action { kNone, kPause, kResume };

    // Takes one session event (the wparam of kMsgSessionChange) and says what to do:
    // a disconnect or a lock pauses once; a connect resumes; an unlock resumes only
    // when the console is connected; other events change nothing.
    Action OnSessionEvent(uintptr_t event);

    bool disconnected() const { return disconnected_ != 0; }
    bool paused() const { return paused_ != 0; }
    // The CD track that was requested when the session paused (0: none).
    int32_t remembered_cd_track() const { return remembered_cd_track_; }
    void set_remembered_cd_track(int32_t track) { remembered_cd_track_ = track; }

private:
    uint8_t disconnected_ = 0;
    uint8_t paused_ = 0;
    int32_t remembered_cd_track_ = 0;
};

// Creates the host window (a window object that is never shown) and stores its handle
// in the configuration. kNoWindow when it cannot be made.
platform::WindowHandle CreateApplicationWindow(ProcessObjects& objects);

// The host window's procedure.
intptr_t ApplicationWindowProc(ProcessObjects& objects, platform::WindowHandle window, uint32_t message,
                               uintptr_t wparam, intptr_t lparam);

// Session notification for the host window; a system without a session service is
// no error. Both return true.
bool RegisterSessionNotification(platform::WindowHandle host_window);
bool UnregisterSessionNotification(platform::WindowHandle host_window);

}  // namespace mirt
