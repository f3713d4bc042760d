// Lays out history pages built from arbitrary 28-byte piece records, as a loaded save can
// hold them (any kind, layer, coordinates, font slot or character number, character
// bytes), in list mode and in one-page mode, with and without a voice and its icon; then
// moves the page, cuts it at a bottom edge and releases it. Releasing must leave every
// layer as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/text/font_table.h"
#include "graphics/window/click_region_wait.h"
#include "platform/ui.h"
#include "script/history_ring.h"
#include "script/history_viewer.h"
#include "shell/system_config.h"

namespace {

int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static mirt::platform::ScriptedPrompts prompts;  // a full layer's box, answered
    static auto* config = new mirt::SystemConfig();
    static auto* fonts = [] {
        auto* f = new mirt::FontTable();
        mirt::FontSlotDefinition d;
        d.face = "IPAGothic";
        d.height = 12;
        d.weight = 400;
        f->DefineSlot(0, d);
        d.height = 20;
        f->DefineSlot(3, d);
        return f;
    }();
    mirt::platform::SetPrompts(&prompts);
    prompts.Clear();
    if (size < 12) return 0;

    // The header: mode and voice flags, the icon type, the offset, the limit and the margin.
    const uint8_t flags = data[0];
    config->history_sound_icon_position_type = data[1] % 12;
    config->history_rows_margin = static_cast<int8_t>(data[2]);
    config->history_string_visible_complete_only = flags & 0x08 ? 1 : 0;
    const int32_t offset = I32(data + 4);
    const int32_t limit = I32(data + 8);
    data += 12;
    size -= 12;

    auto manager = std::make_unique<mirt::GraphicLayerManager>();
    mirt::GraphicLayer* text = manager->CreateLayer(10);
    text->text_rect = mirt::Rect{0, 10, 300, 200};
    manager->CreateLayer(11)->text_rect = mirt::Rect{-50, 0, 10, 30};
    mirt::GraphicLayer* viewing = manager->CreateLayer(20);
    viewing->text_rect = mirt::Rect{5, 5, 400, 400};
    mirt::GraphicLayer* icons = manager->CreateLayer(21);
    icons->surface.Create(16, 16, 32);

    mirt::HistoryEntry entry;
    for (size_t at = 0; at + mirt::kHistoryCharRecordBytes <= size && entry.records.size() < 2000;
         at += mirt::kHistoryCharRecordBytes) {
        mirt::HistoryCharRecord record;
        record.Read(data + at, size - at);
        entry.records.push_back(record);
    }
    if (flags & 0x02) entry.voice_names = std::string("a.ogg\tb.ogg");

    const std::vector<int32_t> group{10, 11, 10};
    std::vector<uint8_t> holds(group.size(), 0);
    mirt::ClickRegionWait wait(nullptr);
    mirt::HistoryLayoutContext context;
    context.manager = manager.get();
    context.fonts = fonts;
    context.config = config;
    context.list_mode = (flags & 0x01) != 0;
    context.viewing_layer = viewing;
    context.group = group;
    context.group_holds_text = &holds;
    context.wait = &wait;
    if (flags & 0x04) {
        context.icon_layer = icons;
        context.icon_normal_cell = 0;
        context.icon_focused_cell = flags & 0x10 ? 1 : -1;
    }

    mirt::HistoryEntryView view;
    view.entry = &entry;
    mirt::LayoutHistoryPage(view, offset, context, 10000, !context.list_mode);
    mirt::UpdateTextVisibility(view, limit, *config);
    mirt::LayoutHistoryPage(view, offset / 2, context, 10000, false);
    mirt::UpdateTextVisibility(view, limit, *config);
    if (view.sprites.size() != entry.records.size()) std::abort();
    mirt::ReleaseHistoryView(view, &wait);
    for (const mirt::GraphicLayer* l = manager->first(); l != nullptr; l = l->next)
        if (l->sprite_count != 0) std::abort();
    if (!wait.regions().empty()) std::abort();
    return 0;
}
