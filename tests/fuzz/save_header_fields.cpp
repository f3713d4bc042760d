// Feeds arbitrary bytes to the reader of a save file's header fields (comment, second
// text, thumbnail), as the slot menus and GraphicCreateSaveData read them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/save/save_slots.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    mirt::SaveHeaderFields fields;
    mirt::ParseHeaderFields(file, mirt::SaveHeaderRequest{255, 255, false, true}, fields);
    mirt::SaveHeaderFields short_fields;
    mirt::ParseHeaderFields(file, mirt::SaveHeaderRequest{3, 1, false, false}, short_fields);
    return 0;
}
