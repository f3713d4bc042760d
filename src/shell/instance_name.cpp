#include "shell/instance_name.h"

#include "platform/files.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace mirt {

std::string BuildInstanceName(bool global_prefix, std::string_view current_directory) {
    std::string name = global_prefix ? "Global\\" : "";
    name += "MirtSystemRunning-";

    std::string directory(current_directory);
    for (size_t i = 0; i < directory.size(); ++i) {
        if (platform::IsLeadByte(static_cast<uint8_t>(directory[i]))) {
            ++i;  // the trail byte belongs to the character, even when it is 0x5C
        } else if (directory[i] == '\\') {
            directory[i] = '_';
        }
    }

    const size_t room = kInstanceNameMaxLength - name.size();
    if (directory.size() < room) {
        name += directory;
    } else {
        name.append(directory, directory.size() - room, room);
    }
    return name;
}

std::string CurrentInstanceName() {
    // The folder's own path text: a conversion to CP932 would turn characters it cannot
    // hold into '?' and give different folders the same name.
    const platform::OsVersion version = platform::GetOsVersion();
    return BuildInstanceName(UsesGlobalNamespace(version.platform_id, version.major),
                             platform::CurrentDirectory());
}

}  // namespace mirt
