/*
 * Saves a layer with its sprites to a byte stream and restores it. Writing reserves the fixed
 * layer record, appends names, strings, frame lists and sprite records, and then returns to fill
 * in the offsets gathered on the way. Reading has two stages: ParseLayerSaveRecord checks the
 * bytes and copies them into a LayerSaveImage without touching a layer, and ApplyLayerSaveRecord
 * puts that image into a layer, so a malformed record is refused before anything changes. Images
 * are stored as file names or layer numbers, never as pixels. Applying rewrites the layer's sprite
 * list, so the caller must hold DrawLock.
 */
#include "graphics/layers/layer_save_record.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "graphics/text/font_table.h"

namespace mirt {
namespace {

using namespace layer_record;
namespace sr = sprite_record;

// The wide parameter accepts signed, unsigned and size values alike; the low 32 bits are stored,
// so -1 becomes 0xFFFFFFFF and Get32 returns -1 again.
void Put32(uint8_t* record, uint32_t offset, int64_t v) { WriteU32(record + offset, static_cast<uint32_t>(v)); }
int32_t Get32(const uint8_t* record, uint32_t offset) { return ReadI32(record + offset); }

// The number of the layer whose own image `image` is, or -1. Sprites of a layer mostly
// show one image, so the last answer is kept.
class ImageLayerNumbers {
public:
    // The kept answer holds only as long as the layer list does not change, so an object of this
    // class serves for writing one layer and is then dropped.
    explicit ImageLayerNumbers(const GraphicLayerManager* manager) : manager_(manager) {}
    int32_t Of(const Surface* image) {
        // The starting pair is null and -1, so a sprite without an image gets -1 without a search.
        if (image == last_image_) return last_number_;
        int32_t number = -1;
        if (manager_ != nullptr && image != nullptr) {
            for (const GraphicLayer* l = manager_->first(); l != nullptr; l = l->next) {
                if (&l->surface == image) {
                    number = l->number;
                    break;
                }
            }
        }
        last_image_ = image;
        last_number_ = number;
        return number;
    }

private:
    const GraphicLayerManager* manager_;
    const Surface* last_image_ = nullptr;
    int32_t last_number_ = -1;
};

// The 120-byte record of one sprite slot; `text` and `frames` are the absolute offsets
// of its string and frame list (0 when it has none).
void WriteSpriteRecord(const Sprite* sprite, ImageLayerNumbers& layers, uint32_t text, uint32_t frames,
                       ByteWriter& out) {
    // An empty slot is written as a record that is zero apart from its size. The stored count can
    // then be the slot count, and the records keep the order of the slots.
    std::array<uint8_t, kSpriteSaveRecordBytes> r{};
    uint8_t* p = r.data();
    Put32(p, sr::kSize, kSpriteSaveRecordBytes);
    if (sprite != nullptr) {
        Put32(p, sr::kKind, sprite->kind);
        p[sr::kVisible] = sprite->visible ? 1 : 0;
        Put32(p, sr::kX, sprite->x);
        Put32(p, sr::kY, sprite->y);
        Put32(p, sr::kWidth, sprite->width);
        Put32(p, sr::kHeight, sprite->height);
        Put32(p, sr::kSourceRect, sprite->source_rect.left);
        Put32(p, sr::kSourceRect + 4, sprite->source_rect.top);
        Put32(p, sr::kSourceRect + 8, sprite->source_rect.right);
        Put32(p, sr::kSourceRect + 12, sprite->source_rect.bottom);
        Put32(p, sr::kFrameTimeLeft, sprite->frame_time_left);
        // A pointer means nothing in a file, so the image is named by the layer that owns it; -1
        // says that no layer of this manager does.
        Put32(p, sr::kImageLayer, layers.Of(sprite->image));
        Put32(p, sr::kLoopMode, sprite->loop_mode);
        p[sr::kCharacter] = static_cast<uint8_t>(sprite->character[0]);
        p[sr::kCharacter + 1] = static_cast<uint8_t>(sprite->character[1]);
        Put32(p, sr::kFontSlot, sprite->font_slot);
        Put32(p, sr::kColor, sprite->color);
        Put32(p, sr::kCharacterNumber, sprite->character_number);
        Put32(p, sr::kFrameIndex, sprite->frame_index);
        Put32(p, sr::kGroup, sprite->group);
        // A nonzero offset is passed only for a sprite that has a string, so the optional can be
        // read here. The stored length is one more than the string's: "abc" is stored as 4.
        if (text != 0) {
            Put32(p, sr::kText, text);
            Put32(p, sr::kText + 4, static_cast<int64_t>(sprite->text->size()) + 1);
        }
        Put32(p, sr::kId, sprite->id);
        p[sr::kHasId] = sprite->has_id ? 1 : 0;
        Put32(p, sr::kEffect, sprite->effect);
        Put32(p, sr::kShadowColor, sprite->shadow_color);
        Put32(p, sr::kBorderColor, sprite->border_color);
        // The second value is a size in bytes, not a number of frames; ParseSprite divides it
        // again.
        if (frames != 0) {
            Put32(p, sr::kFrames, frames);
            Put32(p, sr::kFrames + 4, static_cast<int64_t>(sprite->frames.size()) * kCharacterFrameBytes);
        }
    }
    out.Bytes(r.data(), r.size());
}

// Eight 32-bit values, 32 bytes in all. The order must stay the same as the offsets in ReadFrame,
// or saved animations come back with mixed-up fields.
void WriteFrame(const CharacterFrame& f, ByteWriter& out) {
    for (const int32_t v : {f.x, f.y, f.width, f.height, f.time, f.loop_mode, f.reserved, f.operation}) out.I32(v);
}

CharacterFrame ReadFrame(const uint8_t* p) {
    CharacterFrame f;
    f.x = ReadI32(p);
    f.y = ReadI32(p + 4);
    f.width = ReadI32(p + 8);
    f.height = ReadI32(p + 12);
    f.time = ReadI32(p + 16);
    f.loop_mode = ReadI32(p + 20);
    f.reserved = ReadI32(p + 24);
    f.operation = ReadI32(p + 28);
    return f;
}

// True when the record's bytes hold the whole pair at `offset`.
bool PairStored(uint32_t stored_bytes, uint32_t offset) { return offset + 8 <= stored_bytes; }

// A stored name pair of the layer record: absent when not stored or of length 0.
bool ReadNamePair(const ByteBlock& block, const LayerSaveImage& image, uint32_t offset,
                  std::optional<std::string>& out, CopyBudget& budget) {
    // A missing name is no error: the result is true and `out` stays empty. False means that a
    // name is announced but cannot be read in full.
    if (!PairStored(image.stored_bytes, offset)) return true;
    const uint32_t at = ReadU32(image.record.data() + offset);
    const uint32_t length = ReadU32(image.record.data() + offset + 4);
    if (length == 0) return true;
    std::string text;
    // The length is charged to the budget before the text is copied, so a huge length in a damaged
    // record fails here first.
    if (!budget.Take(length) || !block.Text(at, length, text)) return false;
    out = std::move(text);
    return true;
}

// Where a sprite record's frame list lies in the file, for the copy that follows the
// walk over the records.
struct StoredFrames {
    // Position and count have already been checked against the record's own bytes when ParseSprite
    // fills them in.
    uint64_t at = 0;
    uint32_t count = 0;
};

// Checks the sprite record at `at` and copies it with its string; its frame list is checked
// and noted. `step` is the record's size, the distance to the next one. Records of shared
// images are checked but not kept (nothing restores their image).
bool ParseSprite(const ByteBlock& block, uint64_t at, LayerSaveImage& out, std::vector<StoredFrames>& frames,
                 CopyBudget& budget, uint32_t& step) {
    // The size field must be readable before its value can be used; the whole record is checked
    // after that.
    if (!block.Contains(at, 4)) return false;
    step = ReadU32(block.At(at));
    // A record longer than the known size is accepted and its extra bytes are stepped over. A
    // shorter one is refused, which also keeps `step` above zero, so the walk always moves on.
    if (step < kSpriteSaveRecordBytes || !block.Contains(at, kSpriteSaveRecordBytes)) return false;
    const uint8_t* r = block.At(at);
    const uint32_t text_at = ReadU32(r + sr::kText);
    const uint32_t text_size = ReadU32(r + sr::kText + 4);
    std::optional<std::string> text;
    if (text_at != 0 && text_size != 0) {
        text.emplace();
        if (!budget.Take(text_size) || !block.Text(text_at, text_size, *text)) return false;
    }
    const uint32_t frames_at = ReadU32(r + sr::kFrames);
    const int32_t frames_size = ReadI32(r + sr::kFrames + 4);
    StoredFrames stored;
    if (frames_at != 0 && frames_size > 0) {
        // A remainder is dropped: with 32-byte frames, a size of 70 gives 2 frames and ignores 6
        // bytes. The count is 64 bits wide so that the product below cannot wrap. Zero or negative
        // sizes mean no frames.
        const uint64_t count = static_cast<uint32_t>(frames_size) / kCharacterFrameBytes;
        if (!block.Contains(frames_at, count * kCharacterFrameBytes) || !budget.Take(count * kCharacterFrameBytes))
            return false;
        stored = StoredFrames{frames_at, static_cast<uint32_t>(count)};
    }
    // Such a record has passed the same checks and used up its share of the budget, so a broken
    // one still fails the layer. Returning before both lists grow keeps them in step.
    if (ReadI32(r + sr::kKind) == kSpriteSharedImage) return true;
    SpriteSaveImage& sprite = out.sprites.emplace_back();
    std::memcpy(sprite.record.data(), r, kSpriteSaveRecordBytes);
    sprite.text = std::move(text);
    sprite.frame_count = stored.count;
    // One entry is added for each kept sprite, even with no frames, because CopyFrames pairs the
    // two lists by index.
    frames.push_back(stored);
    return true;
}

// Copies the frame lists the sprite records point at into the layer's list, each sprite's
// after the one before.
void CopyFrames(const ByteBlock& block, const std::vector<StoredFrames>& stored, LayerSaveImage& out) {
    // The total is counted first so the list is sized once and the write pointer stays valid.
    // Counts of 2, 0 and 3 give a list of 5 with first_frame 0, 2 and 2.
    uint64_t total = 0;
    for (const StoredFrames& f : stored) total += f.count;
    out.frames.resize(static_cast<size_t>(total));
    CharacterFrame* to = out.frames.data();
    for (size_t i = 0; i < stored.size(); ++i) {
        // An index is stored instead of a pointer, so it stays right when the LayerSaveImage is
        // moved or copied.
        out.sprites[i].first_frame = static_cast<uint32_t>(to - out.frames.data());
        for (uint32_t k = 0; k < stored[i].count; ++k)
            *to++ = ReadFrame(block.At(stored[i].at + uint64_t{k} * kCharacterFrameBytes));
    }
}

// The layers whose images restored sprites show, found (or made) by number. Sprites of a
// layer mostly show one image, so the last answer is kept.
class ImageLayers {
public:
    explicit ImageLayers(GraphicLayerManager* manager) : manager_(manager) {}
    GraphicLayerManager* manager() const { return manager_; }
    // A sprite may show a layer that is not there yet. Creating it now gives the sprite a surface
    // to point at, which a later restore of that layer can fill. The manager must not be null;
    // GiveImage tests that before calling.
    GraphicLayer* FindOrCreate(int32_t number) {
        if (last_ != nullptr && last_->number == number) return last_;
        GraphicLayer* found = manager_->FindLayer(number);
        if (found == nullptr) found = manager_->CreateLayer(number);
        last_ = found;
        return found;
    }

private:
    GraphicLayerManager* manager_;
    GraphicLayer* last_ = nullptr;
};

// Gives a zeroed sprite its image by kind, as a restored sprite gets it back.
void GiveImage(Sprite& sprite, const SpriteSaveImage& stored, ImageLayers& layers, const LayerRestoreContext& context) {
    // The record is read directly because the sprite's own fields are not restored yet. When the
    // manager or the fonts it needs are missing, the sprite keeps no image, and RestoreSprite
    // still fills in the rest.
    const uint8_t* r = stored.record.data();
    const int32_t kind = Get32(r, sr::kKind);
    const int32_t x = Get32(r, sr::kX);
    const int32_t y = Get32(r, sr::kY);
    // The same record field is passed on as the font slot for text and as the first argument of
    // the two other font kinds.
    const int32_t slot_or_number = Get32(r, sr::kFontSlot);
    const uint32_t colour = ReadU32(r + sr::kColor);
    const int32_t effect = Get32(r, sr::kEffect);
    const int32_t shadow = Get32(r, sr::kShadowColor);
    const int32_t border = Get32(r, sr::kBorderColor);
    switch (kind) {
        case kSpriteLayerPart: {
            if (layers.manager() == nullptr) break;
            // The sprite refers to the surface inside the other layer and does not own it.
            sprite.image = &layers.FindOrCreate(Get32(r, sr::kImageLayer))->surface;
            break;
        }
        case kSpriteText: {
            if (context.fonts == nullptr) break;
            const TextStyle style{colour, effect, shadow, border};
            // A record without a string holds a single character of up to two bytes; a zero is
            // added to make it a C string.
            if (stored.text) {
                sprite.SetTextString(*context.fonts, stored.text->c_str(), x, y, slot_or_number, style,
                                     context.text_defaults);
            } else {
                const char character[3] = {static_cast<char>(r[sr::kCharacter]), static_cast<char>(r[sr::kCharacter + 1]),
                                           0};
                sprite.SetTextChar(*context.fonts, character, x, y, slot_or_number, style, context.text_defaults);
            }
            break;
        }
        case kSpriteOriginalFont:
            sprite.SetOriginalFontChar(slot_or_number, x, y, colour, effect, shadow, border);
            break;
        case kSpriteGraphicFont:
            sprite.SetGraphicFontChar(slot_or_number, x, y);
            break;
        default:
            break;  // kinds without an image of their own to rebuild
    }
}

// Fills a sprite in a new sprite's state from its record.
void RestoreSprite(Sprite* sprite, const SpriteSaveImage& stored, const std::vector<CharacterFrame>& frames,
                   ImageLayers& layers, const LayerRestoreContext& context) {
    // The image comes first because the calls behind it work on the sprite themselves. The saved
    // fields are written afterwards, so they win over whatever was set on the way.
    GiveImage(*sprite, stored, layers, context);
    const uint8_t* r = stored.record.data();
    sprite->kind = Get32(r, sr::kKind);
    sprite->visible = r[sr::kVisible] != 0;
    sprite->x = Get32(r, sr::kX);
    sprite->y = Get32(r, sr::kY);
    sprite->width = Get32(r, sr::kWidth);
    sprite->height = Get32(r, sr::kHeight);
    sprite->source_rect = Rect{Get32(r, sr::kSourceRect), Get32(r, sr::kSourceRect + 4), Get32(r, sr::kSourceRect + 8),
                               Get32(r, sr::kSourceRect + 12)};
    sprite->frame_time_left = Get32(r, sr::kFrameTimeLeft);
    sprite->loop_mode = Get32(r, sr::kLoopMode);
    sprite->character[0] = static_cast<char>(r[sr::kCharacter]);
    sprite->character[1] = static_cast<char>(r[sr::kCharacter + 1]);
    sprite->character[2] = 0;
    sprite->font_slot = Get32(r, sr::kFontSlot);
    sprite->color = ReadU32(r + sr::kColor);
    sprite->effect = Get32(r, sr::kEffect);
    sprite->shadow_color = Get32(r, sr::kShadowColor);
    sprite->border_color = Get32(r, sr::kBorderColor);
    sprite->character_number = Get32(r, sr::kCharacterNumber);
    sprite->frame_index = Get32(r, sr::kFrameIndex);
    sprite->group = Get32(r, sr::kGroup);
    sprite->id = Get32(r, sr::kId);
    sprite->has_id = r[sr::kHasId] != 0;
    // Frames are given only to a sprite that has an image. The range lies inside `frames` because
    // CopyFrames set first_frame and sized the list from the same counts. assign can use the
    // memory that AsNewSprite kept.
    if (stored.frame_count > 0 && sprite->image != nullptr) {
        const auto first = frames.begin() + stored.first_frame;
        sprite->frames.assign(first, first + stored.frame_count);
    }
}

// Takes the layer's sprites out of their slots for the restore to use again, with the
// screen areas they covered marked dirty as deleting them would (the dirty rectangle is
// one bounding rectangle, so their union is added once).
constexpr int32_t kPrefetchAhead = 16;

// Asks for every cache line of a sprite that is about to be rewritten.
void PrefetchForWrite(const Sprite* sprite) {
    // One request for each 64 bytes; the second argument announces a write. Prefetching is a hint
    // and changes no data, so it affects speed alone.
    const char* p = reinterpret_cast<const char*>(sprite);
    for (size_t line = 0; line < sizeof(Sprite); line += 64) __builtin_prefetch(p + line, 1);
}

// The returned sprites belong to the caller, who must put them back into slots or delete them.
// Empty slots are left out, so the list can be shorter than the old sprite count.
std::vector<Sprite*> TakeSprites(GraphicLayer& layer) {
    std::vector<Sprite*> taken;
    // A negative count would turn into an enormous size in the cast.
    taken.reserve(static_cast<size_t>(std::max(layer.sprite_count, 0)));
    const int64_t layer_x = TruncateToInt(layer.x);
    const int64_t layer_y = TruncateToInt(layer.y);
    // The edges are summed in 64 bits and cut to the 32-bit range, so extreme positions do not
    // wrap around to the other side.
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    Rect dirty{};
    bool any = false;
    for (int32_t i = 0; i < layer.sprite_count; ++i) {
        // The sprites lie apart in memory: the ones a few slots on are fetched meanwhile.
        if (i + kPrefetchAhead < layer.sprite_count) __builtin_prefetch(layer.sprites[static_cast<size_t>(i + kPrefetchAhead)]);
        Sprite*& slot = layer.sprites[static_cast<size_t>(i)];
        if (slot == nullptr) continue;
        // This layer's offset does not apply to a sprite that names another layer, so it reports
        // its area itself.
        if (slot->layer != &layer) {
            slot->Invalidate();
        } else if (layer.manager != nullptr) {
            // Sprite::ScreenRect with the layer's offset taken once.
            const int64_t left = slot->x + layer_x, top = slot->y + layer_y;
            // With the layer at x 100 and a sprite at x 20 that is 30 wide, the area runs from 120
            // to 150.
            const Rect r{clamp(left), clamp(top), clamp(left + slot->width), clamp(top + slot->height)};
            // Sprites without an area are skipped. The first real rectangle is taken as it is,
            // because a union with the zeroed start value would stretch the area to the screen's
            // corner at 0, 0.
            if (r.right > r.left && r.bottom > r.top) {
                dirty = any ? Rect{std::min(dirty.left, r.left), std::min(dirty.top, r.top),
                                   std::max(dirty.right, r.right), std::max(dirty.bottom, r.bottom)}
                            : r;
                any = true;
            }
        }
        taken.push_back(slot);
        slot = nullptr;
    }
    // The restore appends at sprite_count, so it has to start from 0 with the slots cleared.
    layer.sprite_count = 0;
    // `any` is set only in the branch that found a manager, so the pointer is not null here.
    if (any) layer.manager->AddDirtyRect(dirty);
    return taken;
}

// A sprite taken from its slot, put back in a new sprite's state; its frame list keeps
// its memory for the frames it gets next.
Sprite* AsNewSprite(Sprite* sprite) {
    // The list is moved out before the destructor can free it and moved into the fresh object
    // afterwards; clear drops the frames but keeps the capacity. The object is rebuilt at the same
    // address, so the pointer can still be deleted later like any other sprite.
    std::vector<CharacterFrame> frames = std::move(sprite->frames);
    frames.clear();
    sprite->~Sprite();
    new (sprite) Sprite();
    sprite->frames = std::move(frames);
    return sprite;
}

// The image step of a restore: an unchanged, plain image stays, any other is loaded again.
void RestoreImage(GraphicLayer& layer, const LayerSaveImage& image) {
    // Without a stored colour name the layer keeps the picture it has.
    if (!image.colour_name) return;
    const uint8_t* r = layer.save_record.data();
    // The layer's fields still describe its state before the restore, while save_record already
    // holds the new bytes, so both sides can be compared. A scroll mode, zoom or angle on either
    // side makes the image load again even under the same name.
    const bool plain = layer.scroll_mode == 0 && Get32(r, kScrollMode) == 0 && !layer.zoom_on && r[kZoomOn] != 1 &&
                       layer.angle == 0.0 && ReadF64(r + kAngle) == 0.0;
    const bool colour_same = layer.surface.colour_file_name() == *image.colour_name;
    if (!image.mask_name) {
        if (!(plain && colour_same)) layer.LoadImage(*image.colour_name);
        return;
    }
    // With a mask, both names must match to keep the picture; a difference in one of them loads
    // the pair again.
    const bool mask_same = layer.surface.mask_file_name() == *image.mask_name;
    if (!(plain && colour_same && mask_same)) layer.LoadImageWithMask(*image.colour_name, *image.mask_name);
}

}  // namespace

void WriteLayerSaveRecord(GraphicLayer& layer, ByteWriter& out) {
    std::array<uint8_t, kLayerSaveRecordBytes>& record = layer.save_record;
    record.fill(0);
    uint8_t* r = record.data();
    // Remembered as a position, not a pointer, because the buffer may move as it grows.
    const size_t start = out.Position();
    Put32(r, kSize, kLayerSaveRecordBytes);
    out.Bytes(r, record.size());  // placeholder, completed below

    const std::string& colour = layer.surface.colour_file_name();
    const std::string& mask = layer.surface.mask_file_name();
    // An unnamed image leaves its pair at zero, and ReadNamePair takes length 0 as absent. The
    // name "bg.png" has 6 characters and is stored with length 7.
    if (!colour.empty()) {
        Put32(r, kColourName, static_cast<int64_t>(out.Position()));
        Put32(r, kColourName + 4, static_cast<int64_t>(colour.size()) + 1);
        out.Text(colour);
    }
    if (!mask.empty()) {
        Put32(r, kMaskName, static_cast<int64_t>(out.Position()));
        Put32(r, kMaskName + 4, static_cast<int64_t>(mask.size()) + 1);
        out.Text(mask);
    }
    const int32_t count = std::clamp(layer.sprite_count, 0, kMaxSpritesPerLayer);
    // Strings and frame lists go out before the sprite records, because each record needs their
    // offsets. Zero can stand for "none": the layer record is already in the stream, so no real
    // offset is 0.
    std::vector<uint32_t> text_at(static_cast<size_t>(count), 0);
    std::vector<uint32_t> frames_at(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        const Sprite* s = layer.sprites[static_cast<size_t>(i)];
        if (s == nullptr || !s->text) continue;
        text_at[static_cast<size_t>(i)] = static_cast<uint32_t>(out.Position());
        out.Text(*s->text);
    }
    for (int32_t i = 0; i < count; ++i) {
        const Sprite* s = layer.sprites[static_cast<size_t>(i)];
        if (s == nullptr || s->frames.empty()) continue;
        frames_at[static_cast<size_t>(i)] = static_cast<uint32_t>(out.Position());
        for (const CharacterFrame& f : s->frames) WriteFrame(f, out);
    }
    // Taken right before the first sprite record, since the reader starts its walk here. The count
    // includes empty slots.
    Put32(r, kSprites, static_cast<int64_t>(out.Position()));
    Put32(r, kSprites + 4, count);
    ImageLayerNumbers image_layers(layer.manager);
    for (int32_t i = 0; i < count; ++i) {
        WriteSpriteRecord(layer.sprites[static_cast<size_t>(i)], image_layers, text_at[static_cast<size_t>(i)],
                          frames_at[static_cast<size_t>(i)], out);
    }

    // Read after the last piece of the layer's data, so it marks the end of everything the record
    // points at. The parser refuses offsets beyond it.
    Put32(r, kEndOffset, static_cast<int64_t>(out.Position()));
    Put32(r, kNumber, layer.number);
    Put32(r, kKind, layer.surface.type());
    for (int i = 0; i < 4; ++i) Put32(r, kReserved + 4 * static_cast<uint32_t>(i), layer.reserved[static_cast<size_t>(i)]);
    // Positions are saved in whole pixels: a layer scrolling through 10.7 is restored at 10.
    Put32(r, kX, TruncateToInt(layer.x));
    Put32(r, kY, TruncateToInt(layer.y));
    r[kVisible] = layer.visible ? 1 : 0;
    Put32(r, kFontSlot, layer.font_slot);
    Put32(r, kTextColor, layer.text_color);
    Put32(r, kCursorX, layer.cursor_x);
    Put32(r, kCursorY, layer.cursor_y);
    Put32(r, kTextRect, layer.text_rect.left);
    Put32(r, kTextRect + 4, layer.text_rect.top);
    Put32(r, kTextRect + 8, layer.text_rect.right);
    Put32(r, kTextRect + 12, layer.text_rect.bottom);
    Put32(r, kKeyWaitIconX, layer.key_wait_icon_x);
    Put32(r, kKeyWaitIconY, layer.key_wait_icon_y);
    Put32(r, kKeyWaitIconMode, layer.key_wait_icon_mode);
    r[kRestoreMarker] = layer.restore_marker;
    // A running fade is saved as finished: a layer at 400 on its way to 1000 is stored as 1000.
    // This matches the restore, which sets the fade rate to zero.
    Put32(r, kTransmittance, TruncateToInt(layer.fade_rate != 0.0 ? layer.fade_target : layer.transmittance));
    r[kHistoryRecorded] = layer.history_recorded ? 1 : 0;
    Put32(r, kFontEffect, layer.font_effect);
    Put32(r, kShadowColor, layer.shadow_color);
    Put32(r, kBorderColor, layer.border_color);
    Put32(r, kScrollMode, layer.scroll_mode);
    WriteF64(r + kScrollSpeedX, layer.scroll_speed_x);
    WriteF64(r + kScrollSpeedY, layer.scroll_speed_y);
    r[kZoomOn] = layer.zoom_on ? 1 : 0;
    WriteF64(r + kZoomX, layer.zoom_x);
    WriteF64(r + kZoomY, layer.zoom_y);
    Put32(r, kZoomCentreX, layer.zoom_centre_x);
    Put32(r, kZoomCentreY, layer.zoom_centre_y);
    // Zoom movement is saved with its rates and targets, as scrolling and rotation are with
    // theirs, so unlike a fade these can go on after a restore.
    r[kZoomScrolling] = layer.zoom_scrolling ? 1 : 0;
    WriteF64(r + kZoomRateX, layer.zoom_rate_x);
    WriteF64(r + kZoomRateY, layer.zoom_rate_y);
    WriteF64(r + kZoomTargetX, layer.zoom_target_x);
    WriteF64(r + kZoomTargetY, layer.zoom_target_y);
    WriteF64(r + kAngle, layer.angle);
    Put32(r, kRotationCentreX, layer.rotation_centre_x);
    Put32(r, kRotationCentreY, layer.rotation_centre_y);
    Put32(r, kRotateMode, layer.rotate_mode);
    WriteF64(r + kRotateRate, layer.rotate_rate);
    Put32(r, kRotateTarget, layer.rotate_target);
    Put32(r, kOriginX, layer.origin_x);
    Put32(r, kOriginY, layer.origin_y);
    // The completed record replaces the placeholder. The buffer's address is fetched only now,
    // after the last write that could have moved it.
    std::memcpy(out.Buffer().data() + start, r, record.size());
}

// Earlier contents of `out` are discarded at once. After a false result it may be partly filled
// and must not be applied.
bool ParseLayerSaveRecord(const ByteBlock& block, uint64_t offset, LayerSaveImage& out) {
    out = LayerSaveImage{};
    if (!block.Contains(offset, 4)) return false;
    // A longer record is cut to the known size. A shorter one is accepted, and stored_bytes then
    // tells the later steps which fields it really has.
    out.stored_bytes = std::min(ReadU32(block.At(offset)), kLayerSaveRecordBytes);
    // The size, the end offset and the number must be there to place and find the layer.
    if (out.stored_bytes < kKind || !block.Contains(offset, out.stored_bytes)) return false;
    std::memcpy(out.record.data(), block.At(offset), out.stored_bytes);
    const uint8_t* r = out.record.data();
    out.end_offset = ReadU32(r + kEndOffset);
    out.number = ReadI32(r + kNumber);
    // The end must lie behind the record's start and inside the block. This also keeps the
    // subtraction for the budget from going below zero.
    if (out.end_offset <= offset || out.end_offset > block.end) return false;
    // What the record points at is its own data, which ends where the next record begins;
    // each byte of it is taken once.
    const ByteBlock own{block.file, offset, out.end_offset};
    CopyBudget budget(out.end_offset - offset);
    if (!ReadNamePair(own, out, kColourName, out.colour_name, budget)) return false;
    if (!ReadNamePair(own, out, kMaskName, out.mask_name, budget)) return false;
    // A record that ends before the sprite pair is valid and simply has no sprites.
    if (!PairStored(out.stored_bytes, kSprites)) return true;
    const uint64_t first = ReadU32(r + kSprites);
    const uint32_t count = ReadU32(r + kSprites + 4);
    // Checked before the count is used to reserve memory.
    if (count > kMaxSavedSprites) return false;
    uint64_t at = first;
    out.sprites.reserve(count);
    std::vector<StoredFrames> frames;
    frames.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t step = 0;
        if (!ParseSprite(own, at, out, frames, budget, step)) return false;
        // The position is 64 bits wide, so adding a large 32-bit step cannot wrap back to an
        // earlier record.
        at += step;
    }
    // The frames are copied once the whole walk has succeeded, so a bad record near the end costs
    // no frame copying.
    CopyFrames(own, frames, out);
    return true;
}

void ApplyLayerSaveRecord(GraphicLayer& layer, const LayerSaveImage& image, const LayerRestoreContext& context) {
    // The stored bytes replace the front of the record buffer; the offset pairs behind them
    // belong to some earlier file and are not followed.
    std::memcpy(layer.save_record.data(), image.record.data(), image.stored_bytes);
    // A pair counts as stored only with both of its values: if the bytes end between offset and
    // length, the pair is cleared as a whole.
    for (const uint32_t pair : {kColourName, kMaskName, kSprites}) {
        if (!PairStored(image.stored_bytes, pair)) std::memset(layer.save_record.data() + pair, 0, 8);
    }
    // Must come before the fields below are overwritten, because it compares the layer's old
    // scroll, zoom and angle with the stored ones. The saved surface kind is set afterwards so
    // that loading cannot replace it.
    RestoreImage(layer, image);

    const uint8_t* r = layer.save_record.data();
    layer.surface.set_type(Get32(r, kKind));
    layer.x = Get32(r, kX);
    layer.y = Get32(r, kY);
    for (int i = 0; i < 4; ++i) layer.reserved[static_cast<size_t>(i)] = ReadU32(r + kReserved + 4 * static_cast<uint32_t>(i));
    layer.origin_x = Get32(r, kOriginX);
    layer.origin_y = Get32(r, kOriginY);
    layer.visible = r[kVisible] != 0;
    layer.font_slot = Get32(r, kFontSlot);
    layer.text_color = ReadU32(r + kTextColor);
    layer.font_effect = Get32(r, kFontEffect);
    layer.shadow_color = Get32(r, kShadowColor);
    layer.border_color = Get32(r, kBorderColor);
    layer.cursor_x = Get32(r, kCursorX);
    layer.cursor_y = Get32(r, kCursorY);
    layer.text_rect = Rect{Get32(r, kTextRect), Get32(r, kTextRect + 4), Get32(r, kTextRect + 8), Get32(r, kTextRect + 12)};
    layer.key_wait_icon_x = Get32(r, kKeyWaitIconX);
    layer.key_wait_icon_y = Get32(r, kKeyWaitIconY);
    layer.key_wait_icon_mode = Get32(r, kKeyWaitIconMode);
    layer.restore_marker = r[kRestoreMarker];
    layer.scroll_mode = Get32(r, kScrollMode);
    layer.scroll_speed_x = ReadF64(r + kScrollSpeedX);
    layer.scroll_speed_y = ReadF64(r + kScrollSpeedY);
    // The transform caches are not touched here: the next draw compares them with these values in
    // CachesValid and renders again where they differ.
    layer.zoom_on = r[kZoomOn] != 0;
    layer.zoom_x = ReadF64(r + kZoomX);
    layer.zoom_y = ReadF64(r + kZoomY);
    layer.zoom_centre_x = Get32(r, kZoomCentreX);
    layer.zoom_centre_y = Get32(r, kZoomCentreY);
    layer.zoom_scrolling = r[kZoomScrolling] != 0;
    layer.zoom_rate_x = ReadF64(r + kZoomRateX);
    layer.zoom_rate_y = ReadF64(r + kZoomRateY);
    layer.zoom_target_x = ReadF64(r + kZoomTargetX);
    layer.zoom_target_y = ReadF64(r + kZoomTargetY);
    layer.angle = ReadF64(r + kAngle);
    layer.rotation_centre_x = Get32(r, kRotationCentreX);
    layer.rotation_centre_y = Get32(r, kRotationCentreY);
    layer.rotate_mode = Get32(r, kRotateMode);
    layer.rotate_rate = ReadF64(r + kRotateRate);
    layer.rotate_target = Get32(r, kRotateTarget);
    layer.history_recorded = r[kHistoryRecorded] != 0;
    // If a fade was running when the layer was saved, this is already its target, so the fade
    // itself is cleared.
    layer.transmittance = Get32(r, kTransmittance);
    layer.fade_rate = 0.0;
    layer.fade_target = 0.0;

    // The slots are emptied and there are at most as many records as slots: each sprite goes
    // into the next one (the caller holds DrawLock), and the layer is invalidated once.
    std::vector<Sprite*> reusable = TakeSprites(layer);
    size_t reused = 0;
    ImageLayers image_layers(layer.manager);
    for (const SpriteSaveImage& stored : image.sprites) {
        // Records beyond the last slot are dropped. Since shared-image records were left out while
        // parsing, later sprites move up: records A, shared, B fill slots 0 and 1 with A and B.
        if (layer.sprite_count >= kMaxSpritesPerLayer) break;
        if (reused + kPrefetchAhead < reusable.size()) PrefetchForWrite(reusable[reused + kPrefetchAhead]);
        // Old sprites are used up before new ones are allocated. With 10 old sprites and 6
        // records, 6 are rebuilt in place, nothing is allocated and 4 are deleted below.
        Sprite* sprite = reused < reusable.size() ? AsNewSprite(reusable[reused++]) : new Sprite();
        RestoreSprite(sprite, stored, image.frames, image_layers, context);
        // Set after RestoreSprite and before the sprite enters its slot, so a sprite in the list
        // always names its layer.
        sprite->layer = &layer;
        layer.sprites[static_cast<size_t>(layer.sprite_count++)] = sprite;
    }
    for (; reused < reusable.size(); ++reused) delete reusable[reused];
    layer.Invalidate();
}

}  // namespace mirt
