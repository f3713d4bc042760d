// The work whose instruction counts bench/figures.sh reads with callgrind: one run of the
// statement executor over a generated script, or one compile of a generated source. The
// measured part is the function MeasuredWork alone (callgrind --toggle-collect), so the
// set-up is not counted; the program prints the units to divide by.
//
//   bench_instructions statement increment|constant|command|text
//   bench_instructions compile
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/ui.h"
#include "script/compiler/script_compiler.h"
#include "script/engine_state.h"
#include "script/script_frame.h"
#include "shell/system_config.h"
#include "generated_scripts.h"

namespace {

constexpr int kStatements = 100000;

const mirt::bench::StatementMix* MixNamed(const char* name) {
    for (const mirt::bench::StatementMix& mix : mirt::bench::kStatementMixes) {
        if (std::strcmp(mix.name, name) == 0) return &mix;
    }
    return nullptr;
}

struct Work {
    mirt::EngineState* engine = nullptr;
    std::string* source = nullptr;
    mirt::CompiledScript* script = nullptr;
};

}  // namespace

// Kept out of line and outside any namespace so that callgrind can name them.
extern "C" __attribute__((noinline)) bool MeasuredWork(Work* work) {
    if (work->engine) return work->engine->ExecuteFrame();
    return mirt::CompileScript(work->source->data(), work->source->size(), *work->script);
}
// A first run of the script, not measured: what is done once per loaded script (command
// lookups and the like) is not counted per statement.
extern "C" __attribute__((noinline)) void WarmUp(mirt::EngineState* engine) {
    engine->ExecuteFrame();
    engine->top_frame->position = engine->top_frame->next_position = 0;
}

int main(int argc, char** argv) {
    mirt::platform::ScriptedPrompts prompts;  // no box may reach a display
    mirt::platform::SetPrompts(&prompts);
    const char* what = argc > 1 ? argv[1] : "";
    Work work;
    int status = 0;
    const mirt::bench::StatementMix* mix = argc > 2 ? MixNamed(argv[2]) : nullptr;
    if (std::strcmp(what, "statement") == 0 && mix != nullptr) {
        std::string source = mirt::bench::StatementScript(*mix, kStatements);
        mirt::CompiledScript script;
        if (!mirt::CompileScript(source.data(), source.size(), script)) return 2;
        auto config = std::make_unique<mirt::SystemConfig>();
        auto engine = std::make_unique<mirt::EngineState>(*config);
        mirt::bench::PushScript(*engine, std::move(script));
        work.engine = engine.get();
        WarmUp(engine.get());
        const uint64_t before = engine->statements_executed;
        MeasuredWork(&work);
        std::printf("units %d statements, %llu executor steps\n", kStatements,
                    static_cast<unsigned long long>(engine->statements_executed - before));
    } else if (std::strcmp(what, "compile") == 0) {
        std::string source = mirt::bench::CompilerScript(kStatements);
        const size_t bytes = source.size();
        mirt::CompiledScript script;
        work.source = &source;
        work.script = &script;
        if (!MeasuredWork(&work)) status = 2;
        std::printf("units %zu bytes, %zu code words, %zu boxes\n", bytes, script.code.size(), prompts.Boxes().size());
    } else {
        std::fprintf(stderr, "usage: bench_instructions statement increment|constant|command|text | compile\n");
        status = 1;
    }
    mirt::platform::SetPrompts(nullptr);
    return status;
}
