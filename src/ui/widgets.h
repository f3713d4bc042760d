#pragma once
// Pieces the toolkit's prompts share: the frame of a prompt (shadow, border, caption
// strip with an optional close box, body) and push buttons.
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/images/surface.h"

namespace mirt::ui {

class Canvas;

inline constexpr int kCaptionHeight = 24;
inline constexpr int kShadowSize = 4;
inline constexpr int kButtonWidth = 75;
inline constexpr int kButtonHeight = 23;

bool Inside(const Rect& rect, int x, int y);
Rect Offset(const Rect& rect, int dx, int dy);
// The rectangle of a width x height prompt centred in an area of area_width x area_height.
Rect CentredRect(int width, int height, int area_width, int area_height);
// The frame's outer rectangle grown by the drop shadow (what the prompt draws on).
Rect WithShadow(const Rect& frame);

struct FrameLook {
    std::string caption_cp932;
    bool close_box = false;
    bool close_hot = false;  // the pointer is over the close box
    bool caption = true;     // false: a frame without a caption strip (menus)
};

// Draws a prompt's frame over `frame`; returns the body rectangle inside it.
Rect DrawFrame(Canvas& canvas, const Rect& frame, const FrameLook& look);
// The body rectangle DrawFrame gives for a frame.
Rect FrameBody(const Rect& frame, bool caption);
// Where the close box sits in a frame with a caption.
Rect CloseBoxRect(const Rect& frame);

enum class ButtonState { kNormal, kHot, kPressed };

// A push button: its face, the label centred, the default button's outline and the
// dotted keyboard-focus mark.
void DrawButton(Canvas& canvas, const Rect& rect, std::string_view label_cp932, ButtonState state,
                bool is_default, bool focused, bool enabled = true);

}  // namespace mirt::ui
