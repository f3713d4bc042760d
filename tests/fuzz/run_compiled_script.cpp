// Loads a compiled script file from the fuzzer's bytes and runs it for a bounded number of
// statements on an engine without windows, twice: once with the general path only and once
// with the execution plan the executor makes. Both runs must leave the same engine behind
// (any difference aborts). Boxes are answered silently (Ignore where a file box offers it,
// so a missing script never ends the process) and recorded for the comparison; the clock
// stands still and the random generator starts from one seed in both runs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/crt.h"
#include "platform/ui.h"
#include "script/compiled_script.h"
#include "script/engine_state.h"
#include "script/script_frame.h"
#include "shell/system_config.h"
#include "support/execution_snapshot.h"
#include "support/fake_clock.h"

namespace {

constexpr uint64_t kStatementLimit = 20000;

// Commands that would make an input sleep are run as TimerGet, which only reads a clock.
bool Sleeps(const char* name) {
    return name && (std::strcmp(name, "Wait") == 0 || std::strcmp(name, "TimerWait") == 0);
}
constexpr uint32_t kTimerGetCache = 86;  // table position of TimerGet, counted from 1

class SilentPrompts : public mirt::platform::ScriptedPrompts {
public:
    int MessageBox(mirt::platform::WindowHandle owner, std::string_view text, std::string_view caption,
                   uint32_t style) override {
        if ((style & mirt::platform::kBoxButtonsMask) == mirt::platform::kBoxAbortRetryIgnore) {
            QueueAnswer(mirt::platform::kAnswerIgnore);
        }
        return ScriptedPrompts::MessageBox(owner, text, caption, style);
    }
    int SystemConfigDialog(mirt::platform::SystemConfigDialogProcedure&) override {
        return mirt::platform::kAnswerCancel;
    }
};

// One engine of its own for each way of running.
struct Runner {
    mirt::SystemConfig* config = new mirt::SystemConfig();
    mirt::EngineState* engine = new mirt::EngineState(*config);
    SilentPrompts prompts;

    mirt::test::ExecutionSnapshot Run(const mirt::CompiledScript& script, bool general_only, size_t size) {
        mirt::platform::SetPrompts(&prompts);
        prompts.Clear();
        mirt::test::FakeClock clock(1000);
        mirt::test::ScopedThreadClock clock_scope(&clock);
        mirt::platform::Srand(1);
        config->Reset();
        config->global_flag.fill(0);
        for (auto& s : config->global_string) s.reset();
        std::fill(engine->flags.begin(), engine->flags.end(), 0);
        for (auto& s : engine->strings) s.reset();
        engine->temp_global_string.reset();
        engine->general_string.reset();
        engine->look_ahead_mode = static_cast<int32_t>(size & 1);  // both modes get exercised
        engine->statements_executed = 0;
        engine->statement_budget = kStatementLimit;

        mirt::ScriptFrame* frame = engine->PushFrame();
        frame->script = script;
        if (general_only) frame->script.plan = mirt::test::GeneralOnlyPlan(script);
        frame->locals.assign(frame->script.locals_count, mirt::ScriptValue{});
        frame->name = "fuzz.mts";
        engine->RunInterpreter();
        mirt::test::ExecutionSnapshot snapshot = mirt::test::ExecutionSnapshot::Take(*engine, prompts);
        engine->PopAllFrames();
        mirt::platform::SetPrompts(nullptr);
        return snapshot;
    }
};


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* general = new Runner();
    static auto* planned = new Runner();

    mirt::CompiledScript script;
    if (!mirt::DecodeCompiledScriptFile(data, size, script)) return 0;
    for (uint32_t i = 0; i < script.tokens.size(); ++i) {
        mirt::ScriptToken& t = script.tokens[i];
        if (t.Type() == mirt::ScriptTokenType::Command && Sleeps(script.TokenName(i))) {
            t.extra = kTimerGetCache;
        }
    }
    const mirt::test::ExecutionSnapshot expected = general->Run(script, true, size);
    const mirt::test::ExecutionSnapshot seen = planned->Run(script, false, size);
    if (!(expected == seen)) std::abort();
    return 0;
}
