// Speed of the statement executor: a generated script of 100,000 simple statements, compiled
// once, run by ExecuteFrame several times; prints the best time per statement.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui.h"
#include "script/compiler/script_compiler.h"
#include "script/engine_state.h"
#include "script/script_frame.h"
#include "shell/system_config.h"

namespace {

constexpr int kStatements = 100000;
int rounds = 10;  // the first argument may ask for more (for profiling)

struct Mix {
    const char* label;
    std::string (*line)(int i);
};

std::string Increment(int i) {
    const std::string f = "Flag[" + std::to_string(i % 100) + "]";
    return f + " = " + f + " + 1\n";
}
std::string Constant(int i) { return "Flag[" + std::to_string(i % 100) + "] = 5\n"; }
std::string Command(int) { return "TimerStart(0)\n"; }
std::string Text(int i) { return "String[" + std::to_string(i % 100) + "] = \"abc\" + \"def\"\n"; }

void RunMix(const Mix& mix) {
    std::string source;
    for (int i = 0; i < kStatements; ++i) source += mix.line(i);
    mirt::CompiledScript script;
    if (!mirt::CompileScript(source.data(), source.size(), script)) {
        std::printf("%s: does not compile\n", mix.label);
        return;
    }
    auto config = std::make_unique<mirt::SystemConfig>();
    auto engine = std::make_unique<mirt::EngineState>(*config);
    mirt::ScriptFrame* frame = engine->PushFrame();
    frame->script = std::move(script);
    frame->locals.assign(frame->script.locals_count, mirt::ScriptValue{});
    frame->name = "bench.mts";

    double best_ns = 1e300;
    uint64_t steps = 0;
    for (int round = 0; round < rounds; ++round) {
        frame->position = frame->next_position = 0;
        const uint64_t before = engine->statements_executed;
        const auto start = std::chrono::steady_clock::now();
        engine->ExecuteFrame();
        const auto end = std::chrono::steady_clock::now();
        steps = engine->statements_executed - before;
        best_ns = std::min(best_ns, std::chrono::duration<double, std::nano>(end - start).count());
    }
    std::printf("%-34s %8.1f ns per source statement, %6.1f ns per executor step (%llu steps)\n",
                mix.label, best_ns / kStatements, best_ns / static_cast<double>(steps),
                static_cast<unsigned long long>(steps));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) rounds = std::max(1, std::atoi(argv[1]));
    mirt::platform::ScriptedPrompts prompts;  // no box may reach a display
    mirt::platform::SetPrompts(&prompts);
    const Mix mixes[] = {
        {"Flag[n] = Flag[n] + 1", Increment},
        {"Flag[n] = 5", Constant},
        {"TimerStart(0)", Command},
        {"String[n] = \"abc\" + \"def\"", Text},
    };
    std::printf("executor, %d statements, best of %d rounds\n", kStatements, rounds);
    for (const Mix& m : mixes) RunMix(m);
    mirt::platform::SetPrompts(nullptr);
    return 0;
}
