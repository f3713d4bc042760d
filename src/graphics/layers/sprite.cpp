/*
 * Fills sprites with pictures or text and runs their frame animation. The frame setters copy
 * records into the sprite and call ResetAnimation; from then on AdvanceTime takes tick time off
 * frame_time_left, and Advance steps on once it has run out. StepUntilTimed alternates StepFrame,
 * which picks an index by loop_mode, with ApplyFrame, which follows jumps and character switches
 * and takes over size, source rectangle and time. A shown record may change loop_mode in mid-run.
 * Text goes another way: its parameters are stored first, then a font slot renders it.
 */
#include "graphics/layers/sprite.h"

#include <cstdint>
#include <string>

#include "graphics/text/font.h"
#include "graphics/text/font_set_images.h"
#include "graphics/text/font_table.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "platform/text.h"
#include "shell/saturate.h"

namespace mirt {

namespace {

// Jumps and character switches followed for one frame before the chain counts as a
// cycle that never reaches a shown frame. Real chains are one or two links long.
constexpr int kMaxFrameRedirects = 64;
// Frame steps of one catch-up. Only a frame time carried over a very long pause needs
// more; the rest of such a deficit is dropped.
constexpr int kMaxCatchUpSteps = 10000;

// Tested before the table is touched, because a character number can also come from a frame
// record. With 10 characters, 0 to 9 pass and -1 or 10 fail.
bool HasCharacter(const Surface* image, int32_t n) {
    return image != nullptr && n >= 0 && n < image->characters().character_count();
}

}  // namespace

// Modes 6 and 7 step like 2 and 3, and modes 102 to 107 step like the mode 100 below them: 106
// like 6, so forward in a loop. 0, 1 and unlisted numbers give kNone, for which StepFrame does not
// move.
FrameStepping SteppingOf(int32_t loop_mode) {
    switch (loop_mode) {
        case 2: case 6: case 102: case 106: return FrameStepping::kForwardLoop;
        case 3: case 7: case 103: case 107: return FrameStepping::kBackwardLoop;
        case 4: case 104: return FrameStepping::kForwardOnce;
        case 5: case 105: return FrameStepping::kBackwardOnce;
        default: return FrameStepping::kNone;
    }
}

bool CarriesFrameTime(int32_t loop_mode) {
    return loop_mode >= kLoopCarryOffset + 2 && loop_mode <= kLoopCarryOffset + 7;
}

// Replaces the list with a copy of the character's records. A start of 12 and a count of 3 give
// records 12, 13 and 14; an unknown character leaves the list empty.
void Sprite::LoadCharacterFrames(int32_t n) {
    frames.clear();
    if (!HasCharacter(image, n)) return;
    const CharacterTable& table = image->characters();
    const auto begin = table.frames().begin() + table.start(n);
    frames.assign(begin, begin + table.count(n));
}

bool Sprite::SetCharacter(Surface* new_image, int32_t n, int32_t new_x, int32_t new_y,
                          int32_t new_loop_mode, bool new_visible) {
    if (!HasCharacter(new_image, n)) return false;
    // Stored before the frames are loaded, since LoadCharacterFrames reads the member and not the
    // parameter.
    image = new_image;
    x = new_x;
    y = new_y;
    character_number = n;
    frame_index = 0;
    frame_time_left = 0;
    LoadCharacterFrames(n);
    // Must be set before ResetAnimation, which picks the first frame by it. The record shown there
    // may replace it at once with a mode of its own.
    loop_mode = new_loop_mode;
    ResetAnimation();
    visible = new_visible;
    return true;
}

bool Sprite::SetFrames(Surface* new_image, int32_t new_x, int32_t new_y, int32_t new_loop_mode,
                       bool new_visible, const CharacterFrame* records, int32_t count) {
    image = new_image;
    x = new_x;
    y = new_y;
    character_number = -1;
    frame_index = 0;
    frame_time_left = 0;
    frames.clear();
    // With an empty list the call still succeeds: ApplyFrame finds no record, so width, height and
    // source_rect keep their former values.
    if (image != nullptr && records != nullptr && count > 0) frames.assign(records, records + count);
    loop_mode = new_loop_mode;
    ResetAnimation();
    visible = new_visible;
    return true;
}

// A character the font image lacks still makes a font-character piece: it draws nothing
// but keeps its place in the text (and in the history), so the text does not close up.
bool Sprite::SetGraphicFontChar(int32_t n, int32_t new_x, int32_t new_y) {
    // A refused call returns before it stores anything, so the position is written again below.
    SetCharacter(&GraphicFontSetImage(), n, new_x, new_y, kLoopNone, true);
    x = new_x;
    y = new_y;
    font_slot = n;
    kind = kSpriteGraphicFont;
    return true;
}

bool Sprite::SetOriginalFontChar(int32_t n, int32_t new_x, int32_t new_y, uint32_t colour,
                                 int32_t text_effect, int32_t shadow, int32_t border) {
    SetCharacter(&OriginalFontSetImage(), n, new_x, new_y, kLoopNone, true);
    x = new_x;
    y = new_y;
    color = colour;
    effect = text_effect;
    shadow_color = shadow;
    border_color = border;
    font_slot = n;
    kind = kSpriteOriginalFont;
    return true;
}

namespace {

// Has to run before the font slot renders: the render calls are handed the sprite but not the
// style, so colours and effect must be in these fields by then.
void StoreTextParameters(Sprite& sprite, int32_t x, int32_t y, int32_t slot, const TextStyle& style) {
    sprite.x = x;
    sprite.y = y;
    sprite.font_slot = slot;
    sprite.color = style.colour;
    sprite.effect = style.effect;
    sprite.shadow_color = style.shadow_colour;
    sprite.border_color = style.border_colour;
    sprite.kind = kSpriteText;
}

}  // namespace

bool Sprite::SetTextChar(FontTable& fonts, const char* text, int32_t new_x, int32_t new_y,
                         int32_t slot, const TextStyle& style, const TextEffectDefaults& defaults) {
    if (text == nullptr || text[0] == 0) return false;
    // A lead byte right before the terminator counts as a single byte, so the terminator is not
    // taken for a trail byte. The cast keeps bytes from 0x80 up positive where char is signed.
    const bool double_byte = platform::IsLeadByte(static_cast<uint8_t>(text[0])) && text[1] != 0;
    character[0] = text[0];
    character[1] = double_byte ? text[1] : 0;
    character[2] = 0;
    StoreTextParameters(*this, new_x, new_y, slot, style);
    fonts.RenderCharText(slot, *this, defaults);
    return true;
}

bool Sprite::SetTextString(FontTable& fonts, const char* new_text, int32_t new_x, int32_t new_y,
                           int32_t slot, const TextStyle& style, const TextEffectDefaults& defaults) {
    if (new_text == nullptr) return false;
    // Makes a new string instead of changing the old one, which copies of this sprite may still
    // share.
    text = std::make_shared<const std::string>(new_text);
    StoreTextParameters(*this, new_x, new_y, slot, style);
    fonts.RenderStringText(slot, *this, defaults);
    return true;
}

void Sprite::ShowFrame(const CharacterFrame& record) {
    // 0 in a record keeps the present mode. This comes before the time is set, because the new
    // mode decides on carrying: with -30 ms left, a 100 ms frame gets 70 ms in mode 102 but 100 ms
    // in mode 2.
    if (record.loop_mode != 0) loop_mode = record.loop_mode;
    width = record.width;
    height = record.height;
    source_rect = Rect{record.x, record.y,
                       SaturateToInt32(static_cast<int64_t>(record.x) + record.width),
                       SaturateToInt32(static_cast<int64_t>(record.y) + record.height)};
    frame_time_left = CarriesFrameTime(loop_mode)
                          ? SaturateToInt32(static_cast<int64_t>(frame_time_left) + record.time)
                          : record.time;
    // A list of one frame has nothing to step to, so the record's own time is overridden.
    if (frame_count() == 1) frame_time_left = kFrameTimeForever;
}

bool Sprite::ApplyFrame() {
    for (int redirects = 0; redirects <= kMaxFrameRedirects; ++redirects) {
        if (frame_index < 0 || frame_index >= frame_count()) return false;
        // Taken by value: a character switch replaces the vector, which would leave a reference
        // into it dangling.
        const CharacterFrame record = frames[static_cast<size_t>(frame_index)];
        switch (record.operation) {
            case kFrameShow:
                ShowFrame(record);
                return true;
            case kFrameJump:
                // The target is checked against the present list. A refusal leaves frame_index on
                // the jump record itself, from where StepFrame can go on.
                if (record.x < 0 || record.x >= frame_count()) return false;  // refused
                frame_index = record.x;
                break;
            case kFrameSwitchCharacter:
                if (!HasCharacter(image, record.x)) return false;  // refused
                character_number = record.x;
                frame_index = 0;
                LoadCharacterFrames(record.x);
                break;
            default:
                // An unknown operation counts as applied but changes neither picture nor time;
                // StepUntilTimed treats it as an untimed frame.
                return true;
        }
    }
    return false;  // a cycle of jumps and switches
}

bool Sprite::StepFrame() {
    const int32_t count = frame_count();
    if (count < 2) return false;
    const int32_t last = count - 1;
    if (frame_index < 0) frame_index = 0;
    if (frame_index > last) frame_index = last;
    switch (SteppingOf(loop_mode)) {
        case FrameStepping::kForwardLoop:
            frame_index = frame_index < last ? frame_index + 1 : 0;
            return true;
        case FrameStepping::kBackwardLoop:
            frame_index = frame_index > 0 ? frame_index - 1 : last;
            return true;
        case FrameStepping::kForwardOnce:
            if (frame_index < last) {
                ++frame_index;
                return true;
            }
            // The last frame stays up. Without this the time would remain below 1, and AdvanceTime
            // would ask for a redraw on every tick.
            frame_time_left = kFrameTimeForever;
            return false;
        case FrameStepping::kBackwardOnce:
            if (frame_index > 0) {
                --frame_index;
                return true;
            }
            frame_index = 0;
            frame_time_left = kFrameTimeForever;
            return false;
        case FrameStepping::kNone:
            break;
    }
    return false;
}

// Looks at the record's own time, not at frame_time_left, so a frame that merely works off a
// carried deficit still counts as timed.
bool Sprite::CurrentFrameHasTime() const {
    if (frame_index < 0 || frame_index >= frame_count()) return false;
    const CharacterFrame& record = frames[static_cast<size_t>(frame_index)];
    return record.operation == kFrameShow && record.time > 0;
}

// Steps until the time left is positive. With -250 ms left and 100 ms frames, a carrying mode
// passes -150 and -50 and rests on the third frame with 50 ms; a mode that does not carry stops at
// the first frame with its full 100 ms.
void Sprite::StepUntilTimed() {
    // A looping list whose frames give no time would step for ever: once a whole pass
    // over the list has shown no timed frame, the sprite rests where it stands.
    int32_t untimed_steps = 0;
    for (int steps = 0; frame_time_left < 1; ++steps) {
        if (steps >= kMaxCatchUpSteps) {
            // The deficit is dropped here by giving the current frame its own time, or 1 ms if it
            // has none, so that the time left is positive again.
            const int32_t own = CurrentFrameHasTime()
                                    ? frames[static_cast<size_t>(frame_index)].time
                                    : 1;
            frame_time_left = own;
            return;
        }
        if (!StepFrame()) return;
        // A refused jump or a cycle counts as an untimed step too. The limit below reads
        // frame_count() afresh, as a character switch may have brought in a list of another
        // length.
        const bool shown = ApplyFrame();
        if (shown && CurrentFrameHasTime()) {
            untimed_steps = 0;
        } else if (++untimed_steps >= frame_count()) {
            frame_time_left = kFrameTimeForever;
            return;
        }
    }
}

// Looping modes keep a valid frame_index, while the once-modes go to their starting end: mode 5
// with 5 frames starts at index 4.
bool Sprite::ResetAnimation() {
    const FrameStepping stepping = SteppingOf(loop_mode);
    if (stepping == FrameStepping::kForwardOnce) frame_index = 0;
    else if (stepping == FrameStepping::kBackwardOnce) frame_index = frame_count() > 0 ? frame_count() - 1 : 0;
    else if (frame_index < 0 || frame_index >= frame_count()) frame_index = 0;
    // Clears any remainder, so a carrying mode starts with the frame's full time.
    frame_time_left = 0;
    ApplyFrame();
    StepUntilTimed();
    return true;
}

// True does not promise a step: it is also returned while time is left and when a once-mode has
// just come to rest.
bool Sprite::Advance() {
    if (loop_mode == 0 || loop_mode == 1 || frame_count() < 2) return false;
    if (frame_time_left > 0) return true;
    StepUntilTimed();
    return true;
}

bool Sprite::AdvanceTime(uint32_t elapsed_ms) {
    if (loop_mode == 0 || loop_mode == 1 || hold) return false;
    // Strictly greater: with 40 ms left, a tick of 40 ms ends the frame.
    const bool runs_on = frame_time_left > static_cast<int64_t>(elapsed_ms);
    // The result may go below zero, and carrying modes need that overshoot: 16 ms less a 40 ms
    // tick leaves -24, so a next frame of 100 ms gets 76. The 64-bit difference keeps a large
    // elapsed_ms from wrapping.
    frame_time_left = SaturateToInt32(static_cast<int64_t>(frame_time_left) - elapsed_ms);
    // A mode that does not step (other than 0 and 1) lets the time run out but shows
    // no other frame, so it asks for no redraw.
    if (runs_on || SteppingOf(loop_mode) == FrameStepping::kNone) return false;
    return Advance();
}

// Applies the same tests as AdvanceTime, so the two agree on which sprites are animated. Overdue
// time is reported as 0, because a negative value cast to unsigned would become a huge wait.
uint32_t Sprite::MsUntilNextFrame() const {
    if (loop_mode == 0 || loop_mode == 1 || hold || SteppingOf(loop_mode) == FrameStepping::kNone)
        return kNoFrameDue;
    return frame_time_left <= 0 ? 0 : static_cast<uint32_t>(frame_time_left);
}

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
    // The copy names the same layer as the source, so its ScreenRect and Invalidate refer to that
    // layer until the field is changed.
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
    // Goes together with the raw image pointer above: without this share, the copy's pointer would
    // dangle once the last owner of the image is gone.
    owned_image_ = other.owned_image_;
}

// Drops this sprite's hold on its former image, which is freed unless a copy still shares it. The
// kind is not touched and stays the caller's business.
void Sprite::AdoptImage(std::unique_ptr<Surface> owned) {
    owned_image_ = std::shared_ptr<Surface>(std::move(owned));
    image = owned_image_.get();
}

// Sums in 64 bits and clamps at the end: a left edge of 2147483600 with a width of 100 gives a
// right edge of 2147483647 instead of wrapping to a negative one.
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
    return Rect{clamp(left), clamp(top), clamp(left + width), clamp(top + height)};
}

// Covers the place the sprite has at this moment, so moving a visible sprite takes one call before
// the change and one after. Without a layer or manager it does nothing.
void Sprite::Invalidate() const {
    if (layer == nullptr || layer->manager == nullptr) return;
    layer->manager->AddDirtyRect(ScreenRect());
}

}  // namespace mirt
