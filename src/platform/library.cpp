/*
 * Wraps the dynamic loader: a handle from OpenLibrary serves FindLibrarySymbol until CloseLibrary.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace mirt::platform {

LibraryHandle OpenLibrary(const std::string& absolute_path) {
    if (absolute_path.empty() || absolute_path[0] != '/') return nullptr;
    // RTLD_NOW makes a library with unresolved functions fail here, not at a later call.
    return dlopen(absolute_path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindLibrarySymbol(LibraryHandle library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

void CloseLibrary(LibraryHandle library) {
    if (library != nullptr) dlclose(library);
}

}  // namespace mirt::platform
