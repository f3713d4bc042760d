// Text sprites: one character or a whole string rendered by a font slot.
#include <gtest/gtest.h>

#include <string>

#include "graphics/text/font_table.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "platform/ui.h"

namespace mirt {
namespace {

// Builds text sprites from a FontTable whose slot 2 holds a 24-high font and checks their fields
// and image. One test calls SetTextChar on a Sprite, which keeps just the first character of the
// bytes it gets; the other goes through a layer's PutString, which keeps the whole string and adds
// the sprite to that layer. Both paths leave the sprite hidden.
class SpriteTextTest : public ::testing::Test {
protected:
    void SetUp() override { fonts_.DefineSlot(2, FontSlotDefinition{"IPAGothic", 24, 0, 0}); }
    FontTable fonts_;
    TextEffectDefaults defaults_;
    const TextStyle style_{0x102030, 2, -1, 5};
};

TEST_F(SpriteTextTest, ACharacterSpriteTakesOneOrTwoBytes) {
    Sprite wide;
    // 0x88 is a lead byte in CP932, so the first character is the pair 88 9F and the second pair
    // is dropped.
    ASSERT_TRUE(wide.SetTextChar(fonts_, "\x88\x9F\x88\x9F", 7, 8, 2, style_, defaults_));
    EXPECT_EQ(wide.kind, kSpriteText);
    EXPECT_EQ(std::string(wide.character), "\x88\x9F");
    EXPECT_EQ(wide.x, 7);
    EXPECT_EQ(wide.y, 8);
    EXPECT_EQ(wide.font_slot, 2);
    EXPECT_EQ(wide.color, 0x102030u);
    EXPECT_EQ(wide.border_color, 5);
    EXPECT_FALSE(wide.visible);
    ASSERT_NE(wide.image, nullptr);
    EXPECT_TRUE(wide.owns_image());
    EXPECT_EQ(wide.height, 24);

    Sprite narrow;
    ASSERT_TRUE(narrow.SetTextChar(fonts_, "AB", 0, 0, 2, style_, defaults_));
    EXPECT_EQ(std::string(narrow.character), "A");
    Sprite lone_lead;
    // The zero that ends the string is not taken as a trail byte, so the lead byte is kept alone
    // and still renders.
    ASSERT_TRUE(lone_lead.SetTextChar(fonts_, "\x88", 0, 0, 2, style_, defaults_));
    EXPECT_EQ(std::string(lone_lead.character), "\x88");

    Sprite none;
    EXPECT_FALSE(none.SetTextChar(fonts_, nullptr, 0, 0, 2, style_, defaults_));
    EXPECT_FALSE(none.SetTextChar(fonts_, "", 0, 0, 2, style_, defaults_));
    EXPECT_EQ(none.image, nullptr);
}

TEST_F(SpriteTextTest, PutStringAddsAHiddenStringSprite) {
    platform::ScriptedPrompts prompts;
    platform::SetPrompts(&prompts);
    GraphicLayerManager manager;
    GraphicLayer* layer = manager.CreateLayer(30);
    // A value unlike the x of 40 passed below shows whether PutString uses or moves the cursor.
    layer->cursor_x = 99;
    Sprite* date = layer->PutString(fonts_, "2026/12/18", 2, 0xFFFFFF, 40, 50, 2, -1, -1, defaults_);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(layer->sprite_count, 1);
    EXPECT_EQ(layer->sprites[0], date);
    EXPECT_FALSE(date->visible);
    EXPECT_EQ(date->kind, kSpriteText);
    EXPECT_EQ(date->x, 40);
    EXPECT_EQ(date->y, 50);
    ASSERT_NE(date->text, nullptr);
    EXPECT_EQ(*date->text, "2026/12/18");
    EXPECT_GT(date->width, 0);
    EXPECT_EQ(layer->cursor_x, 99);  // not placed at the cursor
    EXPECT_EQ(layer->PutString(fonts_, nullptr, 2, 0, 0, 0, 2, -1, -1, defaults_), nullptr);
    // The registered object is a local of this test, so it is unregistered before it goes out of
    // scope.
    platform::SetPrompts(nullptr);
}

}  // namespace
}  // namespace mirt
