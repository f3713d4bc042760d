#include "platform/window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/window_events.h"

namespace mirt::platform {

namespace {

struct WindowRecord {
    WindowProc procedure;
    bool destroying = false;
};

// A task handed to the window thread by another thread; the sender waits for done.
struct SendRequest {
    const std::function<intptr_t()>* task = nullptr;
    intptr_t result = 0;
    bool done = false;
};

struct PostedMessage {
    WindowHandle window;
    uint32_t msg;
    uintptr_t wparam;
    intptr_t lparam;
};

struct Timer {
    WindowHandle window;
    uintptr_t id;
    uint32_t interval;
    uint32_t due;  // TickCount value
};

// The state of the window thread and its windows. One process-wide object, created on
// first use and never destroyed (threads may still send while the process ends).
struct WindowSystem {
    std::mutex mutex;
    std::condition_variable work;       // wakes the window thread when SDL is not up
    std::condition_variable send_done;  // wakes senders
    std::unordered_map<WindowHandle, std::shared_ptr<WindowRecord>> windows;
    WindowHandle next_handle = 1;
    std::deque<SendRequest*> sends;
    std::deque<PostedMessage> posts;
    std::vector<Timer> timers;
    bool quit_pending = false;
    int quit_code = 0;
    bool loop_ended = false;
    bool has_window_thread = false;
    std::atomic<std::thread::id> window_thread{};
    std::atomic<bool> sdl_video{false};
    // SDL's driver waits for events itself (a display connection it can block on); other
    // drivers (dummy, offscreen) are waited for on `work`, and looked at now and then.
    std::atomic<bool> sdl_blocks{false};
    std::atomic<bool> wake_pending{false};
    bool sdl_event_pushed = false;  // an event was pushed since the window thread last looked
    Uint32 wake_event = 0;

    std::mutex listeners_mutex;
    std::vector<std::pair<uint32_t, std::shared_ptr<SdlEventListener>>> listeners;
    uint32_t next_listener = 1;
    std::unordered_map<WindowHandle, SDL_Window*> sdl_windows;
};

WindowSystem& System() {
    static WindowSystem* system = new WindowSystem;
    return *system;
}

// How often the window thread looks at SDL's queue when SDL's driver cannot wake it:
// for what SDL queues by itself (the end request of a signal among it).
constexpr uint32_t kUnwakeableSdlLookMs = 100;

// Called with the mutex held.
void WakeWindowThreadLocked(WindowSystem& s) {
    s.work.notify_all();
    if (s.sdl_blocks.load() && !s.wake_pending.exchange(true)) {
        SDL_Event e{};
        e.type = s.wake_event;
        SDL_PushEvent(&e);
    }
}

// Drivers whose event wait blocks on the display connection and is woken by pushed events.
bool DriverWaitsForEvents() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && (SDL_strcmp(driver, "x11") == 0 || SDL_strcmp(driver, "wayland") == 0);
}

std::shared_ptr<WindowRecord> FindWindow(WindowHandle window) {
    WindowSystem& s = System();
    std::lock_guard lock(s.mutex);
    const auto it = s.windows.find(window);
    return it == s.windows.end() ? nullptr : it->second;
}

intptr_t CallProcedure(WindowHandle window, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    const auto record = FindWindow(window);
    if (!record || !record->procedure) return 0;
    return record->procedure(window, msg, wparam, lparam);
}

bool DestroyOnWindowThread(WindowHandle window) {
    const auto record = FindWindow(window);
    if (!record || record->destroying) return false;
    record->destroying = true;
    if (record->procedure) record->procedure(window, kMsgDestroy, 0, 0);
    WindowSystem& s = System();
    std::lock_guard lock(s.mutex);
    s.windows.erase(window);
    std::erase_if(s.timers, [&](const Timer& t) { return t.window == window; });
    return true;
}

void DeliverSdlEvent(const SDL_Event& event) {
    WindowSystem& s = System();
    if (event.type == s.wake_event) {
        s.wake_pending.store(false);
        return;
    }
    if (event.type == SDL_QUIT) {
        // The system asks the program to end (SIGTERM, SIGINT): each game window is closed
        // as the system closes it (without the player's question); with none the message
        // loop just ends.
        if (!SendCloseToGameWindows()) PostQuit(0);
        return;
    }
    std::vector<std::shared_ptr<SdlEventListener>> listeners;
    {
        std::lock_guard lock(s.listeners_mutex);
        for (const auto& entry : s.listeners) listeners.push_back(entry.second);
    }
    for (const auto& listener : listeners) (*listener)(event);
}

void DispatchSdlEvent(const SDL_Event& event) {
    DeliverSdlEvent(event);
    // A long composition comes with its text on SDL's heap, ours to free once served.
    if (event.type == SDL_TEXTEDITING_EXT) SDL_free(event.editExt.text);
}

// Serves one piece of pending work: a send first, else a posted message, else a due
// timer, else SDL events. False when there was nothing to do.
bool ServeOne() {
    WindowSystem& s = System();
    SendRequest* request = nullptr;
    PostedMessage post{};
    bool have_post = false;
    Timer timer{};
    bool have_timer = false;
    {
        std::lock_guard lock(s.mutex);
        if (!s.sends.empty()) {
            request = s.sends.front();
            s.sends.pop_front();
        } else if (!s.posts.empty()) {
            post = s.posts.front();
            s.posts.pop_front();
            have_post = true;
        } else {
            // Timers come when nothing else is queued, as timer messages always did.
            const uint32_t now = TickCount();
            for (Timer& t : s.timers) {
                if (static_cast<int32_t>(now - t.due) >= 0) {
                    timer = t;
                    have_timer = true;
                    t.due = now + t.interval;
                    break;
                }
            }
        }
    }
    if (request != nullptr) {
        const intptr_t result = (*request->task)();
        std::lock_guard lock(s.mutex);
        request->result = result;
        request->done = true;
        s.send_done.notify_all();
        return true;
    }
    if (have_timer) {
        CallProcedure(timer.window, kMsgTimer, timer.id, 0);
        return true;
    }
    if (have_post) {
        CallProcedure(post.window, post.msg, post.wparam, post.lparam);
        return true;
    }
    if (s.sdl_video.load()) {
        {
            std::lock_guard lock(s.mutex);
            s.sdl_event_pushed = false;
        }
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            DispatchSdlEvent(event);
            return true;
        }
    }
    return false;
}

// Milliseconds until the next timer is due, at most cap.
uint32_t TimeToNextTimer(uint32_t cap) {
    WindowSystem& s = System();
    std::lock_guard lock(s.mutex);
    const uint32_t now = TickCount();
    uint32_t wait = cap;
    for (const Timer& t : s.timers) {
        const int32_t left = static_cast<int32_t>(t.due - now);
        wait = std::min<uint32_t>(wait, left <= 0 ? 0 : static_cast<uint32_t>(left));
    }
    return wait;
}

// Blocks the window thread until work may be there or wait_ms passed (kWaitInfinite:
// until there is work).
void WaitForWork(uint32_t wait_ms) {
    WindowSystem& s = System();
    wait_ms = TimeToNextTimer(wait_ms);
    if (wait_ms == 0) return;
    if (s.sdl_blocks.load()) {
        {
            std::lock_guard lock(s.mutex);
            if (!s.sends.empty() || !s.posts.empty() || s.quit_pending) return;
        }
        SDL_Event event;
        const int timeout = wait_ms == kWaitInfinite ? -1 : static_cast<int>(std::min<uint32_t>(wait_ms, INT32_MAX));
        if (SDL_WaitEventTimeout(&event, timeout)) DispatchSdlEvent(event);
        return;
    }
    if (s.sdl_video.load()) wait_ms = std::min(wait_ms, kUnwakeableSdlLookMs);
    auto work_there = [&] { return !s.sends.empty() || !s.posts.empty() || s.quit_pending || s.sdl_event_pushed; };
    std::unique_lock lock(s.mutex);
    if (wait_ms == kWaitInfinite) s.work.wait(lock, work_there);
    else s.work.wait_for(lock, std::chrono::milliseconds(wait_ms), work_there);
}

bool QuitPendingAndIdle() {
    WindowSystem& s = System();
    std::lock_guard lock(s.mutex);
    return s.quit_pending && s.sends.empty() && s.posts.empty();
}

bool QuitPending() {
    WindowSystem& s = System();
    std::lock_guard lock(s.mutex);
    return s.quit_pending;
}

// Releases every sender still waiting: their sends return 0.
void ReleaseSendersLocked(WindowSystem& s) {
    for (SendRequest* r : s.sends) {
        r->result = 0;
        r->done = true;
    }
    s.sends.clear();
    s.send_done.notify_all();
}

constexpr uint32_t kVideoSystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
// Pauses before asking a display again: 10, 20, ... 640 ms, 1.27 s in all.
constexpr uint32_t kFirstDisplayRetryMs = 10;
constexpr uint32_t kLastDisplayRetryMs = 640;

// Starts SDL video. SDL takes the first of its drivers that starts, the ones that show
// nothing included: a display that turns a connection away for a moment (an X server
// resets when its last client leaves, and drops whoever connects meanwhile) would leave
// the game running where nobody sees it. So while a display is named and no driver was
// asked for, a start on a headless driver is undone and the display asked again.
bool StartVideo() {
    bool video = SDL_InitSubSystem(kVideoSystems) == 0;
    if (SDL_GetHint(SDL_HINT_VIDEODRIVER) != nullptr || NamedDisplay() == nullptr) return video;
    for (uint32_t pause = kFirstDisplayRetryMs; pause <= kLastDisplayRetryMs; pause *= 2) {
        if (video && !IsHeadlessVideoDriver(SDL_GetCurrentVideoDriver())) return true;
        if (video) SDL_QuitSubSystem(kVideoSystems);
        SDL_Delay(pause);
        video = SDL_InitSubSystem(kVideoSystems) == 0;
    }
    if (video && IsHeadlessVideoDriver(SDL_GetCurrentVideoDriver()))
        std::fprintf(stderr, "mirt: cannot open the display %s; running without a visible window\n", NamedDisplay());
    return video;
}

}  // namespace

bool IsHeadlessVideoDriver(const char* name) {
    return name != nullptr && (SDL_strcasecmp(name, "dummy") == 0 || SDL_strcasecmp(name, "offscreen") == 0);
}

const char* NamedDisplay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = SDL_getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return nullptr;
}

bool InitWindowSystem() {
    WindowSystem& s = System();
    {
        std::lock_guard lock(s.mutex);
        s.window_thread.store(std::this_thread::get_id());
        s.has_window_thread = true;
        s.loop_ended = false;
        s.quit_pending = false;
        s.quit_code = 0;
        s.posts.clear();
        s.timers.clear();
    }
    // Closing the last window is the window's own close request; it must not come a second
    // time as a request to end the program.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A composition longer than one event holds comes whole (SDL_TEXTEDITING_EXT) rather
    // than cut into parts of which only the last would show; long typed text comes in
    // several events.
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    bool video = StartVideo();
    if (!video && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
        // No display to open: run on SDL's dummy driver, so the game still runs.
        std::fprintf(stderr, "mirt: no display (%s); running without a visible window\n", SDL_GetError());
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        video = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    }
    if (video) {
        if (s.wake_event == 0) s.wake_event = SDL_RegisterEvents(1);
        if (s.wake_event == static_cast<Uint32>(-1)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            video = false;
        }
    }
    s.wake_pending.store(false);
    s.sdl_blocks.store(video && DriverWaitsForEvents());
    s.sdl_video.store(video);
    return video;
}

void ShutdownWindowSystem() {
    WindowSystem& s = System();
    bool video;
    // The procedures are destroyed outside the lock: what they hold may call back in.
    std::unordered_map<WindowHandle, std::shared_ptr<WindowRecord>> windows;
    {
        std::lock_guard lock(s.mutex);
        video = s.sdl_video.exchange(false);
        s.sdl_blocks.store(false);
        s.loop_ended = true;
        ReleaseSendersLocked(s);
        windows.swap(s.windows);
        s.posts.clear();
        s.timers.clear();
    }
    {
        std::lock_guard lock(s.listeners_mutex);
        s.sdl_windows.clear();
    }
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool WindowSystemHasVideo() { return System().sdl_video.load(); }

bool IsWindowThread() {
    WindowSystem& s = System();
    return s.window_thread.load() == std::this_thread::get_id();
}

intptr_t RunOnWindowThread(const std::function<intptr_t()>& task) {
    if (IsWindowThread()) return task();
    WindowSystem& s = System();
    SendRequest request;
    request.task = &task;
    std::unique_lock lock(s.mutex);
    if (!s.has_window_thread || s.loop_ended) return 0;
    s.sends.push_back(&request);
    WakeWindowThreadLocked(s);
    s.send_done.wait(lock, [&] { return request.done; });
    return request.result;
}

WindowHandle CreateWindowObject(WindowProc procedure) {
    WindowSystem& s = System();
    WindowHandle handle;
    {
        std::lock_guard lock(s.mutex);
        handle = s.next_handle++;
        if (s.next_handle == kNoWindow) s.next_handle = 1;
        auto record = std::make_shared<WindowRecord>();
        record->procedure = std::move(procedure);
        s.windows.emplace(handle, std::move(record));
    }
    RunOnWindowThread([handle] { return CallProcedure(handle, kMsgCreate, 0, 0); });
    return handle;
}

bool DestroyWindowObject(WindowHandle window) {
    if (!IsWindowObject(window)) return false;
    return RunOnWindowThread([window]() -> intptr_t { return DestroyOnWindowThread(window) ? 1 : 0; }) != 0;
}

bool IsWindowObject(WindowHandle window) { return window != kNoWindow && FindWindow(window) != nullptr; }

intptr_t SendToWindow(WindowHandle window, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    if (!IsWindowObject(window)) return 0;
    return RunOnWindowThread([=] { return CallProcedure(window, msg, wparam, lparam); });
}

bool PostToWindow(WindowHandle window, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    WindowSystem& s = System();
    std::lock_guard lock(s.mutex);
    if (s.loop_ended || s.windows.find(window) == s.windows.end()) return false;
    s.posts.push_back(PostedMessage{window, msg, wparam, lparam});
    WakeWindowThreadLocked(s);
    return true;
}

void PostQuit(int code) {
    WindowSystem& s = System();
    std::lock_guard lock(s.mutex);
    s.quit_pending = true;
    s.quit_code = code;
    WakeWindowThreadLocked(s);
}

intptr_t DefaultWindowProc(WindowHandle window, uint32_t msg, uintptr_t, intptr_t) {
    if (msg == kMsgClose) DestroyWindowObject(window);
    return 0;
}

int RunMessageLoop() {
    WindowSystem& s = System();
    for (;;) {
        while (ServeOne()) {
            if (QuitPendingAndIdle()) break;
        }
        if (QuitPendingAndIdle()) break;
        WaitForWork(kWaitInfinite);
    }
    std::lock_guard lock(s.mutex);
    s.loop_ended = true;
    s.quit_pending = false;
    ReleaseSendersLocked(s);
    return s.quit_code;
}

bool PumpMessagesUntil(const std::function<bool()>& done, uint32_t timeout_ms, uint32_t recheck_ms) {
    const uint32_t start = TickCount();
    if (!IsWindowThread()) {
        // Other threads have no messages to serve: they only wait for done().
        while (!done()) {
            if (timeout_ms != kWaitInfinite && TickCount() - start >= timeout_ms) return false;
            SleepMs(1);
        }
        return true;
    }
    for (;;) {
        if (done()) return true;
        if (QuitPending()) return false;
        if (timeout_ms != kWaitInfinite && TickCount() - start >= timeout_ms) return false;
        if (ServeOne()) continue;
        uint32_t wait = recheck_ms;
        if (timeout_ms != kWaitInfinite) {
            const uint32_t elapsed = TickCount() - start;
            wait = std::min<uint32_t>(wait, elapsed >= timeout_ms ? 0 : timeout_ms - elapsed);
        }
        WaitForWork(wait);
    }
}

bool PumpPendingMessages() {
    // Bounded so that a handler that keeps posting cannot hold the caller forever.
    for (int i = 0; i < 10000 && !QuitPending() && ServeOne(); ++i) {
    }
    return !QuitPending();
}

bool SetWindowTimer(WindowHandle window, uintptr_t id, uint32_t interval_ms) {
    WindowSystem& s = System();
    std::lock_guard lock(s.mutex);
    if (s.windows.find(window) == s.windows.end()) return false;
    const uint32_t due = TickCount() + interval_ms;
    for (Timer& t : s.timers) {
        if (t.window == window && t.id == id) {
            t.interval = interval_ms;
            t.due = due;
            WakeWindowThreadLocked(s);
            return true;
        }
    }
    s.timers.push_back(Timer{window, id, interval_ms, due});
    WakeWindowThreadLocked(s);
    return true;
}

bool KillWindowTimer(WindowHandle window, uintptr_t id) {
    WindowSystem& s = System();
    std::lock_guard lock(s.mutex);
    return std::erase_if(s.timers, [&](const Timer& t) { return t.window == window && t.id == id; }) > 0;
}

// ---- window_events.h ------------------------------------------------------------

bool PushSdlEvent(SDL_Event& event) {
    if (SDL_PushEvent(&event) != 1) return false;
    WindowSystem& s = System();
    if (!s.sdl_blocks.load()) {
        std::lock_guard lock(s.mutex);
        s.sdl_event_pushed = true;
        s.work.notify_all();
    }
    return true;
}

uint32_t AddSdlEventListener(SdlEventListener listener) {
    WindowSystem& s = System();
    std::lock_guard lock(s.listeners_mutex);
    const uint32_t id = s.next_listener++;
    s.listeners.emplace_back(id, std::make_shared<SdlEventListener>(std::move(listener)));
    return id;
}

void RemoveSdlEventListener(uint32_t id) {
    WindowSystem& s = System();
    std::lock_guard lock(s.listeners_mutex);
    std::erase_if(s.listeners, [&](const auto& entry) { return entry.first == id; });
}

void AttachSdlWindow(WindowHandle window, SDL_Window* sdl_window) {
    WindowSystem& s = System();
    std::lock_guard lock(s.listeners_mutex);
    if (sdl_window == nullptr) s.sdl_windows.erase(window);
    else s.sdl_windows[window] = sdl_window;
}

SDL_Window* SdlWindowOf(WindowHandle window) {
    WindowSystem& s = System();
    std::lock_guard lock(s.listeners_mutex);
    const auto it = s.sdl_windows.find(window);
    return it == s.sdl_windows.end() ? nullptr : it->second;
}

WindowHandle WindowOfSdlId(uint32_t sdl_window_id) {
    WindowSystem& s = System();
    std::lock_guard lock(s.listeners_mutex);
    for (const auto& [handle, sdl_window] : s.sdl_windows) {
        if (SDL_GetWindowID(sdl_window) == sdl_window_id) return handle;
    }
    return kNoWindow;
}

}  // namespace mirt::platform
