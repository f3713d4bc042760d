/*
 * Does the work of one picture layer: it owns sprites, reports the areas that need repainting,
 * computes where a zoomed or turned image lands and walks a text cursor through a rectangle.
 * Sprites sit in the slots below sprite_count, and empty slots may stay among them until
 * CompactSlots closes them or AddSprite fills them. The removal methods mark a sprite's area
 * before the sprite goes, and Invalidate passes the layer's own areas to the manager. Outside the
 * destructor, slots change under DrawLock, so a pass that holds the lock sees a settled list.
 */
#include "graphics/layers/graphic_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

#include "graphics/text/font.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "platform/ui.h"
#include "shell/saturate.h"

namespace mirt {

namespace {

// Angles count thousandths of a half turn: 500 is a quarter turn and 2000 a full one.
constexpr double kThousandthPi = 0.0031415926535897933;

void ShowSpriteLimitBox(int32_t layer_number) {
    char text[96];
    std::snprintf(text, sizeof text, "Sprite Out of Limit\n\nGraphicLayerNumber[%d]",
                  static_cast<int>(layer_number));
    // The lambda captures this string by value, because it may run after the function has returned
    // and the text buffer is gone.
    const std::string message = text;
    // Never shown under DrawLock: the box must not hold up the frame thread.
    TheDrawLock().RunWhenUnlocked([message] {
        platform::Prompts().MessageBox(platform::kNoWindow, message, "Sprite Error",
                                       platform::kBoxOk | platform::kBoxIconStop);
    });
}

}  // namespace

// The limits are tested first because casting a double outside the int32_t range is undefined
// behaviour. So -3.7 gives -3, and 3e9 gives INT32_MAX. The first test is written as a negation so
// that NaN, which fails every ordered comparison, is caught there too.
int32_t TruncateToInt(double value) {
    if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;  // NaN gives 0
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

GraphicLayer::GraphicLayer() = default;

GraphicLayer::~GraphicLayer() {
    // Sprites still in a slot die with the layer, so one that must outlive it has to leave through
    // DetachSprite first. No area is marked here. Empty slots need no test, since delete on null
    // does nothing.
    for (int32_t i = 0; i < sprite_count; ++i) {
        delete sprites[static_cast<size_t>(i)];
        sprites[static_cast<size_t>(i)] = nullptr;
    }
    sprite_count = 0;
    rotation_cache.Release();
    zoom_cache.Release();
    work_surface.Release();
    surface.Release();
}

bool GraphicLayer::SetVisible(bool flag) {
    visible = flag;
    Invalidate();
    return flag;
}

// The first Invalidate marks the area at the old position and the second the area at the new one.
// DrawLock spans both, so no frame is taken between the two coordinate writes.
bool GraphicLayer::MoveTo(int32_t new_x, int32_t new_y) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    Invalidate();
    x = new_x;
    y = new_y;
    Invalidate();
    return true;
}

// The zoom factors count only while zoom_on is set; they start at 0.0 and mean nothing before
// that. The exact comparison with 1.0 works because TickZoom assigns the target itself when a zoom
// arrives.
bool GraphicLayer::IsTransformed() const {
    return angle != 0.0 || (zoom_on && (zoom_x != 1.0 || zoom_y != 1.0));
}

TransformedPlacement GraphicLayer::ComputeTransformedPlacement() const {
    TransformedPlacement placement;
    int64_t w = surface.width();
    int64_t h = surface.height();
    double scale_x = 1.0;
    double scale_y = 1.0;
    if (zoom_on) {
        scale_x = zoom_x;
        scale_y = zoom_y;
        w = TruncateToInt(static_cast<double>(surface.width()) * zoom_x);
        h = TruncateToInt(static_cast<double>(surface.height()) * zoom_y);
        // Keeps the zoom centre fixed on the screen. With centre 100 and zoom 2 the offset is 100
        // * 2 - 100 = 100: the centre lies at 200 in the cache, which is drawn 100 further left,
        // so it still appears at x + 100.
        placement.draw_offset_x += static_cast<double>(zoom_centre_x) * zoom_x - zoom_centre_x;
        placement.draw_offset_y += static_cast<double>(zoom_centre_y) * zoom_y - zoom_centre_y;
    }
    placement.width = static_cast<int32_t>(w);
    placement.height = static_cast<int32_t>(h);
    if (angle != 0.0) {
        // The cache side is the image diagonal plus one, so the image fits at any angle. A 300 by
        // 400 image gives 500 + 1 = 501.
        const double d = std::sqrt(SumOfSquares(w, h)) + 1.0;
        const int32_t side = TruncateToInt(d);
        const double half = d / 2.0;
        const double theta = angle * kThousandthPi;
        const double s = std::sin(theta);
        const double c = std::cos(theta);
        const double px = rotation_centre_x * scale_x;
        const double py = rotation_centre_y * scale_y;
        // The image sits in the middle of the square: 300 by 400 in 501 gives ox = 100 and oy =
        // 50.
        const int64_t ox = (static_cast<int64_t>(side) - w) / 2;
        const int64_t oy = (static_cast<int64_t>(side) - h) / 2;
        // The rotation centre, measured from the middle of the square, is turned by theta and
        // moved back. For the 300 by 400 image, centre (0, 0) and angle 500, u = -150.5 and v =
        // -200.5, so rx is about 451 and ry about 100.
        const double u = static_cast<double>(ox) + px - half;
        const double v = static_cast<double>(oy) + py - half;
        const int32_t rx = TruncateToInt(c * u - s * v + half);
        const int32_t ry = TruncateToInt(s * u + c * v + half);
        // Adds to the zoom offset rather than replacing it. Subtracting px, the centre in zoomed
        // pixels, leaves only the shift caused by the turn, so the rotation centre stays in place
        // on the screen.
        placement.draw_offset_x += rx - px;
        placement.draw_offset_y += ry - py;
        placement.width = side;
        placement.height = side;
    }
    return placement;
}

Rect GraphicLayer::TransformedScreenRect() const {
    const TransformedPlacement p = ComputeTransformedPlacement();
    const int64_t left = TruncateToInt(x - p.draw_offset_x);
    const int64_t top = TruncateToInt(y - p.draw_offset_y);
    // The edges are added up in 64 bits and then limited, so a layer far outside the screen cannot
    // overflow its right or bottom edge.
    return Rect{SaturateToInt32(left), SaturateToInt32(top), SaturateToInt32(left + p.width),
                SaturateToInt32(top + p.height)};
}

// Call it before and after a change that moves or reshapes the layer. The layer's own visible flag
// is not tested, so hiding a layer still marks the area it covered. A layer without a manager has
// nowhere to report to, and the result is true in that case as well.
bool GraphicLayer::Invalidate() {
    if (manager == nullptr) return true;
    if (IsTransformed()) {
        // What the layer will draw with its current parameters, and what it drew last.
        manager->AddDirtyRect(TransformedScreenRect());
        if (!RectIsEmpty(last_drawn_rect)) manager->AddDirtyRect(last_drawn_rect);
    } else {
        manager->MarkAllDirty();
    }
    for (int32_t i = 0; i < sprite_count; ++i) {
        const Sprite* sprite = sprites[static_cast<size_t>(i)];
        if (sprite != nullptr && sprite->image != nullptr && sprite->visible)
            manager->AddDirtyRect(sprite->ScreenRect());
    }
    return true;
}

bool GraphicLayer::LoadImage(const std::string& file_name) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    return surface.LoadFile(file_name);
}

bool GraphicLayer::LoadImageWithMask(const std::string& colour_file, const std::string& mask_file) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    surface.LoadWithMask(colour_file, mask_file);
    // Success is judged by whether the surface now has a type, not by what the loader returned.
    return surface.type() != kSurfaceEmpty;
}

// A work surface of the right size is kept as it is; one of another size is released and created
// anew. solo_draw is cleared either way, so the caller has to set it after this call.
bool GraphicLayer::EnsureWorkSurface(int32_t width, int32_t height) {
    solo_draw = false;
    if (work_surface.has_colour_plane() &&
        (work_surface.width() != width || work_surface.height() != height))
        work_surface.Release();
    if (!work_surface.has_colour_plane()) work_surface.Create(width, height, 32);
    return true;
}

// Ownership passes on the call for any sprite that is not null: after a false result the pointer
// must not be used, since the sprite has been deleted. A null sprite gives false without a
// message.
bool GraphicLayer::AddSprite(Sprite* sprite) {
    if (sprite == nullptr) return false;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    int32_t slot = -1;
    // Empty slots left by ClearText or DeleteSpritesFromGroup are used before sprite_count grows,
    // so the limit is met only when every slot is taken.
    for (int32_t i = 0; i < sprite_count; ++i) {
        if (sprites[static_cast<size_t>(i)] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        if (sprite_count >= kMaxSpritesPerLayer) {
            delete sprite;
            ShowSpriteLimitBox(number);
            return false;
        }
        slot = sprite_count++;
    }
    sprites[static_cast<size_t>(slot)] = sprite;
    sprite->layer = this;
    if (sprite->visible) sprite->Invalidate();
    return true;
}

bool GraphicLayer::HasSprite(const Sprite* sprite) const {
    if (sprite == nullptr) return false;
    for (int32_t i = 0; i < sprite_count; ++i)
        if (sprites[static_cast<size_t>(i)] == sprite) return true;
    return false;
}

// Closes the gaps and keeps the order: A, empty, B, empty, C becomes A, B, C with sprite_count 3.
// Slot indexes held across this call are no longer valid, which TickSprites allows for. The
// callers hold DrawLock.
void GraphicLayer::CompactSlots() {
    int32_t kept = 0;
    for (int32_t i = 0; i < sprite_count; ++i) {
        Sprite* sprite = sprites[static_cast<size_t>(i)];
        if (sprite == nullptr) continue;
        // Emptied before the write below, because kept may equal i; in the other order that sprite
        // would be lost.
        sprites[static_cast<size_t>(i)] = nullptr;
        sprites[static_cast<size_t>(kept++)] = sprite;
    }
    sprite_count = kept;
}

// The pointer is only compared until a slot matches, so a sprite this layer does not hold is left
// alone. The result is true in that case too, and the slots are still compacted.
bool GraphicLayer::DeleteSprite(Sprite* sprite) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    for (int32_t i = sprite_count - 1; i >= 0; --i) {
        if (sprite != nullptr && sprites[static_cast<size_t>(i)] == sprite) {
            sprites[static_cast<size_t>(i)] = nullptr;
            // Must come before the delete, as the area is worked out from the sprite itself.
            sprite->Invalidate();
            delete sprite;
            break;
        }
    }
    CompactSlots();
    return true;
}

void GraphicLayer::DeleteSprites(std::span<Sprite* const> listed) {
    if (listed.empty()) return;
    // A sorted copy lets each slot be looked up by binary search. Sorting is done before the lock
    // to keep the locked part short. Since the slots are walked and not the list, a sprite listed
    // twice is still deleted once.
    std::vector<Sprite*> sorted(listed.begin(), listed.end());
    std::sort(sorted.begin(), sorted.end());
    std::lock_guard<DrawLock> guard(TheDrawLock());
    for (int32_t i = 0; i < sprite_count; ++i) {
        Sprite*& slot = sprites[static_cast<size_t>(i)];
        if (slot == nullptr || !std::binary_search(sorted.begin(), sorted.end(), slot)) continue;
        slot->Invalidate();
        delete slot;
        slot = nullptr;
    }
    CompactSlots();
}

bool GraphicLayer::DetachSprite(Sprite* sprite) {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    bool found = false;
    for (int32_t i = sprite_count - 1; i >= 0; --i) {
        if (sprite != nullptr && sprites[static_cast<size_t>(i)] == sprite) {
            sprites[static_cast<size_t>(i)] = nullptr;
            // The layer link is set before Invalidate and stays set afterwards, although the layer
            // no longer holds the sprite.
            sprite->layer = this;
            sprite->Invalidate();
            found = true;
            break;
        }
    }
    CompactSlots();
    return found;
}

bool GraphicLayer::DeleteAllSprites() {
    std::lock_guard<DrawLock> guard(TheDrawLock());
    const int32_t used = sprite_count;
    // The count drops to zero first, and the old value in used bounds the walk that empties the
    // slots.
    sprite_count = 0;
    for (int32_t i = 0; i < used; ++i) {
        Sprite*& slot = sprites[static_cast<size_t>(i)];
        if (slot == nullptr) continue;
        slot->Invalidate();
        delete slot;
        slot = nullptr;
    }
    return true;
}

bool GraphicLayer::HomeTextCursor() {
    cursor_x = last_x = text_rect.left;
    cursor_y = last_y = text_rect.top;
    return true;
}

bool GraphicLayer::ClearText() {
    HomeTextCursor();
    page_full = false;
    {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        for (int32_t i = 0; i < sprite_count; ++i) {
            Sprite*& slot = sprites[static_cast<size_t>(i)];
            if (slot == nullptr || !slot->is_text_kind()) continue;
            slot->Invalidate();
            delete slot;
            // The slot is left empty without compacting, so the remaining sprites keep their slot
            // indexes and AddSprite fills the gaps with later text.
            slot = nullptr;
        }
    }
    history_recorded = false;
    return true;
}

bool GraphicLayer::PutCharSprite(Sprite* sprite, bool double_byte, int32_t advance,
                                 int32_t line_height) {
    if (sprite == nullptr) return false;
    sprite->x = cursor_x;
    sprite->y = cursor_y;
    sprite->visible = true;
    // Read before AddSprite, which deletes the sprite when the layer is full.
    const int32_t rendered_width = sprite->width;
    // A full layer refuses the sprite, but the character still takes its cell: the text
    // after it must not overprint.
    const bool added = AddSprite(sprite);
    AdvanceAfterChar(double_byte, rendered_width, advance, line_height);
    return added;
}

Sprite* GraphicLayer::PutString(FontTable& fonts, const char* text, int32_t slot, uint32_t colour,
                                int32_t string_x, int32_t string_y, int32_t effect, int32_t shadow,
                                int32_t border, const TextEffectDefaults& defaults) {
    if (text == nullptr) return nullptr;
    // Rendered before the lock is taken: the frame thread sees the sprite only in a slot.
    auto* sprite = new Sprite();
    sprite->SetTextString(fonts, text, string_x, string_y, slot, TextStyle{colour, effect, shadow, border},
                          defaults);
    // Hidden before it is added, so AddSprite marks no area for it.
    sprite->visible = false;
    return AddSprite(sprite) ? sprite : nullptr;
}

void GraphicLayer::AdvanceAfterChar(bool double_byte, int32_t rendered_width, int32_t advance,
                                    int32_t line_height) {
    if (advance <= 0)
        cursor_x += rendered_width;
    else if (double_byte)
        cursor_x += advance;
    else
        cursor_x += advance / 2;
    // last_x and last_y keep the position before a wrap. NewLine compares cursor_x with last_x to
    // tell whether the line has just been broken.
    last_x = cursor_x;
    last_y = cursor_y;
    if (text_rect_empty()) return;
    // Wraps unless another full advance ends short of the right edge, even after a half-width
    // character. With a rectangle from 0 to 240 and advance 24, a cursor at 192 stays on the line
    // (216 < 240), while one at 216 wraps (240 is not less).
    if (cursor_x + advance < text_rect.right) return;
    cursor_x = text_rect.left;
    cursor_y += line_height;
    if (cursor_y + line_height >= text_rect.bottom) page_full = true;
}

void GraphicLayer::AdvanceAfterFontImageChar(int32_t sprite_width, int32_t sprite_height,
                                             int32_t advance, int32_t line_height) {
    // The larger of sprite and font cell is used in both directions, so a big glyph image is not
    // overprinted by the next one.
    const int32_t cell_width = sprite_width > advance ? sprite_width : advance;
    const int32_t cell_height = sprite_height > line_height ? sprite_height : line_height;
    cursor_x += cell_width;
    last_x = cursor_x;
    last_y = cursor_y;
    if (text_rect_empty()) return;
    if (cursor_x + cell_width < text_rect.right) return;
    cursor_x = text_rect.left;
    cursor_y += cell_height;
    if (cursor_y + cell_height >= text_rect.bottom) page_full = true;
}

bool GraphicLayer::NewLine(int32_t line_height) {
    // The two differ after an automatic wrap, for example cursor_x 0 and last_x 216. The line feed
    // is then used up without moving down, and the assignments below make the next one count.
    if (cursor_x == last_x) {
        cursor_y += line_height;
        cursor_x = text_rect.left;
        // Without a text rectangle nothing wraps and no page fills (there is no bottom
        // edge): the line feed only starts the next line.
        if (!text_rect_empty() && cursor_y + line_height >= text_rect.bottom) page_full = true;
        Sprite* marker = new Sprite();
        marker->kind = kSpriteLineMarker;
        marker->visible = false;
        marker->x = cursor_x;
        marker->y = cursor_y;
        AddSprite(marker);
    }
    last_x = cursor_x;
    last_y = cursor_y;
    return true;
}

}  // namespace mirt
