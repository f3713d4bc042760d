// The image-loading commands run from scripts: the parameter shapes, the surface types of
// the variants, visibility and the sprite attribute list.
#include <gtest/gtest.h>

#include "graphic_layer_commands_fixture.h"
#include "graphics/images/surface.h"
#include "script/commands/graphic_layer_commands.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

// Most tests here run script text through RunStart and then read the resulting layers: surface
// type, visibility, position and place in the list. The redraw test instead calls the handlers
// directly, so that it can set the skip state of a frame it pushes itself. Everything goes through
// the engine's current layer manager, which NewManager and BindWindow both replace, so layers made
// before such a call are not found after it.
class LayerLoad : public test::LayerScriptFixture {};

TEST_F(LayerLoad, ShapesAndVariants) {
    struct Case {
        const char* statement;
        int32_t type;
        bool visible;
        double x, y;
    };
    // Two numbers after the strings are x and y, so in GraphicLoadSUB(3, "c.bmp", 5, 6) the layer
    // lands on (5, 6). Without a mask name the ADD and SUB variants give the same surface type as
    // the plain load.
    const Case cases[] = {
        {"GraphicLoad(3, \"c.bmp\")", kSurfaceOpaque, true, 0, 0},
        {"GraphicLoad(3, \"c.bmp\", \"m.bmp\")", kSurfaceMasked, true, 0, 0},
        {"GraphicLoad(3, \"c.bmp\", \"\")", kSurfaceColourKey, true, 0, 0},
        {"GraphicLoad(3, \"c.bmp\", 7, 9)", kSurfaceOpaque, true, 7, 9},
        {"GraphicLoad(3, \"c.bmp\", \"m.bmp\", 7, 9)", kSurfaceMasked, true, 7, 9},
        {"GraphicLoad(3, \"c.bmp\", \"\", 7, 9)", kSurfaceColourKey, true, 7, 9},
        // Counts that fit no shape only make the layer.
        {"GraphicLoad(3)", kSurfaceEmpty, false, 0, 0},
        {"GraphicLoad(3, \"c.bmp\", \"m.bmp\", 7, 9, 1)", kSurfaceEmpty, false, 0, 0},
        {"GraphicLoadADD(3, \"c.bmp\", \"m.bmp\")", kSurfaceMaskedAdditive, true, 0, 0},
        {"GraphicLoadADD(3, \"c.bmp\", \"\")", kSurfaceColourKey, true, 0, 0},
        {"GraphicLoadADD(3, \"c.bmp\")", kSurfaceOpaque, true, 0, 0},
        {"GraphicLoadADD(3, \"c.bmp\", \"m.bmp\", 1, 2)", kSurfaceMaskedAdditive, true, 1, 2},
        {"GraphicLoadSUB(3, \"c.bmp\", \"m.bmp\", 1, 2)", kSurfaceMaskedSubtractive, true, 1, 2},
        {"GraphicLoadSUB(3, \"c.bmp\", \"\")", kSurfaceColourKey, true, 0, 0},
        {"GraphicLoadSUB(3, \"c.bmp\", 5, 6)", kSurfaceOpaque, true, 5, 6},
        {"GraphicLoadHide(3, \"c.bmp\", \"m.bmp\", 4, 5)", kSurfaceMasked, false, 4, 5},
        {"GraphicLoadHide(3, \"c.bmp\")", kSurfaceOpaque, false, 0, 0},
        {"GraphicLoadHideADD(3, \"c.bmp\", \"m.bmp\")", kSurfaceMaskedAdditive, false, 0, 0},
        {"GraphicLoadHideADD(3, \"c.bmp\", 2, 3)", kSurfaceOpaque, false, 2, 3},
        {"GraphicLoadHideSUB(3, \"c.bmp\", \"\", 2, 2)", kSurfaceColourKey, false, 2, 2},
        {"GraphicLoadHideSUB(3, \"c.bmp\", \"m.bmp\", 8, 1)", kSurfaceMaskedSubtractive, false, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // A layer 3 left by the case before would let a load that does nothing pass.
        NewManager();
        EXPECT_TRUE(RunStart(std::string(c.statement) + "\n"));
        GraphicLayer* layer = Layer(3);
        // The pointer is used below, so a missing layer has to end the test here.
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(Numbers(), std::vector<int32_t>{3});
        EXPECT_EQ(layer->surface.type(), c.type);
        EXPECT_EQ(layer->visible, c.visible);
        EXPECT_EQ(layer->x, c.x);
        EXPECT_EQ(layer->y, c.y);
        // The shapes that only make the layer have no image to measure; for the others 4 is the
        // width of c.bmp.
        if (c.type != kSurfaceEmpty) {
            EXPECT_EQ(layer->surface.width(), 4);
        }
    }
    // Parameter counts that fit no shape are passed over without telling the player.
    EXPECT_TRUE(RuntimeBoxes().empty());
}

TEST_F(LayerLoad, HiddenVariantsHideBeforeOrOnlyAfterALoad) {
    // GraphicLoadHide hides the layer whatever the count; the other hidden variants hide
    // it only after a load.
    EXPECT_TRUE(RunStart("GraphicLoad(3, \"c.bmp\")\nGraphicLoad(4, \"c.bmp\")\n"
                         "GraphicLoadHide(3)\nGraphicLoadHideADD(4)\n"));
    EXPECT_FALSE(Layer(3)->visible);
    EXPECT_TRUE(Layer(4)->visible);
    EXPECT_EQ(Layer(3)->surface.type(), kSurfaceOpaque);  // nothing loaded, the image stays
}

TEST_F(LayerLoad, ExistingLayerIsReusedAndNewOnesGoInNumberOrder) {
    EXPECT_TRUE(RunStart("GraphicLoad(5, \"c.bmp\")\nGraphicLoad(1, \"c.bmp\", 2, 2)\n"
                         "GraphicLoadHide(9, \"c.bmp\")\nGraphicLoad(5, \"c.bmp\", \"\", 3, 4)\n"));
    // The second load of 5 must not add a duplicate. The parentheses keep the commas in the braces
    // from splitting the macro's arguments.
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{1, 5, 9}));
    EXPECT_EQ(Layer(5)->surface.type(), kSurfaceColourKey);
    EXPECT_EQ(Layer(5)->x, 3.0);
}

TEST_F(LayerLoad, MissingImageShowsTheAccessBoxAndTheLayerGoesOn) {
    // The answer has to be queued first, because the box comes up while RunStart is still running
    // the script.
    prompts.QueueAnswer(platform::kAnswerIgnore);
    EXPECT_TRUE(RunStart("GraphicLoad(3, \"missing.bmp\", \"\", 10, 20)\n"));
    GraphicLayer* layer = Layer(3);
    ASSERT_NE(layer, nullptr);
    // An empty image does not become a keyed image without pixels.
    EXPECT_EQ(layer->surface.type(), kSurfaceEmpty);
    // The failed load still finishes the command: the layer is shown and placed.
    EXPECT_TRUE(layer->visible);
    EXPECT_EQ(layer->x, 10.0);
    // Stops here if no box came up, since the next line reads element 0.
    ASSERT_EQ(RuntimeBoxes().size(), 1u);
    EXPECT_EQ(RuntimeBoxes()[0].caption_cp932, "File Access Error");
}

TEST_F(LayerLoad, SpriteAttributeListMarksListedLayers) {
    config->sprite_without_graphic_attribute = {3, 12};
    // Layer 12 gets its mark although the one-parameter form loads no image.
    EXPECT_TRUE(RunStart("GraphicLoad(3, \"c.bmp\")\nGraphicLoadHideSUB(12)\nGraphicLoad(4, \"c.bmp\")\n"));
    EXPECT_TRUE(Layer(3)->sprites_opaque);
    EXPECT_TRUE(Layer(12)->sprites_opaque);
    EXPECT_FALSE(Layer(4)->sprites_opaque);
}

TEST_F(LayerLoad, RedrawUnlessSkippingWithSmoothSkipDrawing) {
    WindowBase& window = BindWindow();
    ScriptFrame* frame = engine->PushFrame();
    // This stays 1 to the end of the test; the steps below change only the config and the window's
    // button.
    frame->skip_mode = 1;
    Call(CommandGraphicLoad, test::Operands().N(3).T("c.bmp"));
    EXPECT_FALSE(manager().HasDirty());  // redrawn at once

    config->skip_mode = 1;
    Call(CommandGraphicShow, test::Operands().N(3));
    EXPECT_FALSE(manager().HasDirty());  // skipping alone still redraws

    config->skip_draw_smooth = 1;
    Call(CommandGraphicHide, test::Operands().N(3));
    EXPECT_TRUE(manager().HasDirty());  // left to the frame thread
    // Uses up the area left by the hide, so that the next dirty area comes from the show alone.
    window.RedrawLocked();

    // The skip test also sees the window's unconsumed clicks.
    config->skip_mode = 0;
    // With the config's skip mode off, the pending click alone makes the show count as skipped.
    window.left_button.Press();
    Call(CommandGraphicShow, test::Operands().N(3));
    EXPECT_TRUE(manager().HasDirty());
    window.left_button.Consume();
    // Smooth skip drawing is still on, but nothing asks for a skip any more, so this show redraws
    // at once.
    Call(CommandGraphicShow, test::Operands().N(3));
    EXPECT_FALSE(manager().HasDirty());
}

}  // namespace
}  // namespace mirt
