#pragma once
// A game window without a system window for the transition routines: 203 x 157 pixels,
// the old picture in its window Surface, the new one on layer 0, the settings in a
// SystemConfig of its own and a fake clock on the test's thread. The picture after each
// step is captured at the first sleep that follows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/main_window.h"
#include "shell/system_config.h"
#include "support/fake_clock.h"

namespace mirt::test {

// Pixel patterns with every channel busy and the top byte 0.
inline uint32_t OldPixel(int32_t x, int32_t y) {
    return static_cast<uint32_t>(((x * 37 + y * 11) & 0xFF) << 16 | ((x * 5 + y * 29) & 0xFF) << 8 |
                                 ((x * 13 ^ y * 7) & 0xFF));
}
inline uint32_t NewPixel(int32_t x, int32_t y) {
    return static_cast<uint32_t>(((x * 3 + y * 41 + 90) & 0xFF) << 16 | ((x * 17 ^ y * 3) & 0xFF) << 8 |
                                 ((x * 7 + y * 23 + 200) & 0xFF));
}

// A picture as top-down rows.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Picture PictureOf(const Surface& s) {
    Picture p{s.width(), s.height(), {}};
    p.pixels.reserve(s.pixel_count());
    for (int32_t y = 0; y < s.height(); ++y)
        for (int32_t x = 0; x < s.width(); ++x) p.pixels.push_back(s.Pixel(x, y));
    return p;
}

inline void FillSurface(Surface& s, uint32_t (*pixel)(int32_t, int32_t)) {
    for (int32_t y = 0; y < s.height(); ++y)
        for (int32_t x = 0; x < s.width(); ++x) s.Pixel(x, y) = pixel(x, y);
}

class TransitionFixture : public ::testing::Test {
public:
    static constexpr int32_t kWidth = 203;
    static constexpr int32_t kHeight = 157;
    static constexpr Rect kRect{5, 7, 198, 150};

protected:
    void SetUp() override {
        ResetParticles();
        config.transition_mode = 1;
        config.transition_wait_type = 0;
        MakeWindow(kWidth, kHeight);
    }
    // A fresh window of that size: the old picture on the screen, the new one on layer 0.
    void MakeWindow(int32_t width, int32_t height) {
        window = std::make_unique<MainWindow>();
        window->client_width = width;
        window->client_height = height;
        ASSERT_TRUE(window->CreateSurfaces());
        window->SetConfig(&config);
        GraphicLayer* layer = window->layer_manager()->CreateLayer(0);
        ASSERT_TRUE(layer->surface.Create(width, height, 32));
        FillSurface(layer->surface, NewPixel);
        layer->SetVisible(true);
        FillSurface(window->window_surface, OldPixel);
        window->layer_manager()->TakeDirty();
    }
    void TearDown() override {
        window.reset();
        ResetParticles();
    }
    static void ResetParticles() {
        Particles().mode = kParticlesOff;
        Particles().table.Clear();
    }

    // Captures the window Surface at the first sleep after each change of the clock.
    void CaptureSteps() {
        clock.on_sleep = [this](FakeClock& c, uint32_t ms) {
            const uint32_t began = c.Elapsed() - ms;
            if (!captures.empty() && began == last_capture_time_) return;
            last_capture_time_ = began;
            captures.push_back(PictureOf(window->window_surface));
            capture_times.push_back(began);
        };
    }

    // Counts the steps that changed the picture: at each sleep the window Surface is
    // compared with what it was at the sleep before.
    void CountChanges() {
        clock.on_sleep = [this](FakeClock&, uint32_t) {
            Picture now = PictureOf(window->window_surface);
            if (now.pixels != last_seen_.pixels) ++changes;
            last_seen_ = std::move(now);
        };
        last_seen_ = PictureOf(window->window_surface);
    }

    // Captures the window Surface at every clock read that finds it changed: every drawn
    // step, also those after which the routine does not sleep. `after_change` runs with
    // the number of the capture just taken.
    void CaptureChanges(std::function<void(FakeClock&, size_t)> after_change = {}) {
        clock.on_read = [this, after_change](FakeClock& c) {
            Picture now = PictureOf(window->window_surface);
            if (!captures.empty() ? now.pixels == captures.back().pixels : now.pixels == first_.pixels) return;
            captures.push_back(std::move(now));
            capture_times.push_back(c.Elapsed());
            if (after_change) after_change(c, captures.size() - 1);
        };
        first_ = PictureOf(window->window_surface);
    }

    // Every captured picture keeps the old picture outside `rect`.
    void ExpectOutsideUnchanged(const Rect& rect) const {
        for (size_t i = 0; i < captures.size(); ++i) {
            const Picture& p = captures[i];
            for (int32_t y = 0; y < p.height; ++y)
                for (int32_t x = 0; x < p.width; ++x) {
                    const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                    if (!inside && p.at(x, y) != OldPixel(x, y)) {
                        ADD_FAILURE() << "capture " << i << " changed (" << x << ", " << y << ") outside";
                        return;
                    }
                }
        }
    }

    // The window Surface shows the new picture everywhere.
    void ExpectNewPicture() const {
        const Picture p = PictureOf(window->window_surface);
        for (int32_t y = 0; y < p.height; ++y)
            for (int32_t x = 0; x < p.width; ++x)
                if (p.at(x, y) != NewPixel(x, y)) {
                    ADD_FAILURE() << "(" << x << ", " << y << ") is not the new picture";
                    return;
                }
    }

    SystemConfig config;
    std::unique_ptr<MainWindow> window;
    FakeClock clock;
    ScopedThreadClock clock_scope{&clock};
    std::vector<Picture> captures;
    std::vector<uint32_t> capture_times;
    int changes = 0;

private:
    uint32_t last_capture_time_ = 0;
    Picture last_seen_;
    Picture first_;
};

}  // namespace mirt::test
