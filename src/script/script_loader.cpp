/*
 * Turns a script name into compiled code. LoadScript gets the bytes from the archives or the game
 * folder and passes them to LoadScriptFromBytes, which decodes a compiled file or compiles source
 * text, after the optional pre-converter has had its turn. LibraryPreConvertHook is the
 * pre-converter that calls into a loaded library. Failures to read or convert are shown to the
 * user here, so callers only need the false result.
 */
#include "script/script_loader.h"

#include <string>

#include "platform/files.h"
#include "platform/library.h"
#include "script/compiler/script_compiler.h"
#include "script/script_error_box.h"
#include "shell/file_access_box.h"
#include "shell/file_search.h"

namespace mirt {
namespace {

constexpr const char* kConvertErrorCaption = "Script Convert Error";
constexpr const char* kConvertErrorBox = "Script Convert Error\n\nScripte[%s]";
constexpr uint32_t kNoSuchFile = 2;  // the error code reported when no file of the name exists

void ShowConvertError(const char* name) {
    ShowScriptErrorBox(FormatText(kConvertErrorBox, name), kConvertErrorCaption);
}

// The plain file of the game folder; nullopt after Ignore. Abort ends the program.
std::optional<std::vector<uint8_t>> ReadPlainFile(const char* name) {
    for (;;) {
        // Set anew on each try, so a retry that finds no file does not report the read error of an
        // earlier one.
        uint32_t code = kNoSuchFile;
        if (const std::optional<std::string> path = platform::ResolveGameFile(name)) {
            if (std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(*path)) return bytes;
            code = platform::LastErrorCode();
        }
        if (!AskRetryFileAccess(name, code, platform::ErrorText(code))) return std::nullopt;
    }
}

}  // namespace

bool LoadScriptFromBytes(const char* name_cp932, std::vector<uint8_t>& bytes, CompiledScript& out,
                         ScriptPreConvertHook* pre_convert) {
    out = CompiledScript{};
    const char* name = name_cp932 ? name_cp932 : "";
    // The magic alone decides the path: a file that has it but does not decode is an error and is
    // never tried as source text. Compiled files also skip the pre-converter.
    if (HasCompiledScriptMagic(bytes.data(), bytes.size())) {
        if (DecodeCompiledScriptFile(bytes.data(), bytes.size(), out)) return true;
        ShowConvertError(name);
        return false;
    }
    std::vector<uint8_t> converted;
    // When the hook declines, `bytes` still holds the source as read, and that is compiled.
    if (pre_convert != nullptr && pre_convert->Convert(name, bytes, converted)) bytes.swap(converted);
    if (CompileScript(reinterpret_cast<char*>(bytes.data()), bytes.size(), out)) return true;
    ShowConvertError(name);
    return false;
}

bool LoadScript(const char* name_cp932, CompiledScript& out, ScriptPreConvertHook* pre_convert,
                FileSearch* file_search) {
    out = CompiledScript{};
    const char* name = name_cp932 ? name_cp932 : "";
    std::optional<std::vector<uint8_t>> bytes;
    // A null name is not looked for in the archives.
    if (file_search != nullptr && name_cp932 != nullptr) bytes = file_search->FindBytes(name);
    // A miss in the archives is silent; only the plain file lookup can bring up the retry box.
    if (!bytes) bytes = ReadPlainFile(name);
    if (!bytes) return false;
    return LoadScriptFromBytes(name, *bytes, out, pre_convert);
}

LibraryPreConvertHook::LibraryPreConvertHook(void* library) {
    if (library == nullptr) return;
    // Either symbol may be missing: without the first, Convert declines every script; without the
    // second, the library's text is not handed back.
    convert_ = platform::FindLibrarySymbol(library, platform::kScriptPreConvertSymbol);
    release_ = platform::FindLibrarySymbol(library, platform::kScriptPreConvertFreeSymbol);
}

bool LibraryPreConvertHook::Convert(const char* name_cp932, const std::vector<uint8_t>& source,
                                    std::vector<uint8_t>& converted) {
    if (convert_ == nullptr) return false;
    const auto convert = reinterpret_cast<platform::ScriptPreConvertFunction>(convert_);
    // The converter reads a zero-terminated text.
    std::vector<uint8_t> text(source);
    // The added zero is not counted in the size passed below: a 10-byte source goes over as 11
    // bytes with size 10.
    text.push_back(0);
    platform::ScriptPreConvertOutput result{};
    const uint8_t answer = convert(name_cp932, reinterpret_cast<const char*>(text.data()),
                                   static_cast<uint32_t>(source.size()), 0, 0, &result);
    // Only the answer 1 counts as converted; with any other the result is not looked at.
    if (answer != 1) return false;
    if (result.text != nullptr) {
        converted.assign(result.text, result.text + result.size);
    } else {
        // Success without a text means an empty script, not a fall back to the source.
        converted.clear();
    }
    // The text belongs to the library, so it is given back only after the copy above has been
    // made.
    if (release_ != nullptr && result.text != nullptr) {
        reinterpret_cast<platform::ScriptPreConvertFreeFunction>(release_)(result.text);
    }
    return true;
}

}  // namespace mirt
