/*
 * Shows a movie by splitting the work between two threads. The script thread renders the file,
 * waits in short slices and fades the sound, while the window thread handles the hook's messages
 * and makes or frees the graph. They meet in atomics: the hook clears running_ to end the wait,
 * sets aborted_ when the window goes, and notes the mouse position so that the wait loop can bring
 * back a hidden cursor.
 */
#include "media/movie_player.h"

#include <algorithm>
#include <cmath>

#include "graphics/window/window_base.h"
#include "platform/audio_mixer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/movie.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "shell/host_messages.h"
#include "shell/system_config.h"

namespace mirt {

namespace {

constexpr uint32_t kMsgSize = 0x0005;
constexpr int kStartPolls = 10;
constexpr uint32_t kStartPollMs = 100;
constexpr uint32_t kWaitSliceMs = 100;
constexpr int kFadeSteps = 10;
constexpr uint32_t kFadeStepMs = 50;
// Names of 260 characters or more do not fit the name buffer of the playback graph.
constexpr size_t kMaxNameCharacters = 259;
constexpr char kDecoderErrorText[] = "DirectShow VideoDecoderError";
constexpr char kDecoderErrorCaption[] = "Error";

std::atomic<MoviePlayer*> g_movie_player{nullptr};

bool IsHookOf(const WindowBase& window, const WindowMessageHook* hook) {
    for (int i = 0; i < kHookSlots; ++i)
        if (window.hook_slot(i) == hook) return true;
    return false;
}

// The low word is read as signed, so 0xFFFF gives -1, not 65535, for a point just left of the
// client area.
int32_t PointX(intptr_t lparam) { return static_cast<int16_t>(lparam & 0xFFFF); }
int32_t PointY(intptr_t lparam) { return static_cast<int16_t>((lparam >> 16) & 0xFFFF); }

}  // namespace

// The result is truncated toward zero, then clamped. Volume 100 gives 100 * 10 - 10000 = -9000 on
// the linear scale but 2 * 3333.33 - 10000 = -3333 on the logarithmic one; 1000 gives 0 on both.
// Zero and below return first, since log10 has no finite value there.
int32_t MovieAttenuation(int32_t volume, bool logarithmic) {
    if (volume <= 0) return platform::kVolumeSilent;
    const double v = static_cast<double>(volume);
    const double attenuation = logarithmic ? std::log10(v) * (10000.0 / 3.0) - 10000.0 : v * 10.0 - 10000.0;
    return std::clamp(static_cast<int32_t>(std::trunc(attenuation)), platform::kVolumeSilent, platform::kVolumeFull);
}

MoviePlayer* TheMoviePlayer() { return g_movie_player.load(); }
void SetTheMoviePlayer(MoviePlayer* player) { g_movie_player.store(player); }

MoviePlayer::MoviePlayer(platform::AudioMixer& mixer) : WindowMessageHook(kHookMoviePlayer), mixer_(mixer) {}

MoviePlayer::~MoviePlayer() { SystemStop(); }

bool MoviePlayer::SystemStart() {
    // Without this the store below would lose the pointer to a live graph.
    SystemStop();
    graph_.store(new platform::MovieGraph(mixer_));
    return true;
}

bool MoviePlayer::SystemStop() {
    // The pointer is swapped for null before the delete, so a second stop deletes null, which does
    // nothing.
    delete graph_.exchange(nullptr);
    return true;
}

// Does not free the graph: PlayFile may still be using it on the script thread, and leaves its
// wait loop once running_ is 0.
void MoviePlayer::EndAtOnce() {
    if (platform::MovieGraph* graph = graph_.load()) graph->Stop();
    running_.store(0);
}

void MoviePlayer::HandleMessage(platform::WindowHandle, uint32_t msg, uintptr_t, intptr_t lparam) {
    switch (msg) {
        case platform::kMsgKeyDown:
        case platform::kMsgLeftDown:
            // Only the flag changes here; the wait loop sees it after its current slice of at most
            // 100 ms.
            if (skippable_.load() != 0) running_.store(0);
            break;
        case platform::kMsgMouseMove:
            mouse_x_.store(PointX(lparam));
            mouse_y_.store(PointY(lparam));
            break;
        case platform::kMsgDestroy:
            // The window's end, or the menu ending a wait: stop now, never wait here.
            EndAtOnce();
            break;
        case kMsgHookRemoved:
            // The window removes its hooks: it is being destroyed.
            EndAtOnce();
            aborted_.store(1);
            break;
        case platform::kMsgMove:
        case kMsgSize:
            // The pictures always cover the client area: nothing to move.
            break;
        default:
            break;
    }
}

bool MoviePlayer::Play(WindowBase& window, const std::string& file_cp932, bool skippable) {
    const SystemConfig* config = window.config();
    const platform::WindowHandle host = config != nullptr ? config->host_window : platform::kNoWindow;
    platform::SendToWindow(host, kHostMovieSystemStart, 0, 0);
    const uint8_t cursor_hidden = window.cursor_hidden.load();
    // Reset before the hook goes in, so that an abort arriving during the movie is not wiped out.
    aborted_.store(0);
    window.AddHook(this);
    const bool result = PlayFile(window, file_cp932, skippable);
    // Aborted: the window is gone (or going) and took the hook with it.
    const bool aborted = aborted_.load() != 0 || window.destroyed.load() != 0 || !IsHookOf(window, this);
    if (!aborted) {
        window.RemoveHook(this);
        platform::SendToWindow(host, kHostMovieSystemStop, 0, 0);
    }
    window.cursor_hidden.store(cursor_hidden);
    return result;
}

bool MoviePlayer::PlayFile(WindowBase& window, const std::string& file_cp932, bool skippable) {
    skippable_.store(skippable ? 1 : 0);
    platform::MovieGraph* graph = graph_.load();
    // Without a graph the movie counts as played: true, and no message box.
    if (graph == nullptr) return true;
    const platform::WindowHandle handle = window.window.load();
    const bool cursor_was_visible = window.cursor_hidden.load() == 0;
    const SystemConfig* config = window.config();
    bool result = true;
    bool last_call_ok = false;

    const std::optional<std::string> path =
        platform::Cp932ToUtf32(file_cp932).size() <= kMaxNameCharacters ? platform::ResolveGameFile(file_cp932)
                                                                         : std::nullopt;
    // Each step runs only if the one before it succeeded; a name that is too long fails like a
    // missing file.
    if (!path || !graph->RenderFile(*path) || !graph->SetOwner(handle) ||
        !graph->SetWindowPosition(0, 0, window.client_width, window.client_height)) {
        result = false;
    } else {
        const bool logarithmic = config != nullptr && config->movie_volume_log_scale != 0;
        const int32_t volume = volume_.load();
        graph->PutVolume(MovieAttenuation(volume, logarithmic));
        graph->SeekToStart();
        graph->Run();
        for (int i = 0; i < kStartPolls; ++i) {
            platform::SleepMs(kStartPollMs);
            int64_t position = 0;
            // Leaves early once the position is past 1 or cannot be read. With the extra sleep
            // below, the sleeps before the picture is shown add up to between 200 and 1100 ms.
            if (!graph->GetCurrentPosition(&position) || position > 1) break;
        }
        platform::SleepMs(kStartPollMs);
        graph->SetVisible(true);

        if (cursor_was_visible) platform::SendToWindow(handle, kMsgCursorHide, 0, 0);
        // The cursor comes back at the first difference from this position, and cursor_shown keeps
        // the message from being sent again.
        const int32_t noted_x = mouse_x_.load();
        const int32_t noted_y = mouse_y_.load();
        bool cursor_shown = false;
        running_.store(1);
        while (graph->WaitForCompletion(kWaitSliceMs) == platform::MovieWaitResult::kTimedOut) {
            if (cursor_was_visible && !cursor_shown && (mouse_x_.load() != noted_x || mouse_y_.load() != noted_y)) {
                platform::SendToWindow(handle, kMsgCursorShow, 0, 0);
                cursor_shown = true;
            }
            if (running_.load() == 0) break;
        }
        // The sound fades out, whatever ended the movie.
        for (int k = kFadeSteps; k >= 1; --k) {
            // Volume 1000 steps through 0, -1000 and so on down to -9000; volume 500 runs from
            // -5000 to -9500. Full silence is set after the loop.
            graph->PutVolume(static_cast<int32_t>(std::trunc(volume * k - 10000.0)));
            platform::SleepMs(kFadeStepMs);
        }
        graph->PutVolume(platform::kVolumeSilent);
        graph->Pause();
        running_.store(0);
        last_call_ok = graph->SetVisible(false);
    }
    // Sent after a failure too, so that the cursor state from entry is asked for on both paths.
    platform::SendToWindow(handle, cursor_was_visible ? kMsgCursorShow : kMsgCursorHide, 0, 0);
    // last_call_ok is also false when only the final hide failed: the box then appears although
    // the result stays true.
    if (!result || !last_call_ok) {
        platform::Prompts().MessageBox(config != nullptr ? config->host_window : platform::kNoWindow,
                                       kDecoderErrorText, kDecoderErrorCaption, platform::kBoxIconExclamation);
    }
    return result;
}

}  // namespace mirt
