// mtsc: compiles a source script (CP932 text) into a compiled "MTS" file with the engine's
// own compiler, the data area scrambled or not.
//
//   mtsc [--plain] SOURCE OUTPUT
//
// The data area is scrambled unless --plain is given. The compiler's boxes are written to
// standard error (UTF-8); a failed source check ends with exit code 1 and writes nothing.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/ui.h"
#include "script/compiled_script.h"
#include "script/compiler/script_compiler.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: mtsc [--plain] SOURCE OUTPUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool scramble = true;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain") == 0) scramble = false;
        else if (argv[i][0] == '-' && argv[i][1] != 0) return Usage();
        else paths.emplace_back(argv[i]);
    }
    if (paths.size() != 2) return Usage();

    std::optional<std::vector<uint8_t>> source = mirt::platform::ReadWholeFile(paths[0]);
    if (!source) {
        std::fprintf(stderr, "mtsc: cannot read %s: %s\n", paths[0].c_str(), mirt::platform::LastErrorText().c_str());
        return 1;
    }
    if (mirt::HasCompiledScriptMagic(source->data(), source->size())) {
        std::fprintf(stderr, "mtsc: %s is already compiled\n", paths[0].c_str());
        return 1;
    }

    // Boxes are recorded and printed; Retry (the first button) lets a check report everything.
    mirt::platform::ScriptedPrompts prompts;
    mirt::platform::SetPrompts(&prompts);
    mirt::CompiledScript script;
    const bool ok = mirt::CompileScript(reinterpret_cast<char*>(source->data()), source->size(), script);
    mirt::platform::SetPrompts(nullptr);
    for (const auto& box : prompts.Boxes()) {
        std::fputs(mirt::platform::BoxFallbackLine(box.text_cp932, box.caption_cp932).c_str(), stderr);
    }
    if (!ok) {
        std::fprintf(stderr, "mtsc: %s did not pass the source checks\n", paths[0].c_str());
        return 1;
    }

    const std::vector<uint8_t> file = mirt::EncodeCompiledScriptFile(script, scramble);
    if (!mirt::platform::WriteWholeFile(paths[1], file)) {
        std::fprintf(stderr, "mtsc: cannot write %s: %s\n", paths[1].c_str(), mirt::platform::LastErrorText().c_str());
        return 1;
    }
    std::printf("%s: %zu code words, %zu tokens, %zu data bytes, %u locals\n", paths[1].c_str(), script.code.size(),
                script.tokens.size(), script.data.size(), script.locals_count);
    return 0;
}
