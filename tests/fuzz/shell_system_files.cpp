// Feeds arbitrary bytes to the System.dat and Already.dat readers, the cursor decoder and
// the default.ini parser: none may read outside the bytes or crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui.h"
#include "shell/already_data.h"
#include "shell/cursor_file.h"
#include "shell/default_ini.h"
#include "shell/file_search.h"
#include "shell/stored_font.h"
#include "shell/system_config.h"
#include "shell/system_data.h"

namespace {
// Answers every box with Cancel, so that no folder is created.
class CancelPrompts : public mirt::platform::ScriptedPrompts {
public:
    int MessageBox(mirt::platform::WindowHandle, std::string_view, std::string_view, uint32_t) override {
        return mirt::platform::kAnswerCancel;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* config = new mirt::SystemConfig();
    static auto* fonts = new mirt::StoredFontTable();
    static auto* prompts = new CancelPrompts();
    static auto* files = new mirt::FileSearch();
    const std::vector<uint8_t> bytes(data, data + size);

    mirt::SystemData system_data(*config, *fonts, *prompts);
    (void)mirt::SystemData::IsComplete(bytes);
    system_data.Apply(bytes);

    mirt::AlreadyData already(*prompts);
    if (already.Merge(bytes)) (void)already.Serialize();

    (void)mirt::DecodeCursorFile(data, size);

    mirt::ApplyIniText(std::string_view(reinterpret_cast<const char*>(data), size), *config, *files, *prompts);
    config->Reset();
    return 0;
}
