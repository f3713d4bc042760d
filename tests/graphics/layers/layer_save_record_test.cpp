// The save record of a layer: written at a file position, checked and read back into a
// layer of another manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/images/surface.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/layer_save_record.h"
#include "graphics/layers/sprite.h"
#include "graphics/text/font_table.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "support/game_images.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

namespace lr = layer_record;
namespace sr = sprite_record;

// Takes a layer through its saved form and back. WriteLayerSaveRecord lays out the fields, names
// and sprite records in a byte buffer, ParseLayerSaveRecord checks those bytes and fills a
// LayerSaveImage, and ApplyLayerSaveRecord changes a layer from that image, so a parse has to
// succeed before anything is applied. Offsets in a record count from the start of the buffer, not
// of the record, which is why most tests put padding in front. The layer also keeps a copy of its
// record, and a shorter record is filled up from it.
class LayerSaveRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetPrompts(&prompts_);
        // The current directory belongs to the whole process, so it is remembered here and put
        // back in TearDown.
        old_directory_ = platform::CurrentDirectory();
        // Layers store bare file names such as "c.bmp", and both the first load and the restore
        // look them up from the current directory.
        ASSERT_TRUE(platform::SetCurrentDirectory(game_.path().string()));
        game_.Write("c.bmp", test::BmpImage(4, 3, [](int, int) { return 0x336699u; }));
        game_.Write("m.bmp", test::BmpImage(4, 3, [](int, int) { return 0u; }));
        // Slot 2 is the one the text sprites below are drawn with.
        fonts_.DefineSlot(2, FontSlotDefinition{"IPAGothic", 16, 0, 0});
        // The restore draws text sprites again and needs the fonts for it. The context holds just
        // a pointer, and both are fixture members, so the table lasts as long as it is used.
        context_.fonts = &fonts_;
    }
    void TearDown() override {
        // The members are destroyed after TearDown, so the process has left the game directory
        // before game_ goes.
        platform::SetCurrentDirectory(old_directory_);
        platform::SetPrompts(nullptr);
    }

    // Writes the layer after `lead` bytes of padding, as a save body would place it.
    std::vector<uint8_t> Write(GraphicLayer& layer, size_t lead = 40) {
        ByteWriter out;
        out.Zeros(lead);
        // The layer is not const here: writing also stores the record in its save_record, which a
        // later restore can fall back on.
        WriteLayerSaveRecord(layer, out);
        return out.Buffer();
    }
    // The block starts at offset 0 of the vector, so an offset read from a record is an index into
    // it. It points at the vector's bytes, so the vector must outlive it.
    static ByteBlock Whole(const std::vector<uint8_t>& bytes) { return ByteBlock{bytes.data(), 0, bytes.size()}; }

    platform::ScriptedPrompts prompts_;
    std::string old_directory_;
    test::TempGame game_;
    FontTable fonts_;
    LayerRestoreContext context_;
};

// A layer with every kind of sprite, a fade, zoom and rotation.
GraphicLayer* BuildRichLayer(GraphicLayerManager& manager, FontTable& fonts) {
    // The part sprite below shows this layer's surface, so the layer has to exist in the same
    // manager for its number to be saved.
    GraphicLayer* source = manager.CreateLayer(3);
    source->LoadImage("c.bmp");
    GraphicLayer* layer = manager.CreateLayer(20);
    layer->LoadImageWithMask("c.bmp", "m.bmp");
    // Positions with fractions, one of them negative, show how the record rounds: towards zero, to
    // 12 and -4, not down to -5.
    layer->x = 12.9;
    layer->y = -4.7;
    layer->visible = true;
    layer->font_slot = 2;
    layer->text_color = 0x102030;
    layer->cursor_x = 33;
    layer->cursor_y = 44;
    layer->text_rect = Rect{1, 2, 300, 400};
    layer->key_wait_icon_x = 5;
    layer->key_wait_icon_y = 6;
    layer->key_wait_icon_mode = 3;
    layer->transmittance = 100.0;
    layer->fade_rate = 0.5;
    layer->fade_target = 800.0;
    layer->history_recorded = true;
    layer->font_effect = 4;
    layer->shadow_color = 0x010203;
    layer->border_color = -1;
    layer->zoom_on = true;
    layer->zoom_x = 1.5;
    layer->zoom_y = 0.25;
    layer->zoom_centre_x = 7;
    layer->zoom_centre_y = 8;
    layer->zoom_scrolling = true;
    layer->zoom_rate_x = 0.001;
    layer->zoom_rate_y = 0.002;
    layer->zoom_target_x = 2.0;
    layer->zoom_target_y = 3.0;
    layer->angle = 250.0;
    layer->rotation_centre_x = 9;
    layer->rotation_centre_y = 10;
    layer->rotate_mode = 1;
    layer->rotate_rate = 0.125;
    layer->rotate_target = 500;

    auto* part = new Sprite();  // kind 1: part of layer 3's image, with a frame list
    part->kind = kSpriteLayerPart;
    part->image = &source->surface;
    part->x = 1;
    part->y = 2;
    part->width = 3;
    part->height = 2;
    part->source_rect = Rect{0, 0, 3, 2};
    // The fifth value is the frame's time. The frames differ in it, so a mixed-up order would show
    // after the restore.
    part->frames = {CharacterFrame{0, 0, 3, 2, 100, 2, 0, 0}, CharacterFrame{1, 1, 2, 1, 50, 0, 0, 0}};
    // An animation caught in its second frame with 42 left, so that carrying on can be told from
    // starting again at the first.
    part->frame_index = 1;
    part->frame_time_left = 42;
    part->loop_mode = 2;
    part->group = 5;
    part->id = 77;
    part->has_id = true;
    part->visible = true;
    layer->AddSprite(part);
    layer->AddSprite(new Sprite());  // slot 1, emptied below
    auto* character = new Sprite();  // kind 3, one character
    character->SetTextChar(fonts, "\x88\x9F", 20, 21, 2, TextStyle{0xFF0000, 2, -1, -1}, TextEffectDefaults{});
    character->visible = true;
    layer->AddSprite(character);
    auto* string = new Sprite();  // kind 3, a whole string
    // A whole string is kept in `text`, a single character in `character` with `text` empty. The
    // restore must keep the two forms apart, although both sprites are of the same kind.
    string->SetTextString(fonts, "Save 01", 30, 31, 2, TextStyle{0x00FF00, 2, -1, -1}, TextEffectDefaults{});
    layer->AddSprite(string);
    auto* original = new Sprite();  // kind 4
    original->SetOriginalFontChar(6, 40, 41, 0x0000FF, 2, -1, -1);
    layer->AddSprite(original);
    auto* graphic = new Sprite();  // kind 5
    graphic->SetGraphicFontChar(7, 50, 51);
    layer->AddSprite(graphic);
    auto* thumbnail = new Sprite();  // kind 6: comes back without its image
    auto owned = std::make_unique<Surface>();
    owned->Create(2, 2, 32);
    // The surface now belongs to the sprite, unlike the part sprite's image, which belongs to
    // layer 3.
    thumbnail->AdoptImage(std::move(owned));
    thumbnail->kind = kSpriteOwnedImage;
    thumbnail->x = 60;
    layer->AddSprite(thumbnail);
    auto* icon = new Sprite();  // kind 0: written, never restored
    icon->kind = kSpriteSharedImage;
    layer->AddSprite(icon);
    // An empty slot, as ClearText leaves them.
    delete layer->sprites[1];
    // Without this the slot would keep a pointer to the deleted sprite, which the writer would
    // follow. sprite_count is left alone, so the slot still counts.
    layer->sprites[1] = nullptr;
    return layer;
}

TEST_F(LayerSaveRecordTest, ARichLayerComesBackInAnotherManager) {
    GraphicLayerManager manager;
    GraphicLayer* layer = BuildRichLayer(manager, fonts_);
    // Eight slots: seven sprites and the hole at slot 1. The restore drops the hole and the kind 0
    // icon, which leaves six.
    const int32_t slots = layer->sprite_count;
    const std::vector<uint8_t> bytes = Write(*layer);

    // The record as the format lays it out.
    const uint8_t* r = bytes.data() + 40;
    EXPECT_EQ(ReadU32(r + lr::kSize), 280u);
    // The end offset counts from the start of the buffer, padding included. A reader of several
    // records finds the next one there.
    EXPECT_EQ(ReadU32(r + lr::kEndOffset), bytes.size());
    EXPECT_EQ(ReadI32(r + lr::kX), 12);
    EXPECT_EQ(ReadI32(r + lr::kY), -4);
    EXPECT_EQ(ReadI32(r + lr::kTransmittance), 800) << "a running fade stores its target";
    EXPECT_EQ(ReadU32(r + lr::kSprites + 4), static_cast<uint32_t>(slots)) << "every slot, the empty one too";
    const uint32_t first_sprite = ReadU32(r + lr::kSprites);
    // The sprite records stand together at the very end, 120 bytes each: eight slots make 960
    // bytes after first_sprite.
    EXPECT_EQ(first_sprite + static_cast<uint32_t>(slots) * 120u, bytes.size());
    // One record further on, which is the emptied slot 1.
    const uint8_t* empty = bytes.data() + first_sprite + 120;
    EXPECT_EQ(ReadU32(empty), 120u);
    EXPECT_EQ(std::count(empty + 4, empty + 120, 0), 116) << "an empty slot is zeros but its size";
    // A pointer would mean nothing after a load, so the record names the layer whose surface the
    // sprite shows.
    EXPECT_EQ(ReadI32(bytes.data() + first_sprite + sr::kImageLayer), 3);

    LayerSaveImage image;
    ASSERT_TRUE(ParseLayerSaveRecord(Whole(bytes), 40, image));
    EXPECT_EQ(image.number, 20);
    EXPECT_EQ(image.end_offset, bytes.size());

    // This manager has no layer 3, so the restore has to create it before the part sprite can
    // point anywhere.
    GraphicLayerManager fresh;
    GraphicLayer* restored = fresh.CreateLayer(20);
    ApplyLayerSaveRecord(*restored, image, context_);
    EXPECT_EQ(restored->surface.colour_file_name(), "c.bmp");
    EXPECT_EQ(restored->surface.mask_file_name(), "m.bmp");
    EXPECT_EQ(restored->surface.type(), layer->surface.type());
    // The fraction is gone for good: 12.9 was stored as 12.
    EXPECT_EQ(restored->x, 12.0);
    EXPECT_EQ(restored->y, -4.0);
    EXPECT_TRUE(restored->visible);
    EXPECT_EQ(restored->transmittance, 800.0);
    EXPECT_EQ(restored->fade_rate, 0.0) << "no fade runs after a load";
    EXPECT_EQ(restored->text_rect.right, 300);
    EXPECT_EQ(restored->cursor_y, 44);
    EXPECT_EQ(restored->key_wait_icon_mode, 3);
    EXPECT_TRUE(restored->history_recorded);
    EXPECT_EQ(restored->zoom_y, 0.25);
    // Comparing exactly demands that a full double is stored. 0.001 sent through a float would not
    // come back equal.
    EXPECT_EQ(restored->zoom_rate_x, 0.001);
    EXPECT_TRUE(restored->zoom_scrolling);
    EXPECT_EQ(restored->angle, 250.0);
    EXPECT_EQ(restored->rotate_rate, 0.125);
    EXPECT_EQ(restored->rotate_target, 500);
    EXPECT_EQ(restored->border_color, -1);

    // Compacted, kind 0 left out.
    ASSERT_EQ(restored->sprite_count, 6);
    const Sprite* part = restored->sprites[0];
    ASSERT_EQ(part->kind, kSpriteLayerPart);
    ASSERT_NE(fresh.FindLayer(3), nullptr) << "the missing source layer is created";
    // The image must be the new manager's surface. A pointer to the old layer 3 would dangle once
    // the first manager is gone.
    EXPECT_EQ(part->image, &fresh.FindLayer(3)->surface);
    EXPECT_EQ(part->frames.size(), 2u);
    EXPECT_EQ(part->frames[1].time, 50);
    EXPECT_EQ(part->frame_index, 1);
    EXPECT_EQ(part->frame_time_left, 42);
    EXPECT_EQ(part->id, 77);
    EXPECT_TRUE(part->has_id);
    EXPECT_EQ(part->group, 5);
    const Sprite* character = restored->sprites[1];
    EXPECT_EQ(character->kind, kSpriteText);
    EXPECT_EQ(std::string(character->character), "\x88\x9F");
    // Empty, because this sprite holds one character and not a string.
    EXPECT_FALSE(character->text);
    EXPECT_NE(character->image, nullptr) << "rendered again";
    const Sprite* string = restored->sprites[2];
    ASSERT_TRUE(string->text);
    EXPECT_EQ(*string->text, "Save 01");
    EXPECT_EQ(string->color, 0x00FF00u);
    EXPECT_EQ(restored->sprites[3]->kind, kSpriteOriginalFont);
    EXPECT_EQ(restored->sprites[3]->font_slot, 6);
    EXPECT_EQ(restored->sprites[4]->kind, kSpriteGraphicFont);
    EXPECT_EQ(restored->sprites[5]->kind, kSpriteOwnedImage);
    // The record does not carry the pixels of an owned image, so the sprite returns with its place
    // and kind alone and code that uses it must expect a null image.
    EXPECT_EQ(restored->sprites[5]->image, nullptr);
    EXPECT_EQ(restored->sprites[5]->x, 60);
}

// A restore skips loading when the layer already shows the same file and is not transformed. The
// test proves it by taking the file away: an attempt to load would raise a box and disturb the
// pixels.
TEST_F(LayerSaveRecordTest, AnUnchangedPlainImageIsNotLoadedAgain) {
    GraphicLayerManager manager;
    GraphicLayer* layer = manager.CreateLayer(1);
    layer->LoadImage("c.bmp");
    const std::vector<uint8_t> bytes = Write(*layer);
    LayerSaveImage image;
    ASSERT_TRUE(ParseLayerSaveRecord(Whole(bytes), 40, image));

    ASSERT_TRUE(platform::DeleteFile(platform::JoinPath(game_.path().string(), "c.bmp")));
    // The address is compared, not the contents: an equal picture in a newly created buffer would
    // count as loaded again.
    const uint32_t* pixels = layer->surface.pixels();
    ApplyLayerSaveRecord(*layer, image, context_);
    EXPECT_EQ(layer->surface.pixels(), pixels);
    EXPECT_TRUE(prompts_.Boxes().empty());

    // A rotated layer loads its file again (and the missing file shows its box).
    layer->angle = 10.0;
    // The failing load shows a box that waits for an answer, so enough answers are queued
    // beforehand to carry it through.
    for (int i = 0; i < 4; ++i) prompts_.QueueAnswer(platform::kAnswerIgnore);
    ApplyLayerSaveRecord(*layer, image, context_);
    EXPECT_FALSE(prompts_.Boxes().empty());
}

// Records can be shorter than the full 280 bytes. Missing fields are then taken from the layer's
// own save_record and not from its live fields, while the offset pairs are cleared, because they
// refer to a buffer that is no longer the one being read.
TEST_F(LayerSaveRecordTest, AShortRecordKeepsTheRestOfTheBufferButNoOldOffsets) {
    GraphicLayerManager manager;
    GraphicLayer* layer = manager.CreateLayer(1);
    layer->LoadImage("c.bmp");
    // One sprite makes the written record hold a sprite offset that is not zero, so the check for
    // a cleared pair at the end means something.
    layer->AddSprite(new Sprite());
    layer->sprites[0]->kind = kSpriteOwnedImage;
    layer->font_slot = 7;
    std::vector<uint8_t> bytes = Write(*layer);  // the layer's buffer now holds this record

    // A record of 48 bytes: up to the font slot; the name and sprite pairs lie beyond.
    layer->font_slot = 3;
    // The live values now differ from both sources: x is 99 here, 5 in the record; the font slot
    // is 3 here, 7 in the kept buffer. Getting 5 and 7 back shows that neither live value was
    // used.
    layer->x = 99;
    WriteU32(bytes.data() + 40 + lr::kX, 5);
    // Cuts the record short by its size field alone. The old name and sprite bytes still follow in
    // the block, and the parser has to ignore them.
    WriteU32(bytes.data() + 40 + lr::kSize, 48);
    LayerSaveImage image;
    ASSERT_TRUE(ParseLayerSaveRecord(Whole(bytes), 40, image));
    EXPECT_FALSE(image.colour_name);
    EXPECT_TRUE(image.sprites.empty());
    ApplyLayerSaveRecord(*layer, image, context_);
    EXPECT_EQ(layer->x, 5.0);
    EXPECT_EQ(layer->font_slot, 7) << "beyond the stored bytes the buffer's old value";
    EXPECT_EQ(layer->sprite_count, 0);
    EXPECT_EQ(ReadU32(layer->save_record.data() + lr::kSprites), 0u);
}

TEST_F(LayerSaveRecordTest, DamagedRecordsAreRefused) {
    GraphicLayerManager manager;
    GraphicLayer* layer = manager.CreateLayer(1);
    layer->LoadImage("c.bmp");
    auto* text = new Sprite();
    text->SetTextString(fonts_, "abc", 0, 0, 2, TextStyle{}, TextEffectDefaults{});
    layer->AddSprite(text);
    const std::vector<uint8_t> good = Write(*layer);
    // The positions are read from the good record, so that the cases can damage its inner parts
    // without assuming where the writer puts them.
    const uint32_t colour_at = ReadU32(good.data() + 40 + lr::kColourName);
    const uint32_t sprite_at = ReadU32(good.data() + 40 + lr::kSprites);
    const uint32_t text_at = ReadU32(good.data() + sprite_at + sr::kText);

    // One 32-bit value to overwrite, at an offset from the start of the buffer.
    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t value;
    };
    // Several values sit just beyond a limit. An end offset of 40 is the record's own start, so a
    // reader following it would never get on. "c.bmp" takes 6 bytes with its zero, so a length of
    // 3 stops inside the name, as 2 does for "abc". A second sprite record would need 120 bytes
    // that the block does not have.
    const Case cases[] = {
        {"record too short to hold its number", 40 + lr::kSize, 8},
        {"end offset that does not advance", 40 + lr::kEndOffset, 40},
        {"end offset past the block", 40 + lr::kEndOffset, static_cast<uint32_t>(good.size() + 1)},
        {"name outside the block", 40 + lr::kColourName, static_cast<uint32_t>(good.size() - 2)},
        {"name without its zero", 40 + lr::kColourName + 4, 3},
        {"more than 1000 sprites", 40 + lr::kSprites + 4, 1001},
        {"sprite records past the block", 40 + lr::kSprites + 4, 2},
        {"sprite record under 120 bytes", sprite_at + sr::kSize, 119},
        {"sprite text without its zero", sprite_at + sr::kText + 4, 2},
        {"sprite text outside the block", sprite_at + sr::kText, 0xFFFFFFF0u},
        {"frame list outside the block", sprite_at + sr::kFrames, text_at},
    };
    LayerSaveImage image;
    // The undamaged record must pass first; otherwise the refusals below would prove nothing about
    // the change made in each case.
    ASSERT_TRUE(ParseLayerSaveRecord(Whole(good), 40, image));
    for (const Case& c : cases) {
        // A fresh copy for each case, so damage does not add up.
        std::vector<uint8_t> bad = good;
        WriteU32(bad.data() + c.offset, c.value);
        // The text sprite has no frame list, so an offset alone would describe an empty one. A
        // length of 4096 makes the list run far beyond this small block.
        if (c.offset == sprite_at + sr::kFrames) WriteU32(bad.data() + sprite_at + sr::kFrames + 4, 4096);
        EXPECT_FALSE(ParseLayerSaveRecord(Whole(bad), 40, image)) << c.what;
    }
    // Two sprites whose frame lists both claim the layer's whole data take more than it holds.
    {
        GraphicLayer* twice = manager.CreateLayer(2);
        twice->AddSprite(new Sprite());
        twice->AddSprite(new Sprite());
        // Written without padding, so the record starts at 0 and its offsets can be used as they
        // are.
        std::vector<uint8_t> bytes = Write(*twice, 0);
        const uint32_t first = ReadU32(bytes.data() + lr::kSprites);
        for (uint32_t k = 0; k < 2; ++k) {
            PutU32(bytes, first + 120 * k + sr::kFrames, 0);
            // The length is cut down to whole frames of 32 bytes. A block of 520 bytes, for
            // example, gives 512, and starting at 8 such a list would still fit. Two of them claim
            // 1024 bytes, more than the block holds, so the lengths have to be added up over the
            // sprites and not just checked one by one.
            PutU32(bytes, first + 120 * k + sr::kFrames + 4, static_cast<uint32_t>(bytes.size() / 32 * 32));
        }
        PutU32(bytes, first + sr::kFrames, 8);  // offset 0 means none
        PutU32(bytes, first + 120 + sr::kFrames, 8);
        EXPECT_FALSE(ParseLayerSaveRecord(Whole(bytes), 0, image)) << "frames shared by two sprites";
    }
    // A block that ends before the record's data.
    EXPECT_FALSE(ParseLayerSaveRecord(ByteBlock{good.data(), 0, colour_at}, 40, image));
    // Two bytes before the end there is no room for the four bytes of the size field, so the
    // parser must compare lengths before it reads anything.
    EXPECT_FALSE(ParseLayerSaveRecord(Whole(good), good.size() - 2, image));
}

}  // namespace
}  // namespace mirt
