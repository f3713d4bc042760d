// Fuzzes the reading of compiled script files: any bytes either give a script that passes
// every check the executor relies on, or are refused with the loader's box.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ui.h"
#include "script/compiled_script.h"
#include "script/script_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Boxes go nowhere: recorded, answered with their first button, cleared every run.
    static mirt::platform::ScriptedPrompts* prompts = [] {
        auto* p = new mirt::platform::ScriptedPrompts();
        mirt::platform::SetPrompts(p);
        return p;
    }();
    prompts->Clear();

    // Always a compiled file: the magic is put in front of what the fuzzer gives.
    std::vector<uint8_t> bytes = {'M', 'T', 'S'};
    if (size >= 3 && std::memcmp(data, "MTS", 3) == 0) bytes.clear();
    bytes.insert(bytes.end(), data, data + size);

    mirt::CompiledScript script;
    if (!mirt::LoadScriptFromBytes("fuzz.mts", bytes, script)) {
        if (prompts->Boxes().size() != 1) std::abort();
        return 0;
    }
    if (!mirt::ValidateCompiledScript(script)) std::abort();
    // Walk the statements as the executor does, reading every name and slot it may touch.
    size_t touched = 0;
    for (size_t i = 0; i < script.code.size();) {
        const uint32_t t = script.code[i];
        const char* name = script.TokenName(t);
        touched += name ? std::strlen(name) : 0;
        if (script.tokens[t].Type() == mirt::ScriptTokenType::Command) {
            const uint32_t n = script.code[i + 1];
            for (uint32_t a = 0; a < n; ++a) touched += static_cast<size_t>(script.WordSlot(script.code[i + 2 + a]) + 1);
            i += 2 + n;
        } else {
            const int32_t slot = script.WordSlot(t);
            if (slot < -1 || slot >= static_cast<int32_t>(script.code.size())) std::abort();
            ++i;
        }
    }
    return touched == SIZE_MAX ? 1 : 0;
}
