// Fuzzes the script compiler with arbitrary source bytes: every compile that succeeds must
// give a well-formed script that survives the compiled file form unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ui.h"
#include "script/compiled_script.h"
#include "script/compiler/script_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Boxes go nowhere: recorded, answered with their first button, cleared every run.
    static mirt::platform::ScriptedPrompts* prompts = [] {
        auto* p = new mirt::platform::ScriptedPrompts();
        mirt::platform::SetPrompts(p);
        return p;
    }();
    prompts->Clear();

    std::vector<char> text(data, data + size);
    mirt::CompiledScript script;
    if (!mirt::CompileScript(text.data(), text.size(), script)) return 0;
    if (!mirt::ValidateCompiledScript(script)) std::abort();

    const std::vector<uint8_t> file = mirt::EncodeCompiledScriptFile(script, (size & 1) != 0);
    mirt::CompiledScript reloaded;
    if (!mirt::DecodeCompiledScriptFile(file.data(), file.size(), reloaded)) std::abort();
    // Command tokens come back with their cache cleared, which the compiler never sets.
    if (!(reloaded == script)) std::abort();
    return 0;
}
