#pragma once
// The name of the single-instance token: one running game per folder.
#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

// The longest instance name, in bytes.
inline constexpr size_t kInstanceNameMaxLength = 260;

// True for systems whose named objects live in the global namespace: the NT family
// (platform id 2) from major version 5 on, and every platform id above 2. The same
// rule picks the wording of the start-up System.dat box.
constexpr bool UsesGlobalNamespace(uint32_t platform_id, uint32_t major_version) {
    return (platform_id == 2 && major_version >= 5) || platform_id > 2;
}

// Builds the instance name from the current directory's path text: the optional
// "Global\" prefix, "MirtSystemRunning-", then the directory with every backslash that
// is not the trail byte of a double-byte character turned into an underscore. When the
// whole would reach 260 bytes, only the directory's tail is kept so that the name is
// exactly 260 bytes long.
std::string BuildInstanceName(bool global_prefix, std::string_view current_directory);

// The instance name of this process: the prefix by the system's version answer and
// the current directory's path as this system writes it.
std::string CurrentInstanceName();

}  // namespace mirt
