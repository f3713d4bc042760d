#pragma once
// A GPU device of its own for a test: SDL's offscreen video driver (EGL, no X server), a
// hidden game window made for GL, and the device owned by the test's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/gpu/display_device.h"
#include "platform/game_window.h"
#include "platform/gpu_device.h"
#include "platform/present.h"
#include "platform/window.h"

namespace mirt {

class GpuFixture : public ::testing::Test {
protected:
    int width = 320;
    int height = 240;

    void SetUp() override {
        if (const char* old = std::getenv("SDL_VIDEODRIVER")) old_driver_ = old;
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(platform::InitWindowSystem());
        platform::GameWindowOptions options;
        options.client_width = width;
        options.client_height = height;
        options.opengl = true;
        window_ = platform::CreateGameWindow(options, [](platform::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
            return platform::DefaultWindowProc(w, m, wp, lp);
        });
        ASSERT_NE(window_, platform::kNoWindow);
        // The presenter's renderer lets the window go, as the display device does.
        platform::SetPresenterRendering(window_, false);
        platform::GpuCreateStatus status = platform::GpuCreateStatus::kNoContext;
        std::string error;
        device = platform::GpuDevice::Create(window_, width, height, PixelShaderTexts(), &status, &error);
        ASSERT_NE(device, nullptr) << "no OpenGL ES 3.0 device on the offscreen driver: " << error;
    }

    void TearDown() override {
        device.reset();
        if (window_ != platform::kNoWindow) platform::DestroyWindowObject(window_);
        platform::ShutdownWindowSystem();
        if (old_driver_.empty()) unsetenv("SDL_VIDEODRIVER");
        else setenv("SDL_VIDEODRIVER", old_driver_.c_str(), 1);
    }

    platform::WindowHandle window() const { return window_; }

    std::unique_ptr<platform::GpuDevice> device;

private:
    platform::WindowHandle window_ = platform::kNoWindow;
    std::string old_driver_;
};

// The display device's next frame (or the frozen screen), read on a thread of its own
// while the calling thread, the window thread, serves the window's messages.
inline bool CaptureFrameServingMessages(std::vector<uint32_t>* frame, int32_t* width = nullptr,
                                        int32_t* height = nullptr) {
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread reader([&] {
        ok = DisplayDevice::CaptureFrame(frame, width, height);
        done = true;
    });
    platform::PumpMessagesUntil([&] { return done.load(); }, 5000);
    reader.join();
    return ok;
}

// Largest difference of one colour channel between two pictures of the same size.
inline int MaxChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                                const std::vector<bool>* exempt = nullptr, size_t* where = nullptr) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (exempt != nullptr && (*exempt)[i]) continue;
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
            if (d > worst) {
                worst = d;
                if (where != nullptr) *where = i;
            }
        }
    }
    return worst;
}

}  // namespace mirt
