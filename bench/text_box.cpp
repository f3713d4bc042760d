// Text-entry box benchmark: a keystroke in the box (the edit, the box drawn into the
// window's overlay and that part presented) against a plain present of the whole game
// window, side by side in one run on the same window (SDL's driver of the environment;
// the dummy driver when none is set). Best of several rounds, medians printed as well.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "graphics/window/window_base.h"
#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/window.h"
#include "shell/system_config.h"
#include "ui/text_box.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 15;
constexpr int kPerRound = 200;

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Microseconds per call of `step`, one round.
template <typename Step>
double Round(Step step) {
    const auto start = Clock::now();
    for (int i = 0; i < kPerRound; ++i) step(i);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kPerRound;
}

}  // namespace

int main() {
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "dummy", 1);
    mirt::platform::InitWindowSystem();
    auto config = std::make_unique<mirt::SystemConfig>();
    mirt::WindowBase window;
    window.SetConfig(config.get());
    if (!window.Create()) {
        std::printf("no game window\n");
        return 1;
    }
    const mirt::platform::WindowHandle handle = window.window.load();
    window.window_surface.Fill(0x203040);
    window.Present(nullptr);

    std::vector<double> presents;
    for (int r = 0; r < kRounds; ++r)
        presents.push_back(Round([&](int) {
            window.Present(nullptr);
            mirt::platform::PumpPendingMessages();
        }));

    mirt::TextBoxSettings settings;
    settings.window = handle;
    settings.x = 40;
    settings.y = 390;
    settings.width = 400;
    settings.height = 28;
    settings.colour = 0xFFFFFF;
    settings.face_cp932 = "IPAGothic";
    window.text_box = std::make_unique<mirt::TextBox>(settings);
    mirt::TextBox& box = *static_cast<mirt::TextBox*>(window.text_box.get());
    box.SetText("\x96\xbc\x91\x4f\x82\xf0\x93\xfc\x97\xcd" "abc");  // 名前を入力abc
    window.HandleMessage(handle, mirt::platform::kMsgKeyDown, mirt::kKeyEnd, 1);
    std::vector<double> keystrokes;
    for (int r = 0; r < kRounds; ++r)
        keystrokes.push_back(Round([&](int i) {
            // A letter typed, then taken back: the text keeps its length.
            if (i % 2 == 0) window.HandleMessage(handle, mirt::platform::kMsgChar, 'x', 1);
            else window.HandleMessage(handle, mirt::platform::kMsgKeyDown, mirt::kKeyBackspace, 1);
            mirt::platform::PumpPendingMessages();
        }));
    window.text_box.reset();

    std::printf("a keystroke in the box (edit, overlay, present): best %.1f us (median %.1f)\n", Best(keystrokes),
                Median(keystrokes));
    std::printf("a plain present of the 640x480 window:            best %.1f us (median %.1f)\n", Best(presents),
                Median(presents));
    std::printf("  ratio %.2f (best), %.2f (median); goal <= 1.5\n", Best(keystrokes) / Best(presents),
                Median(keystrokes) / Median(presents));
    window.Destroy();
    mirt::platform::ShutdownWindowSystem();
    return 0;
}
