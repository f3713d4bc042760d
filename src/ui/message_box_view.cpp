/*
 * Lays out, draws and runs a message box inside a window, blocking the caller until an answer is
 * picked. The constructor fixes all geometry once from the text, the style and the window size,
 * and Draw and the hit test then read the same rectangles. Input changes the focused, hot and
 * pressed button indices and redraws through the overlay. A non-zero answer is what ends the modal
 * loop, and RunMessageBox returns it after taking the box off the overlay.
 */
#include "ui/message_box_view.h"

#include <algorithm>

#include "platform/keys.h"
#include "platform/ui.h"
#include "ui/canvas.h"
#include "ui/ui_font.h"
#include "ui/ui_style.h"
#include "ui/widgets.h"

namespace mirt::ui {

namespace {

constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonGap = 8;
// The 10 is the space above and below the buttons. The constructor adds the same 10 when it places
// them, so the two must change together.
constexpr int kFooterHeight = kButtonHeight + 2 * 10;
constexpr int kLineHeight = 18;
constexpr uint32_t kBodyColour = 0xFFFFFF;

struct IconLook {
    uint32_t colour;
    const char* mark;
};

// The letter that presses an answer's button.
int AnswerKey(int answer) {
    switch (answer) {
        case platform::kAnswerYes: return 'Y';
        case platform::kAnswerNo: return 'N';
        case platform::kAnswerAbort: return 'A';
        case platform::kAnswerRetry: return 'R';
        case platform::kAnswerIgnore: return 'I';
        default: return 0;
    }
}

// Shapes are painted back to front, so the mark must come after its disc or triangle. The radius
// is 32 / 2 - 1 = 15, which keeps the disc one pixel inside the icon area. A style with an icon
// value not listed here draws nothing, though the layout still keeps room for it.
void DrawIcon(Canvas& canvas, const Rect& area, uint32_t style) {
    const double cx = (area.left + area.right) / 2.0;
    const double cy = (area.top + area.bottom) / 2.0;
    const double r = kIconSize / 2.0 - 1;
    switch (style & platform::kBoxIconMask) {
        case platform::kBoxIconStop:
            canvas.FillDisc(cx, cy, r, 0xE81123);
            canvas.StrokeSegment(cx - 6, cy - 6, cx + 6, cy + 6, 2.5, 0xFFFFFF);
            canvas.StrokeSegment(cx - 6, cy + 6, cx + 6, cy - 6, 2.5, 0xFFFFFF);
            break;
        case platform::kBoxIconExclamation:
            canvas.FillTriangle(cx, area.top + 2, area.right - 1, area.bottom - 3, area.left + 1, area.bottom - 3, 0xFFB900);
            canvas.StrokeSegment(cx, cy - 6, cx, cy + 4, 3.0, 0x000000);
            canvas.FillDisc(cx, cy + 9, 1.8, 0x000000);
            break;
        case platform::kBoxIconInformation:
            canvas.FillDisc(cx, cy, r, kHighlightColour);
            canvas.FillDisc(cx, cy - 7, 2.0, 0xFFFFFF);
            canvas.StrokeSegment(cx, cy - 2, cx, cy + 8, 3.0, 0xFFFFFF);
            break;
        case platform::kBoxIconQuestion:
            canvas.FillDisc(cx, cy, r, kHighlightColour);
            canvas.DrawTextIn(area, "?", 0xFFFFFF, TextAlign::kCentre);
            break;
        default:
            break;
    }
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run. A \x escape takes in
// every hex digit after it, so a plain letter may directly follow one only if it is not a hex
// digit, like the L and the s here.
std::string_view AnswerLabel(int answer) {
    switch (answer) {
        case platform::kAnswerOk: return "OK";
        case platform::kAnswerCancel: return "\x83L\x83\x83\x83\x93\x83Z\x83\x8B";  // キャンセル
        case platform::kAnswerAbort: return "\x92\x86\x8E\x7E";                     // 中止
        case platform::kAnswerRetry: return "\x8D\xC4\x8E\x8E\x8Ds";                // 再試行
        case platform::kAnswerIgnore: return "\x96\xB3\x8E\x8B";                    // 無視
        case platform::kAnswerYes: return "\x82\xCD\x82\xA2";                       // はい
        case platform::kAnswerNo: return "\x82\xA2\x82\xA2\x82\xA6";                // いいえ
        default: return "OK";
    }
}

// Works from the outside in: the limits the window sets, then the wrapped text, then a frame
// shrunk to fit that text, then the parts inside it. Nothing is laid out again later, so the box
// keeps its place if the window's size changes.
MessageBoxView::MessageBoxView(std::string_view text_cp932, std::string_view caption_cp932, uint32_t style,
                               int width, int height)
    : caption_(caption_cp932), style_(style), answers_(platform::BoxAnswers(style)) {
    UiFont& font = UiFont::Get();
    const bool has_icon = (style & platform::kBoxIconMask) != 0;
    const int icon_width = has_icon ? kIconSize + kMargin : 0;
    // Each button brings a gap with it and the last gap is taken off, so three buttons have two
    // gaps.
    const int buttons_width = static_cast<int>(answers_.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    const int max_frame_width = std::max(160, width - 2 * kShadowSize - 8);
    // Text takes at most seven tenths of the window (448 of 640) and less where the frame, margins
    // and icon leave less. The floor of 40 keeps the wrap width positive in a tiny window.
    const int max_text_width = std::max(40, std::min(width * 7 / 10, max_frame_width - 2 * kMargin - icon_width - 2));
    const int chrome_height = 2 + kCaptionHeight + 2 * kMargin + kFooterHeight;
    // Division drops a partial line. In a window too low for even one line the result could be
    // zero or negative, hence the floor of 1.
    const int max_lines = std::max(1, (height - 2 * kShadowSize - 8 - chrome_height) / kLineHeight);
    lines_ = WrapText(text_cp932, max_text_width, max_lines, font.Measurer());
    int text_width = 0;
    for (const std::string& line : lines_) text_width = std::max(text_width, font.Measure(line));
    const int text_height = static_cast<int>(lines_.size()) * kLineHeight;
    const int body_height = std::max(text_height, has_icon ? kIconSize : 0);
    int frame_width = 2 + 2 * kMargin + icon_width + text_width;
    // The frame grows to hold the button row and to at least 180. The window's limit is applied
    // afterwards, so it wins over both.
    frame_width = std::max({frame_width, buttons_width + 2 * kMargin + 2, 180});
    frame_width = std::min(frame_width, max_frame_width);
    const int frame_height = chrome_height + body_height;
    frame_ = CentredRect(frame_width, frame_height, width - kShadowSize, height - kShadowSize);
    const Rect body = FrameBody(frame_, true);
    icon_area_ = Rect{body.left + kMargin, body.top + kMargin, body.left + kMargin + kIconSize,
                      body.top + kMargin + kIconSize};
    // Centres the text against a taller icon: one 18-pixel line beside the 32-pixel icon starts
    // (32 - 18) / 2 = 7 pixels lower. Without an icon the offset is 0.
    const int text_top = body.top + kMargin + (body_height - text_height) / 2;
    text_area_ = Rect{body.left + kMargin + icon_width, text_top, body.right - kMargin, text_top + text_height};
    const int button_top = frame_.bottom - 1 - kFooterHeight + 10;
    // The row is right-aligned: x starts a full row width left of the right margin, then steps
    // rightwards in the order of the answers.
    int x = frame_.right - 1 - kMargin - buttons_width;
    for (size_t i = 0; i < answers_.size(); ++i) {
        buttons_.push_back(Rect{x, button_top, x + kButtonWidth, button_top + kButtonHeight});
        x += kButtonWidth + kButtonGap;
    }
}

Rect MessageBoxView::ButtonRect(size_t i) const { return i < buttons_.size() ? buttons_[i] : Rect{}; }

Rect MessageBoxView::Bounds() const { return WithShadow(frame_); }

void MessageBoxView::Draw(Canvas& canvas) {
    FrameLook look;
    look.caption_cp932 = caption_;
    const Rect body = DrawFrame(canvas, frame_, look);
    // Stops above the footer, so the strip behind the buttons keeps what DrawFrame painted.
    canvas.Fill(Rect{body.left, body.top, body.right, body.bottom - kFooterHeight}, kBodyColour);
    if ((style_ & platform::kBoxIconMask) != 0) DrawIcon(canvas, icon_area_, style_);
    for (size_t i = 0; i < lines_.size(); ++i) {
        const int y = text_area_.top + static_cast<int>(i) * kLineHeight + (kLineHeight - UiFont::Get().cell_height()) / 2;
        canvas.DrawText(text_area_.left, y, lines_[i], kTextColour);
    }
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const int index = static_cast<int>(i);
        // A held button looks pressed only while the pointer is over it. Dragging off shows it
        // normal, and coming back shows it pressed again, matching what a release there would do.
        const ButtonState state = pressed_ == index && hot_ == index ? ButtonState::kPressed
                                  : hot_ == index                   ? ButtonState::kHot
                                                                    : ButtonState::kNormal;
        DrawButton(canvas, buttons_[i], AnswerLabel(answers_[i]), state, false, focus_ == index);
    }
}

// Repaints at once. Invalidating the current bounds is enough because the frame never moves. With
// no overlay attached, input still changes the state and just draws nothing.
void MessageBoxView::Changed() {
    if (overlay_ != nullptr) {
        overlay_->Invalidate(Bounds());
        overlay_->Flush();
    }
}

int MessageBoxView::ButtonAt(int x, int y) const {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (Inside(buttons_[i], x, y)) return static_cast<int>(i);
    }
    return -1;
}

// An index outside the answers, such as the -1 ButtonAt gives for no button, leaves the answer
// unset and the box open.
void MessageBoxView::Press(int index) {
    if (index >= 0 && static_cast<size_t>(index) < answers_.size()) answer_ = answers_[static_cast<size_t>(index)];
}

// Returning true keeps the input from the window, false lets it through. The focus arithmetic
// divides by the number of answers, so the style must yield at least one.
bool MessageBoxView::OnInput(const platform::UiInput& input) {
    using Kind = platform::UiInput::Kind;
    const int count = static_cast<int>(answers_.size());
    switch (input.kind) {
        case Kind::kKeyDown: {
            const int vk = input.vk;
            if (vk == platform::kVkReturn || vk == platform::kVkSpace) {
                Press(focus_);
            } else if (vk == platform::kVkEscape) {
                const auto cancel = std::find(answers_.begin(), answers_.end(), platform::kAnswerCancel);
                // With several buttons and no Cancel among them, as with Yes and No, Escape does
                // nothing.
                if (cancel != answers_.end()) answer_ = platform::kAnswerCancel;
                else if (count == 1) answer_ = answers_.front();
            } else if (vk == platform::kVkTab) {
                // Adding count - 1 steps back without going negative: with three buttons, focus 0
                // goes to (0 + 2) % 3 = 2.
                focus_ = (focus_ + ((input.modifiers & platform::kUiShift) ? count - 1 : 1)) % count;
            } else if (vk == platform::kVkRight || vk == platform::kVkDown) {
                focus_ = (focus_ + 1) % count;
            } else if (vk == platform::kVkLeft || vk == platform::kVkUp) {
                focus_ = (focus_ + count - 1) % count;
            } else {
                for (size_t i = 0; i < answers_.size(); ++i) {
                    // Letters held with Control are ignored but still swallowed.
                    if (AnswerKey(answers_[i]) == vk && (input.modifiers & platform::kUiControl) == 0) {
                        answer_ = answers_[i];
                    }
                }
            }
            Changed();
            return true;
        }
        case Kind::kMouseMove: {
            const int hot = ButtonAt(input.x, input.y);
            if (hot != hot_) {
                hot_ = hot;
                Changed();
            }
            return true;
        }
        case Kind::kButtonDown:
            if (input.button == 1) {
                pressed_ = ButtonAt(input.x, input.y);
                hot_ = pressed_;
                // A press beside the buttons leaves the focus where it was.
                if (pressed_ >= 0) focus_ = pressed_;
                Changed();
            }
            return true;
        case Kind::kButtonUp:
            // A release counts only if its press began on a button here, so letting go of a click
            // made before the box opened answers nothing.
            if (input.button == 1 && pressed_ >= 0) {
                const int released = ButtonAt(input.x, input.y);
                const int was = pressed_;
                // Cleared before the redraw, which would otherwise still show the button held
                // down.
                pressed_ = -1;
                if (released == was) Press(was);
                Changed();
            }
            // Releases still reach the window, so that its held buttons do not stick.
            return false;
        case Kind::kClose:
            // The window cannot be closed while it asks something.
            return true;
        case Kind::kKeyUp:
        case Kind::kFocusLost:
            // Key releases still reach the window (its held keys must not stick).
            return false;
        case Kind::kText:
        case Kind::kTextEditing:
        case Kind::kWheel:
            return true;
    }
    return true;
}

// Unlike Escape, this always sets an answer, so the modal loop can end even for a Yes and No box.
void MessageBoxView::Cancel() {
    // With no one left to answer, the box gives what Escape would, else its first button.
    const auto cancel = std::find(answers_.begin(), answers_.end(), platform::kAnswerCancel);
    answer_ = cancel != answers_.end() ? platform::kAnswerCancel : answers_.front();
}

int RunMessageBox(platform::WindowHandle window, std::string_view text_cp932, std::string_view caption_cp932,
                  uint32_t style) {
    Overlay* overlay = Overlay::For(window);
    if (overlay == nullptr) return 0;
    MessageBoxView box(text_cp932, caption_cp932, style, overlay->width(), overlay->height());
    box.Attach(overlay);
    overlay->Add(&box, NextModalLayer(window));
    overlay->Flush();
    RunModal(window, box);
    // The overlay holds a plain pointer to this local box, so it must be removed before the
    // function returns. The flush after it puts the removal on screen.
    overlay->Remove(&box);
    overlay->Flush();
    return box.answer();
}

}  // namespace mirt::ui
