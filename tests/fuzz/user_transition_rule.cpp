// A rule-image wipe whose rule image comes from arbitrary bytes through the image loader
// (any format, any size, or a failed decode), both types, with a rectangle: the wipe
// must read the rule only inside its pixels, stretched when smaller than the window.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/transition.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/main_window.h"
#include "platform/ui.h"
#include "shell/system_config.h"
#include "support/fake_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static mirt::platform::ScriptedPrompts prompts;
    mirt::platform::SetPrompts(&prompts);
    FuzzedDataProvider input(data, size);
    const int32_t type = input.ConsumeIntegralInRange(0, 3);
    const int32_t width = input.ConsumeIntegralInRange(1, 64);
    const int32_t height = input.ConsumeIntegralInRange(1, 48);
    mirt::Rect rect{input.ConsumeIntegralInRange(-8, 70), input.ConsumeIntegralInRange(-8, 56),
                    input.ConsumeIntegralInRange(-8, 70), input.ConsumeIntegralInRange(-8, 56)};
    const bool whole = input.ConsumeBool();
    std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();

    mirt::SystemConfig config;
    config.transition_mode = 2;
    mirt::MainWindow window;
    window.client_width = width;
    window.client_height = height;
    window.CreateSurfaces();
    window.SetConfig(&config);

    mirt::Surface rule;
    rule.LoadFromMemory(bytes.data(), bytes.size());

    mirt::test::FakeClock clock;
    mirt::test::ScopedThreadClock scope(&clock);
    // 256 ms: one short pause a level.
    mirt::UserTransitionRun(window, type, &rule, 256, whole ? nullptr : &rect);
    return 0;
}
