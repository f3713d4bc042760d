// Fuzz target: the MTG container through decoding by magic, on an empty Surface and on
// one that already holds an image (the mask-load path).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/images/surface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    mirt::Surface surface;
    surface.LoadFromMemory(bytes.data(), bytes.size());
    const mirt::CharacterTable& table = surface.characters();
    for (int32_t c = 0; c < table.character_count(); ++c) {
        // Every character must lie inside the records.
        if (table.start(c) < 0 || table.count(c) < 0 ||
            table.start(c) + table.count(c) > table.frame_count()) {
            __builtin_trap();
        }
    }
    bytes.assign(data, data + size);
    mirt::Surface loaded;
    loaded.Create(3, 3, 32);
    loaded.LoadMtg(bytes.data(), bytes.size());
    return 0;
}
