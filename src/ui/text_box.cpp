/*
 * Runs a single-line entry field from window messages and draws it into the window's overlay.
 * HandleWindowMessage sends a message down the key, mouse or text path, the edit field applies it,
 * and Changed then shows the caret, moves the input method and redraws. Returning true means the
 * box used up the message; false lets it go on to the game. has_keyboard_ governs typing, blinking
 * and the input method, and is switched by activation and by clicks inside the box.
 */
#include "ui/text_box.h"

#include <algorithm>

#include "platform/game_window.h"
#include "platform/window.h"
#include "ui/canvas.h"

namespace mirt {
namespace {

constexpr int kVkShift = 16;
constexpr int kVkControl = 17;

// The cast sign-extends the 16-bit half: 0xFFFF becomes -1, so a drag past the left or top edge
// gives negative coordinates.
int32_t PointX(intptr_t lparam) { return static_cast<int16_t>(lparam & 0xFFFF); }
int32_t PointY(intptr_t lparam) { return static_cast<int16_t>((lparam >> 16) & 0xFFFF); }

bool IsKeyMessage(uint32_t msg) {
    return msg == platform::kMsgKeyDown || msg == platform::kMsgKeyUp || msg == platform::kMsgSysKeyDown ||
           msg == platform::kMsgSysKeyUp;
}

bool IsMouseMessage(uint32_t msg) {
    switch (msg) {
        case platform::kMsgMouseMove:
        case platform::kMsgLeftDown:
        case platform::kMsgLeftUp:
        case platform::kMsgRightDown:
        case platform::kMsgRightUp:
        case platform::kMsgMiddleDown:
        case platform::kMsgMiddleUp:
            return true;
        default:
            return false;
    }
}

}  // namespace

// With the default highlight the result is never 0: text of 0x0078D7 gets 0xFF0000, and 0 needs a
// caller that passes 0xFF0000 as the highlight.
uint32_t TextBoxHighlightColour(uint32_t text_colour, uint32_t highlight) {
    if (text_colour != highlight) return highlight;
    return text_colour == 0xFF0000 ? 0 : 0xFF0000;
}

TextBox::TextBox(TextBoxSettings settings)
    : settings_(std::move(settings)),
      font_(settings_.face_cp932, std::max(settings_.height, 1)),
      field_(LineEditorLimits{kEditTextByteLimit, std::max(settings_.width, 0)}, font_) {
    if (settings_.window != platform::kNoWindow) {
        platform::SetWindowTimer(settings_.window, kTextBoxBlinkTimer, kCaretBlinkMs);
        overlay_ = ui::Overlay::For(settings_.window);
        if (overlay_ != nullptr) overlay_->Add(this, ui::kOverlayLayerTextBox);
    }
    // Comes last because it draws through overlay_ and calls settings_.changed, which therefore
    // runs before the constructor returns.
    TakeKeyboard();
}

TextBox::~TextBox() {
    if (settings_.window != platform::kNoWindow) {
        platform::KillWindowTimer(settings_.window, kTextBoxBlinkTimer);
        if (has_keyboard_) platform::StopGameWindowTextInput(settings_.window);
    }
    // The picture is shown again without the box.
    if (overlay_ != nullptr) {
        // Remove asks for Bounds, so it must run here, while this object is still a whole TextBox.
        overlay_->Remove(this);
        overlay_->Flush();
    }
}

// The right and bottom edges lie outside: x 100 with width 50 covers 100 to 149. The sums are
// 64-bit so that a box near the int32_t limit does not overflow.
bool TextBox::Contains(int32_t x, int32_t y) const {
    return x >= settings_.x && y >= settings_.y && int64_t{x} < int64_t{settings_.x} + settings_.width &&
           int64_t{y} < int64_t{settings_.y} + settings_.height;
}

void TextBox::SetText(std::string_view cp932) {
    field_.editor().SetText(cp932);
    Changed();
}

void TextBox::Changed() {
    caret_on_ = true;
    if (has_keyboard_) PlaceInputMethod();
    Redraw();
}

void TextBox::Redraw() {
    if (overlay_ != nullptr) {
        overlay_->Invalidate(Bounds());
        overlay_->Flush();
    }
    if (settings_.changed) settings_.changed();
}

void TextBox::PlaceInputMethod() {
    if (settings_.window == platform::kNoWindow) return;
    platform::StartGameWindowTextInput(settings_.window, settings_.x + editor().CaretX(), settings_.y, 1,
                                       settings_.height);
}

void TextBox::TakeKeyboard() {
    has_keyboard_ = true;
    Changed();
}

void TextBox::LoseKeyboard() {
    if (!has_keyboard_) return;
    // Cleared before Changed, which would otherwise start the text input again through
    // PlaceInputMethod.
    has_keyboard_ = false;
    field_.StopDragging();
    // OnKey ignores releases without the keyboard, so a Shift or Ctrl left marked as held would
    // still count when the keyboard comes back.
    shift_held_ = false;
    ctrl_held_ = false;
    field_.editor().CollapseTo(0);
    if (settings_.window != platform::kNoWindow) platform::StopGameWindowTextInput(settings_.window);
    Changed();
}

bool TextBox::HandleWindowMessage(platform::WindowHandle, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    if (IsKeyMessage(msg)) return OnKey(msg, wparam, lparam);
    if (IsMouseMessage(msg)) return OnMouse(msg, wparam, lparam);
    switch (msg) {
        case platform::kMsgChar: {
            if (!has_keyboard_) return true;
            // A double-byte character arrives in one wparam with the lead byte high: 0x82A0 gives
            // 0x82, 0xA0, while 0x41 gives one byte.
            const char bytes[2] = {static_cast<char>(wparam > 0xFF ? (wparam >> 8) & 0xFF : wparam & 0xFF),
                                   static_cast<char>(wparam & 0xFF)};
            field_.Type(std::string_view(bytes, wparam > 0xFF ? 2 : 1));
            Changed();
            return true;
        }
        case platform::kMsgImeComposition: {
            const auto* composition = reinterpret_cast<const platform::CompositionText*>(lparam);
            if (composition == nullptr || !has_keyboard_) return true;
            field_.Compose(composition->text_cp932 != nullptr ? composition->text_cp932 : "", composition->caret);
            Changed();
            return true;
        }
        case platform::kMsgActivate:
            if ((wparam & 0xFFFF) == 0) LoseKeyboard();
            else TakeKeyboard();
            return false;
        case platform::kMsgTimer:
            if (wparam != kTextBoxBlinkTimer) return false;
            if (has_keyboard_) {
                // Followed by Redraw and not Changed, which would set caret_on_ back to true and
                // stop the blinking.
                caret_on_ = !caret_on_;
                Redraw();
            }
            return true;
        default:
            return false;
    }
}

bool TextBox::OnKey(uint32_t msg, uintptr_t key, intptr_t) {
    if (!has_keyboard_) return false;
    const int32_t code = static_cast<int32_t>(key);
    const bool down = msg == platform::kMsgKeyDown || msg == platform::kMsgSysKeyDown;
    if (code == kVkShift) shift_held_ = down;
    if (code == kVkControl) ctrl_held_ = down;
    const bool alt = msg == platform::kMsgSysKeyDown || msg == platform::kMsgSysKeyUp;
    const KeyRouting routing = RouteFieldKey(code, alt, settings_.decide_key);
    // Only a plain key press edits; releases and Alt combinations do not. Whether the field used
    // the key has no effect on the return value, which comes from the routing alone.
    if (msg == platform::kMsgKeyDown && field_.KeyDown(code, shift_held_, ctrl_held_)) Changed();
    return !routing.window_gets;
}

bool TextBox::OnMouse(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    const int32_t x = PointX(lparam);
    const int32_t y = PointY(lparam);
    const bool inside = Contains(x, y);
    switch (msg) {
        case platform::kMsgLeftDown:
            if (!inside) return false;
            field_.Press(x - settings_.x, (wparam & platform::kMouseShift) != 0,
                         (wparam & platform::kMouseDoubleClick) != 0);
            // TakeKeyboard calls Changed itself, so either branch redraws once.
            if (!has_keyboard_) TakeKeyboard();
            else Changed();
            return true;
        case platform::kMsgRightDown:
        case platform::kMsgMiddleDown:
            if (!inside) return false;
            if (!has_keyboard_) TakeKeyboard();
            return true;
        case platform::kMsgLeftUp:
            // Release is called first so that it runs wherever the button comes up; testing inside
            // first would skip it within the box and leave the drag on.
            return field_.Release() || inside;
        case platform::kMsgMouseMove:
            if (!field_.dragging()) return inside;
            if (field_.Drag(int64_t{x} - settings_.x, int64_t{y} - settings_.y, settings_.height)) Changed();
            return true;
        default:
            return inside;
    }
}

Rect TextBox::Bounds() const {
    // Computed in 64 bits and capped: x 2147483600 with width 100 ends at 2147483647. A negative
    // size counts as 0.
    const int64_t right = int64_t{settings_.x} + std::max(settings_.width, 0);
    const int64_t bottom = int64_t{settings_.y} + std::max(settings_.height, 0);
    return Rect{settings_.x, settings_.y, static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX)),
                static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX))};
}

void TextBox::Draw(ui::Canvas& canvas) {
    // The top byte is dropped so that the comparison with the highlight colour sees only red,
    // green and blue.
    const uint32_t colour = settings_.colour & 0xFFFFFF;
    const Rect box = Bounds();
    field_.Draw(canvas, box, box.left, box.top, colour, TextBoxHighlightColour(colour), colour, caret_shown());
}

}  // namespace mirt
