// Feeds arbitrary bytes to the save file reader: a file that is accepted is applied to an
// engine with a layer manager, fonts and a history. Nothing may read outside the bytes or
// crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/text/font_table.h"
#include "ignore_prompts.h"
#include "platform/ui.h"
#include "script/engine_state.h"
#include "script/save/save_image.h"
#include "script/save/save_restore.h"
#include "script/text_output.h"
#include "shell/system_config.h"

// Text sprites come back rendered, which loads the font configuration once; what that
// library keeps for the whole process is not a leak of the reader.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* prompts = new mirt::fuzz::IgnorePrompts();
    static auto* config = new mirt::SystemConfig();
    static auto* engine = new mirt::EngineState(*config);
    static auto* fonts = new mirt::FontTable();
    static auto* out = new mirt::TextOutput(*engine, *fonts);
    (void)out;
    mirt::platform::SetPrompts(prompts);
    const std::vector<uint8_t> file(data, data + size);
    for (const bool without_script : {false, true}) {
        const std::optional<mirt::SaveImage> image =
            mirt::ParseSaveImage(file, mirt::SaveReadOptions{true, without_script});
        if (!image) continue;
        mirt::GraphicLayerManager manager;
        engine->layer_manager = &manager;
        mirt::ApplySaveImage(*engine, *image, 1000);
        engine->PopAllFrames();
        engine->layer_manager = nullptr;
    }
    return 0;
}
