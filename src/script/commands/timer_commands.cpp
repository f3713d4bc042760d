#include "script/commands/timer_commands.h"

#include <algorithm>

#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/script_frame.h"
#include "script/skip_modes.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// The started timer n, or null when n is no timer.
uint32_t* TimerSlot(EngineState& engine, int32_t n) {
    if (n < 0 || n >= kTimerCount) return nullptr;
    return &engine.config().timers[static_cast<size_t>(n)];
}

}  // namespace

std::optional<ScriptValue> CommandWait(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc < 1 || params.Number(0) < 1) return std::nullopt;
    const uint32_t start = platform::TickCount();
    for (;;) {
        // Sleeps until the time is up or shared state changes (a request, an input that
        // starts skipping); the limit is read again on every pass.
        const uint64_t seen = platform::SharedStateVersion();
        const int32_t limit = params.Number(0);
        const uint32_t elapsed = platform::TickCount() - start;
        if (limit < 1 || elapsed >= static_cast<uint32_t>(limit)) break;
        if (engine.StopRequested() || engine.IsSkipping()) break;
        platform::WaitForSharedStateChange(seen, static_cast<uint32_t>(limit) - elapsed);
    }
    // The presses that came during the wait must not end the next key wait, except in a
    // frame that skips to its end.
    const ScriptFrame* top = engine.top_frame;
    WindowBase* window = GameWindowOf(engine);
    if (window != nullptr && (top == nullptr || top->skip_mode != 2)) {
        window->decide_key.Consume();
        window->left_button.Consume();
        window->right_button.Consume();
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandTimerStart(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1) return std::nullopt;
    if (uint32_t* timer = TimerSlot(engine, params.Number(0))) {
        // A start tick of 0 would read as "never started".
        *timer = std::max<uint32_t>(platform::TickCount(), 1);
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandTimerWait(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 2) return std::nullopt;
    const uint32_t* timer = TimerSlot(engine, params.Number(0));
    if (!timer || *timer == 0) return std::nullopt;
    const SystemConfig& config = engine.config();
    for (;;) {
        const uint64_t seen = platform::SharedStateVersion();
        const int64_t limit = params.Number(1);
        const int64_t elapsed = static_cast<uint32_t>(platform::TickCount() - *timer);
        if (limit <= elapsed) break;
        // The game's end (quit, or the host window gone) also ends this wait.
        if (config.quit_flag.load() || config.host_destroyed.load()) break;
        if (engine.IsSkipping()) break;
        const int64_t left = std::min<int64_t>(limit - elapsed, platform::kWaitInfinite - 1);
        platform::WaitForSharedStateChange(seen, static_cast<uint32_t>(left));
    }
    return std::nullopt;
}

std::optional<ScriptValue> CommandTimerGet(EngineState& engine, int32_t argc, ParameterArea& params) {
    if (argc != 1) return ScriptValue::MakeNumber(0);
    const uint32_t* timer = TimerSlot(engine, params.Number(0));
    if (!timer || *timer == 0) return ScriptValue::MakeNumber(0);
    return ScriptValue::MakeNumber(static_cast<int32_t>(platform::TickCount() - *timer));
}

}  // namespace mirt
