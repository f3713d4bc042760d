// Fuzz target: the TAB-separated file lists of sound voices (code page 932 aware).
#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/sound_file_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int count = mirt::CountSoundFields(text.c_str());
    for (int i = -1; i <= count + 1; ++i) {
        const std::optional<std::string> field = mirt::SoundField(text.c_str(), i);
        if (field && field->size() > text.size()) __builtin_trap();
    }
    return 0;
}
