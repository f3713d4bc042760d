#pragma once
// Loading a script by name: from the component archives or the game folder, either a compiled
// "MTS" file or source text compiled on load. The loader shows its own boxes.
#include <cstdint>
#include <vector>

#include "script/compiled_script.h"

namespace mirt {

class FileSearch;

// The optional pre-converter of source scripts (the game's own library). Given the script's
// name and its source text, it may hand back a converted text to compile instead.
class ScriptPreConvertHook {
public:
    virtual ~ScriptPreConvertHook() = default;
    // True when `converted` holds the text to compile; false keeps the source as it was read.
    virtual bool Convert(const char* name_cp932, const std::vector<uint8_t>& source,
                         std::vector<uint8_t>& converted) = 0;
};

// Fills `out` from the script of that name (used as given for the lookup): first from the
// component archives through `file_search` (when given), else from the plain file of the game
// folder. A file found nowhere asks Abort, Retry, Ignore ("File Access Error"; Abort ends the
// program with exit code 3, Retry looks again, Ignore gives up); a source text that does not
// compile and a damaged compiled file show "Script Convert Error". Returns false in those
// cases and leaves `out` empty.
bool LoadScript(const char* name_cp932, CompiledScript& out, ScriptPreConvertHook* pre_convert = nullptr,
                FileSearch* file_search = nullptr);

// Turns the bytes of a script file into a compiled script: a compiled file is decoded and
// checked, source text is pre-converted (when a hook is given) and compiled. Shows the
// "Script Convert Error" box on failure. `bytes` may be changed (the compiler works in place).
bool LoadScriptFromBytes(const char* name_cp932, std::vector<uint8_t>& bytes, CompiledScript& out,
                         ScriptPreConvertHook* pre_convert = nullptr);

// The pre-converter of a loaded library: calls its ScriptPreConvert export and gives the
// converted text back through ScriptPreConvertFree when the library has it.
class LibraryPreConvertHook : public ScriptPreConvertHook {
public:
    // `library` is a handle of platform::OpenLibrary (kept open by the caller); a library
    // without the export converts nothing.
    explicit LibraryPreConvertHook(void* library);
    bool available() const { return convert_ != nullptr; }
    bool Convert(const char* name_cp932, const std::vector<uint8_t>& source, std::vector<uint8_t>& converted) override;

private:
    void* convert_ = nullptr;
    void* release_ = nullptr;
};

}  // namespace mirt
