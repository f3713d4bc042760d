/*
 * Turns command parameters into area records, and those records into click regions with sprites
 * for a wait. The two parse functions choose a layout by parameter count and fill a SystemArea,
 * where -1 marks a cell or sound that was not given. AddSystemArea later reads the record, adds a
 * region to the wait, puts its sprites on the area's layer and lists them. RemovePlacedSprites
 * takes that list to delete them again. Both work on the layers under DrawLock.
 */
#include "script/system_area.h"

#include <cstdint>
#include <mutex>

#include "graphics/window/click_region.h"
#include "graphics/window/click_region_wait.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "platform/ui.h"
#include "script/engine_state.h"
#include "script/parameter_area.h"
#include "script/script_error_box.h"
#include "shell/saturate.h"

namespace mirt {
namespace {

void ShowParameterCountBox(const char* command, int32_t count) {
    platform::Prompts().MessageBox(
        platform::kNoWindow,
        FormatText("Command parameter counts no support\n\nCommand         :%s()\nparameter counts:%d",
                   command != nullptr ? command : "", count),
        "error", platform::kBoxOk | platform::kBoxIconExclamation);
}

// Every field -1 and flags 0: the state a defined area starts from.
void ResetArea(SystemArea& area) {
    area = SystemArea{};
    // AddSystemArea takes a negative cell or sound as absent, while 0 would select a real number.
    // Since enabled also becomes -1, which is nonzero, each parse path must set it afterwards.
    for (int32_t* field : {&area.enabled, &area.layer, &area.left, &area.top, &area.right, &area.bottom,
                           &area.sprite_layer, &area.sprite_x, &area.sprite_y, &area.normal_cell,
                           &area.focused_cell, &area.extra_cell, &area.disabled_cell, &area.hover_sound,
                           &area.decide_sound, &area.refusal_sound})
        *field = -1;
}

// Reads consecutive parameters from `first` on.
class ParameterCursor {
public:
    ParameterCursor(const ParameterArea& params, int32_t first) : params_(params), next_(first) {}
    // Each call moves on by one, so the order of the reads below is the parameter order of the
    // command.
    int32_t Next() { return params_.Number(next_++); }

private:
    // Held by reference, so the parameters must outlive the cursor.
    const ParameterArea& params_;
    int32_t next_;
};

void ReadPlacement(SystemArea& area, ParameterCursor& in) {
    area.enabled = 1;
    area.layer = in.Next();
    area.left = in.Next();
    area.top = in.Next();
    area.right = in.Next();
    area.bottom = in.Next();
}

// Takes five parameters, or six with the disabled cell; without it disabled_cell keeps its -1.
void ReadSprites(SystemArea& area, ParameterCursor& in, bool with_disabled_cell) {
    area.sprite_layer = in.Next();
    area.sprite_x = in.Next();
    area.sprite_y = in.Next();
    area.normal_cell = in.Next();
    area.focused_cell = in.Next();
    if (with_disabled_cell) area.disabled_cell = in.Next();
}

void ReadSounds(SystemArea& area, ParameterCursor& in) {
    area.hover_sound = in.Next();
    area.decide_sound = in.Next();
    area.refusal_sound = in.Next();
}

}  // namespace

ScriptArea* SystemAreaSet::FindScriptArea(int32_t number) {
    for (ScriptArea& node : script_areas)
        if (node.number == number) return &node;
    return nullptr;
}

// Looking up first keeps one node per number; a new node has its default values apart from the
// number.
ScriptArea& SystemAreaSet::FindOrAddScriptArea(int32_t number) {
    if (ScriptArea* found = FindScriptArea(number)) return *found;
    ScriptArea& added = script_areas.emplace_back();
    added.number = number;
    return added;
}

// The count alone selects the layout: 5 is placement, 11 adds six sprite values, 14 adds three
// sounds to those. With first = 1 and count 15, placement is 1 to 5, sprites 6 to 11, the extra
// cell 12 and the sounds 13 to 15.
void ParseAreaParameters(SystemArea& area, const ParameterArea& params, int32_t first, int32_t count,
                         const char* command) {
    if (count <= 0) {
        // Only the switch is turned off; the other fields keep their earlier values.
        area.enabled = 0;
        return;
    }
    // Without the reset, a shorter form would inherit sprites and sounds from the previous
    // definition.
    ResetArea(area);
    ParameterCursor in(params, first);
    switch (count) {
        case 1: case 2: case 3: case 4:
            area.enabled = 0;
            ShowParameterCountBox(command, count);
            return;
        case 5:
            ReadPlacement(area, in);
            return;
        case 11:
            ReadPlacement(area, in);
            ReadSprites(area, in, true);
            return;
        case 12:
            ReadPlacement(area, in);
            ReadSprites(area, in, true);
            area.extra_cell = in.Next();
            return;
        case 14:
            ReadPlacement(area, in);
            ReadSprites(area, in, true);
            ReadSounds(area, in);
            return;
        case 15: case 16:  // a 16th parameter is not read
            ReadPlacement(area, in);
            ReadSprites(area, in, true);
            area.extra_cell = in.Next();
            ReadSounds(area, in);
            return;
        default:  // 6 to 10, 13 and more than 16
            // The area still works as a plain rectangle: it is enabled, with no sprites or sounds,
            // although the box is shown.
            ReadPlacement(area, in);
            ShowParameterCountBox(command, count);
            return;
    }
}

void ParseIndicateParameters(SystemArea& area, const ParameterArea& params, int32_t first, int32_t count,
                             const char* command) {
    // Too few parameters turn the area off without a box, unlike ParseAreaParameters.
    if (count < 5) {
        area.enabled = 0;
        return;
    }
    if (count > 11) count = 11;  // the number and 11 more are all the command reads
    ResetArea(area);
    ParameterCursor in(params, first);
    ReadPlacement(area, in);
    if (count == 5) return;
    // Counts 6 to 9 keep the placement only; 10 is placement plus five sprite values, and 11 adds
    // the hover sound.
    if (count < 10) {
        ShowParameterCountBox(command, count);
        return;
    }
    ReadSprites(area, in, false);
    if (count == 11) area.hover_sound = in.Next();
}

Sprite* NewCellSprite(Surface* image, int32_t cell, int32_t x, int32_t y, int32_t loop_mode, bool visible) {
    auto* sprite = new Sprite();
    // When the cell cannot be set, position, loop mode and visibility are stored by hand, so the
    // caller gets a usable sprite object either way.
    if (!sprite->SetCharacter(image, cell, x, y, loop_mode, visible)) {
        sprite->x = x;
        sprite->y = y;
        sprite->loop_mode = loop_mode;
        sprite->visible = visible;
    }
    return sprite;
}

void RemovePlacedSprites(GraphicLayerManager* manager, std::vector<PlacedSprite>& sprites) {
    if (manager != nullptr && !sprites.empty()) {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        for (const PlacedSprite& placed : sprites) {
            GraphicLayer* layer = manager->FindLayer(placed.layer_number);
            // The layer is looked up again by number and asked for the sprite, because either may
            // have gone since it was placed.
            if (layer != nullptr && layer->HasSprite(placed.sprite)) layer->DeleteSprite(placed.sprite);
        }
    }
    // The list is emptied even without a manager, so no stale pointers remain in it.
    sprites.clear();
}

// Returns null when the area is off, its layer is missing or hidden, or the wait gives no region.
// Nothing has been placed by then, so those exits need no cleanup.
ClickRegion* EngineState::AddSystemArea(const SystemArea& area, int32_t id, int32_t not_navigable,
                                        int32_t disabled, ClickRegionWait& wait,
                                        std::vector<PlacedSprite>& sprites, bool hover_area) {
    if (area.enabled == 0 || layer_manager == nullptr) return nullptr;
    // The voices are found before DrawLock is taken: the sound lock is never held with it.
    SoundVoice* const hover = area.hover_sound >= 0 ? sound.Find(area.hover_sound) : nullptr;
    SoundVoice* const decide = area.decide_sound >= 0 ? sound.Find(area.decide_sound) : nullptr;
    SoundVoice* const refusal = area.refusal_sound >= 0 ? sound.Find(area.refusal_sound) : nullptr;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    GraphicLayer* layer = layer_manager->FindLayer(area.layer);
    if (layer == nullptr || !layer->visible) return nullptr;
    ClickRegion* region = wait.AddRegion(id);
    if (region == nullptr) return nullptr;
    // The rectangle is relative to the layer: left 100 on a layer at x 20 gives 120. The 64-bit
    // sum is clamped, so 2147483647 plus 10 stays 2147483647 instead of wrapping.
    const int64_t dx = TruncateToInt(layer->x);
    const int64_t dy = TruncateToInt(layer->y);
    region->SetRect(SaturateToInt32(area.left + dx), SaturateToInt32(area.top + dy),
                    SaturateToInt32(area.right + dx), SaturateToInt32(area.bottom + dy));
    region->disabled = disabled;
    region->not_navigable = not_navigable;
    region->select_cursor = true;
    if (hover_area) region->kind = kRegionHover;

    // If no sprite layer is found, the region still works, only without pictures.
    if (GraphicLayer* sprite_layer = layer_manager->FindLayer(area.sprite_layer)) {
        struct CellSlot {
            int32_t cell;
            Sprite* ClickRegion::*slot;
        };
        // Pairs each cell with the region member that receives its sprite; extra_cell gets no
        // sprite here.
        const CellSlot cells[] = {{area.normal_cell, &ClickRegion::normal_sprite},
                                  {area.focused_cell, &ClickRegion::focused_sprite},
                                  {area.disabled_cell, &ClickRegion::disabled_sprite}};
        for (const CellSlot& c : cells) {
            if (c.cell < 0) continue;
            Sprite* sprite =
                NewCellSprite(&sprite_layer->surface, c.cell, area.sprite_x, area.sprite_y, kLoopNone, false);
            if (!layer->AddSprite(sprite)) continue;  // a full layer has destroyed it
            // Reached only for sprites the layer accepted, so neither the region nor the list
            // holds a destroyed one.
            region->*c.slot = sprite;
            sprites.push_back(PlacedSprite{layer->number, sprite});
        }
    }
    // A sound number below 0 leaves its voice null.
    region->hover_sound = hover;
    region->decide_sound = decide;
    region->refusal_sound = refusal;
    return region;
}

}  // namespace mirt
