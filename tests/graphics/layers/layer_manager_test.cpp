// The layer list, sprite slots, the text cursor and the dirty rectangle.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "platform/ui.h"

namespace mirt {
namespace {

// Installs scripted prompts for the test's lifetime.
class PromptsFixture : public ::testing::Test {
protected:
    void SetUp() override { platform::SetPrompts(&prompts_); }
    // The prompts are a member of the fixture and die with it, so the global pointer is cleared
    // first.
    void TearDown() override { platform::SetPrompts(nullptr); }
    platform::ScriptedPrompts prompts_;
};

// The sprite is handed over to AddSprite. The tests do not delete it afterwards, not even when the
// layer refuses it.
Sprite* NewSprite(int32_t kind = kSpriteSharedImage, Surface* image = nullptr) {
    Sprite* sprite = new Sprite();
    sprite->kind = kind;
    sprite->image = image;
    return sprite;
}

// The list is ordered by number, and a new layer goes behind those with the same number. FindLayer
// returns the first match, so five_b cannot be found by number until five_a is gone.
TEST(LayerManager, EqualNumbersGoAfterTheExistingOnes) {
    GraphicLayerManager manager;
    GraphicLayer* five_a = manager.CreateLayer(5);
    GraphicLayer* three = manager.CreateLayer(3);
    GraphicLayer* five_b = manager.CreateLayer(5);
    ASSERT_EQ(manager.first(), three);
    EXPECT_EQ(three->next, five_a);
    EXPECT_EQ(five_a->next, five_b);
    EXPECT_EQ(manager.last(), five_b);
    EXPECT_EQ(five_b->prev, five_a);
    EXPECT_EQ(manager.FindLayer(5), five_a);
    EXPECT_EQ(manager.FindLayer(4), nullptr);
    // Removes one layer, the first with that number, and not both.
    EXPECT_TRUE(manager.DeleteLayer(5));
    EXPECT_EQ(manager.FindLayer(5), five_b);
    EXPECT_TRUE(manager.DeleteLayer(77));  // nothing there: still success
    EXPECT_EQ(three->next, five_b);
}

// A swap exchanges the numbers as well as the places, which is what keeps the order. From one,
// two, three the first swap makes three, two, one, numbered 1, 2, 3 in that order.
TEST(LayerManager, SwapKeepsTheListSorted) {
    GraphicLayerManager manager;
    GraphicLayer* one = manager.CreateLayer(1);
    GraphicLayer* two = manager.CreateLayer(2);
    GraphicLayer* three = manager.CreateLayer(3);
    ASSERT_TRUE(manager.SwapLayers(one, three));
    EXPECT_EQ(manager.first(), three);
    EXPECT_EQ(three->number, 1);
    EXPECT_EQ(three->next, two);
    EXPECT_EQ(two->next, one);
    EXPECT_EQ(one->number, 3);
    EXPECT_EQ(manager.last(), one);
    // Neighbours are a case of their own: their links point at each other, and exchanging the
    // links blindly would make a layer its own neighbour.
    ASSERT_TRUE(manager.SwapLayers(two, one));  // neighbours
    EXPECT_EQ(three->next, one);
    EXPECT_EQ(one->next, two);
    EXPECT_EQ(one->prev, three);
    EXPECT_EQ(manager.last(), two);
}

TEST_F(PromptsFixture, TheThousandAndFirstSpriteIsRefusedAndFreed) {
    GraphicLayerManager manager;
    GraphicLayer* layer = manager.CreateLayer(12);
    // Fills the layer to the limit, so the next sprite is the first one too many.
    for (int i = 0; i < kMaxSpritesPerLayer; ++i) ASSERT_TRUE(layer->AddSprite(NewSprite()));
    {
        // The box waits until the thread has left the drawing lock.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        EXPECT_FALSE(layer->AddSprite(NewSprite()));
        EXPECT_TRUE(prompts_.Boxes().empty());
    }
    // The guard ended with the block above, and that unlock let the waiting box through.
    ASSERT_EQ(prompts_.Boxes().size(), 1u);
    EXPECT_EQ(prompts_.Boxes()[0].caption_cp932, "Sprite Error");
    EXPECT_EQ(prompts_.Boxes()[0].text_cp932, "Sprite Out of Limit\n\nGraphicLayerNumber[12]");
    EXPECT_EQ(layer->sprite_count, kMaxSpritesPerLayer);
    // Deleting closes the gap and lowers the count, so there is room for one more and no second
    // box appears.
    EXPECT_TRUE(layer->DeleteSprite(layer->sprites[500]));
    EXPECT_EQ(layer->sprite_count, kMaxSpritesPerLayer - 1);
    EXPECT_TRUE(layer->AddSprite(NewSprite()));
    EXPECT_EQ(layer->sprite_count, kMaxSpritesPerLayer);
    EXPECT_EQ(prompts_.Boxes().size(), 1u);
}

// ClearText removes text and line marker sprites and leaves others in their slots. It empties
// slots without moving anything, so sprite_count stays 3 and code that walks the slots must expect
// null.
TEST(LayerManager, ClearTextLeavesHolesThatAreReusedFirst) {
    GraphicLayerManager manager;
    GraphicLayer* layer = manager.CreateLayer(10);
    Sprite* text = NewSprite(kSpriteText);
    Sprite* icon = NewSprite(kSpriteSharedImage);
    Sprite* marker = NewSprite(kSpriteLineMarker);
    layer->AddSprite(text);
    layer->AddSprite(icon);
    layer->AddSprite(marker);
    layer->text_rect = Rect{10, 5, 586, 78};
    layer->cursor_x = 300;
    layer->page_full = true;
    layer->history_recorded = true;
    layer->ClearText();
    EXPECT_EQ(layer->sprite_count, 3);
    EXPECT_EQ(layer->sprites[0], nullptr);
    EXPECT_EQ(layer->sprites[1], icon);
    EXPECT_EQ(layer->sprites[2], nullptr);
    // The cursor returns to the left top corner of the text rectangle, here 10, 5, not to 0, 0.
    EXPECT_EQ(layer->cursor_x, 10);
    EXPECT_EQ(layer->cursor_y, 5);
    EXPECT_FALSE(layer->page_full);
    EXPECT_FALSE(layer->history_recorded);
    Sprite* next = NewSprite();
    layer->AddSprite(next);
    // The lowest hole is filled first: slot 0, then slot 2. The count grows only once no hole is
    // left.
    EXPECT_EQ(layer->sprites[0], next);
    Sprite* after = NewSprite();
    layer->AddSprite(after);
    EXPECT_EQ(layer->sprites[2], after);
    EXPECT_EQ(layer->sprite_count, 3);
    // Deleting compacts the slots in order.
    layer->DeleteSprite(next);
    EXPECT_EQ(layer->sprite_count, 2);
    EXPECT_EQ(layer->sprites[0], icon);
    EXPECT_EQ(layer->sprites[1], after);
}

// The wrap is decided after a character is placed: if another full advance would reach the right
// edge, the cursor moves down at once. The third character therefore stays at x 60 on the first
// line while the cursor already stands on the second.
TEST(LayerManager, TextCursorWrapsAndNewLineAfterAWrapStaysOnTheLine) {
    GraphicLayerManager manager;
    GraphicLayer* layer = manager.CreateLayer(10);
    layer->text_rect = Rect{0, 0, 140, 60};
    layer->HomeTextCursor();
    constexpr int32_t kAdvance = 40;
    constexpr int32_t kLineHeight = 20;
    ASSERT_TRUE(layer->PutCharSprite(NewSprite(kSpriteText), true, kAdvance, kLineHeight));
    EXPECT_EQ(layer->cursor_x, 40);
    ASSERT_TRUE(layer->PutCharSprite(NewSprite(kSpriteText), false, kAdvance, kLineHeight));
    EXPECT_EQ(layer->cursor_x, 60);  // a single-byte character takes half the advance
    ASSERT_TRUE(layer->PutCharSprite(NewSprite(kSpriteText), true, kAdvance, kLineHeight));
    // 100 + 40 reaches the right edge: wrapped to the next line.
    EXPECT_EQ(layer->cursor_x, 0);
    EXPECT_EQ(layer->cursor_y, 20);
    EXPECT_FALSE(layer->page_full);
    EXPECT_EQ(layer->sprites[2]->x, 60);
    layer->NewLine(kLineHeight);
    EXPECT_EQ(layer->cursor_y, 20);  // the wrap already started the line
    EXPECT_EQ(layer->sprite_count, 3);
    // No wrap is pending any more, so this call does move the cursor and adds a hidden marker
    // sprite in the fourth slot. The call before it added none.
    layer->NewLine(kLineHeight);
    EXPECT_EQ(layer->cursor_y, 40);
    EXPECT_TRUE(layer->page_full);  // 40 + 20 reaches the bottom
    ASSERT_EQ(layer->sprite_count, 4);
    EXPECT_EQ(layer->sprites[3]->kind, kSpriteLineMarker);
    EXPECT_FALSE(layer->sprites[3]->visible);
}

// The text rectangle is left as created, and the cursor then runs on without limit: 50 advances of
// 24 make 1200.
TEST(LayerManager, NoTextRectangleNeverWrapsNorFillsAPage) {
    GraphicLayerManager manager;
    GraphicLayer* layer = manager.CreateLayer(10);
    for (int i = 0; i < 50; ++i) layer->AdvanceAfterChar(true, 0, 24, 24);
    EXPECT_EQ(layer->cursor_x, 1200);
    EXPECT_EQ(layer->cursor_y, 0);
    EXPECT_FALSE(layer->page_full);
    layer->AdvanceAfterChar(false, 17, 0, 24);  // no fixed advance: the rendered width
    EXPECT_EQ(layer->cursor_x, 1217);
    // A line feed starts the next line; with no bottom edge no page fills.
    layer->NewLine(24);
    EXPECT_EQ(layer->cursor_x, 0);
    EXPECT_EQ(layer->cursor_y, 24);
    EXPECT_FALSE(layer->page_full);
}

// A layer part sprite points into another layer's surface. Deleting that layer would leave the
// pointer dangling, so the manager clears it in the layers that remain; pointers to other surfaces
// are left as they are.
TEST(LayerManager, DeletingALayerTakesItsImageFromSpritesShowingIt) {
    GraphicLayerManager manager;
    GraphicLayer* source = manager.CreateLayer(1);
    source->surface.Create(8, 8, 32);
    GraphicLayer* other = manager.CreateLayer(2);
    Sprite* part = NewSprite(kSpriteLayerPart, &source->surface);
    Surface unrelated;
    Sprite* icon = NewSprite(kSpriteSharedImage, &unrelated);
    other->AddSprite(part);
    other->AddSprite(icon);
    EXPECT_TRUE(manager.DeleteLayer(1));
    EXPECT_EQ(part->image, nullptr);
    EXPECT_EQ(icon->image, &unrelated);
    EXPECT_EQ(manager.first(), other);
}

// Marks are merged into the smallest rectangle around them, which may take in pixels nobody
// marked. Here left is the smaller of 10 and 5, top of 10 and 15, right the larger of 20 and 12,
// bottom of 20 and 40.
TEST(LayerManager, DirtyRectangleIsOneBoundingRectangle) {
    GraphicLayerManager manager;
    manager.AddDirtyRect(10, 10, 20, 20);
    manager.AddDirtyRect(5, 15, 12, 40);
    manager.AddDirtyRect(100, 100, 100, 200);  // empty: ignored
    EXPECT_EQ(manager.dirty().left, 5);
    EXPECT_EQ(manager.dirty().top, 10);
    EXPECT_EQ(manager.dirty().right, 20);
    EXPECT_EQ(manager.dirty().bottom, 40);
    // Returns the rectangle and empties it in one call, so the same area is not handed out twice.
    const Rect taken = manager.TakeDirty();
    EXPECT_EQ(taken.right, 20);
    EXPECT_FALSE(manager.HasDirty());
    GraphicLayer* plain = manager.CreateLayer(3);
    plain->SetVisible(true);  // an untransformed layer repaints everything
    EXPECT_EQ(manager.dirty().right, 9999);
}

// The number is a lower bound, not an exact match: 5 removes groups 5 and 7 and keeps 1 and 2. The
// slots stay put and the count remains 4, as after ClearText.
TEST(LayerManager, GroupDeletionLeavesSlotsUncompacted) {
    GraphicLayerManager manager;
    GraphicLayer* layer = manager.CreateLayer(4);
    for (int group : {1, 5, 2, 7}) {
        Sprite* sprite = NewSprite();
        sprite->group = group;
        layer->AddSprite(sprite);
    }
    manager.DeleteSpritesFromGroup(5);
    EXPECT_EQ(layer->sprite_count, 4);
    EXPECT_NE(layer->sprites[0], nullptr);
    EXPECT_EQ(layer->sprites[1], nullptr);
    EXPECT_NE(layer->sprites[2], nullptr);
    EXPECT_EQ(layer->sprites[3], nullptr);
}

// Deleting a sprite moves the later ones down a slot. A loop that deletes and then steps on would
// pass over the sprite that has just moved into the freed place, and one of the three flakes would
// survive.
TEST(LayerManager, FallingParticlesDeletedInOneTickDoNotSkipTheirNeighbours) {
    GraphicLayerManager manager;
    GraphicLayer* layer = manager.CreateLayer(50);
    layer->visible = true;
    Surface flake;
    flake.Create(2, 2, 32);
    // The bottom edge at 100 decides which flakes go. With 1.0 per ms and a tick of 5 ms they
    // reach 104, 104.5, 104.9 and 15.
    Particles().area = Rect{0, 0, 640, 100};
    // Three flakes that all pass the bottom in the same tick, then one that does not.
    for (double start : {99.0, 99.5, 99.9, 10.0}) {
        Sprite* sprite = NewSprite(kSpriteSharedImage, &flake);
        sprite->visible = true;
        // pos_y carries the fraction that the whole-number y cannot, so the two are set to agree
        // at the start.
        sprite->pos_y = start;
        sprite->y = static_cast<int32_t>(start);
        sprite->velocity_y = 1.0;
        layer->AddSprite(sprite);
    }
    EXPECT_TRUE(manager.Tick(5));
    ASSERT_EQ(layer->sprite_count, 1);
    EXPECT_EQ(layer->sprites[0]->y, 15);
    // The area is global and would otherwise stay set for tests that run later in the same
    // process.
    Particles() = ParticleState{};
}

// The fade ends when a tick would go past the target, not when it reaches it. After 500 and
// exactly 1000 the rate is still 0.5; the next millisecond would give 1000.5, so the value is held
// at 1000 and the rate becomes 0. The layer is never shown here, and the fade runs all the same.
TEST(LayerManager, FadeStopsAtItsTarget) {
    GraphicLayerManager manager;
    GraphicLayer* layer = manager.CreateLayer(1);
    layer->fade_rate = 0.5;
    layer->fade_target = 1000.0;
    manager.Tick(1000);
    EXPECT_EQ(layer->transmittance, 500.0);
    manager.Tick(1000);  // lands exactly on the target: still running
    EXPECT_EQ(layer->transmittance, 1000.0);
    EXPECT_EQ(layer->fade_rate, 0.5);
    manager.Tick(1);
    EXPECT_EQ(layer->transmittance, 1000.0);
    EXPECT_EQ(layer->fade_rate, 0.0);
}

}  // namespace
}  // namespace mirt
