#pragma once
// Helpers of the click-region wait tests: packed message values and a stand-in for the
// window thread that feeds a wait's window while the test thread blocks in Wait.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "graphics/window/click_region_wait.h"
#include "graphics/window/window_base.h"
#include "platform/window.h"

namespace mirt::click_wait_test {

constexpr intptr_t kRepeatBit = intptr_t{1} << 30;
// Bound of every blocking wait in these tests.
constexpr uint32_t kWaitBoundMs = 5000;
// The corners of the whole coordinate plane.
constexpr int32_t kPlaneMin = -2147483647 - 1;
constexpr int32_t kPlaneMax = 2147483647;

inline intptr_t Point(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFFu) | ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}

inline uintptr_t WheelDelta(int16_t delta) {
    return static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16;
}

struct Message {
    uint32_t msg;
    uintptr_t wparam;
    intptr_t lparam;
};

inline Message KeyDown(int key, bool repeat = false) {
    return {platform::kMsgKeyDown, static_cast<uintptr_t>(key), 1 | (repeat ? kRepeatBit : 0)};
}
inline Message LeftDown(int x, int y) { return {platform::kMsgLeftDown, 1, Point(x, y)}; }
inline Message MouseMove(int x, int y) { return {platform::kMsgMouseMove, 0, Point(x, y)}; }

inline void Deliver(ClickRegionWait& wait, const Message& m) {
    wait.HandleMessage(platform::kNoWindow, m.msg, m.wparam, m.lparam);
}

// True once a hook is installed in the window; false after the bound.
inline bool WaitForHook(const WindowBase& window) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitBoundMs);
    while (std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < kHookSlots; ++i)
            if (window.hook_slot(i) != nullptr) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Stands in for the window thread: once the wait's hook is in, hands the messages to
// the window's own handler one by one, then runs `after` (if any).
class InputThread {
public:
    InputThread(WindowBase& window, std::vector<Message> messages, std::function<void()> after = nullptr)
        : thread_([&window, messages = std::move(messages), after = std::move(after)] {
              if (!WaitForHook(window)) return;
              for (const Message& m : messages) window.HandleMessage(platform::kNoWindow, m.msg, m.wparam, m.lparam);
              if (after) after();
          }) {}
    ~InputThread() { thread_.join(); }
    InputThread(const InputThread&) = delete;
    InputThread& operator=(const InputThread&) = delete;

private:
    std::thread thread_;
};

}  // namespace mirt::click_wait_test
