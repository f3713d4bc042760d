// Feeds arbitrary bytes to the System.dat and Already.dat readers and the cursor decoder:
// none may read outside the bytes or crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui.h"
#include "shell/already_data.h"
#include "shell/cursor_file.h"
#include "shell/stored_font.h"
#include "shell/system_config.h"
#include "shell/system_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* config = new mirt::SystemConfig();
    static auto* fonts = new mirt::StoredFontTable();
    static auto* prompts = new mirt::platform::ScriptedPrompts();
    const std::vector<uint8_t> bytes(data, data + size);

    mirt::SystemData system_data(*config, *fonts, *prompts);
    (void)mirt::SystemData::IsComplete(bytes);
    system_data.Apply(bytes);

    mirt::AlreadyData already(*prompts);
    if (already.Merge(bytes)) (void)already.Serialize();

    (void)mirt::DecodeCursorFile(data, size);
    return 0;
}
