// Fuzzes the CP932 text and game-name code with arbitrary bytes: conversions never
// fail or overrun, scanners stop at the terminating zero, and a resolved name never
// holds a component that could leave its root folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/crt.h"
#include "platform/files.h"
#include "platform/text.h"

using namespace mirt::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);  // zero-terminated copy

    const std::string utf8 = Cp932ToUtf8(bytes);
    (void)Cp932ToUtf32(bytes);
    (void)Utf8ToCp932(bytes);
    (void)Utf8ToCp932(utf8);

    // Every scanner ends on the terminating zero of the first zero-terminated run.
    const char* p = bytes.c_str();
    const char* end = p + std::char_traits<char>::length(p);
    while (*p != '\0') p = NextCharCp932(p);
    if (p != end) std::abort();
    if (const char* found = FindCharCp932(bytes.c_str(), '\\'); found != nullptr && found >= end) std::abort();

    if (const auto parts = SplitGameName(bytes)) {
        for (const std::string& part : *parts) {
            const std::string disk = Cp932ToUtf8(part);
            if (part.empty() || part == "." || part == ".." || disk == ".." || disk.find('/') != std::string::npos)
                std::abort();
        }
    }

    const size_t half = size / 2;
    (void)WildcardMatch(std::string_view(bytes).substr(0, half), std::string_view(bytes).substr(half));

    const char* number_end = nullptr;
    (void)Strtol(bytes.c_str(), &number_end, 0);
    if (number_end < bytes.c_str() || number_end > end) std::abort();
    return 0;
}
