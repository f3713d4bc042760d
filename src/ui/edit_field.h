#pragma once
// EditField: a LineEditor as a field on the screen shows and works it, shared by the
// text-entry box over the game picture and the save-file chooser's name field. It routes
// what the player does into the editor (typed characters, which end a composition; the
// input method's composition; the editing keys with the clipboard; a press, a drag and a
// release of the left button) and draws the text with its selection, the composition
// underlined and the caret. Positions it takes and draws at are relative to the left end
// of the text, which may lie left of the field when the field scrolls.
#include <cstdint>
#include <string_view>

#include "graphics/images/surface.h"
#include "ui/line_editor.h"

namespace mirt::ui {

class Canvas;
class UiFont;

class EditField {
public:
    // The font measures and draws the text; it must outlive the field.
    EditField(LineEditorLimits limits, UiFont& font);
    EditField(const EditField&) = delete;
    EditField& operator=(const EditField&) = delete;

    LineEditor& editor() { return editor_; }
    const LineEditor& editor() const { return editor_; }

    // Typed CP932 characters (one or more, as the input method commits them): each ends the
    // composition it came from and is typed over the selection; one that does not fit is
    // refused alone. True when something changed.
    bool Type(std::string_view cp932);
    // The composition now (CP932, caret a byte offset into it; empty ends it).
    void Compose(std::string_view cp932, int32_t caret);
    // A key pressed while the field has the keyboard; true when the field changed.
    bool KeyDown(int32_t key_code, bool shift, bool ctrl);
    // The left button at x pixels from the text's left end: pressed (Shift extends the
    // selection, the second press of a double click selects a word), moved while held
    // (the selection follows over the text only: never past its end, nor below the field
    // of `height` pixels, y from its top), released. True when the field changed.
    bool Press(int32_t x, bool shift, bool double_click);
    bool Drag(int64_t x, int64_t y, int32_t height);
    bool Release();
    bool dragging() const { return dragging_; }
    // Stops any drag (the field lost the keyboard).
    void StopDragging() { dragging_ = false; }

    // Draws the text with its top-left at (left, top), clipped to `clip`: the selection on
    // `highlight` (its text in `selected_colour`), the composition underlined, and the caret
    // when `caret` is set.
    void Draw(Canvas& canvas, const Rect& clip, int64_t left, int32_t top, uint32_t colour, uint32_t highlight,
              uint32_t selected_colour, bool caret) const;

private:
    UiFont* font_;
    LineEditor editor_;
    EditClipboard clipboard_;
    bool dragging_ = false;
};

}  // namespace mirt::ui
