/*
 * Carries out work for other threads on the thread that runs the host window's messages.
 * ApplicationWindowProc receives each message and passes it to the object concerned, found through
 * the ProcessObjects reference bound in when the window is created, so those objects must outlive
 * the window. Session messages take a longer path: SessionPauseState decides whether an event
 * pauses or resumes, and HandleSessionChange applies that to the CD and the voices.
 */
#include "app/host_window.h"

#include "graphics/window/window_base.h"
#include "platform/session.h"
#include "graphics/window/main_window.h"
#include "media/cd_player.h"
#include "media/movie_player.h"
#include "script/engine_state.h"
#include "shell/already_data.h"
#include "app/process_objects.h"
#include "shell/system_data.h"
#include "shell/system_config.h"
#include "sound/session_pause.h"

namespace mirt {

// Pauses are not counted, so overlapping events give one pause and one resume. Disconnect, lock,
// connect, unlock returns kPause, kNone, kResume, kNone: the connect already cleared paused_, and
// the unlock finds nothing to resume.
SessionPauseState::Action SessionPauseState::OnSessionEvent(uintptr_t event) {
    switch (event) {
        case platform::kSessionConsoleDisconnect:
            // Set before the paused_ test, so a disconnect that follows a lock is still recorded.
            // An unlock then returns kNone, and the resume waits for the connect.
            disconnected_ = 1;
            [[fallthrough]];
        case platform::kSessionLock:
            if (paused_ != 0) return Action::kNone;
            paused_ = 1;
            return Action::kPause;
        case platform::kSessionConsoleConnect:
            disconnected_ = 0;
            if (paused_ != 1) return Action::kNone;
            paused_ = 0;
            return Action::kResume;
        case platform::kSessionUnlock:
            if (disconnected_ != 0 || paused_ != 1) return Action::kNone;
            paused_ = 0;
            return Action::kResume;
        default:
            return Action::kNone;
    }
}

namespace {

// The engine pointer is loaded once, so the null test and the use see the same value.
void HandleSessionChange(ProcessObjects& objects, uintptr_t event) {
    // The voices are those of the running engine; before the first run there are none.
    EngineState* engine = objects.main_window().engine.load();
    switch (objects.session_state().OnSessionEvent(event)) {
        case SessionPauseState::Action::kPause: {
            CdPlayer& cd = objects.cd_player();
            const int32_t track = cd.requested_track();
            // Stored even when it is 0, which overwrites the track of an earlier pause; otherwise
            // the next resume would start that old track.
            objects.session_state().set_remembered_cd_track(track);
            if (engine != nullptr) PauseVoicesForSession(engine->sound);
            if (track != 0) cd.Stop();
            break;
        }
        case SessionPauseState::Action::kResume: {
            CdPlayer& cd = objects.cd_player();
            const int32_t track = objects.session_state().remembered_cd_track();
            // Only the track number is kept over the pause; the play mode is read at the time of
            // the resume.
            if (track != 0) cd.Play(track, cd.GetPlayMode());
            if (engine != nullptr) ResumeVoicesAfterSession(engine->sound, objects.config().silent_sound_list);
            break;
        }
        case SessionPauseState::Action::kNone:
            break;
    }
}

}  // namespace

// The result is the answer to the request: 1 or 0 tells whether a data file was written, while
// create and destroy give 0 whatever happened.
intptr_t ApplicationWindowProc(ProcessObjects& objects, platform::WindowHandle window, uint32_t message,
                               uintptr_t wparam, intptr_t lparam) {
    switch (message) {
        case kHostCreateWindow:
            // Windows are made and destroyed on the thread that runs their messages.
            if (auto* object = reinterpret_cast<WindowBase*>(lparam)) object->Create();
            return 0;
        case kHostDestroyWindow:
            if (auto* object = reinterpret_cast<WindowBase*>(lparam)) object->Destroy();
            return 0;
        case kHostWriteSystemData:
            return objects.system_data().Write() ? 1 : 0;
        case kHostWriteAlreadyData:
            return objects.already_data().Write() ? 1 : 0;
        case platform::kMsgDestroy:
            // Posted by the script thread when the engine has ended; the loop ends
            // whatever the writes gave.
            objects.system_data().Write();
            objects.already_data().Write();
            // Set after both writes and before the quit, so the flag is already up when the
            // message loop ends.
            objects.config().host_destroyed = 1;
            platform::PostQuit(0);
            return 0;
        case kHostMovieSystemStart:
            // The playback graph lives on the window thread.
            objects.movie_player().SystemStart();
            return platform::DefaultWindowProc(window, message, wparam, lparam);
        case kHostMovieSystemStop:
            objects.movie_player().SystemStop();
            return platform::DefaultWindowProc(window, message, wparam, lparam);
        case platform::kMsgSessionChange:
            HandleSessionChange(objects, wparam);
            return platform::DefaultWindowProc(window, message, wparam, lparam);
        default:
            return platform::DefaultWindowProc(window, message, wparam, lparam);
    }
}

platform::WindowHandle CreateApplicationWindow(ProcessObjects& objects) {
    const platform::WindowHandle window = platform::CreateWindowObject(
        [&objects](platform::WindowHandle w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
            return ApplicationWindowProc(objects, w, message, wparam, lparam);
        });
    if (window == platform::kNoWindow) return platform::kNoWindow;
    // Reached only with a valid handle; after a failure the configuration keeps its former value.
    objects.config().host_window = window;
    return window;
}

bool RegisterSessionNotification(platform::WindowHandle host_window) {
    // Without a session service the game runs without session handling.
    platform::RegisterSessionNotification(host_window);
    return true;
}

bool UnregisterSessionNotification(platform::WindowHandle host_window) {
    platform::UnregisterSessionNotification(host_window);
    return true;
}

}  // namespace mirt
