#pragma once
// Running a script with its execution plan and with the general path only, and what a run
// leaves behind, so that a test or a fuzz target can check that both runs agree.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui.h"
#include "script/compiled_script.h"
#include "script/engine_state.h"
#include "script/executor_plan.h"
#include "script/script_frame.h"
#include "shell/system_config.h"

namespace mirt::test {

// A plan that plans nothing: every statement of the script takes the general path.
inline std::shared_ptr<const ExecutionPlan> GeneralOnlyPlan(const CompiledScript& script) {
    auto plan = std::make_shared<ExecutionPlan>();
    plan->steps.assign(script.code.size(), PlanStep{});
    plan->targets.assign(script.tokens.size(), PlanTarget{});
    plan->foreseen_store.assign(script.tokens.size(), 1);
    plan->code_count = script.code.size();
    plan->token_count = script.tokens.size();
    plan->data_size = script.data.size();
    return plan;
}

// What a run leaves behind: the variables that are not 0 or unset, by index, the text
// variables, every frame still on the stack with its script, and the boxes shown.
struct ExecutionSnapshot {
    std::vector<std::pair<size_t, int32_t>> flags, global_flags;
    std::vector<std::pair<size_t, std::string>> strings, global_strings;
    std::string hero;
    std::optional<std::string> temp, general;
    struct Frame {
        CompiledScript script;
        std::vector<std::pair<int, std::string>> locals;
        int32_t position = 0, next_position = 0, target_token = 0;
        uint8_t has_target = 0;
        int32_t skip_mode = 0;
        bool operator==(const Frame&) const = default;
    };
    std::vector<Frame> frames;
    uint64_t statements = 0;
    uint8_t quit = 0;
    std::vector<std::string> boxes;

    bool operator==(const ExecutionSnapshot&) const = default;

    static ExecutionSnapshot Take(const EngineState& engine, const platform::ScriptedPrompts& prompts) {
        ExecutionSnapshot r;
        const SystemConfig& config = engine.config();
        auto numbers = [](const auto& table, auto& out) {
            for (size_t i = 0; i < table.size(); ++i)
                if (table[i] != 0) out.emplace_back(i, table[i]);
        };
        auto texts = [](const auto& table, auto& out) {
            for (size_t i = 0; i < table.size(); ++i)
                if (table[i]) out.emplace_back(i, *table[i]);
        };
        numbers(engine.flags, r.flags);
        numbers(config.global_flag, r.global_flags);
        texts(engine.strings, r.strings);
        texts(config.global_string, r.global_strings);
        r.hero = config.hero_name;
        r.temp = engine.temp_global_string;
        r.general = engine.general_string;
        for (const ScriptFrame* f = engine.bottom_frame; f != nullptr; f = f->above) {
            Frame frame;
            frame.script = f->script;
            for (const ScriptValue& v : f->locals)
                frame.locals.emplace_back(static_cast<int>(v.kind) * 1000000 + v.number, v.text);
            frame.position = f->position;
            frame.next_position = f->next_position;
            frame.target_token = f->target_token;
            frame.has_target = f->has_target;
            frame.skip_mode = f->skip_mode;
            r.frames.push_back(std::move(frame));
        }
        r.statements = engine.statements_executed;
        r.quit = config.quit_flag.load();
        for (const auto& b : prompts.Boxes()) r.boxes.push_back(b.caption_cp932 + "|" + b.text_cp932);
        return r;
    }
};

}  // namespace mirt::test
