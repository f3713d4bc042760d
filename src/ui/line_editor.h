#pragma once
// LineEditor: the model of a single-line text field (the text-entry box over the game
// picture, the file-name field of the save-file chooser). It holds a CP932 text with a
// caret and a selection, keeps the field's limits, carries an input-method composition
// that is shown at the caret without being part of the text, and does what the editing
// keys and the mouse do in a single-line edit control. It draws nothing and knows no
// window: it measures text with the function it is given and reaches the clipboard
// through the two functions it is given.
//
// Positions are byte offsets into the text and always lie on character boundaries: a
// double-byte character is never split, by an edit, a limit or a cut.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mirt {

// The byte limit of an edit field's text.
inline constexpr size_t kEditTextByteLimit = 32767;
// No width limit: the text may grow past the field's right edge.
inline constexpr int32_t kNoWidthLimit = -1;

// Virtual-key codes the editor and the key routing know.
inline constexpr int32_t kKeyBackspace = 8;
inline constexpr int32_t kKeySpace = 32;
inline constexpr int32_t kKeyEnd = 35;
inline constexpr int32_t kKeyHome = 36;
inline constexpr int32_t kKeyLeft = 37;
inline constexpr int32_t kKeyUp = 38;
inline constexpr int32_t kKeyRight = 39;
inline constexpr int32_t kKeyDown = 40;
inline constexpr int32_t kKeyDelete = 46;
inline constexpr int32_t kKeyA = 65;
inline constexpr int32_t kKeyC = 67;
inline constexpr int32_t kKeyV = 86;
inline constexpr int32_t kKeyX = 88;
inline constexpr int32_t kKeyNumpad0 = 96;
inline constexpr int32_t kKeyNumpad9 = 105;

struct LineEditorLimits {
    size_t max_bytes = kEditTextByteLimit;
    // Pixels: a typed or pasted character that would make the text wider than this is
    // refused (the field does not scroll). kNoWidthLimit for none.
    int32_t max_width = kNoWidthLimit;
};

// The width in pixels of a CP932 text on one line. The editor measures one character at
// a time and adds the widths, as the engine's fonts lay text out (sum of the advances).
using TextMeasure = std::function<int32_t(std::string_view cp932)>;

// The clipboard as CP932 text: `get` gives what may be pasted (characters CP932 cannot
// hold already left out), `set` stores a copy.
struct EditClipboard {
    std::function<std::string()> get;
    std::function<void(std::string_view)> set;
};

// What a field does with a key message while it has the keyboard: the editing keys
// (Backspace, Space, Delete, the numpad digits and the arrows) stay in the field; every
// other key is also handed to the window beneath, except the decide key, so that the
// game still sees Ctrl (skip) or Escape; keys pressed with Alt only go to the window.
struct KeyRouting {
    bool field_handles = true;
    bool window_gets = false;
};
KeyRouting RouteFieldKey(int32_t key_code, bool alt_key_message, int32_t decide_key);

// One piece of the text as a field shows it, left to right.
enum class EditRunKind { kText, kSelected, kComposition };
struct EditRun {
    EditRunKind kind = EditRunKind::kText;
    std::string text;  // CP932
};

class LineEditor {
public:
    explicit LineEditor(LineEditorLimits limits = {}, TextMeasure measure = {});

    const std::string& text() const { return text_; }
    const LineEditorLimits& limits() const { return limits_; }
    size_t caret() const { return caret_; }
    size_t anchor() const { return anchor_; }
    size_t selection_start() const { return caret_ < anchor_ ? caret_ : anchor_; }
    size_t selection_end() const { return caret_ < anchor_ ? anchor_ : caret_; }
    bool has_selection() const { return caret_ != anchor_; }
    std::string SelectedText() const;

    // --- Whole text --------------------------------------------------------------------
    // Replaces the text, cut to the byte limit at a whole character (up to a zero byte);
    // the width limit does not apply. Caret and selection go to the start.
    void SetText(std::string_view cp932);

    // --- Typing ------------------------------------------------------------------------
    // Types one character (1 or 2 bytes) over the selection. Refused (false, nothing
    // changed) when it is not one whole character, is a control character, or the text
    // would pass the byte or the width limit.
    bool TypeChar(std::string_view character);
    // Types the characters of a text in order over the selection, up to the first line
    // break; control characters are left out, and typing stops at the first character
    // that does not fit. Returns the number of characters typed. An empty text changes
    // nothing.
    size_t TypeText(std::string_view cp932);

    // --- Composition (input method) ------------------------------------------------------
    // The text being composed, shown at the caret and not part of the text; `caret` is a
    // byte offset inside it (moved back to a character boundary). An empty text ends the
    // composition.
    void SetComposition(std::string_view cp932, size_t caret);
    void EndComposition() { SetComposition({}, 0); }
    bool composing() const { return !composition_.empty(); }
    const std::string& composition() const { return composition_; }
    size_t composition_caret() const { return composition_caret_; }

    // --- Keys and mouse ------------------------------------------------------------------
    // The editing keys: Left/Up, Right/Down (with Shift: extend the selection), Home and
    // End (likewise), Backspace, Delete, Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V. True when the
    // text, the caret or the selection changed; other keys change nothing.
    bool ApplyKey(int32_t key_code, bool shift, bool ctrl, const EditClipboard* clipboard = nullptr);
    // A press of the left button at x pixels from the field's left edge: the caret goes to
    // the nearest character boundary (with `extend` the selection grows to it); a double
    // click selects the word there (a run of non-blanks, or of blanks).
    void PressAt(int32_t x, bool extend, bool double_click);
    // A move with the button held: the selection runs from where the press left it to
    // the nearest boundary at x.
    void DragTo(int32_t x);

    // --- Selection and caret -------------------------------------------------------------
    void SelectAll();
    // Selects from `anchor` to `caret`, both moved back to character boundaries.
    void Select(size_t anchor, size_t caret);
    // Collapses the selection to the position.
    void CollapseTo(size_t position) { Select(position, position); }

    // --- Measuring ------------------------------------------------------------------------
    int32_t TextWidth() const { return Width(text_); }
    int32_t Width(std::string_view cp932) const;
    // Width of the text before byte offset `position`.
    int32_t WidthBefore(size_t position) const;
    // The character boundary nearest to x pixels from the left edge.
    size_t PositionAtX(int32_t x) const;
    // The start of the character that x pixels from the left edge lies on (the last
    // character beyond the text's end, 0 for an empty text).
    size_t CharacterAtX(int32_t x) const;
    // Where the caret stands in pixels, the composition (up to its own caret) included.
    int32_t CaretX() const;

    // The pieces shown, left to right: the text with the selection marked and the
    // composition at the caret (the selection is not shown while composing).
    std::vector<EditRun> Runs() const;

    // The character boundaries of the text: the boundary at or before `position`, the one
    // before it and the one after it.
    size_t BoundaryAtOrBefore(size_t position) const;
    size_t PreviousBoundary(size_t position) const;
    size_t NextBoundary(size_t position) const;

private:
    bool Fits(size_t start, size_t end, std::string_view inserted) const;
    void Replace(size_t start, size_t end, std::string_view inserted);
    void DeleteSelection();
    void Copy(const EditClipboard* clipboard) const;
    size_t WordStart(size_t position) const;
    size_t WordEnd(size_t position) const;

    LineEditorLimits limits_;
    TextMeasure measure_;
    std::string text_;
    size_t caret_ = 0;
    size_t anchor_ = 0;
    std::string composition_;
    size_t composition_caret_ = 0;
};

// The first character of a CP932 text (1 or 2 bytes; empty for an empty text).
std::string_view FirstCharacter(std::string_view cp932);

}  // namespace mirt
