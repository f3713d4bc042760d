#include "ui/text_box.h"

#include <algorithm>

#include "platform/clipboard.h"
#include "platform/game_window.h"
#include "platform/window.h"
#include "ui/canvas.h"

namespace mirt {
namespace {

constexpr int kVkShift = 16;
constexpr int kVkControl = 17;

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

Rect Intersect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

}  // namespace

uint32_t TextBoxHighlightColour(uint32_t text_colour, uint32_t highlight) {
    if (text_colour != highlight) return highlight;
    return text_colour == 0xFF0000 ? 0 : 0xFF0000;
}

TextBox::TextBox(TextBoxSettings settings)
    : settings_(std::move(settings)), font_(settings_.face_cp932, std::max(settings_.height, 1)) {
    // The editor measures one character at a time, as the box draws them.
    editor_ = LineEditor(LineEditorLimits{kEditTextByteLimit, std::max(settings_.width, 0)},
                         [this](std::string_view ch) { return font_.Measure(ch); });
    clipboard_.get = [] { return platform::ClipboardTextCp932(); };
    clipboard_.set = [](std::string_view text) { platform::SetClipboardTextCp932(text); };
    if (settings_.window != platform::kNoWindow) {
        platform::SetWindowTimer(settings_.window, kTextBoxBlinkTimer, kCaretBlinkMs);
        overlay_ = ui::Overlay::For(settings_.window);
        if (overlay_ != nullptr) overlay_->Add(this, ui::kOverlayLayerTextBox);
    }
    TakeKeyboard();
}

TextBox::~TextBox() {
    if (settings_.window != platform::kNoWindow) {
        platform::KillWindowTimer(settings_.window, kTextBoxBlinkTimer);
        if (has_keyboard_) platform::StopGameWindowTextInput(settings_.window);
    }
    // The picture is shown again without the box.
    if (overlay_ != nullptr) {
        overlay_->Remove(this);
        overlay_->Flush();
    }
}

bool TextBox::Contains(int32_t x, int32_t y) const {
    return x >= settings_.x && y >= settings_.y && int64_t{x} < int64_t{settings_.x} + settings_.width &&
           int64_t{y} < int64_t{settings_.y} + settings_.height;
}

void TextBox::SetText(std::string_view cp932) {
    editor_.SetText(cp932);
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
    platform::StartGameWindowTextInput(settings_.window, settings_.x + editor_.CaretX(), settings_.y, 1,
                                       settings_.height);
}

void TextBox::TakeKeyboard() {
    has_keyboard_ = true;
    Changed();
}

void TextBox::LoseKeyboard() {
    if (!has_keyboard_) return;
    has_keyboard_ = false;
    dragging_ = false;
    shift_held_ = false;
    ctrl_held_ = false;
    editor_.CollapseTo(0);
    if (settings_.window != platform::kNoWindow) platform::StopGameWindowTextInput(settings_.window);
    Changed();
}

bool TextBox::HandleWindowMessage(platform::WindowHandle, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    if (IsKeyMessage(msg)) return OnKey(msg, wparam, lparam);
    if (IsMouseMessage(msg)) return OnMouse(msg, wparam, lparam);
    switch (msg) {
        case platform::kMsgChar: {
            if (!has_keyboard_) return true;
            const char bytes[2] = {static_cast<char>(wparam > 0xFF ? (wparam >> 8) & 0xFF : wparam & 0xFF),
                                   static_cast<char>(wparam & 0xFF)};
            // A commit ends the composition it came from; what is still composed follows.
            editor_.EndComposition();
            editor_.TypeChar(std::string_view(bytes, wparam > 0xFF ? 2 : 1));
            Changed();
            return true;
        }
        case platform::kMsgImeComposition: {
            const auto* composition = reinterpret_cast<const platform::CompositionText*>(lparam);
            if (composition == nullptr || !has_keyboard_) return true;
            editor_.SetComposition(composition->text_cp932 != nullptr ? composition->text_cp932 : "",
                                   static_cast<size_t>(std::max(composition->caret, 0)));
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
    if (msg == platform::kMsgKeyDown && editor_.ApplyKey(code, shift_held_, ctrl_held_, &clipboard_)) Changed();
    return !routing.window_gets;
}

bool TextBox::OnMouse(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    const int32_t x = PointX(lparam);
    const int32_t y = PointY(lparam);
    const bool inside = Contains(x, y);
    switch (msg) {
        case platform::kMsgLeftDown:
            if (!inside) return false;
            editor_.PressAt(x - settings_.x, (wparam & platform::kMouseShift) != 0,
                            (wparam & platform::kMouseDoubleClick) != 0);
            dragging_ = true;
            if (!has_keyboard_) TakeKeyboard();
            else Changed();
            return true;
        case platform::kMsgRightDown:
        case platform::kMsgMiddleDown:
            if (!inside) return false;
            if (!has_keyboard_) TakeKeyboard();
            return true;
        case platform::kMsgLeftUp:
            if (dragging_) {
                dragging_ = false;
                return true;
            }
            return inside;
        case platform::kMsgMouseMove: {
            if (!dragging_) return inside;
            // The selection follows the pointer over the text only, never past its end.
            const int64_t rx = int64_t{x} - settings_.x;
            const int64_t ry = int64_t{y} - settings_.y;
            if (rx > editor_.TextWidth() || ry > settings_.height) return true;
            const size_t before = editor_.caret();
            editor_.DragTo(static_cast<int32_t>(rx));
            if (editor_.caret() != before) Changed();
            return true;
        }
        default:
            return inside;
    }
}

Rect TextBox::Bounds() const {
    const int64_t right = int64_t{settings_.x} + std::max(settings_.width, 0);
    const int64_t bottom = int64_t{settings_.y} + std::max(settings_.height, 0);
    return Rect{settings_.x, settings_.y, static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX)),
                static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX))};
}

void TextBox::Draw(ui::Canvas& canvas) {
    const Rect box = Bounds();
    const uint32_t colour = settings_.colour & 0xFFFFFF;
    const uint32_t highlight = TextBoxHighlightColour(colour);
    // The bottom row of the cell underlines a composition.
    const int32_t underline = std::min(box.top + font_.cell_height(), box.bottom) - 1;
    int64_t pen = box.left;
    for (const EditRun& run : editor_.Runs()) {
        for (size_t i = 0; i < run.text.size();) {
            const std::string_view ch = FirstCharacter(std::string_view(run.text).substr(i));
            i += std::max<size_t>(ch.size(), 1);
            const int32_t width = font_.Measure(ch);
            const int32_t x = static_cast<int32_t>(std::clamp<int64_t>(pen, INT32_MIN / 2, INT32_MAX / 2));
            pen += width;
            if (x >= box.right) break;
            if (run.kind == EditRunKind::kSelected)
                canvas.Fill(Intersect(Rect{x, box.top, x + width, box.bottom}, box), highlight);
            canvas.DrawCoverage(x, box.top, font_.Render(ch), colour, &box);
            if (run.kind == EditRunKind::kComposition)
                canvas.Fill(Intersect(Rect{x, underline, x + width, underline + 1}, box), colour);
        }
    }
    if (caret_shown()) {
        const int32_t x = static_cast<int32_t>(std::min<int64_t>(int64_t{box.left} + editor_.CaretX(), INT32_MAX - 1));
        canvas.Fill(Intersect(Rect{x, box.top, x + 1, box.bottom}, box), colour);
    }
}

}  // namespace mirt
