#pragma once
// The generated scripts the benchmarks measure, shared by the timing benchmarks and the
// instruction counts of bench/figures.sh so that they all measure the same work.
#include <string>
#include <utility>

#include "script/compiled_script.h"
#include "script/engine_state.h"
#include "script/script_frame.h"

namespace mirt::bench {

// One kind of simple statement, the i-th of a script of many.
struct StatementMix {
    const char* name;   // as bench_instructions takes it
    const char* label;  // as the reports show it
    std::string (*line)(int i);
};

inline std::string FlagOf(int i) { return "Flag[" + std::to_string(i % 100) + "]"; }

inline const StatementMix kStatementMixes[] = {
    {"increment", "Flag[n] = Flag[n] + 1", [](int i) { return FlagOf(i) + " = " + FlagOf(i) + " + 1\n"; }},
    {"constant", "Flag[n] = 5", [](int i) { return FlagOf(i) + " = 5\n"; }},
    {"command", "TimerStart(0)", [](int) { return std::string("TimerStart(0)\n"); }},
    {"text", "String[n] = \"abc\" + \"def\"",
     [](int i) { return "String[" + std::to_string(i % 100) + "] = \"abc\" + \"def\"\n"; }},
};

inline std::string StatementScript(const StatementMix& mix, int statements) {
    std::string source;
    for (int i = 0; i < statements; ++i) source += mix.line(i);
    return source;
}

// The compiler's mix: text output, key waits, flag arithmetic, calls into a target, blocks.
inline std::string CompilerScript(int statements) {
    std::string s;
    for (int i = 0; i < statements; ++i) {
        switch (i % 5) {
            case 0: s += "StrOut(\"line " + std::to_string(i) + "\")\n"; break;
            case 1: s += "KeyWait()\n"; break;
            case 2: s += FlagOf(i) + " = " + FlagOf(i) + " + 1\n"; break;
            case 3: s += "Flag[7] = Random(10)\n"; break;
            default: s += "if(Flag[7] = 3) { LF() }\n"; break;
        }
    }
    return s;
}

// Puts a compiled script into a new top frame of the engine, as a load would.
inline ScriptFrame* PushScript(EngineState& engine, CompiledScript&& script) {
    ScriptFrame* frame = engine.PushFrame();
    frame->script = std::move(script);
    frame->locals.assign(frame->script.locals_count, ScriptValue{});
    frame->name = "bench.mts";
    return frame;
}

}  // namespace mirt::bench
