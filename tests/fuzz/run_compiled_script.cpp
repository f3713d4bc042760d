// Loads a compiled script file from the fuzzer's bytes and runs it for a bounded number of
// statements on an engine without windows. Boxes are answered silently (Ignore where a file
// box offers it, so a missing script never ends the process).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/ui.h"
#include "script/compiled_script.h"
#include "script/engine_state.h"
#include "script/script_frame.h"
#include "shell/system_config.h"

namespace {

class SilentPrompts : public mirt::platform::UiPrompts {
public:
    int MessageBox(mirt::platform::WindowHandle, std::string_view, std::string_view,
                   uint32_t style) override {
        if ((style & mirt::platform::kBoxButtonsMask) == mirt::platform::kBoxAbortRetryIgnore) {
            return mirt::platform::kAnswerIgnore;
        }
        return mirt::platform::DefaultBoxAnswer(style);
    }
    int SystemConfigDialog(mirt::platform::SystemConfigDialogProcedure&) override {
        return mirt::platform::kAnswerCancel;
    }
};

constexpr uint64_t kStatementLimit = 20000;

// Commands that would make an input sleep are run as TimerGet, which only reads a clock.
bool Sleeps(const char* name) {
    return name && (std::strcmp(name, "Wait") == 0 || std::strcmp(name, "TimerWait") == 0);
}
constexpr uint32_t kTimerGetCache = 86;  // table position of TimerGet, counted from 1

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentPrompts prompts;
    static auto* config = new mirt::SystemConfig();
    static auto* engine = new mirt::EngineState(*config);
    mirt::platform::SetPrompts(&prompts);

    mirt::CompiledScript script;
    if (!mirt::DecodeCompiledScriptFile(data, size, script)) return 0;
    for (uint32_t i = 0; i < script.tokens.size(); ++i) {
        mirt::ScriptToken& t = script.tokens[i];
        if (t.Type() == mirt::ScriptTokenType::Command && Sleeps(script.TokenName(i))) {
            t.extra = kTimerGetCache;
        }
    }

    config->Reset();
    std::fill(engine->flags.begin(), engine->flags.end(), 0);
    for (auto& s : engine->strings) s.reset();
    engine->look_ahead_mode = static_cast<int32_t>(size & 1);  // both modes get exercised
    engine->statements_executed = 0;
    engine->statement_budget = kStatementLimit;

    mirt::ScriptFrame* frame = engine->PushFrame();
    frame->script = std::move(script);
    frame->locals.assign(frame->script.locals_count, mirt::ScriptValue{});
    frame->name = "fuzz.mts";
    engine->RunInterpreter();
    engine->PopAllFrames();
    return 0;
}
