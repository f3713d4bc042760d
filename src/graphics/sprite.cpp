/*
 * Copies sprites, gives them an image of their own and reports the screen area they cover. The raw
 * image pointer is what a sprite shows, while owned_image_ keeps an adopted image alive, so
 * CopyFrom and AdoptImage set both together.
 */
#include "graphics/sprite.h"

#include <cstdint>

#include "graphics/graphic_layer.h"
#include "graphics/graphic_layer_manager.h"

namespace mirt {

void Sprite::CopyFrom(const Sprite& other) {
    if (&other == this) return;
    visible = other.visible;
    x = other.x;
    y = other.y;
    width = other.width;
    height = other.height;
    source_rect = other.source_rect;
    frame_time_left = other.frame_time_left;
    image = other.image;
    loop_mode = other.loop_mode;
    kind = other.kind;
    layer = other.layer;
    id = other.id;
    has_id = other.has_id;
    group = other.group;
    hold = other.hold;
    for (int i = 0; i < 3; ++i) character[i] = other.character[i];
    text = other.text;
    font_slot = other.font_slot;
    color = other.color;
    effect = other.effect;
    shadow_color = other.shadow_color;
    border_color = other.border_color;
    velocity_x = other.velocity_x;
    velocity_y = other.velocity_y;
    pos_x = other.pos_x;
    pos_y = other.pos_y;
    character_number = other.character_number;
    frame_index = other.frame_index;
    frames = other.frames;
    // Shares ownership, so the image survives the source sprite for as long as this copy holds it.
    owned_image_ = other.owned_image_;
}

// A null argument clears both pointers, leaving the sprite without an image.
void Sprite::AdoptImage(std::unique_ptr<Surface> owned) {
    owned_image_ = std::shared_ptr<Surface>(std::move(owned));
    image = owned_image_.get();
}

Rect Sprite::ScreenRect() const {
    int64_t left = x;
    int64_t top = y;
    if (layer != nullptr) {
        left += TruncateToInt(layer->x);
        top += TruncateToInt(layer->y);
    }
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    // Right and bottom come from the unclamped 64-bit sums, so large coordinates stop at the
    // int32_t limits instead of wrapping.
    return Rect{clamp(left), clamp(top), clamp(left + width), clamp(top + height)};
}

void Sprite::Invalidate() const {
    if (layer == nullptr || layer->manager == nullptr) return;
    layer->manager->AddDirtyRect(ScreenRect());
}

}  // namespace mirt
