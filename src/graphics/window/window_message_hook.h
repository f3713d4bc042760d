#pragma once
// WindowMessageHook: an object installed in one of a window's 16 hook slots. It sees
// each message the window's own handlers pass on; click-region waits and the movie
// player are hooks.
#include <cstdint>

#include "platform/window_handle.h"

namespace mirt {

// Hook kinds (the game window's menu tells a movie from the kind words).
inline constexpr int32_t kHookMoviePlayer = 1;
inline constexpr int32_t kHookClickRegionWait = 2;

class WindowMessageHook {
public:
    explicit WindowMessageHook(int32_t kind) : kind_(kind) {}
    virtual ~WindowMessageHook() = default;
    WindowMessageHook(const WindowMessageHook&) = delete;
    WindowMessageHook& operator=(const WindowMessageHook&) = delete;

    // Called on the window thread with each message; the result is ignored.
    virtual void HandleMessage(platform::WindowHandle window, uint32_t msg, uintptr_t wparam,
                               intptr_t lparam) = 0;
    int32_t kind() const { return kind_; }

private:
    int32_t kind_;
};

}  // namespace mirt
