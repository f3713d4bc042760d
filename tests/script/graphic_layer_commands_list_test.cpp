// The layer list commands: swap, filter, delete, show and hide, move, copy, cache and the
// text rectangle.
#include <gtest/gtest.h>

#include "graphic_layer_commands_fixture.h"
#include "script/commands/graphic_layer_commands.h"

namespace mirt {
namespace {

class LayerList : public test::LayerScriptFixture {
protected:
    // Layers with these numbers, each with an image of its own width (number + 1).
    void MakeLayers(std::initializer_list<int32_t> numbers) {
        for (int32_t n : numbers) {
            GraphicLayer* layer = manager().CreateLayer(n);
            layer->surface.Create(n + 1, 1, 32);
        }
    }
};

TEST_F(LayerList, SwapTable) {
    struct Case {
        std::vector<int32_t> before;
        int32_t a, b;
        std::vector<int32_t> after;
        // The layer that now carries number a (and b), by its image width; 0 = none.
        int32_t width_at_a, width_at_b;
    };
    const Case cases[] = {
        {{3}, 3, 7, {7}, 0, 4},                         // only a exists: it takes b's number
        {{1, 3, 5, 9}, 3, 7, {1, 5, 7, 9}, 0, 4},       // ... in b's number place
        {{1, 5, 9}, 2, 9, {1, 2, 5}, 10, 0},           // only b exists
        {{3, 5, 7}, 3, 7, {3, 5, 7}, 8, 4},             // both, with a layer between
        {{3, 7}, 3, 7, {3, 7}, 8, 4},                   // neighbours, both ends
        {{1, 3, 7, 9}, 7, 3, {1, 3, 7, 9}, 4, 8},       // neighbours inside
        {{1, 5, 9}, 1, 9, {1, 5, 9}, 10, 2},            // first and last
        {{1, 5}, 2, 3, {1, 5}, 0, 0},                   // neither: nothing
        {{4}, 4, 4, {4}, 5, 5},                         // a layer with itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "swap " << c.a << ", " << c.b);
        NewManager();
        for (int32_t n : c.before) MakeLayers({n});
        EXPECT_TRUE(RunStart("GraphicSwap(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")\n"));
        EXPECT_EQ(Numbers(), c.after);
        const GraphicLayer* at_a = Layer(c.a);
        const GraphicLayer* at_b = Layer(c.b);
        EXPECT_EQ(at_a != nullptr ? at_a->surface.width() : 0, c.width_at_a);
        EXPECT_EQ(at_b != nullptr ? at_b->surface.width() : 0, c.width_at_b);
    }
}

TEST_F(LayerList, SwapKeepsTheImageAndStateOfAnExistingLayer) {
    EXPECT_TRUE(RunStart("GraphicLoad(3, \"c.bmp\", 5, 6)\nGraphicSwap(3, 7)\n"));
    ASSERT_EQ(Numbers(), std::vector<int32_t>{7});
    EXPECT_EQ(Layer(7)->surface.type(), kSurfaceOpaque);
    EXPECT_TRUE(Layer(7)->visible);
    EXPECT_EQ(Layer(7)->x, 5.0);
}

TEST_F(LayerList, FilterReplacesTheLayer) {
    struct Case {
        int32_t kind;
        int32_t type;
    };
    const Case cases[] = {{1, kSurfaceFilterSepia},   {2, kSurfaceFilterGrayscale}, {3, kSurfaceFilterNegative},
                          {4, kSurfaceFilterNone},    {5, kSurfaceEmpty},           {0, kSurfaceEmpty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        NewManager();
        EXPECT_TRUE(RunStart("GraphicLoad(3, \"c.bmp\", 4, 4)\nGraphicHide(3)\nGraphicFilter(3, " +
                             std::to_string(c.kind) + ")\n"));
        ASSERT_EQ(Numbers(), std::vector<int32_t>{3});
        EXPECT_EQ(Layer(3)->surface.type(), c.type);
        EXPECT_TRUE(Layer(3)->visible);
        EXPECT_EQ(Layer(3)->x, 0.0);  // a new layer
    }
    // Only exactly two parameters.
    NewManager();
    EXPECT_TRUE(RunStart("GraphicFilter(3)\nGraphicFilter(3, 1, 1)\n"));
    EXPECT_EQ(Layer(3), nullptr);
}

TEST_F(LayerList, ShowHideDeleteAndMove) {
    EXPECT_TRUE(RunStart("GraphicLoadHide(3, \"c.bmp\")\nGraphicShow(3)\nFlag[0] = 1\n"));
    EXPECT_TRUE(Layer(3)->visible);
    EXPECT_TRUE(RunStart("GraphicHide(3)\nGraphicMove(3, 11, 12)\nGraphicShow(8)\nGraphicMove(8, 1, 1)\n"));
    EXPECT_FALSE(Layer(3)->visible);
    EXPECT_EQ(Layer(3)->x, 11.0);
    EXPECT_EQ(Layer(3)->y, 12.0);
    EXPECT_EQ(Layer(8), nullptr);  // commands other than loads and swaps create nothing
    // Counts a command does not list do nothing.
    EXPECT_TRUE(RunStart("GraphicShow(3, 1)\nGraphicMove(3, 1)\nGraphicMove(3, 1, 2, 3)\n"));
    EXPECT_FALSE(Layer(3)->visible);
    EXPECT_EQ(Layer(3)->x, 11.0);

    engine->current_text_layer = Layer(3);
    EXPECT_TRUE(RunStart("GraphicDelete(3)\nGraphicDelete(3)\n"));
    EXPECT_TRUE(Numbers().empty());
    EXPECT_EQ(engine->current_text_layer, nullptr);  // no pointer to a deleted layer is kept
}

TEST_F(LayerList, CopyAndCopy2) {
    GraphicLayer* destination = manager().CreateLayer(1);
    destination->surface.Create(8, 8, 32);
    destination->surface.Fill(0xFF0000);
    GraphicLayer* source = manager().CreateLayer(2);
    source->surface.Create(4, 4, 32);
    source->surface.Fill(0x0000FF);
    source->surface.Pixel(3, 3) = 0x00FF00;
    manager().TakeDirty();

    EXPECT_TRUE(RunStart("GraphicCopy(1, 2, 2, 2, 0, 0, 2, 2)\n"));
    EXPECT_EQ(destination->surface.Pixel(2, 2), 0x0000FFu);
    EXPECT_EQ(destination->surface.Pixel(3, 3), 0x0000FFu);
    EXPECT_EQ(destination->surface.Pixel(4, 4), 0xFF0000u);
    const Rect dirty = manager().TakeDirty();
    EXPECT_EQ(dirty.left, 2);
    EXPECT_EQ(dirty.top, 2);
    EXPECT_EQ(dirty.right, 4);
    EXPECT_EQ(dirty.bottom, 4);

    EXPECT_TRUE(RunStart("GraphicCopy2(1, 6, 0, 2, 3, 3, 1, 1)\n"));
    EXPECT_EQ(destination->surface.Pixel(6, 0), 0x00FF00u);
    const Rect dirty2 = manager().TakeDirty();
    EXPECT_EQ(dirty2.left, 6);
    EXPECT_EQ(dirty2.right, 7);
    EXPECT_EQ(dirty2.bottom, 1);

    // Seven parameters, a missing layer, and rectangles at the ends of the number range.
    EXPECT_TRUE(RunStart("GraphicCopy(1, 0, 0, 2, 0, 0, 4)\nGraphicCopy(1, 0, 0, 9, 0, 0, 4, 4)\n"
                         "GraphicCopy2(1, 2147483647, 0, 2, 2147483647, 0, 2147483647, 5)\n"
                         "GraphicCopy(1, 0 - 2147483647, 0, 2, 0 - 2147483647, 0, 2147483647, 2147483647)\n"));
    // Only the last one draws: clipping moves both points back to 0 by the same amount.
    EXPECT_EQ(destination->surface.Pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(destination->surface.Pixel(5, 0), 0xFF0000u);
    EXPECT_EQ(destination->surface.Pixel(7, 7), 0xFF0000u);
}

TEST_F(LayerList, CopyIntoAPlacedLayerRepaintsWhereItIsShown) {
    GraphicLayer* destination = manager().CreateLayer(1);
    destination->surface.Create(8, 8, 32);
    destination->x = 100;
    GraphicLayer* source = manager().CreateLayer(2);
    source->surface.Create(4, 4, 32);
    manager().TakeDirty();
    EXPECT_TRUE(RunStart("GraphicCopy(1, 0, 0, 2, 0, 0, 2, 2)\n"));
    const Rect dirty = manager().TakeDirty();
    EXPECT_GE(dirty.right, 102);
}

TEST_F(LayerList, CacheTextRectAndCacheDelete) {
    config->window_width = 16;
    config->window_height = 8;
    EXPECT_TRUE(RunStart("GraphicLoad(3, \"c.bmp\")\nGraphicCache(5)\n"));
    ASSERT_NE(manager().snapshot(), nullptr);
    EXPECT_EQ(manager().snapshot()->width(), 16);
    EXPECT_EQ(manager().snapshot_top(), 5);
    EXPECT_TRUE(RunStart("GraphicCacheDelete()\n"));
    EXPECT_EQ(manager().snapshot(), nullptr);

    EXPECT_TRUE(RunStart("GraphicTextRect(3, 10, 20, 300, 400)\nGraphicTextRect(3, 1, 2, 3)\n"));
    const GraphicLayer* layer = Layer(3);
    EXPECT_EQ(layer->text_rect.left, 10);
    EXPECT_EQ(layer->text_rect.bottom, 400);
    EXPECT_EQ(layer->cursor_x, 10);
    EXPECT_EQ(layer->cursor_y, 20);
    EXPECT_EQ(layer->last_x, 10);
}

}  // namespace
}  // namespace mirt
