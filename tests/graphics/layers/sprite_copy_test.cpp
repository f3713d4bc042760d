// Copies of sprites: own frame lists, shared images and strings that outlive any one copy.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "graphics/images/surface_list.h"
#include "sprite_test_frames.h"

namespace mirt {
namespace {

using test::GiveCharacters;
using test::Shown;

// Checks what CopyFrom shares and what it duplicates. The first test copies a sprite in
// mid-animation, then clears the original's frames and advances the copy alone. The second gives a
// sprite an adopted image and a shared string, deletes the original, and watches the size of the
// SurfaceList singleton to see that the image goes only with the last copy.
TEST(SpriteCopy, TheCopyHasItsOwnFrameList) {
    Surface image;
    GiveCharacters(image, {{Shown(10), Shown(20), Shown(30)}});
    Sprite original;
    ASSERT_TRUE(original.SetCharacter(&image, 0, 1, 2, 2, true));
    // The first frame lasts 10, so this step uses it up exactly and enters index 1 with its full
    // 20 left.
    original.AdvanceTime(10);
    Sprite copy;
    copy.CopyFrom(original);
    EXPECT_EQ(copy.frame_index, 1);
    EXPECT_EQ(copy.frame_time_left, 20);
    EXPECT_EQ(copy.image, &image);
    ASSERT_EQ(copy.frame_count(), 3);
    EXPECT_NE(copy.frames.data(), original.frames.data());
    original.frames.clear();
    EXPECT_EQ(copy.frame_count(), 3);
    copy.AdvanceTime(20);
    EXPECT_EQ(copy.frame_index, 2);
    EXPECT_EQ(original.frame_index, 1);
}

TEST(SpriteCopy, OwnedImagesAndStringsLiveWhileAnyCopyShowsThem) {
    GraphicLayerManager manager;
    GraphicLayer* history = manager.CreateLayer(1);
    // Later counts are compared with this one and not with fixed numbers, because the list is
    // shared by the whole process.
    const size_t surfaces_before = SurfaceList::Instance().size();
    auto* original = new Sprite();
    original->kind = kSpriteOwnedImage;
    auto thumbnail = std::make_unique<Surface>();
    ASSERT_TRUE(thumbnail->Create(4, 3, 32));
    thumbnail->Fill(0x00ABCDEF);
    original->AdoptImage(std::move(thumbnail));
    original->text = std::make_shared<const std::string>("save 1");
    ASSERT_EQ(SurfaceList::Instance().size(), surfaces_before + 1);

    auto* copy = new Sprite();
    copy->CopyFrom(*original);
    // From here the layer is responsible for the raw pointer: DeleteSprite below frees it, so the
    // test must not.
    history->AddSprite(copy);
    delete original;  // the copy still shows the image
    ASSERT_EQ(SurfaceList::Instance().size(), surfaces_before + 1);
    ASSERT_NE(copy->image, nullptr);
    EXPECT_TRUE(copy->owns_image());
    EXPECT_EQ(copy->image->width(), 4);
    EXPECT_EQ(copy->image->Pixel(3, 2), 0x00ABCDEFu);
    ASSERT_NE(copy->text, nullptr);
    EXPECT_EQ(*copy->text, "save 1");

    history->DeleteSprite(copy);  // the last holder frees it, once
    EXPECT_EQ(SurfaceList::Instance().size(), surfaces_before);
}

}  // namespace
}  // namespace mirt
