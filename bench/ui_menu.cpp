// Benchmarks of what the toolkit draws inside the game window, side by side in one run:
//  1. Presenting a full 640x480 picture with the game's pop-up menu open over it (the
//     overlay laid over each present) against the same presents without it.
//  2. Drawing menu 106 into the overlay (its panel, texts, marks), with the text cache
//     warm (as when the pointer moves over it) and cold (the first time), against
//     FreeType rendering the same texts through the platform's fonts alone.
//  3. Idle CPU of the process over 5 s with the menu open against the same 5 s of a still
//     screen in the message loop.
// Run it under a display (xvfb-run) to measure the X11 path, or with SDL_VIDEODRIVER=dummy.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/window/main_window.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/ui.h"
#include "platform/ui_menu.h"
#include "platform/window.h"
#include "ui/canvas.h"
#include "ui/in_window_prompts.h"
#include "ui/menu_view.h"
#include "ui/overlay.h"
#include "ui/ui_font.h"
#include "ui/ui_style.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// CPU time of the calling thread: what a measurement costs, whatever else the shared
// machine runs meanwhile.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Two ways of doing a thing, measured in alternating rounds of `per_round` runs for about
// `seconds` of CPU in all, so that both meet the same conditions; the CPU microseconds of
// one run of each.
struct PairCost {
    double first = 0;
    double second = 0;
};
template <typename First, typename Second>
PairCost Alternate(const First& first, const Second& second, int per_round, double seconds = 2.0) {
    double spent_first = 0;
    double spent_second = 0;
    long runs = 0;
    while (spent_first + spent_second < seconds) {
        double start = ThreadSeconds();
        for (int i = 0; i < per_round; ++i) first(i);
        spent_first += ThreadSeconds() - start;
        start = ThreadSeconds();
        for (int i = 0; i < per_round; ++i) second(i);
        spent_second += ThreadSeconds() - start;
        runs += per_round;
    }
    return PairCost{spent_first * 1e6 / runs, spent_second * 1e6 / runs};
}

void Present(mirt::platform::WindowHandle window, std::vector<uint32_t>& picture) {
    mirt::platform::PresentToWindow(window, mirt::platform::PresentImage{picture.data(), kWidth, kHeight}, nullptr);
}

void DrawLevel(mirt::ui::MenuLevel& level, std::vector<uint32_t>& pixels, bool cold, bool layout) {
    if (cold) mirt::ui::UiFont::Get().ClearCache();
    if (layout) level.Place(200, 100, 0, kWidth, kHeight, nullptr);
    mirt::ui::Canvas canvas(pixels.data(), kWidth, kHeight, level.Bounds());
    level.Draw(canvas);
}

}  // namespace

int main() {
    namespace platform = mirt::platform;
    platform::InitWindowSystem();
    mirt::ui::InWindowPrompts prompts(mirt::ui::InWindowPrompts::Options{true});
    platform::SetPrompts(&prompts);
    platform::GameWindowOptions options;
    options.client_width = kWidth;
    options.client_height = kHeight;
    options.style = platform::kStyleCaption | platform::kStyleVisible;
    options.title_cp932 = "ui benchmark";
    const platform::WindowHandle window =
        platform::CreateGameWindow(options, [](platform::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
            return platform::DefaultWindowProc(w, m, wp, lp);
        });
    std::vector<uint32_t> a(static_cast<size_t>(kWidth) * kHeight), b(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
        b[i] = a[i] ^ 0x00FF00FF;
    }
    platform::PresentToWindow(window, platform::PresentImage{a.data(), kWidth, kHeight}, nullptr);
    platform::PumpMessagesUntil([] { return false; }, 200);
    std::printf("video driver: %s, presenting through %s\n", platform::WindowSystemHasVideo() ? "up" : "none",
                platform::PresentsThroughTexture(window) ? "a streamed texture" : "the window surface");

    const platform::MenuHandle bar = mirt::BuildGameMenu();
    const platform::MenuHandle menu = platform::SubMenuAt(bar, 0);
    mirt::ui::MenuLevel level(menu, platform::MenuItems(menu));
    level.Place(200, 100, 0, kWidth, kHeight, nullptr);

    // 1. Presents with the menu over the picture and without, in alternating rounds.
    mirt::ui::Overlay* overlay = mirt::ui::Overlay::For(window);
    double spent_plain = 0;
    double spent_menu = 0;
    long presents = 0;
    while (spent_plain + spent_menu < 4.0) {
        double start = ThreadSeconds();
        for (int i = 0; i < 200; ++i) Present(window, i % 2 == 0 ? a : b);
        spent_plain += ThreadSeconds() - start;
        overlay->Add(&level, mirt::ui::kOverlayLayerModal);
        overlay->Flush();
        start = ThreadSeconds();
        for (int i = 0; i < 200; ++i) Present(window, i % 2 == 0 ? a : b);
        spent_menu += ThreadSeconds() - start;
        overlay->Remove(&level);
        overlay->Flush();
        presents += 200;
    }
    const double plain = spent_plain * 1e6 / presents;
    const double with_menu = spent_menu * 1e6 / presents;
    std::printf("present 640x480: %.1f us plain, %.1f us with the menu open: %.2fx (goal <= 1.25x)\n", plain, with_menu,
                with_menu / plain);

    // 2. Drawing menu 106 against FreeType rendering its texts, in alternating rounds.
    std::vector<std::string> texts;
    for (const platform::MenuItem& item : platform::MenuItems(menu))
        if (!item.separator) texts.push_back(item.text_cp932);
    platform::FontDescription description;
    description.height = mirt::ui::kFontCellHeight;
    description.face = mirt::ui::kFontFace;
    const auto font = platform::LogicalFont::Create(description);
    std::vector<uint32_t> line(static_cast<size_t>(kWidth) * 24);
    const platform::PixelTarget target{line.data(), kWidth, 24, kWidth};
    platform::TextDrawStyle style;
    style.opaque = false;
    style.rendering = platform::GlyphRendering::kAntialiased;
    const auto raw = [&](int) {
        for (const std::string& text : texts) font->Draw(target, 0, 0, text, style);
    };
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight);
    const PairCost warm = Alternate(raw, [&](int) { DrawLevel(level, pixels, false, false); }, 20);
    const PairCost cold = Alternate(raw, [&](int) { DrawLevel(level, pixels, true, false); }, 20);
    const PairCost first = Alternate(raw, [&](int) { DrawLevel(level, pixels, true, true); }, 20);
    std::printf("menu 106 (%zu texts), FreeType alone %.1f us: drawn %.1f us with the texts cached (%.2fx), %.1f us "
                "cold (%.2fx), laid out and drawn cold %.1f us (%.2fx) (goal <= 1.5x)\n",
                texts.size(), warm.first, warm.second, warm.second / warm.first, cold.second, cold.second / cold.first,
                first.second, first.second / first.first);

    // 3. Idle CPU: a still screen in the message loop, then the menu open, 5 s each, measured
    // from half a second in (the menu's opening and closing presents are left out).
    const auto idle_share = [](const std::function<void()>& end) {
        platform::SleepMs(500);
        const double cpu = ProcessSeconds();
        const auto clock = Clock::now();
        platform::SleepMs(5000);
        const double share = (ProcessSeconds() - cpu) / Seconds(clock);
        end();
        return share;
    };
    double still = 0;
    std::thread quitter([&] { still = idle_share([] { platform::PostQuit(0); }); });
    platform::RunMessageLoop();
    quitter.join();
    platform::InitWindowSystem();  // the loop may run again
    double open = 0;
    std::thread closer([&] {
        open = idle_share([window] {
            platform::InjectKey(window, "Escape", true);
            platform::InjectKey(window, "Escape", false);
        });
    });
    platform::TrackPopupMenu(window, menu, 200, 100, 0);
    closer.join();
    std::printf("idle over 5 s: %.3f%% of a core still, %.3f%% with the menu open: %.2fx (goal <= 1.2x)\n", still * 100,
                open * 100, open / still);
    platform::DestroyMenu(bar);
    platform::DestroyWindowObject(window);
    platform::SetPrompts(nullptr);
    return 0;
}
