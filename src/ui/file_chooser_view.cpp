/*
 * Runs the save-file chooser as a modal element on the game window's overlay, from its layout to
 * the chosen path. RunFileChooser builds the view, Open puts it on the overlay, and the modal loop
 * runs until done_ is set. Input changes the focus, selection, scroll positions or edit field;
 * Changed then brings the caret into sight, invalidates the overlay and flushes it. Folder
 * contents and the verdict on a typed name come from the model, and Accept turns each verdict into
 * an action. chosen_ is set only together with done_, so done_ alone means that nothing was
 * chosen.
 */
#include "ui/file_chooser_view.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/game_window.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "ui/canvas.h"
#include "ui/message_box_view.h"
#include "ui/text_layout.h"
#include "ui/ui_font.h"
#include "ui/ui_style.h"
#include "ui/widgets.h"

namespace mirt::ui {

namespace {

constexpr int kMargin = 8;
constexpr int kRowHeight = 20;
constexpr int kFieldHeight = 22;
constexpr uint32_t kDoubleClickMs = 500;
constexpr uint32_t kListBorder = 0x7A7A7A;
// Marks the selected row and the selected text of the name field alike while their part lacks the
// focus.
constexpr uint32_t kUnfocusedSelection = 0xD9D9D9;
constexpr uint32_t kFolderColour = 0xE8C65A;
constexpr uint32_t kFolderEdge = 0xB8962A;
constexpr int kFrameWidthMax = 480;
constexpr int kFrameHeightMax = 340;

// The literal is split before the C because a hex escape takes in every hex digit that follows it:
// unsplit, \x83C would be read as one escape. The same goes for each split before a B below.
constexpr char kNameLabel[] = "\x83t\x83\x40\x83" "C\x83\x8B\x96\xBC:";  // ファイル名:
constexpr char kCancelLabel[] = "\x83L\x83\x83\x83\x93\x83Z\x83\x8B";    // キャンセル
constexpr char kOverwriteText[] =  // 「%s」は既にあります。上書きしますか？
    "\x81u%s\x81v\x82\xCD\x8A\xF9\x82\xC9\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81" "B\x8F\xE3\x8F\x91\x82\xAB\x82\xB5\x82\xDC"
    "\x82\xB7\x82\xA9\x81H";
constexpr char kMissingFolderText[] =  // 「%s」というフォルダはありません。
    "\x81u%s\x81v\x82\xC6\x82\xA2\x82\xA4\x83t\x83H\x83\x8B\x83_\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";
constexpr char kInvalidNameText[] =  // このファイル名は使えません。
    "\x82\xB1\x82\xCC\x83t\x83\x40\x83" "C\x83\x8B\x96\xBC\x82\xCD\x8Eg\x82\xA6\x82\xDC\x82\xB9\x82\xF1\x81" "B";

// A text with one "%s" filled in (the subject may hold any bytes, '%' included).
std::string Filled(const char* pattern, const std::string& subject) {
    std::string out(pattern);
    // Only the first %s of the pattern is replaced, and the result is not searched again, so a %s
    // inside the subject stays as it is. The search cannot hit half of a double-byte character,
    // since '%' is no CP932 trail byte.
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, subject);
    return out;
}

// x, y is the top left of a space 14 wide. The outline is drawn after the fill, which would
// otherwise cover it.
void DrawFolderMark(Canvas& canvas, int x, int y) {
    canvas.Fill(Rect{x, y + 1, x + 6, y + 3}, kFolderEdge);
    canvas.Fill(Rect{x, y + 3, x + 14, y + 12}, kFolderColour);
    canvas.Frame(Rect{x, y + 3, x + 14, y + 12}, kFolderEdge);
}

// The sheet is 10 wide and set in by 2, which centres it in the same 14 pixels that a folder mark
// takes.
void DrawFileMark(Canvas& canvas, int x, int y) {
    canvas.Fill(Rect{x + 2, y, x + 12, y + 13}, kFieldColour);
    canvas.Frame(Rect{x + 2, y, x + 12, y + 13}, kBorderColour);
}

}  // namespace

FileChooserView::FileChooserView(platform::WindowHandle window, const platform::SaveFileRequest& request, int width,
                                 int height)
    : window_(window), title_(request.title_cp932), model_(request), field_(LineEditorLimits{}, UiFont::Get()) {
    // The frame shrinks with the window down to 200 by 180 and is capped at 480 by 340. The
    // minimum wins over the window: one 200 wide still gets a frame 200 wide, without margins.
    const int frame_width = std::min(kFrameWidthMax, std::max(200, width - 2 * kMargin - kShadowSize));
    const int frame_height = std::min(kFrameHeightMax, std::max(180, height - 2 * kMargin - kShadowSize));
    frame_ = CentredRect(frame_width, frame_height, width - kShadowSize, height - kShadowSize);
    const Rect body = FrameBody(frame_, true);
    location_ = Rect{body.left + kMargin, body.top + 6, body.right - kMargin, body.top + 6 + kRowHeight};
    // The layout goes from the bottom up: buttons, then the name field above them, and the list
    // takes what is left under the location line. Extra height therefore goes to the list alone.
    const int buttons_top = body.bottom - kMargin - kButtonHeight;
    const int name_top = buttons_top - kMargin - kFieldHeight;
    list_ = Rect{body.left + kMargin, location_.bottom + 4, body.right - kMargin, name_top - 6};
    const int label_width = UiFont::Get().Measure(kNameLabel) + 6;
    name_label_ = Rect{body.left + kMargin, name_top, body.left + kMargin + label_width, name_top + kFieldHeight};
    name_box_ = Rect{name_label_.right, name_top, body.right - kMargin, name_top + kFieldHeight};
    cancel_ = Rect{body.right - kMargin - kButtonWidth, buttons_top, body.right - kMargin, buttons_top + kButtonHeight};
    ok_ = Rect{cancel_.left - 8 - kButtonWidth, buttons_top, cancel_.left - 8, buttons_top + kButtonHeight};
    SetName(CleanText(request.file_name_cp932));
}

// A null overlay_ means that text input was never started here. Text input that was already on
// before Open is left running for its earlier user.
FileChooserView::~FileChooserView() {
    if (overlay_ != nullptr && !had_text_input_) platform::StopGameWindowTextInput(window_);
}

void FileChooserView::Open(Overlay* overlay) {
    overlay_ = overlay;
    // Must be read before Changed, which starts text input for the name field and would make the
    // answer true every time.
    had_text_input_ = platform::IsGameWindowTextInputActive(window_);
    if (overlay_ != nullptr) overlay_->Add(this, NextModalLayer(window_));
    Changed();
}

Rect FileChooserView::Bounds() const { return WithShadow(frame_); }

// The 2 pixels taken off are the list's top and bottom border lines: a list 200 high shows 198 /
// 20 = 9 whole rows. At least 1 is returned, so that paging and scrolling still move in a very low
// list.
int FileChooserView::VisibleRows() const { return std::max(1, (list_.bottom - list_.top - 2) / kRowHeight); }

// Gives an empty rectangle for an entry scrolled out of sight; Draw relies on this to end its
// loop.
Rect FileChooserView::RowRect(size_t entry) const {
    const int row = static_cast<int>(entry) - first_row_;
    if (row < 0 || row >= VisibleRows()) return Rect{};
    const int top = list_.top + 1 + row * kRowHeight;
    return Rect{list_.left + 1, top, list_.right - 1, top + kRowHeight};
}

int FileChooserView::RowAt(int x, int y) const {
    if (!Inside(list_, x, y)) return -1;
    // Integer division rounds toward zero, so a click on the top border line (-1 / 20 = 0) counts
    // as the first row shown.
    const int row = (y - list_.top - 1) / kRowHeight + first_row_;
    return row >= 0 && static_cast<size_t>(row) < model_.entries().size() ? row : -1;
}

Rect FileChooserView::NameInner() const {
    return Rect{name_box_.left + 4, name_box_.top, name_box_.right - 4, name_box_.bottom};
}

// Puts the caret behind the last byte. Nothing is redrawn or scrolled here; that waits for the
// next Changed.
void FileChooserView::SetName(const std::string& cp932) {
    field_.editor().SetText(cp932);
    field_.editor().CollapseTo(field_.editor().text().size());
}

// Scrolls by the least amount that shows the caret. With room for 100 pixels and the caret at 130,
// the scroll becomes 30; if the text is then cut to 110 with the caret at its end, the scroll
// drops to 10, so that the field is filled again.
void FileChooserView::FollowCaret() {
    const Rect inner = NameInner();
    const int32_t room = std::max(inner.right - inner.left - 2, 1);
    const int32_t caret = field_.editor().CaretX();
    if (caret - name_scroll_ > room) name_scroll_ = caret - room;
    if (caret < name_scroll_) name_scroll_ = caret;
    // No blank beyond the text's end while some of it lies left of the field.
    name_scroll_ = std::min(name_scroll_, std::max(std::max(field_.editor().TextWidth(), caret) - room, 0));
    name_scroll_ = std::max(name_scroll_, 0);
    if (overlay_ == nullptr) return;
    // Text input runs only while the name field has the focus and the chooser is still open.
    // Calling this again after each change moves the input method's window along with the caret.
    if (focus_ == Part::kName && !done_) {
        const int64_t x = std::clamp<int64_t>(NameTextLeft() + caret, inner.left, inner.right);
        platform::StartGameWindowTextInput(window_, static_cast<int>(x), inner.top + 4, 1, UiFont::Get().cell_height());
    } else if (!had_text_input_) {
        platform::StopGameWindowTextInput(window_);
    }
}

// To be called after any change of state. The caret is followed first because Draw places the text
// by name_scroll_.
void FileChooserView::Changed() {
    FollowCaret();
    if (overlay_ == nullptr) return;
    overlay_->Invalidate(Bounds());
    overlay_->Flush();
}

// Takes any index and clamps it, so callers may step past either end. The list scrolls just far
// enough: with 9 rows shown from 0, selecting 12 makes first_row_ 12 - 9 + 1 = 4. A file's name
// replaces the typed one, while a folder leaves the field alone.
void FileChooserView::Select(int index) {
    const int count = static_cast<int>(model_.entries().size());
    if (count == 0) {
        selected_ = -1;
        return;
    }
    selected_ = std::clamp(index, 0, count - 1);
    if (selected_ < first_row_) first_row_ = selected_;
    if (selected_ >= first_row_ + VisibleRows()) first_row_ = selected_ - VisibleRows() + 1;
    const ChooserEntry& entry = model_.entries()[static_cast<size_t>(selected_)];
    if (!entry.folder) SetName(entry.name_cp932);
}

// Both values are indices into the entries of the folder shown before and mean nothing in the new
// one.
void FileChooserView::OpenedFolder() {
    selected_ = -1;
    first_row_ = 0;
}

void FileChooserView::ActivateSelected() {
    if (selected_ < 0 || static_cast<size_t>(selected_) >= model_.entries().size()) return;
    // A copy, because opening a folder changes the model's entries while this one is in use. If
    // the folder cannot be opened, the list and the selection stay as they are.
    const ChooserEntry entry = model_.entries()[static_cast<size_t>(selected_)];
    if (entry.parent) {
        if (model_.OpenParent()) OpenedFolder();
    } else if (entry.folder) {
        if (model_.OpenFolder(platform::JoinPath(model_.folder(), entry.host_name))) OpenedFolder();
    } else {
        // Accept reads the name from the field, so it has to be put there first.
        SetName(entry.name_cp932);
        Accept();
    }
}

void FileChooserView::Accept() {
    using Outcome = FileChooserModel::Outcome;
    const uint32_t box = platform::kBoxIconExclamation;
    // Kept as a copy so that the second Accept, after the player's yes, is about the same name as
    // the question.
    const std::string name = field_.editor().text();
    switch (model_.Accept(name, false)) {
        case Outcome::kNothing:
            return;
        case Outcome::kChosen:
            chosen_ = true;
            done_ = true;
            return;
        case Outcome::kOpenedFolder:
            OpenedFolder();
            SetName("");
            return;
        case Outcome::kAskOverwrite:
            // A No, or any other outcome of the second Accept, leaves the chooser open with the
            // name still in the field.
            if (RunMessageBox(window_, Filled(kOverwriteText, model_.subject_cp932()), title_, platform::kBoxYesNo | box) ==
                    platform::kAnswerYes &&
                model_.Accept(name, true) == Outcome::kChosen) {
                chosen_ = true;
                done_ = true;
            }
            return;
        case Outcome::kMissingFolder:
            RunMessageBox(window_, Filled(kMissingFolderText, model_.subject_cp932()), title_, platform::kBoxOk | box);
            return;
        case Outcome::kInvalidName:
            RunMessageBox(window_, kInvalidNameText, title_, platform::kBoxOk | box);
            return;
        case Outcome::kTooLong:
            // The path does not fit the caller's buffer: the dialog fails.
            done_ = true;
            return;
    }
}

void FileChooserView::Cancel() { done_ = true; }

bool FileChooserView::OnKey(const platform::UiInput& input) {
    const int vk = input.vk;
    if (vk == platform::kVkEscape) {
        done_ = true;
        return true;
    }
    if (vk == platform::kVkTab) {
        // Three steps forward among four parts are one step back: from the list, (0 + 3) % 4 = 3
        // is Cancel. This relies on Part having exactly these four values, in Tab order.
        const int step = (input.modifiers & platform::kUiShift) ? 3 : 1;
        focus_ = static_cast<Part>((static_cast<int>(focus_) + step) % 4);
        return true;
    }
    switch (focus_) {
        case Part::kList: {
            const int page = VisibleRows();
            switch (vk) {
                // With nothing selected (-1), Up and Down both go to the first entry, and Page
                // Down below goes to the last row of the first page.
                case platform::kVkUp: Select(selected_ < 0 ? 0 : selected_ - 1); break;
                case platform::kVkDown: Select(selected_ + 1); break;
                case platform::kVkPageUp: Select(selected_ - page); break;
                case platform::kVkPageDown: Select(selected_ < 0 ? page - 1 : selected_ + page); break;
                case platform::kVkHome: Select(0); break;
                case platform::kVkEnd: Select(static_cast<int>(model_.entries().size()) - 1); break;
                case platform::kVkReturn: ActivateSelected(); break;
                case platform::kVkBack:
                    if (model_.OpenParent()) OpenedFolder();
                    break;
                default: break;
            }
            return true;
        }
        case Part::kName:
            if (vk == platform::kVkReturn) Accept();
            else field_.KeyDown(vk, (input.modifiers & platform::kUiShift) != 0, (input.modifiers & platform::kUiControl) != 0);
            return true;
        case Part::kOk:
            if (vk == platform::kVkReturn || vk == platform::kVkSpace) Accept();
            return true;
        case Part::kCancel:
            if (vk == platform::kVkReturn || vk == platform::kVkSpace) done_ = true;
            return true;
    }
    return true;
}

bool FileChooserView::OnInput(const platform::UiInput& input) {
    using Kind = platform::UiInput::Kind;
    // Once the chooser is done its result stands, and later input must not change it.
    if (done_) return false;
    switch (input.kind) {
        case Kind::kKeyDown:
            OnKey(input);
            Changed();
            return true;
        case Kind::kText:
            if (focus_ == Part::kName) {
                field_.Type(platform::TypedTextCp932(input.text_utf8));
                Changed();
            }
            return true;
        case Kind::kTextEditing:
            if (focus_ == Part::kName) {
                int32_t caret = 0;
                const std::string composition =
                    platform::CompositionCp932(input.text_utf8, input.edit_start, input.edit_length, &caret);
                field_.Compose(composition, caret);
                Changed();
            }
            return true;
        case Kind::kButtonDown: {
            if (input.button != 1) return true;
            const int row = RowAt(input.x, input.y);
            if (row >= 0) {
                focus_ = Part::kList;
                const uint32_t now = platform::TickCount();
                // A second click counts either by the window system's click count or by the view's
                // own timing: the same row at ticks 1000 and 1400 is 400 ms apart, under the 500
                // allowed. The unsigned subtraction stays right when the tick counter wraps.
                const bool again = input.clicks >= 2 || (row == last_click_row_ && now - last_click_tick_ < kDoubleClickMs);
                Select(row);
                // Forgetting the row after a double click makes a third click start afresh, rather
                // than pair with the second, perhaps on an entry of another folder.
                last_click_row_ = again ? -1 : row;
                last_click_tick_ = now;
                if (again) ActivateSelected();
            } else if (Inside(name_box_, input.x, input.y)) {
                focus_ = Part::kName;
                // Held to half the 32-bit range so that the narrowing cast cannot overflow.
                field_.Press(static_cast<int32_t>(std::clamp<int64_t>(input.x - NameTextLeft(), INT32_MIN / 2, INT32_MAX / 2)),
                             (input.modifiers & platform::kUiShift) != 0, input.clicks >= 2);
            } else if (Inside(ok_, input.x, input.y)) {
                // A press only arms the button. It acts on release, and only if the pointer is
                // still inside, so dragging off it takes the press back.
                pressed_button_ = 1;
            } else if (Inside(cancel_, input.x, input.y)) {
                pressed_button_ = 2;
            }
            Changed();
            return true;
        }
        case Kind::kButtonUp:
            if (input.button == 1 && field_.Release()) Changed();
            if (input.button == 1 && pressed_button_ != 0) {
                const int pressed = pressed_button_;
                // Cleared before Accept, which may run a message box; a redraw meanwhile must not
                // show the button as held down.
                pressed_button_ = 0;
                if (pressed == 1 && Inside(ok_, input.x, input.y)) Accept();
                if (pressed == 2 && Inside(cancel_, input.x, input.y)) done_ = true;
                Changed();
            }
            return false;
        case Kind::kWheel: {
            const int rows = static_cast<int>(model_.entries().size());
            // Three rows a notch, without moving the selection, which may go out of sight. With 12
            // entries and 9 rows, first_row_ stays within 0 to 3.
            first_row_ = std::clamp(first_row_ + (input.wheel > 0 ? -3 : 3), 0, std::max(0, rows - VisibleRows()));
            Changed();
            return true;
        }
        case Kind::kClose:
            return true;
        case Kind::kFocusLost:
            field_.StopDragging();
            return false;
        case Kind::kKeyUp:
            return false;
        case Kind::kMouseMove:
            // Coordinates are made relative to the text's left end, which lies left of the field
            // once it has scrolled, and to the top of the box. A redraw follows only when Drag
            // reports true.
            if (field_.Drag(int64_t{input.x} - NameTextLeft(), int64_t{input.y} - name_box_.top,
                            name_box_.bottom - name_box_.top))
                Changed();
            return true;
    }
    return true;
}

void FileChooserView::Draw(Canvas& canvas) {
    FrameLook look;
    look.caption_cp932 = title_;
    DrawFrame(canvas, frame_, look);
    UiFont& font = UiFont::Get();
    const MeasureFunction measure = font.Measurer();
    canvas.DrawTextIn(location_, ElideText(model_.FolderCp932(), location_.right - location_.left, measure), kTextColour,
                      TextAlign::kLeft);
    // The list.
    canvas.Fill(list_, kFieldColour);
    canvas.Frame(list_, focus_ == Part::kList ? kHighlightColour : kListBorder);
    const std::vector<ChooserEntry>& entries = model_.entries();
    for (size_t i = static_cast<size_t>(first_row_); i < entries.size(); ++i) {
        const Rect row = RowRect(i);
        // An empty rectangle means that this entry and those after it lie below the list.
        if (row.bottom <= row.top) break;
        const bool selected = static_cast<int>(i) == selected_;
        const bool active = selected && focus_ == Part::kList;
        if (selected) canvas.Fill(Rect{row.left + 1, row.top, row.right - 1, row.bottom}, active ? kHighlightColour : kUnfocusedSelection);
        const int mark_y = row.top + (kRowHeight - 13) / 2;
        if (entries[i].folder) DrawFolderMark(canvas, row.left + 4, mark_y);
        else DrawFileMark(canvas, row.left + 4, mark_y);
        const Rect text{row.left + 24, row.top, row.right - 6, row.bottom};
        canvas.DrawTextIn(text, ElideText(entries[i].name_cp932, text.right - text.left, measure),
                          active ? kHighlightTextColour : kTextColour, TextAlign::kLeft);
    }
    // A bar at the right edge tells where the rows shown lie among all of them.
    const int rows = static_cast<int>(entries.size());
    if (rows > VisibleRows()) {
        // The bar maps row numbers onto the track. For a track of 196, 40 entries and rows 10 to
        // 18 shown, it runs from 196 * 10 / 40 = 49 to 196 * 19 / 40 = 93, plus the 2 pixel inset.
        // It is at least 4 pixels high, so that it stays visible in a long list.
        const int track = list_.bottom - list_.top - 4;
        const int top = list_.top + 2 + track * first_row_ / rows;
        const int bottom = list_.top + 2 + track * std::min(rows, first_row_ + VisibleRows()) / rows;
        canvas.Fill(Rect{list_.right - 6, top, list_.right - 2, std::max(bottom, top + 4)}, kBorderColour);
    }
    // The name field.
    canvas.DrawTextIn(name_label_, kNameLabel, kTextColour, TextAlign::kLeft);
    canvas.Fill(name_box_, kFieldColour);
    canvas.Frame(name_box_, focus_ == Part::kName ? kHighlightColour : kListBorder);
    const Rect inner = NameInner();
    const bool typing = focus_ == Part::kName;
    field_.Draw(canvas, inner, NameTextLeft(), inner.top + (inner.bottom - inner.top - font.cell_height()) / 2,
                kTextColour, typing ? kHighlightColour : kUnfocusedSelection, typing ? kHighlightTextColour : kTextColour,
                typing);
    DrawButton(canvas, ok_, "OK", pressed_button_ == 1 ? ButtonState::kPressed : ButtonState::kNormal, true,
               focus_ == Part::kOk);
    DrawButton(canvas, cancel_, kCancelLabel, pressed_button_ == 2 ? ButtonState::kPressed : ButtonState::kNormal,
               false, focus_ == Part::kCancel);
}

// Returns 1 when a path was chosen, 0 when not, and -1 when the window has no overlay; the request
// is written only for 1. The view is a local object, so it must be removed from the overlay before
// it goes out of scope.
int RunFileChooser(platform::WindowHandle window, platform::SaveFileRequest& request) {
    Overlay* overlay = Overlay::For(window);
    if (overlay == nullptr) return -1;
    FileChooserView view(window, request, overlay->width(), overlay->height());
    view.Open(overlay);
    RunModal(window, view);
    overlay->Remove(&view);
    overlay->Flush();
    if (!view.chosen()) return 0;
    request.file_name_cp932 = view.path_cp932();
    return 1;
}

}  // namespace mirt::ui
