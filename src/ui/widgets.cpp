/*
 * Computes the rectangles of a prompt's parts and paints them on a Canvas. Rectangles are
 * half-open: right and bottom lie one past the last pixel. DrawFrame takes the close box and the
 * body from the same CloseBoxRect and FrameBody that callers can use for pointer tests, so picture
 * and hit area agree. Nothing is remembered between calls: hover, press and focus arrive as
 * arguments. Later drawing covers earlier drawing, so the order of the canvas calls matters.
 */
#include "ui/widgets.h"

#include <algorithm>

#include "ui/canvas.h"
#include "ui/ui_font.h"
#include "ui/ui_style.h"

namespace mirt::ui {

namespace {

constexpr uint32_t kShadowAlpha = 60;
constexpr uint32_t kCaptionLineColour = 0xDADADA;
constexpr uint32_t kCloseHotColour = 0xE81123;
constexpr uint32_t kButtonHotColour = 0xE5F1FB;
constexpr uint32_t kButtonPressedColour = 0xCCE4F7;

}  // namespace

bool Inside(const Rect& rect, int x, int y) { return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom; }

Rect Offset(const Rect& rect, int dx, int dy) {
    return Rect{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

// A prompt larger than the area starts at 0 on that axis and runs over the right or bottom edge. A
// width of 301 in an area of 640 gives left (640 - 301) / 2 = 169 and right 470.
Rect CentredRect(int width, int height, int area_width, int area_height) {
    const int left = std::max(0, (area_width - width) / 2);
    const int top = std::max(0, (area_height - height) / 2);
    return Rect{left, top, left + width, top + height};
}

Rect WithShadow(const Rect& frame) {
    return Rect{frame.left, frame.top, frame.right + kShadowSize, frame.bottom + kShadowSize};
}

Rect FrameBody(const Rect& frame, bool caption) {
    return Rect{frame.left + 1, frame.top + 1 + (caption ? kCaptionHeight : 0), frame.right - 1, frame.bottom - 1};
}

Rect CloseBoxRect(const Rect& frame) {
    return Rect{frame.right - 1 - 36, frame.top + 1, frame.right - 1, frame.top + 1 + kCaptionHeight};
}

Rect DrawFrame(Canvas& canvas, const Rect& frame, const FrameLook& look) {
    // The shadow to the right and below, a soft darkening of the picture.
    canvas.FillBlend(Rect{frame.left + kShadowSize, frame.bottom, frame.right + kShadowSize, frame.bottom + kShadowSize},
                     kShadowColour, kShadowAlpha);
    // This strip stops at frame.bottom because the one below already reaches frame.right +
    // kShadowSize; an overlap would blend the corner twice and make it darker.
    canvas.FillBlend(Rect{frame.right, frame.top + kShadowSize, frame.right + kShadowSize, frame.bottom}, kShadowColour,
                     kShadowAlpha);
    canvas.Fill(frame, kPanelColour);
    canvas.Frame(frame, kBorderColour);
    if (look.caption) {
        const Rect strip{frame.left + 1, frame.top + 1, frame.right - 1, frame.top + 1 + kCaptionHeight};
        canvas.Fill(strip, kFieldColour);
        canvas.Fill(Rect{strip.left, strip.bottom - 1, strip.right, strip.bottom}, kCaptionLineColour);
        Rect text_box{strip.left + 8, strip.top, strip.right - 8, strip.bottom};
        // For a frame from x 0 to 200 the box starts at 163, so the text runs from 9 to 159
        // instead of to 191.
        if (look.close_box) text_box.right = CloseBoxRect(frame).left - 4;
        const std::string caption =
            ElideText(look.caption_cp932, text_box.right - text_box.left, UiFont::Get().Measurer());
        canvas.DrawTextIn(text_box, caption, kTextColour, TextAlign::kLeft);
        if (look.close_box) {
            const Rect box = CloseBoxRect(frame);
            const uint32_t mark = look.close_hot ? kHighlightTextColour : kTextColour;
            // The box reaches down to strip.bottom, so this fill also covers its part of the
            // caption line. It must come before the strokes, or it would hide the cross.
            if (look.close_hot) canvas.Fill(box, kCloseHotColour);
            const double cx = (box.left + box.right) / 2.0;
            const double cy = (box.top + box.bottom) / 2.0;
            canvas.StrokeSegment(cx - 4.5, cy - 4.5, cx + 4.5, cy + 4.5, 1.1, mark);
            canvas.StrokeSegment(cx - 4.5, cy + 4.5, cx + 4.5, cy - 4.5, 1.1, mark);
        }
    }
    return FrameBody(frame, look.caption);
}

void DrawButton(Canvas& canvas, const Rect& rect, std::string_view label_cp932, ButtonState state, bool is_default,
                bool focused, bool enabled) {
    uint32_t face = kButtonColour;
    uint32_t border = kButtonBorderColour;
    // A disabled button ignores state, is_default and focused alike and keeps the plain face and
    // border.
    if (enabled && state == ButtonState::kHot) face = kButtonHotColour;
    if (enabled && state == ButtonState::kPressed) face = kButtonPressedColour;
    if (enabled && (state != ButtonState::kNormal || is_default || focused)) border = kHighlightColour;
    canvas.Fill(rect, face);
    canvas.Frame(rect, border);
    if (enabled && (is_default || focused)) {
        canvas.Frame(Rect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}, kHighlightColour);
    }
    canvas.DrawTextIn(rect, label_cp932, enabled ? kTextColour : kGreyTextColour, TextAlign::kCentre);
    if (enabled && focused) canvas.DottedFrame(Rect{rect.left + 3, rect.top + 3, rect.right - 3, rect.bottom - 3}, kTextColour);
}

}  // namespace mirt::ui
