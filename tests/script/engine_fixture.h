#pragma once
// A test engine: a fresh SystemConfig and EngineState without windows, with scripted prompts
// that record every box.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "script/compiled_script.h"
#include "script/engine_state.h"
#include "script/script_frame.h"
#include "shell/system_config.h"

namespace mirt::test {

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetPrompts(&prompts);
        config = std::make_unique<SystemConfig>();
        engine = std::make_unique<EngineState>(*config);
    }
    void TearDown() override {
        engine.reset();
        config.reset();
        platform::SetPrompts(nullptr);
    }

    // Pushes a frame holding the script, as if it had been loaded under `name`.
    ScriptFrame* PushScript(const CompiledScript& script, const char* name = "test.mts") {
        ScriptFrame* frame = engine->PushFrame();
        frame->script = script;
        frame->locals.assign(script.locals_count, ScriptValue{});
        frame->name = name;
        return frame;
    }

    // A flag the engine may be setting right now on another thread (its stores are relaxed
    // atomics).
    int32_t FlagNow(int index) const {
        return std::atomic_ref<int32_t>(engine->flags[static_cast<size_t>(index)]).load(std::memory_order_relaxed);
    }

    std::vector<std::string> BoxCaptions() const {
        std::vector<std::string> out;
        for (const auto& b : prompts.Boxes()) out.push_back(b.caption_cp932);
        return out;
    }

    platform::ScriptedPrompts prompts;
    std::unique_ptr<SystemConfig> config;
    std::unique_ptr<EngineState> engine;
};

}  // namespace mirt::test
