#pragma once
// Loadable libraries (dlopen) and the script pre-converter's calling convention.
#include <cstdint>
#include <string>

namespace mirt::platform {

// An opaque loaded library; nullptr when none.
using LibraryHandle = void*;

// Loads a library by absolute host path (never searched on the system's paths);
// nullptr when path is not absolute or the library cannot be loaded.
LibraryHandle OpenLibrary(const std::string& absolute_path);
// The address of an exported symbol, or nullptr.
void* FindLibrarySymbol(LibraryHandle library, const char* name);
// Unloads a library (nullptr is ignored).
void CloseLibrary(LibraryHandle library);

// The script pre-converter: a library in the game folder exporting
//   uint8_t ScriptPreConvert(const char* name, const char* text, uint32_t size,
//                            uint32_t reserved1, uint32_t reserved2,
//                            ScriptPreConvertOutput* out);
// called with reserved1 = reserved2 = 0 and *out zeroed. A result of 1 means the
// converter wrote out->size bytes of converted text at out->text; that text belongs to
// the library and is given back with its export
//   void ScriptPreConvertFree(const char* text);
// once the caller is done with it (when the library has no such export, the text is
// left alone). Any other result keeps the original text.
struct ScriptPreConvertOutput {
    uint32_t size = 0;
    uint32_t reserved = 0;
    const char* text = nullptr;
};
using ScriptPreConvertFunction = uint8_t (*)(const char* name, const char* text, uint32_t size,
                                             uint32_t reserved1, uint32_t reserved2,
                                             ScriptPreConvertOutput* out);
using ScriptPreConvertFreeFunction = void (*)(const char* text);
constexpr const char* kScriptPreConvertSymbol = "ScriptPreConvert";
constexpr const char* kScriptPreConvertFreeSymbol = "ScriptPreConvertFree";

}  // namespace mirt::platform
