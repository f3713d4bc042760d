/*
 * Edits one line of CP932 text held as bytes, with a caret and an anchor whose span is the
 * selection. Character boundaries are found by walking from the start of the text, since a trail
 * byte read alone can look like a lead byte or an ASCII letter. Typing and pasting go through
 * TypeChar, which asks Fits about the limits and then edits with Replace. Keys and mouse mostly
 * move the caret and the anchor, and Runs cuts the result into pieces for drawing, with the
 * composition kept in a string of its own.
 */
#include "ui/line_editor.h"

#include <algorithm>

#include "platform/text.h"

namespace mirt {
namespace {

bool IsControlByte(uint8_t b) { return b < 0x20 || b == 0x7F; }

// The range overlaps ASCII letters and lead bytes, so this test means something only for the byte
// right after a lead byte.
bool IsTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Blanks separate the words a double click selects: the ASCII space, the tab and the
// ideographic space.
bool IsBlank(std::string_view ch) {
    return ch == " " || ch == "\t" || ch == "\x81\x40";
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

}  // namespace

std::string_view FirstCharacter(std::string_view cp932) {
    const size_t length = platform::CharLengthCp932(cp932, 0);
    return cp932.substr(0, length);
}

KeyRouting RouteFieldKey(int32_t key_code, bool alt_key_message, int32_t decide_key) {
    if (alt_key_message) return KeyRouting{true, true};
    // Home (36) and End (35) lie outside the arrow range of 37 to 40, so the window gets them too
    // unless one of them is the decide key.
    const bool editing_key = key_code == kKeyBackspace || key_code == kKeySpace || key_code == kKeyDelete ||
                             (key_code >= kKeyNumpad0 && key_code <= kKeyNumpad9) ||
                             (key_code >= kKeyLeft && key_code <= kKeyDown);
    if (editing_key) return KeyRouting{true, false};
    return KeyRouting{true, key_code != decide_key};
}

LineEditor::LineEditor(LineEditorLimits limits, TextMeasure measure)
    : limits_(limits), measure_(std::move(measure)) {}

std::string LineEditor::SelectedText() const {
    return text_.substr(selection_start(), selection_end() - selection_start());
}

int32_t LineEditor::Width(std::string_view cp932) const {
    int64_t width = 0;
    for (size_t i = 0; i < cp932.size();) {
        // A step of at least one byte keeps the loop moving even if the length comes back as 0.
        const size_t length = std::max<size_t>(platform::CharLengthCp932(cp932, i), 1);
        const std::string_view ch = cp932.substr(i, length);
        // Without a measure function a character counts as many pixels as it has bytes, 1 or 2. A
        // negative measure counts as 0, so the sum cannot shrink.
        width += measure_ ? std::max(measure_(ch), 0) : static_cast<int32_t>(length);
        i += length;
    }
    return static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
}

int32_t LineEditor::WidthBefore(size_t position) const {
    return Width(std::string_view(text_).substr(0, std::min(position, text_.size())));
}

// With a double-byte character in bytes 0 and 1, position 1 gives 0 and position 2 gives 2. A
// position past the end gives the text's size.
size_t LineEditor::BoundaryAtOrBefore(size_t position) const {
    position = std::min(position, text_.size());
    size_t boundary = 0;
    while (boundary < position) {
        const size_t next = boundary + std::max<size_t>(platform::CharLengthCp932(text_, boundary), 1);
        if (next > position) break;
        boundary = next;
    }
    return boundary;
}

// `previous` stays one character behind `boundary`, so it ends on the last character start before
// the position. Position 0 gives 0, and a position inside a character gives that character's
// start.
size_t LineEditor::PreviousBoundary(size_t position) const {
    position = std::min(position, text_.size());
    size_t boundary = 0;
    size_t previous = 0;
    while (boundary < position) {
        previous = boundary;
        boundary += std::max<size_t>(platform::CharLengthCp932(text_, boundary), 1);
    }
    return previous;
}

size_t LineEditor::NextBoundary(size_t position) const {
    // Rounding down first makes a position inside a character step over that same character: with
    // a double-byte one in bytes 0 and 1, position 1 gives 2.
    position = BoundaryAtOrBefore(position);
    if (position >= text_.size()) return text_.size();
    return position + std::max<size_t>(platform::CharLengthCp932(text_, position), 1);
}

size_t LineEditor::PositionAtX(int32_t x) const {
    int64_t left = 0;
    for (size_t i = 0; i < text_.size();) {
        const size_t length = std::max<size_t>(platform::CharLengthCp932(text_, i), 1);
        const int32_t width = Width(std::string_view(text_).substr(i, length));
        // The middle of a character decides the side. With two characters 10 pixels wide, x = 4
        // gives the first one's start, x = 5 to 14 the boundary between them, and x = 15 the end.
        if (x < left + width / 2) return i;
        left += width;
        i += length;
    }
    return text_.size();
}

size_t LineEditor::CharacterAtX(int32_t x) const {
    int64_t left = 0;
    size_t last = 0;
    for (size_t i = 0; i < text_.size();) {
        const size_t length = std::max<size_t>(platform::CharLengthCp932(text_, i), 1);
        left += Width(std::string_view(text_).substr(i, length));
        // Here the whole width counts, not the half: with characters 10 pixels wide, x = 7 is
        // still on the first one, while PositionAtX already gives the boundary after it.
        if (x < left) return i;
        last = i;
        i += length;
    }
    return last;
}

int32_t LineEditor::CaretX() const {
    int64_t x = WidthBefore(caret_);
    if (composing()) x += Width(std::string_view(composition_).substr(0, composition_caret_));
    return static_cast<int32_t>(std::min<int64_t>(x, INT32_MAX));
}

void LineEditor::Select(size_t anchor, size_t caret) {
    anchor_ = BoundaryAtOrBefore(anchor);
    caret_ = BoundaryAtOrBefore(caret);
}

void LineEditor::SelectAll() {
    anchor_ = 0;
    caret_ = text_.size();
}

void LineEditor::SetText(std::string_view cp932) {
    const size_t zero = cp932.find('\0');
    if (zero != std::string_view::npos) cp932 = cp932.substr(0, zero);
    size_t kept = 0;
    while (kept < cp932.size()) {
        const size_t length = std::max<size_t>(platform::CharLengthCp932(cp932, kept), 1);
        // Tested before the character is taken, so one that would straddle the limit is left out
        // whole: of two double-byte characters, a limit of 3 bytes keeps one.
        if (kept + length > limits_.max_bytes) break;
        // A lead byte at the very end is half a character: one typed after it would pair
        // with it.
        if (length == 1 && platform::IsLeadByte(static_cast<uint8_t>(cp932[kept]))) break;
        kept += length;
    }
    text_.assign(cp932.substr(0, kept));
    caret_ = 0;
    anchor_ = 0;
}

// The range start to end is about to be replaced, so its bytes and width are given back before the
// new ones count: 10 bytes with 4 selected and 2 typed are judged as 8.
bool LineEditor::Fits(size_t start, size_t end, std::string_view inserted) const {
    const size_t bytes = text_.size() - (end - start) + inserted.size();
    if (bytes > limits_.max_bytes) return false;
    if (limits_.max_width < 0) return true;
    const int64_t width = int64_t{TextWidth()} - Width(std::string_view(text_).substr(start, end - start)) +
                          Width(inserted);
    // A text that SetText made too wide refuses typing until the result is back within the limit.
    // Deletions call Replace directly and are not held up by this.
    return width <= limits_.max_width;
}

// Checks nothing itself: both offsets must be character boundaries with start <= end <= size, and
// the limits are the caller's affair.
void LineEditor::Replace(size_t start, size_t end, std::string_view inserted) {
    text_.replace(start, end - start, inserted);
    caret_ = anchor_ = start + inserted.size();
}

void LineEditor::DeleteSelection() { Replace(selection_start(), selection_end(), {}); }

bool LineEditor::TypeChar(std::string_view character) {
    if (character.empty() || character.size() > 2) return false;
    const uint8_t first = static_cast<uint8_t>(character[0]);
    if (character.size() == 1) {
        // A lone lead byte is refused because it would pair with whatever byte follows it in the
        // text and change how the rest is read.
        if (IsControlByte(first) || platform::IsLeadByte(first)) return false;
    } else if (!platform::IsLeadByte(first) || !IsTrailByte(static_cast<uint8_t>(character[1]))) {
        return false;
    }
    if (!Fits(selection_start(), selection_end(), character)) return false;
    Replace(selection_start(), selection_end(), character);
    return true;
}

size_t LineEditor::TypeText(std::string_view cp932) {
    size_t typed = 0;
    for (size_t i = 0; i < cp932.size();) {
        if (cp932[i] == '\0' || IsLineBreak(cp932[i])) break;
        const size_t length = std::max<size_t>(platform::CharLengthCp932(cp932, i), 1);
        const std::string_view ch = cp932.substr(i, length);
        i += length;
        // Control characters are passed over, while a zero byte or a line break ends the typing:
        // "a", tab, "b", line feed, "c" types "ab" and returns 2.
        if (length == 1 && IsControlByte(static_cast<uint8_t>(ch[0]))) continue;
        // The first character typed replaces the selection and the rest go in at the caret. If
        // even the first is refused, the selection stays as it was.
        if (!TypeChar(ch)) break;
        ++typed;
    }
    return typed;
}

void LineEditor::SetComposition(std::string_view cp932, size_t caret) {
    const size_t zero = cp932.find('\0');
    if (zero != std::string_view::npos) cp932 = cp932.substr(0, zero);
    composition_.assign(cp932);
    // The composition caret on a character boundary of the composition.
    size_t boundary = 0;
    while (boundary < composition_.size()) {
        const size_t next = boundary + std::max<size_t>(platform::CharLengthCp932(composition_, boundary), 1);
        // A caret inside a character moves back to its start, and one past the end of the
        // composition stops at the end.
        if (next > caret) break;
        boundary = next;
    }
    composition_caret_ = boundary;
}

void LineEditor::Copy(const EditClipboard* clipboard) const {
    // With nothing selected the clipboard keeps what it holds.
    if (clipboard != nullptr && clipboard->set && has_selection()) clipboard->set(SelectedText());
}

bool LineEditor::ApplyKey(int32_t key_code, bool shift, bool ctrl, const EditClipboard* clipboard) {
    // The old state is compared at the end, so a key with no effect, such as Left at the start of
    // the text or Ctrl+C, returns false.
    const std::string before_text = text_;
    const size_t before_caret = caret_;
    const size_t before_anchor = anchor_;
    auto move_to = [&](size_t position) {
        caret_ = position;
        if (!shift) anchor_ = position;
    };
    switch (key_code) {
        case kKeyLeft:
        case kKeyUp:
            // Without Shift, an arrow on a selection only drops it at that side and does not step
            // further: with bytes 2 to 5 selected, Left goes to 2 and Right to 5.
            if (!shift && has_selection()) CollapseTo(selection_start());
            else move_to(PreviousBoundary(caret_));
            break;
        case kKeyRight:
        case kKeyDown:
            if (!shift && has_selection()) CollapseTo(selection_end());
            else move_to(NextBoundary(caret_));
            break;
        case kKeyHome:
            move_to(0);
            break;
        case kKeyEnd:
            move_to(text_.size());
            break;
        case kKeyBackspace:
            if (has_selection()) DeleteSelection();
            else if (caret_ > 0) Replace(PreviousBoundary(caret_), caret_, {});
            break;
        case kKeyDelete:
            if (has_selection()) DeleteSelection();
            else if (caret_ < text_.size()) Replace(caret_, NextBoundary(caret_), {});
            break;
        case kKeyA:
            if (ctrl) SelectAll();
            break;
        case kKeyC:
            if (ctrl) Copy(clipboard);
            break;
        case kKeyX:
            if (ctrl && has_selection()) {
                // The copy has to come first, as the deletion empties the selection it reads.
                Copy(clipboard);
                DeleteSelection();
            }
            break;
        case kKeyV:
            if (ctrl && clipboard != nullptr && clipboard->get) TypeText(clipboard->get());
            break;
        default:
            break;
    }
    return text_ != before_text || caret_ != before_caret || anchor_ != before_anchor;
}

size_t LineEditor::WordStart(size_t position) const {
    // The word is the run of characters of the same sort (blank or not) as the one at
    // the position.
    const size_t at = BoundaryAtOrBefore(position);
    // At the end of the text there is no character to look at, which counts as non-blank: in "ab"
    // position 2 gives 0, in "ab " position 3 gives 3.
    const bool blank = at < text_.size() && IsBlank(std::string_view(text_).substr(at, NextBoundary(at) - at));
    size_t start = at;
    while (start > 0) {
        const size_t previous = PreviousBoundary(start);
        if (IsBlank(std::string_view(text_).substr(previous, start - previous)) != blank) break;
        start = previous;
    }
    return start;
}

// In "ab cd" position 0 gives 2, and position 2, the blank, gives 3. At the end of the text there
// is no run to follow, so the size comes back.
size_t LineEditor::WordEnd(size_t position) const {
    const size_t at = BoundaryAtOrBefore(position);
    if (at >= text_.size()) return text_.size();
    const bool blank = IsBlank(std::string_view(text_).substr(at, NextBoundary(at) - at));
    size_t end = at;
    while (end < text_.size()) {
        const size_t next = NextBoundary(end);
        if (IsBlank(std::string_view(text_).substr(end, next - end)) != blank) break;
        end = next;
    }
    return end;
}

void LineEditor::PressAt(int32_t x, bool extend, bool double_click) {
    const size_t position = PositionAtX(x);
    if (double_click) {
        // The character under the pointer is used, not the nearest boundary: on the right half of
        // a word's last letter that boundary already belongs to the blank after it.
        const size_t under = CharacterAtX(x);
        anchor_ = WordStart(under);
        caret_ = WordEnd(under);
        return;
    }
    caret_ = position;
    if (!extend) anchor_ = position;
}

void LineEditor::DragTo(int32_t x) { caret_ = PositionAtX(x); }

std::vector<EditRun> LineEditor::Runs() const {
    std::vector<EditRun> runs;
    auto add = [&](EditRunKind kind, std::string_view piece) {
        if (piece.empty()) return;
        // Neighbouring pieces of one kind are joined, so a text without a selection gives one run,
        // and an empty field gives none.
        if (!runs.empty() && runs.back().kind == kind) runs.back().text.append(piece);
        else runs.push_back(EditRun{kind, std::string(piece)});
    };
    const std::string_view text(text_);
    if (composing()) {
        // With "abcd", the caret at 2 and "x" being composed, the runs are "ab", "x" and "cd".
        add(EditRunKind::kText, text.substr(0, caret_));
        add(EditRunKind::kComposition, composition_);
        add(EditRunKind::kText, text.substr(caret_));
        return runs;
    }
    add(EditRunKind::kText, text.substr(0, selection_start()));
    add(EditRunKind::kSelected, text.substr(selection_start(), selection_end() - selection_start()));
    add(EditRunKind::kText, text.substr(selection_end()));
    return runs;
}

}  // namespace mirt
