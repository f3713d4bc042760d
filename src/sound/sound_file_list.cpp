/*
 * Counts and extracts the fields of a TAB-separated list of file names.
 */
#include "sound/sound_file_list.h"

#include <vector>

#include "platform/text.h"
#include "shell/dbcs_text.h"

namespace mirt {

int CountSoundFields(const char* names) {
    if (names == nullptr || *names == '\0') return 0;
    int count = 1;
    // Steps by whole characters. A trailing TAB opens one more field, so a name followed by a TAB
    // counts as 2.
    for (const char* p = names; *p != '\0'; p = platform::NextCharCp932(p)) {
        if (*p == kSoundFieldSeparator) ++count;
    }
    return count;
}

std::optional<std::string> SoundField(const char* names, int n) {
    if (n < 0) return std::nullopt;
    // The first call only asks for the length the buffer needs.
    const int length = GetDelimitedField(names, nullptr, 0, kSoundFieldSeparator, n);
    if (length <= 0) return std::nullopt;
    std::vector<char> field(static_cast<size_t>(length));
    GetDelimitedField(names, field.data(), field.size(), kSoundFieldSeparator, n);
    return std::string(field.data());
}

}  // namespace mirt
