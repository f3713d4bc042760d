/*
 * Feeds typed text, compositions, keys and mouse moves to a line editor and paints the runs it
 * reports. Text changes go through the editor; the only state kept here between calls is the drag
 * flag, which a press sets and a drag needs. Measuring and drawing share one font, so positions
 * under the pointer match the characters on screen.
 */
#include "ui/edit_field.h"

#include <algorithm>

#include "platform/clipboard.h"
#include "ui/canvas.h"
#include "ui/ui_font.h"

namespace mirt::ui {
namespace {

// Half the 32-bit range leaves room to add a character width to the result without overflow:
// -3000000000 becomes -1073741824.
int32_t Clamped(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); }

}  // namespace

EditField::EditField(LineEditorLimits limits, UiFont& font)
    // The editor measures one character at a time, as the field draws them.
    : font_(&font), editor_(limits, [f = &font](std::string_view ch) { return f->Measure(ch); }) {
    clipboard_.get = [] { return platform::ClipboardTextCp932(); };
    clipboard_.set = [](std::string_view text) { platform::SetClipboardTextCp932(text); };
}

bool EditField::Type(std::string_view cp932) {
    // Ending a composition counts as a change even if the character that ended it is refused.
    bool changed = editor_.composing();
    while (!cp932.empty()) {
        const std::string_view ch = FirstCharacter(cp932);
        if (ch.empty()) break;
        cp932.remove_prefix(ch.size());
        // A commit ends the composition it came from; what is still composed follows.
        editor_.EndComposition();
        // TypeChar stands left of the || so that it runs for each character; the other way round,
        // typing would stop after the first change.
        changed = editor_.TypeChar(ch) || changed;
    }
    return changed;
}

void EditField::Compose(std::string_view cp932, int32_t caret) {
    // A negative caret becomes 0 first, since the cast would turn it into a huge offset.
    editor_.SetComposition(cp932, static_cast<size_t>(std::max(caret, 0)));
}

bool EditField::KeyDown(int32_t key_code, bool shift, bool ctrl) {
    return editor_.ApplyKey(key_code, shift, ctrl, &clipboard_);
}

bool EditField::Press(int32_t x, bool shift, bool double_click) {
    editor_.PressAt(x, shift, double_click);
    dragging_ = true;
    return true;
}

bool EditField::Drag(int64_t x, int64_t y, int32_t height) {
    // With text 80 pixels wide, x = 80 still moves the selection and 81 does not. Positions left
    // of the text pass.
    if (!dragging_ || x > editor_.TextWidth() || y > height) return false;
    const size_t before = editor_.caret();
    editor_.DragTo(Clamped(x));
    return editor_.caret() != before;
}

bool EditField::Release() {
    const bool was = dragging_;
    dragging_ = false;
    return was;
}

void EditField::Draw(Canvas& canvas, const Rect& clip, int64_t left, int32_t top, uint32_t colour,
                     uint32_t highlight, uint32_t selected_colour, bool caret) const {
    const int64_t cell_bottom = std::min<int64_t>(int64_t{top} + font_->cell_height(), clip.bottom);
    // The bottom row of the cell underlines a composition.
    const int32_t underline = static_cast<int32_t>(cell_bottom) - 1;
    int64_t pen = left;
    for (const EditRun& run : editor_.Runs()) {
        for (size_t i = 0; i < run.text.size();) {
            const std::string_view ch = FirstCharacter(std::string_view(run.text).substr(i));
            // An empty result still advances one byte, so the loop ends.
            i += std::max<size_t>(ch.size(), 1);
            const int32_t width = font_->Measure(ch);
            const int32_t x = Clamped(pen);
            pen += width;
            if (x >= clip.right) break;
            // The pen is already at the character's right edge, so one that straddles the clip's
            // left edge is still drawn.
            if (pen <= clip.left) continue;
            const bool selected = run.kind == EditRunKind::kSelected;
            if (selected)
                canvas.Fill(RectIntersection(Rect{x, top, x + width, static_cast<int32_t>(cell_bottom)}, clip), highlight);
            canvas.DrawCoverage(x, top, font_->Render(ch), selected ? selected_colour : colour, &clip);
            if (run.kind == EditRunKind::kComposition)
                canvas.Fill(RectIntersection(Rect{x, underline, x + width, underline + 1}, clip), colour);
        }
    }
    if (caret) {
        const int32_t x = Clamped(left + editor_.CaretX());
        canvas.Fill(RectIntersection(Rect{x, top, x + 1, static_cast<int32_t>(cell_bottom)}, clip), colour);
    }
}

}  // namespace mirt::ui
