#include "ui/text_box.h"

#include <algorithm>

#include "platform/clipboard.h"
#include "platform/game_window.h"
#include "platform/window.h"

namespace mirt {
namespace {

constexpr int32_t kNormalWeight = 400;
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

// A line of `width` pixels (or one column of `height`) in the colour, clipped to the target.
void FillRect(const platform::PixelTarget& target, int32_t x, int32_t y, int32_t width, int32_t height,
              uint32_t colour) {
    const int32_t left = std::max(x, 0);
    const int32_t top = std::max(y, 0);
    const int32_t right = std::min<int64_t>(int64_t{x} + width, target.width);
    const int32_t bottom = std::min<int64_t>(int64_t{y} + height, target.height);
    for (int32_t row = top; row < bottom; ++row) {
        uint32_t* pixels = target.top_row + row * target.row_step;
        for (int32_t column = left; column < right; ++column) pixels[column] = colour;
    }
}

}  // namespace

uint32_t TextBoxHighlightColour(uint32_t text_colour, uint32_t highlight) {
    if (text_colour != highlight) return highlight;
    return text_colour == 0xFF0000 ? 0 : 0xFF0000;
}

TextBox::TextBox(TextBoxSettings settings) : settings_(std::move(settings)) {
    platform::FontDescription description;
    description.height = std::max(settings_.height, 1);
    description.weight = kNormalWeight;
    description.face = settings_.face_cp932;
    font_ = platform::LogicalFont::Create(description);
    const platform::LogicalFont* font = font_.get();
    editor_ = LineEditor(LineEditorLimits{kEditTextByteLimit, std::max(settings_.width, 0)},
                         [font](std::string_view ch) {
                             return font != nullptr ? font->Measure(ch).width : static_cast<int32_t>(ch.size());
                         });
    clipboard_.get = [] { return platform::ClipboardTextCp932(); };
    clipboard_.set = [](std::string_view text) { platform::SetClipboardTextCp932(text); };
    if (settings_.window != platform::kNoWindow)
        platform::SetWindowTimer(settings_.window, kTextBoxBlinkTimer, kCaretBlinkMs);
    TakeKeyboard();
}

TextBox::~TextBox() {
    if (settings_.window != platform::kNoWindow) {
        platform::KillWindowTimer(settings_.window, kTextBoxBlinkTimer);
        if (has_keyboard_) platform::StopGameWindowTextInput(settings_.window);
    }
    has_keyboard_ = false;
    // The picture is shown again without the box.
    if (settings_.changed) settings_.changed();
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
                if (settings_.changed) settings_.changed();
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

void TextBox::Paint(const platform::PixelTarget& screen) const {
    if (screen.top_row == nullptr) return;
    const int32_t left = std::max(settings_.x, 0);
    const int32_t top = std::max(settings_.y, 0);
    const int32_t right = std::min<int64_t>(int64_t{settings_.x} + settings_.width, screen.width);
    const int32_t bottom = std::min<int64_t>(int64_t{settings_.y} + settings_.height, screen.height);
    if (right <= left || bottom <= top) return;
    const platform::PixelTarget box{screen.top_row + top * screen.row_step + left, right - left, bottom - top,
                                    screen.row_step};
    const int32_t ox = settings_.x - left;  // the box's own origin in `box`
    const int32_t oy = settings_.y - top;
    const uint32_t colour = settings_.colour & 0xFFFFFF;

    platform::TextDrawStyle style;
    style.text_colour = colour;
    style.background_colour = TextBoxHighlightColour(colour);
    style.rendering = platform::GlyphRendering::kAntialiased;
    int64_t pen = 0;
    for (const EditRun& run : editor_.Runs()) {
        const int32_t width = editor_.Width(run.text);
        const int32_t at = static_cast<int32_t>(std::clamp<int64_t>(ox + pen, INT32_MIN / 2, INT32_MAX / 2));
        style.opaque = run.kind == EditRunKind::kSelected;
        if (font_ != nullptr) font_->Draw(box, at, oy, run.text, style);
        if (run.kind == EditRunKind::kComposition) {
            const int32_t line = font_ != nullptr ? std::min(font_->ascent() + 1, settings_.height - 1)
                                                  : settings_.height - 1;
            FillRect(box, at, oy + line, width, 1, colour);
        }
        pen += width;
    }
    if (caret_shown()) FillRect(box, ox + editor_.CaretX(), oy, 1, settings_.height, colour);
}

}  // namespace mirt
