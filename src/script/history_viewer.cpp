/*
 * Turns recorded pages back into sprites, moves and hides them while the history is scrolled, and
 * takes them away again. LayoutHistoryPage drives the rest: its first call on a view makes the
 * sprites, later calls move them, and for a page with a voice it ends in PlaceVoiceIcons. What
 * they share is the HistoryEntryView: `active` selects between making and moving, and
 * ReleaseHistoryView clears it so that the next layout starts afresh. UpdateTextVisibility reads
 * sprite positions, so it has to follow the layout it applies to. HistoryListStart decides from
 * page heights where a list begins.
 */
#include "script/history_viewer.h"

#include <algorithm>
#include <mutex>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "graphics/text/font_table.h"
#include "graphics/window/click_region.h"
#include "graphics/window/click_region_wait.h"
#include "graphics/window/window_base.h"
#include "platform/text.h"
#include "script/engine_state.h"
#include "script/history_ring.h"
#include "script/skip_modes.h"
#include "script/system_area.h"
#include "script/text_output.h"
#include "shell/saturate.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

bool IsCharacterPiece(int32_t kind) {
    return kind == kSpriteText || kind == kSpriteOriginalFont || kind == kSpriteGraphicFont;
}

// A new sprite for one record at (x, y), or an empty piece that draws nothing (a line
// break, a character without a code, a kind the engine does not know).
Sprite* MakePiece(const HistoryCharRecord& record, const HistoryLayoutContext& context, const GraphicLayer& layer,
                  uint32_t colour, int32_t x, int32_t y) {
    auto* sprite = new Sprite();
    bool made = false;
    if (record.kind == kSpriteText && record.character[0] != 0) {
        const char text[3] = {record.character[0], record.character[1], 0};
        const TextStyle style{colour, layer.font_effect, layer.shadow_color, layer.border_color};
        made = sprite->SetTextChar(*context.fonts, text, x, y, record.font_slot, style, context.defaults);
    } else if (record.kind == kSpriteOriginalFont) {
        made = sprite->SetOriginalFontChar(record.font_slot, x, y, colour, layer.font_effect, layer.shadow_color,
                                           layer.border_color);
    } else if (record.kind == kSpriteGraphicFont) {
        made = sprite->SetGraphicFontChar(record.font_slot, x, y);
    }
    // A piece that could not be drawn still gets a kind and a place. A character kind is kept,
    // because UpdateTextVisibility picks its pieces by kind; anything else becomes a line marker.
    if (!made) {
        sprite->kind = IsCharacterPiece(record.kind) ? record.kind : kSpriteLineMarker;
        sprite->x = x;
        sprite->y = y;
    }
    return sprite;
}

void UnionWith(Rect& into, bool& empty, const Rect& r) {
    // A rectangle without area is ignored. The `empty` flag is needed besides, since starting from
    // a zero rectangle would pull the origin into the union.
    if (r.right <= r.left || r.bottom <= r.top) return;
    if (empty) {
        into = r;
        empty = false;
        return;
    }
    into.left = std::min(into.left, r.left);
    into.top = std::min(into.top, r.top);
    into.right = std::max(into.right, r.right);
    into.bottom = std::max(into.bottom, r.bottom);
}

int32_t Add(int64_t a, int64_t b) { return SaturateToInt32(a + b); }

// Places the page's voice icons and its region after a layout.
void PlaceVoiceIcons(HistoryEntryView& view, const HistoryLayoutContext& context, int32_t region_id,
                     bool first_time) {
    // A page of which no piece was placed has no last layer; the viewing layer stands in, and may
    // itself be null.
    GraphicLayer* host = view.last_layer != nullptr ? view.last_layer : context.viewing_layer;
    if (view.region == nullptr && context.wait != nullptr) {
        view.region = context.wait->AddRegion(region_id);
        view.region_id = region_id;
    }
    if (first_time && context.icon_layer != nullptr && host != nullptr) {
        const int32_t cells[2] = {context.icon_normal_cell, context.icon_focused_cell};
        Sprite** slots[2] = {&view.icon_normal, &view.icon_focused};
        for (int i = 0; i < 2; ++i) {
            if (cells[i] < 0) continue;
            Sprite* icon = NewCellSprite(&context.icon_layer->surface, cells[i], 0, 0, kLoopNone, false);
            if (host->AddSprite(icon)) *slots[i] = icon;
        }
    }
    if (host == nullptr) return;
    const Rect& text = host->text_rect;
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        for (Sprite* icon : {view.icon_normal, view.icon_focused}) {
            if (icon == nullptr) continue;
            // The position is worked out from page-relative measures, so the text rectangle's
            // corner and the page's offset are added afterwards.
            HistorySoundIconPosition(*context.config, *icon, view.page, view.first_line_end, view.text_end);
            icon->x = Add(icon->x, text.left);
            icon->y = Add(Add(icon->y, text.top), view.offset);
        }
    }
    if (view.region == nullptr) return;
    // The region starts one icon width further left: text left 40, layer x 100 and an icon 16 wide
    // give 124 when the page's own left is 0.
    const Sprite* sized = view.icon_normal != nullptr ? view.icon_normal : view.icon_focused;
    const int64_t icon_width = sized != nullptr ? sized->width : 0;
    const int64_t lx = TruncateToInt(host->x);
    const int64_t ly = TruncateToInt(host->y);
    if (context.list_mode) {
        const int64_t top = int64_t{text.top} + view.offset + ly;
        // LayoutHistoryPage added the row margin to page.bottom; taking it off here keeps the gap
        // between listed pages out of the region.
        view.region->SetRect(SaturateToInt32(view.page.left + text.left + lx - icon_width),
                             SaturateToInt32(view.page.top + top), SaturateToInt32(view.page.right + text.left + lx),
                             SaturateToInt32(int64_t{view.page.bottom} - context.config->history_rows_margin + top));
    } else {
        view.region->SetRect(SaturateToInt32(text.left + lx - icon_width), SaturateToInt32(text.top + ly),
                             SaturateToInt32(text.right + lx), SaturateToInt32(text.bottom + ly));
    }
    // Set on each layout, because UpdateTextVisibility takes the sprites off a region whose icon
    // falls below the limit.
    view.region->normal_sprite = view.icon_normal;
    view.region->focused_sprite = view.icon_focused;
}

}  // namespace

bool HistoryEntryView::has_voice() const { return entry != nullptr && entry->voice_names.has_value(); }

void LayoutHistoryPage(HistoryEntryView& view, int32_t offset, const HistoryLayoutContext& context,
                       int32_t region_id, bool visible) {
    if (view.entry == nullptr || context.manager == nullptr || context.fonts == nullptr || context.config == nullptr)
        return;
    if (context.list_mode && context.viewing_layer == nullptr) return;
    const std::vector<HistoryCharRecord>& records = view.entry->records;
    const bool first_time = !view.active;
    if (first_time) {
        view.active = true;
        // One slot per record, null until its sprite is placed, so that index i means the same
        // piece in later layouts.
        view.sprites.assign(records.size(), nullptr);
    }
    view.offset = offset;
    view.icon_below_limit = false;
    const uint32_t colour = view.has_voice() ? context.voice_colour : context.colour;

    // Moving sprites that are already on their layers: one lock for the whole page. A
    // first layout renders (without the lock) and adds each sprite under it.
    std::unique_lock<DrawLock> move_lock(TheDrawLock(), std::defer_lock);
    if (!first_time) move_lock.lock();

    Rect page;
    bool page_empty = true;
    int32_t first_line_end = 0;
    int32_t text_end = 0;
    int64_t dx = 0;
    // dx is the recorded x of a line's first character piece, and subtracting it moves the line
    // flush left: pieces recorded at 30 and 54 land at 0 and 24. List mode asks for this from the
    // first line on; otherwise it starts after a line marker.
    bool take_dx = context.list_mode;
    int64_t y_offset = 0;
    bool have_previous = false;
    int32_t previous_layer = 0;
    GraphicLayer* target = context.viewing_layer;
    int32_t target_number = 0;
    bool target_found = false;
    view.last_layer = nullptr;

    for (size_t i = 0; i < records.size(); ++i) {
        const HistoryCharRecord& record = records[i];
        if (context.list_mode && have_previous && record.layer != previous_layer) {
            // A page written on several layers is listed layer below layer.
            take_dx = true;
            // page.bottom is so far the lowest edge of the pieces placed, without the margin: if
            // those of the first layer end at 72, a piece with y 0 on the next layer goes to 72.
            y_offset = page_empty ? 0 : page.bottom;
        }
        have_previous = true;
        previous_layer = record.layer;
        if (record.kind == kSpriteLineMarker) {
            take_dx = true;
        } else if (IsCharacterPiece(record.kind) && take_dx) {
            dx = record.x;
            take_dx = false;
        }

        if (!context.list_mode && (!target_found || target_number != record.layer)) {
            target = context.manager->FindLayer(record.layer);
            target_number = record.layer;
            target_found = true;
        }
        if (target == nullptr) continue;
        if (!context.list_mode && IsCharacterPiece(record.kind) && context.group_holds_text != nullptr) {
            for (size_t g = 0; g < context.group.size() && g < context.group_holds_text->size(); ++g)
                if (context.group[g] == record.layer) (*context.group_holds_text)[g] = 1;
        }

        const int32_t x = SaturateToInt32(int64_t{target->text_rect.left} + record.x - dx);
        const int32_t y = SaturateToInt32(int64_t{target->text_rect.top} + offset + y_offset + record.y);
        Sprite*& sprite = view.sprites[i];
        if (first_time) {
            Sprite* made = MakePiece(record, context, *target, colour, x, y);
            made->visible = visible;
            sprite = target->AddSprite(made) ? made : nullptr;
        } else if (sprite != nullptr) {
            sprite->x = x;
            sprite->y = y;
            sprite->visible = visible;
        }
        if (sprite == nullptr) continue;
        view.last_layer = target;

        // The page rectangle leaves out the text rectangle and the scroll offset, so the page's
        // height does not change as it moves.
        const int32_t rx = record.x;
        const int32_t ry = SaturateToInt32(int64_t{record.y} + y_offset);
        UnionWith(page, page_empty, Rect{rx, ry, Add(rx, sprite->width), Add(ry, sprite->height)});
        if (IsCharacterPiece(record.kind)) {
            // In a list a lower layer may also start at y 0; its y_offset tells it from the page's
            // first line.
            if (record.y == 0 && y_offset == 0) first_line_end = std::max(first_line_end, Add(rx, sprite->width));
            text_end = Add(rx, sprite->width);
        }
    }
    // PlaceVoiceIcons takes the draw lock itself, so this one is given up first.
    if (move_lock.owns_lock()) move_lock.unlock();

    if (page_empty) page = Rect{};
    page.bottom = Add(page.bottom, context.config->history_rows_margin);
    view.page = page;
    view.first_line_end = first_line_end;
    view.text_end = text_end;
    if (view.has_voice()) PlaceVoiceIcons(view, context, region_id, first_time);
}

void ReleaseHistoryView(HistoryEntryView& view, ClickRegionWait* wait) {
    if (!view.active) return;
    view.active = false;
    // The page's sprites leave each of their layers in one pass.
    std::vector<Sprite*> pieces = view.sprites;
    for (Sprite* icon : {view.icon_normal, view.icon_focused}) pieces.push_back(icon);
    std::erase_if(pieces, [](const Sprite* s) { return s == nullptr || s->layer == nullptr; });
    // Records may alternate between layers. Sorting brings equal layers together, so that each one
    // gets a single DeleteSprites call.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Sprite* a, const Sprite* b) { return a->layer < b->layer; });
    for (size_t i = 0; i < pieces.size();) {
        size_t j = i;
        while (j < pieces.size() && pieces[j]->layer == pieces[i]->layer) ++j;
        pieces[i]->layer->DeleteSprites(std::span<Sprite* const>(pieces.data() + i, j - i));
        i = j;
    }
    if (view.region != nullptr && wait != nullptr) wait->RemoveRegion(view.region_id);
    // The sprites were handed to DeleteSprites above, so no pointer to them may stay behind for
    // the next layout.
    view.sprites.clear();
    view.icon_normal = nullptr;
    view.icon_focused = nullptr;
    view.region = nullptr;
    view.last_layer = nullptr;
}

void UpdateTextVisibility(HistoryEntryView& view, int32_t limit, const SystemConfig& config) {
    if (!view.active) return;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    bool any_hidden = false;
    for (Sprite* sprite : view.sprites) {
        if (sprite == nullptr || !IsCharacterPiece(sprite->kind)) continue;
        // A piece may end exactly on the limit: with limit 400 and height 24, y 376 shows and y
        // 377 does not.
        sprite->visible = int64_t{limit} >= int64_t{sprite->y} + sprite->height;
        any_hidden |= !sprite->visible;
    }
    if (config.history_string_visible_complete_only != 0 && any_hidden) {
        for (Sprite* sprite : view.sprites)
            if (sprite != nullptr && IsCharacterPiece(sprite->kind)) sprite->visible = false;
    }
    // The icons decide whether the page's voice can be seen to be clickable; with two
    // icons the focused one decides.
    bool below = false;
    for (const Sprite* icon : {view.icon_normal, view.icon_focused})
        if (icon != nullptr) below = int64_t{limit} < int64_t{icon->y} + icon->height;
    view.icon_below_limit = below;
    if (view.region == nullptr) return;
    if (below) {
        for (Sprite* icon : {view.icon_normal, view.icon_focused})
            if (icon != nullptr) icon->visible = false;
        view.region->normal_sprite = nullptr;
        view.region->focused_sprite = nullptr;
    }
    // The page's region ends where the viewer's text rectangle does.
    const GraphicLayer* host = view.last_layer;
    // The limit is in layer coordinates while the region's rectangle includes the layer's
    // position, so the layer's y is added: limit 400 on a layer at y 50 gives 450.
    const int32_t bottom = SaturateToInt32(int64_t{limit} + (host != nullptr ? TruncateToInt(host->y) : 0));
    if (view.region->bottom > bottom) view.region->bottom = bottom;
}

std::string FirstVoiceName(std::string_view names) {
    const std::string text(names.substr(0, std::min(names.find('\0'), names.size())));
    const char* tab = platform::FindCharCp932(text.c_str(), '\t');
    // `tab` points into `text`, so the difference is the length of the first name; names without a
    // TAB come back whole.
    return tab == nullptr ? text : text.substr(0, static_cast<size_t>(tab - text.c_str()));
}

int32_t HistoryListStart(int32_t last, int32_t height, const std::function<int32_t(int32_t)>& height_of) {
    if (last < 0) return 0;
    int64_t stacked = 0;
    for (int32_t i = last; i >= 0; --i) {
        // With height 300 and pages of 120, 100 and 90 from the newest back, the sums are 120, 220
        // and 310, so the list starts at last - 1. The page that overflows has been passed to
        // height_of as well, although it is not in the list.
        stacked += height_of(i);
        if (stacked > height) return i == last ? last : i + 1;
    }
    return 0;
}

}  // namespace mirt
