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
#include "generated_scripts.h"

namespace {

// Times the executor alone: for each statement mix, RunMix generates and compiles a script, pushes
// it into a fresh engine and runs that same frame for several rounds. Compilation and setup stay
// outside the clock, and the fastest round is reported, which filters out interruptions by the
// system.
constexpr int kStatements = 100000;
int rounds = 10;  // the first argument may ask for more (for profiling)

void RunMix(const mirt::bench::StatementMix& mix) {
    std::string source = mirt::bench::StatementScript(mix, kStatements);
    mirt::CompiledScript script;
    if (!mirt::CompileScript(source.data(), source.size(), script)) {
        std::printf("%s: does not compile\n", mix.label);
        return;
    }
    auto config = std::make_unique<mirt::SystemConfig>();
    auto engine = std::make_unique<mirt::EngineState>(*config);
    mirt::ScriptFrame* frame = mirt::bench::PushScript(*engine, std::move(script));

    double best_ns = 1e300;
    uint64_t steps = 0;
    for (int round = 0; round < rounds; ++round) {
        // Rewinds the script to its first statement. Only the position is reset, so variables keep
        // their values from the previous round.
        frame->position = frame->next_position = 0;
        const uint64_t before = engine->statements_executed;
        const auto start = std::chrono::steady_clock::now();
        engine->ExecuteFrame();
        const auto end = std::chrono::steady_clock::now();
        // The engine's counter is a running total, hence the difference. A best round of 5,000,000
        // ns with 200,000 steps would print 50 ns per statement and 25 ns per step.
        steps = engine->statements_executed - before;
        best_ns = std::min(best_ns, std::chrono::duration<double, std::nano>(end - start).count());
    }
    std::printf("%-34s %8.1f ns per source statement, %6.1f ns per executor step (%llu steps)\n",
                mix.label, best_ns / kStatements, best_ns / static_cast<double>(steps),
                static_cast<unsigned long long>(steps));
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which becomes one round.
    if (argc > 1) rounds = std::max(1, std::atoi(argv[1]));
    mirt::platform::ScriptedPrompts prompts;  // no box may reach a display
    mirt::platform::SetPrompts(&prompts);
    std::printf("executor, %d statements, best of %d rounds\n", kStatements, rounds);
    for (const mirt::bench::StatementMix& m : mirt::bench::kStatementMixes) RunMix(m);
    mirt::platform::SetPrompts(nullptr);
    return 0;
}
