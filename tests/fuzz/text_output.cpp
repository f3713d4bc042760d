// Types arbitrary code-page-932 text onto a text window: markup, hanging punctuation, page
// feeds into the history and a layer running out of sprite slots. Every item must consume
// at least one byte and never read past the terminating zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "graphics/text/font_table.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "platform/ui.h"
#include "script/commands/font_commands.h"
#include "script/engine_state.h"
#include "script/text_output.h"
#include "shell/system_config.h"

namespace {

class SilentPrompts : public mirt::platform::UiPrompts {
public:
    int MessageBox(mirt::platform::WindowHandle, std::string_view, std::string_view, uint32_t style) override {
        return mirt::platform::DefaultBoxAnswer(style);
    }
    int SystemConfigDialog(mirt::platform::SystemConfigDialogProcedure&) override {
        return mirt::platform::kAnswerCancel;
    }
};

void DefineFont(mirt::FontTable& fonts, int32_t slot, int32_t height) {
    mirt::FontSlotDefinition d;
    d.face = "IPAGothic";
    d.height = height;
    d.weight = 400;
    fonts.DefineSlot(slot, d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentPrompts prompts;
    static auto* config = new mirt::SystemConfig();
    static auto* engine = new mirt::EngineState(*config);
    static auto* fonts = [] {
        auto* f = new mirt::FontTable();
        DefineFont(*f, 0, 16);
        DefineFont(*f, 1, 8);
        return f;
    }();
    static auto* output = new mirt::TextOutput(*engine, *fonts);
    mirt::platform::SetPrompts(&prompts);
    if (size < 2) return 0;

    auto manager = std::make_unique<mirt::GraphicLayerManager>();
    engine->layer_manager = manager.get();
    mirt::GraphicLayer* layer = manager->CreateLayer(10);
    // The first two bytes choose the text rectangle (or none) and the ruby slot.
    if (data[0] != 0) layer->text_rect = mirt::Rect{0, 20, 40 + data[0], 20 + data[1]};
    layer->HomeTextCursor();
    output->ruby_font_slot = data[1] & 1;
    mirt::SelectTextLayer(*engine, 10);
    config->default_text_window_group[0] = 10;
    config->default_text_window_group_count = 1;

    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const char* p = text.c_str();  // typed up to its first zero byte
    const char* end = p + std::char_traits<char>::length(p);
    while (*p != 0) {
        const int32_t used = mirt::OutputChar(*output, layer, p);
        if (used < 1 || p + used > end) std::abort();
        p += used;
        if (layer->sprite_count > mirt::kMaxSpritesPerLayer) std::abort();
    }
    mirt::ClearHistory(*engine);
    engine->layer_manager = nullptr;
    engine->current_text_layer = nullptr;
    return 0;
}
