// Every transition and shake with arbitrary types, times, rectangles, settings, window
// sizes and inputs during the run, on a fake clock: nothing may be read or written
// outside the Surfaces, no arithmetic may overflow, and every run must end (a budget of
// sleeps sets the quit request, after which no routine may sleep on).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>

#include "effects/transition.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/main_window.h"
#include "platform/ui.h"
#include "shell/system_config.h"
#include "support/fake_clock.h"

namespace {

constexpr int kSleepBudget = 3000;

int32_t Number(FuzzedDataProvider& input, int32_t low, int32_t high) {
    // Mostly in the range that matters, sometimes anywhere in 32 bits.
    if (input.ConsumeIntegralInRange(0, 9) == 0) return input.ConsumeIntegral<int32_t>();
    return input.ConsumeIntegralInRange(low, high);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static mirt::platform::ScriptedPrompts prompts;
    mirt::platform::SetPrompts(&prompts);
    FuzzedDataProvider input(data, size);

    mirt::SystemConfig config;
    config.transition_mode = input.ConsumeIntegralInRange(-2, 3);
    config.transition_wait_type = input.ConsumeIntegralInRange(-1, 3);
    config.transition_skip = input.ConsumeIntegralInRange(0, 7) == 0 ? 1 : 0;
    config.auto_mode = input.ConsumeBool() ? 1 : 0;

    auto window = std::make_unique<mirt::MainWindow>();
    window->client_width = input.ConsumeIntegralInRange(0, 96);
    window->client_height = input.ConsumeIntegralInRange(0, 80);
    window->CreateSurfaces();
    window->SetConfig(&config);
    window->effect_skip_allowed = input.ConsumeBool() ? 1 : 0;
    if (mirt::GraphicLayer* layer = window->layer_manager()->CreateLayer(0)) {
        layer->surface.Create(window->client_width, window->client_height, 32);
        if (layer->surface.has_colour_plane())
            for (size_t i = 0; i < layer->surface.pixel_count(); ++i) layer->surface.pixels()[i] = static_cast<uint32_t>(i * 2654435761u);
        layer->SetVisible(true);
    }
    mirt::Particles().mode = input.ConsumeIntegralInRange(0, 5) == 0 ? mirt::kParticlesSnow : mirt::kParticlesOff;

    // At each sleep the next byte may press a key or a button, set a request, clear the
    // effect-running flag or make the step late.
    mirt::test::FakeClock clock(input.ConsumeIntegral<uint32_t>());
    int sleeps = 0;
    clock.on_sleep = [&](mirt::test::FakeClock& c, uint32_t) {
        if (++sleeps >= kSleepBudget) config.quit_flag = 1;
        const uint8_t event = input.remaining_bytes() > 0 ? input.ConsumeIntegral<uint8_t>() : 0;
        switch (event & 7) {
            case 1: window->left_button.Press(); break;
            case 2: window->decide_key.Press(); break;
            case 3: window->skip_key.Press(); break;
            case 4: if (event & 0x80) config.quit_flag = 1; else config.host_destroyed = 1; break;
            case 5: window->effect_running = 0; break;
            case 6: c.Advance(event >> 3); break;
            default: break;
        }
    };
    mirt::test::ScopedThreadClock scope(&clock);

    const int action = input.ConsumeIntegralInRange(0, 2);
    const int32_t type = Number(input, -1, 34);
    const int32_t time = Number(input, -1, 600);
    mirt::Rect rect{Number(input, -20, 120), Number(input, -20, 100), Number(input, -20, 120), Number(input, -20, 100)};
    const bool whole = input.ConsumeBool();
    if (action == 0) {
        mirt::TransitionRun(*window, type, time, whole ? nullptr : &rect);
    } else if (action == 1) {
        mirt::EffectRun(*window, type, time, Number(input, -40, 40));
    } else {
        mirt::Surface rule;
        const int32_t w = input.ConsumeIntegralInRange(0, 100), h = input.ConsumeIntegralInRange(0, 90);
        if (input.ConsumeBool() && rule.Create(w, h, 32))
            for (size_t i = 0; i < rule.pixel_count(); ++i) rule.pixels()[i] = static_cast<uint32_t>(i * 40503u);
        mirt::UserTransitionRun(*window, type, &rule, time, whole ? nullptr : &rect);
    }
    mirt::Particles().mode = mirt::kParticlesOff;
    return 0;
}
