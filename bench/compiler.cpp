// Speed of the script compiler on a generated script of 100,000 simple statements
// (text output, key waits, flag arithmetic, calls into a target, blocks).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ui.h"
#include "script/compiled_script.h"
#include "script/compiler/script_compiler.h"
#include "generated_scripts.h"

namespace {

void BM_CompileScript(benchmark::State& state) {
    mirt::platform::ScriptedPrompts prompts;
    mirt::platform::SetPrompts(&prompts);
    const std::string source = mirt::bench::CompilerScript(100000);
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = source;  // the compiler works in place
        mirt::CompiledScript script;
        state.ResumeTiming();
        const bool ok = mirt::CompileScript(text.data(), text.size(), script);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(script.code.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
    state.counters["ns_per_byte"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(source.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["source_bytes"] = static_cast<double>(source.size());
    state.counters["boxes"] = static_cast<double>(prompts.Boxes().size());
    mirt::platform::SetPrompts(nullptr);
}
BENCHMARK(BM_CompileScript)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
