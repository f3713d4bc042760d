// The area commands: what each parameter count fills in, the box of the counts they do not
// take, the hover-area form, and how an area becomes a click region of a wait.
#include <gtest/gtest.h>

#include <vector>

#include "graphic_layer_commands_fixture.h"
#include "graphics/window/click_region.h"
#include "graphics/window/click_region_wait.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/sprite.h"
#include "script/commands/key_wait_commands.h"
#include "script/engine_state.h"
#include "script/system_area.h"

namespace mirt::test {
namespace {

// Parameters 100, 101, 102, ... so each field shows which parameter filled it.
Operands Counting(int count, int first_value = 100) {
    Operands ops;
    for (int i = 0; i < count; ++i) ops.N(first_value + i);
    return ops;
}

class AreaCommands : public LayerScriptFixture {};

TEST_F(AreaCommands, ParameterCountsDecideTheFields) {
    struct Case {
        int count;
        bool box;
        int32_t enabled, layer, sprite_layer, disabled_cell, extra_cell, hover, decide, refusal;
    } cases[] = {
        {1, true, 0, -1, -1, -1, -1, -1, -1, -1},  // every field -1, still disabled
        {5, false, 1, 100, -1, -1, -1, -1, -1, -1},
        {8, true, 1, 100, -1, -1, -1, -1, -1, -1},  // the box and an area without sprites
        {11, false, 1, 100, 105, 110, -1, -1, -1, -1},
        {12, false, 1, 100, 105, 110, 111, -1, -1, -1},
        {13, true, 1, 100, -1, -1, -1, -1, -1, -1},
        {14, false, 1, 100, 105, 110, -1, 111, 112, 113},  // sounds after the disabled cell
        {15, false, 1, 100, 105, 110, 111, 112, 113, 114},  // sounds after the extra cell
        {16, false, 1, 100, 105, 110, 111, 112, 113, 114},
        {17, true, 1, 100, -1, -1, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        prompts.Clear();
        Call(CommandAreaSetSkip, Counting(c.count));
        const SystemArea& a = engine->areas.skip;
        const auto boxes = prompts.Boxes();
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(boxes[0].caption_cp932, "error");
            EXPECT_EQ(boxes[0].text_cp932,
                      "Command parameter counts no support\n\nCommand         :AreaSetSkip()\nparameter counts:" +
                          std::to_string(c.count));
        }
        EXPECT_EQ(a.enabled, c.enabled);
        EXPECT_EQ(a.layer, c.layer);
        if (c.count >= 5) {
            EXPECT_EQ(a.left, 101);
            EXPECT_EQ(a.bottom, 104);
        }
        EXPECT_EQ(a.sprite_layer, c.sprite_layer);
        EXPECT_EQ(a.disabled_cell, c.disabled_cell);
        EXPECT_EQ(a.extra_cell, c.extra_cell);
        EXPECT_EQ(a.hover_sound, c.hover);
        EXPECT_EQ(a.decide_sound, c.decide);
        EXPECT_EQ(a.refusal_sound, c.refusal);
        EXPECT_EQ(a.flags, 0u);
    }
    // No parameters only disable it.
    Call(CommandAreaSetSkip, Counting(5));
    Call(CommandAreaSetSkip, Operands());
    EXPECT_EQ(engine->areas.skip.enabled, 0);
    EXPECT_EQ(engine->areas.skip.layer, 100);
}

TEST_F(AreaCommands, CheckCommandsTellWhetherTheAreaIsDefined) {
    ParameterArea none;
    EXPECT_EQ(CommandAreaSetSkipCheck(*engine, 0, none)->number, 0);
    Call(CommandAreaSetSkip, Counting(5));
    Call(CommandAreaSetAlreadySkip, Counting(3));  // too few: the box, still undefined
    EXPECT_EQ(CommandAreaSetSkipCheck(*engine, 0, none)->number, 1);
    EXPECT_EQ(CommandAreaSetAlreadySkipCheck(*engine, 0, none)->number, 0);
}

TEST_F(AreaCommands, IndicateAreasAreScriptAreasWithoutAScript) {
    struct Case {
        int after_number;
        bool box;
        int32_t enabled, focused_cell, disabled_cell, hover;
    } cases[] = {
        {4, false, 0, 0, 0, 0},
        {5, false, 1, -1, -1, -1},
        {7, true, 1, -1, -1, -1},
        {10, false, 1, 109, -1, -1},
        {11, false, 1, 109, -1, 110},
        {14, false, 1, 109, -1, 110},  // past 12 in all nothing more is read
    };
    int32_t number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after_number);
        prompts.Clear();
        Operands ops;
        ops.N(number);
        for (int i = 0; i < c.after_number; ++i) ops.N(100 + i);
        Call(CommandAreaSetIndicate, ops);
        const ScriptArea* node = engine->areas.FindScriptArea(number);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(prompts.Boxes().size(), c.box ? 1u : 0u);
        EXPECT_FALSE(node->HasScriptName());
        EXPECT_EQ(node->area.enabled, c.enabled);
        EXPECT_EQ(node->area.focused_cell, c.focused_cell);
        EXPECT_EQ(node->area.disabled_cell, c.disabled_cell);
        EXPECT_EQ(node->area.hover_sound, c.hover);
        EXPECT_FALSE(node->area.IsHistoryViewerArea());
        ++number;
    }
    Call(CommandAreaSetHistoryIndicate, Counting(6, 50));
    const ScriptArea* history = engine->areas.FindScriptArea(50);
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->area.IsHistoryViewerArea());
    // The nodes keep the order they were made in; a number already used is found again.
    Call(CommandAreaSetMouseLeftScript, Operands().N(3).T("a.mts").N(20).N(0).N(0).N(9).N(9));
    std::vector<int32_t> order;
    for (const ScriptArea& n : engine->areas.script_areas) order.push_back(n.number);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 50}));
    EXPECT_TRUE(engine->areas.FindScriptArea(3)->HasScriptName());
}

TEST_F(AreaCommands, AnAreaBecomesARegionOnlyOnAVisibleLayer) {
    GraphicLayer* layer = manager().CreateLayer(20);
    layer->x = 100.9;  // truncated toward zero
    layer->y = -5.5;
    GraphicLayer* cells = manager().CreateLayer(21);
    Call(CommandAreaSetSkip, Operands().N(20).N(1).N(2).N(11).N(12).N(21).N(3).N(4).N(0).N(1).N(2));

    ClickRegionWait wait(nullptr);
    std::vector<PlacedSprite> sprites;
    EXPECT_EQ(engine->AddSystemArea(engine->areas.skip, 6, 1, 0, wait, sprites, false), nullptr);  // hidden
    layer->SetVisible(true);
    ClickRegion* region = engine->AddSystemArea(engine->areas.skip, 6, 1, 0, wait, sprites, false);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->kind, kRegionRect);
    EXPECT_EQ(region->id, 6);
    EXPECT_EQ(region->left, 101);
    EXPECT_EQ(region->top, -3);
    EXPECT_EQ(region->right, 111);
    EXPECT_EQ(region->bottom, 7);
    EXPECT_EQ(region->not_navigable, 1);
    EXPECT_TRUE(region->select_cursor);
    // Three hidden sprites on the area's layer: normal, focused, disabled.
    ASSERT_EQ(sprites.size(), 3u);
    EXPECT_EQ(layer->sprite_count, 3);
    EXPECT_EQ(region->normal_sprite, sprites[0].sprite);
    EXPECT_EQ(region->focused_sprite, sprites[1].sprite);
    EXPECT_EQ(region->disabled_sprite, sprites[2].sprite);
    EXPECT_FALSE(sprites[0].sprite->visible);
    EXPECT_EQ(sprites[0].sprite->x, 3);
    EXPECT_EQ(sprites[0].sprite->y, 4);
    RemovePlacedSprites(engine->layer_manager, sprites);
    EXPECT_EQ(layer->sprite_count, 0);

    // Without the sprite layer the area still is a region, without sprites; as a hover area
    // it is lit but never triggered.
    manager().DeleteLayer(cells->number);
    ClickRegion* bare = engine->AddSystemArea(engine->areas.skip, 12, 1, 0, wait, sprites, true);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->kind, kRegionHover);
    EXPECT_TRUE(sprites.empty());
    EXPECT_EQ(bare->normal_sprite, nullptr);
}

}  // namespace
}  // namespace mirt::test
