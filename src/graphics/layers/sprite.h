#pragma once
// Sprite: a small drawable of a graphic layer, drawn on top of the layer's own image at
// a position relative to the layer: a character of text, a string, a character of a
// bitmap-font image, a part of another layer's image, an animated character of an
// image's CharacterTable (icons, particles), a thumbnail, or a line-break marker.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/images/character_table.h"
#include "graphics/images/surface.h"

namespace mirt {

class FontTable;
class GraphicLayer;
struct TextEffectDefaults;
struct TextStyle;

// Sprite kinds.
inline constexpr int32_t kSpriteSharedImage = 0;     // an image the sprite does not own
inline constexpr int32_t kSpriteLayerPart = 1;       // part of another layer's own image
inline constexpr int32_t kSpriteText = 3;            // text rendered by a font slot (owned)
inline constexpr int32_t kSpriteOriginalFont = 4;    // original-font character, recoloured
inline constexpr int32_t kSpriteGraphicFont = 5;     // graphic-font character
inline constexpr int32_t kSpriteOwnedImage = 6;      // an image made for the sprite (owned)
inline constexpr int32_t kSpriteLineMarker = 7;      // hidden line-break marker

// Frame time of a frame that never ends.
inline constexpr int32_t kFrameTimeForever = 2147483647;

// Loop modes of a frame list.
inline constexpr int32_t kLoopNone = 0;
inline constexpr int32_t kLoopForward = 2;
inline constexpr int32_t kLoopBackward = 3;
inline constexpr int32_t kLoopForwardOnce = 4;
inline constexpr int32_t kLoopBackwardOnce = 5;
// Modes 102 to 107 add each new frame's time to what is left, so an overshoot of one
// frame shortens the next and long animations keep their pace.
inline constexpr int32_t kLoopCarryOffset = 100;

enum class FrameStepping { kNone, kForwardLoop, kBackwardLoop, kForwardOnce, kBackwardOnce };
FrameStepping SteppingOf(int32_t loop_mode);
bool CarriesFrameTime(int32_t loop_mode);

class Sprite {
public:
    Sprite() = default;
    ~Sprite() = default;
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // Copies every field; the copy gets its own frame list and shares the image and
    // the string. An owned image stays alive while any copy shows it.
    void CopyFrom(const Sprite& other);

    // --- Frame lists ----------------------------------------------------------------
    // Shows character n of the image's CharacterTable at (x, y) with that loop mode.
    // False, and nothing changed, for a null image or a character it does not have.
    bool SetCharacter(Surface* image, int32_t n, int32_t x, int32_t y, int32_t loop_mode,
                      bool visible);
    // Gives the sprite an explicit frame list (character_number -1); the records are
    // copied only when there is an image to show them from.
    bool SetFrames(Surface* image, int32_t x, int32_t y, int32_t loop_mode, bool visible,
                   const CharacterFrame* records, int32_t count);
    // Character n of the graphic-font image at (x, y), not animated, visible. Always true:
    // a character the image lacks leaves a piece with no image at (x, y).
    bool SetGraphicFontChar(int32_t n, int32_t x, int32_t y);
    // Character n of the original-font image, drawn in `colour` with the text effect; as
    // SetGraphicFontChar for a missing character.
    bool SetOriginalFontChar(int32_t n, int32_t x, int32_t y, uint32_t colour, int32_t effect,
                             int32_t shadow, int32_t border);

    // --- Text ---------------------------------------------------------------------------
    // The first character of `text` (one byte, or two for a lead byte followed by a
    // trail byte) at (x, y), rendered by the font slot with the style; kind 3. False for
    // a null or empty text. Visibility is left to the caller.
    bool SetTextChar(FontTable& fonts, const char* text, int32_t x, int32_t y, int32_t slot,
                     const TextStyle& style, const TextEffectDefaults& defaults);
    // A copy of the whole text at (x, y), rendered by the font slot; kind 3. False for a
    // null text.
    bool SetTextString(FontTable& fonts, const char* text, int32_t x, int32_t y, int32_t slot,
                       const TextStyle& style, const TextEffectDefaults& defaults);

    // Restarts the frame list: once-modes go to their first frame, and frames without
    // display time at the start are skipped.
    bool ResetAnimation();
    // Moves frame_index one step by the loop mode; false when it cannot move.
    bool StepFrame();
    // Takes the current frame record (following jumps and character switches); false
    // without frames, for a jump or switch that leads nowhere, or a cycle of them.
    bool ApplyFrame();
    // Steps to the next frame that has time left, once frame_time_left has run out.
    bool Advance();
    // The frame tick of one sprite: takes `elapsed_ms` off the frame time and advances
    // when it has run out. True when the sprite may show another frame.
    bool AdvanceTime(uint32_t elapsed_ms);
    // Milliseconds of frame time left before the frame tick may show another frame;
    // kNoFrameDue when time alone never changes what the sprite shows.
    static constexpr uint32_t kNoFrameDue = 0xFFFFFFFFu;
    uint32_t MsUntilNextFrame() const;

    // Makes `image` the sprite's own image (kinds 3 and 6): it lives as long as the
    // sprite or a copy of it shows it. Null drops it.
    void AdoptImage(std::unique_ptr<Surface> image);
    bool owns_image() const { return owned_image_ != nullptr; }

    // Screen rectangle: the position plus the layer's truncated position, the size.
    Rect ScreenRect() const;
    // Adds the screen rectangle to the dirty rectangle of the layer's manager.
    void Invalidate() const;

    bool is_text_kind() const {
        return kind == kSpriteText || kind == kSpriteOriginalFont || kind == kSpriteGraphicFont ||
               kind == kSpriteLineMarker;
    }
    int32_t frame_count() const { return static_cast<int32_t>(frames.size()); }

    // --- Record fields (a plain zeroed record) --------------------------------------
    bool visible = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    Rect source_rect;
    int32_t frame_time_left = 0;
    Surface* image = nullptr;  // what is drawn; null draws nothing
    int32_t loop_mode = 0;
    int32_t kind = kSpriteSharedImage;
    GraphicLayer* layer = nullptr;
    int32_t id = 0;
    bool has_id = false;
    int32_t group = 0;
    bool hold = false;
    char character[3] = {0, 0, 0};
    std::shared_ptr<const std::string> text;  // string of a text string sprite
    int32_t font_slot = 0;  // font slot; the character number of font-image sprites
    uint32_t color = 0;
    int32_t effect = 0;
    int32_t shadow_color = 0;
    int32_t border_color = 0;
    double velocity_x = 0.0;
    double velocity_y = 0.0;
    double pos_x = 0.0;
    double pos_y = 0.0;
    int32_t character_number = 0;
    int32_t frame_index = 0;
    std::vector<CharacterFrame> frames;

private:
    void ShowFrame(const CharacterFrame& record);
    void LoadCharacterFrames(int32_t n);
    bool CurrentFrameHasTime() const;
    void StepUntilTimed();

    std::shared_ptr<Surface> owned_image_;
};

}  // namespace mirt
