/*
 * Shows a dialog template with controls drawn here, either as a framed panel over a game window or
 * filling a window made for it, and runs it until it has an answer. The model holds what the
 * dialog is about (checks, trackbar positions, the result), while the view keeps only focus,
 * hover, press and drag. Input becomes calls on the model, which are given the dialog's procedure,
 * and Changed then redraws. The constructor lays the controls out, Open runs OnInit and joins the
 * overlay, RunModal serves the dialog, OnEnd follows, and the destructor takes the view off the
 * overlay.
 */
#include "ui/dialog_view.h"

#include <algorithm>
#include <atomic>

#include "platform/game_window.h"
#include "platform/keys.h"
#include "platform/present.h"
#include "platform/system_info.h"
#include "platform/window.h"
#include "ui/canvas.h"
#include "ui/text_layout.h"
#include "ui/ui_font.h"
#include "ui/ui_style.h"
#include "ui/widgets.h"

namespace mirt::ui {

namespace {

using platform::DialogControl;
using platform::DialogControlKind;

// Used both by the drawing and, for the thumb sizes below, by the hit tests, which share
// ThumbRect.
constexpr int kMarkSize = 13;  // radio circle and check box
constexpr int kMarkGap = 4;
constexpr int kThumbWidth = 11;
constexpr int kThumbHeightMax = 18;
constexpr int kChannelHeight = 4;
constexpr uint32_t kChannelBorder = 0xD6D6D6;
constexpr uint32_t kThumbColour = 0x007AD9;
constexpr uint32_t kThumbHotColour = 0x171717;
constexpr uint32_t kTickColour = 0xC4C4C4;

// Labels take neither focus nor clicks; every other kind does.
bool Focusable(const DialogControl& c) { return c.kind != DialogControlKind::kLabel; }

// A negative d makes the rectangle larger, which the check box uses for its mark.
Rect Inset(const Rect& r, int d) { return Rect{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

}  // namespace

// Static, so that the size is known before there is a view: the dialog's own window is made with
// it. There the system draws caption and border and the client area is the template alone; over a
// game window both are added here, and the additions have to agree with what FrameBody takes off
// again, as the controls are placed from the body.
void DialogView::FrameSize(const platform::DialogTemplate& dialog, bool own_window, int* width, int* height) {
    const int w = DialogUnitsToPixels(dialog.width);
    const int h = DialogUnitsToPixels(dialog.height);
    *width = own_window ? w : w + 2;
    *height = own_window ? h : h + 2 + kCaptionHeight;
}

DialogView::DialogView(const platform::DialogTemplate& dialog, platform::DialogProcedure& procedure, int width,
                       int height, bool own_window)
    : template_(dialog), procedure_(procedure), model_(template_), own_window_(own_window) {
    int frame_width = 0;
    int frame_height = 0;
    FrameSize(template_, own_window_, &frame_width, &frame_height);
    // Centring in the area less the shadow's size leaves room for the shadow that Bounds adds to
    // the frame.
    frame_ = own_window_ ? Rect{0, 0, frame_width, frame_height}
                         : CentredRect(frame_width, frame_height, width - kShadowSize, height - kShadowSize);
    body_ = own_window_ ? frame_ : FrameBody(frame_, true);
    // Each entry points into the template's list of controls, so that list must not change while
    // the view lives. The rectangles are fixed here once; nothing moves them later.
    for (const DialogControl& definition : template_.controls) {
        const int left = body_.left + DialogUnitsToPixels(definition.x);
        const int top = body_.top + DialogUnitsToPixels(definition.y);
        controls_.push_back(Control{&definition, Rect{left, top, left + DialogUnitsToPixels(definition.width),
                                                top + DialogUnitsToPixels(definition.height)}});
    }
    // An order given by the template is taken as it stands, less the ids that no control has.
    // Without one, the focusable controls follow each other in template order.
    if (!template_.tab_order.empty()) {
        for (const int id : template_.tab_order)
            if (FindControl(id) != nullptr) tab_order_.push_back(id);
    } else {
        for (const Control& c : controls_)
            if (Focusable(*c.definition)) tab_order_.push_back(c.definition->id);
    }
}

DialogView::~DialogView() {
    // The view leaves the overlay first, and the flush shows at once what was beneath it. Both
    // parts are skipped for a view that Open never reached.
    if (overlay_ != nullptr) {
        overlay_->Remove(this);
        overlay_->Flush();
    }
    // The window's message function holds `this`, so the window has to go before the view does.
    if (messages_ != platform::kNoWindow) platform::DestroyWindowObject(messages_);
}

// The order matters: the message window exists and is known to the model before OnInit, so the
// procedure can already hand it out there, and the overlay gets the view only after OnInit, so the
// first picture shows the values set by it. With a null overlay everything works except the
// drawing.
void DialogView::Open(Overlay* overlay) {
    overlay_ = overlay;
    // Messages posted to the dialog (a mixer's change notice) reach its procedure.
    messages_ = platform::CreateWindowObject(
        [this](platform::WindowHandle, uint32_t msg, uintptr_t wparam, intptr_t lparam) -> intptr_t {
            // Creation and destruction messages can arrive while the view is only half set up or
            // being torn down, and after the answer the procedure is to hear nothing more.
            if (msg == platform::kMsgCreate || msg == platform::kMsgDestroy || model_.ended()) return 0;
            procedure_.OnMessage(model_, msg, wparam, lparam);
            Changed();
            return 0;
        });
    model_.set_window(messages_);
    procedure_.OnInit(model_);
    // The first focusable control in tab order that exists; the default button when the
    // order starts elsewhere is still reached by Return.
    focus_ = 0;
    if (overlay_ != nullptr) overlay_->Add(this, NextModalLayer(overlay_->window()));
    Changed();
}

// The first control with the id wins. Null for an unknown id, which callers meet when nothing has
// the focus.
const DialogView::Control* DialogView::FindControl(int id) const {
    for (const Control& c : controls_)
        if (c.definition->id == id) return &c;
    return nullptr;
}

Rect DialogView::ControlRect(int id) const {
    const Control* c = FindControl(id);
    return c != nullptr ? c->rect : Rect{};
}

// 0 when there is nothing to tab to.
int DialogView::focused_id() const { return focus_ < tab_order_.size() ? tab_order_[focus_] : 0; }

Rect DialogView::Bounds() const { return own_window_ ? frame_ : WithShadow(frame_); }

// Notes the model's revision before drawing, so AfterServe does not repeat a redraw already done
// here. Called also for changes the model knows nothing of, such as focus and hover, so it redraws
// without comparing.
void DialogView::Changed() {
    drawn_revision_ = model_.revision();
    if (overlay_ == nullptr) return;
    overlay_->Invalidate(Bounds());
    overlay_->Flush();
}

// Catches changes of the model that came in by some way other than input or a posted message, both
// of which call Changed themselves.
void DialogView::AfterServe() {
    if (model_.revision() != drawn_revision_) Changed();
}

// Ends the dialog the way its close box does. Harmless to repeat, since an answered dialog is left
// as it is.
void DialogView::Cancel() {
    if (!model_.ended()) model_.Close(procedure_);
}

// The ids of the radio buttons that belong together with id, in template order; empty when id is
// unknown or no radio button. A group ends at a control of another kind or at the next
// group_start. With radios A (start), B, C (start), D, asking for D steps back to C and stops
// there, giving C and D; asking for B gives A and B.
std::vector<int> DialogView::RadioGroup(int id) const {
    std::vector<int> group;
    const auto& controls = template_.controls;
    size_t index = 0;
    while (index < controls.size() && controls[index].id != id) ++index;
    if (index == controls.size() || controls[index].kind != DialogControlKind::kRadio) return group;
    size_t first = index;
    while (first > 0 && !controls[first].group_start && controls[first - 1].kind == DialogControlKind::kRadio) --first;
    for (size_t i = first; i < controls.size() && controls[i].kind == DialogControlKind::kRadio; ++i) {
        if (i != first && controls[i].group_start) break;
        group.push_back(controls[i].id);
    }
    return group;
}

void DialogView::MoveFocus(int step) {
    if (tab_order_.empty()) return;
    const size_t count = tab_order_.size();
    // Only the sign of step counts. Going back is done by adding count - 1, as the index is
    // unsigned and must not drop below zero: with 3 entries and focus 0, (0 + 3 + 2) % 3 = 2, the
    // last one.
    focus_ = (focus_ + count + static_cast<size_t>(step < 0 ? count - 1 : 1)) % count;
}

// Labels are passed over, so one that overlaps a control does not take its clicks. Where two
// controls overlap, the earlier one in the template wins; -1 means none.
int DialogView::ControlAt(int x, int y) const {
    for (const Control& c : controls_)
        if (Focusable(*c.definition) && Inside(c.rect, x, y)) return c.definition->id;
    return -1;
}

// The one way by which a mouse release, Space, Return and the arrows of a radio group set off a
// control.
void DialogView::Activate(int id) {
    const Control* c = FindControl(id);
    if (c == nullptr) return;
    if (c->definition->kind == DialogControlKind::kRadio && model_.Checked(id)) {
        // Clicking the checked radio button still tells the procedure.
        procedure_.OnCommand(model_, id);
        return;
    }
    model_.Click(procedure_, id);
}

// Where the thumb stands for the current position, for drawing and for hit tests alike. Its centre
// moves between 7 pixels (half the thumb plus 2) inside either end, which keeps the whole thumb
// within the control.
Rect DialogView::ThumbRect(const Control& control) const {
    const Rect& r = control.rect;
    const platform::TrackbarState state = model_.Trackbar(control.definition->id);
    // 8 pixels less than the control, between 8 and 18: a control 20 high gets a thumb of 12, one
    // 40 high a thumb of 18.
    const int thumb_height = std::min(kThumbHeightMax, std::max(8, r.bottom - r.top - 8));
    const int left = r.left + kThumbWidth / 2 + 2;
    const int right = r.right - kThumbWidth / 2 - 2;
    const int range = state.maximum - state.minimum;
    // With a control from 0 to 214 the centre runs from 7 to 207; position 25 of 0-100 puts it at
    // 7 + 25 * 200 / 100 = 57. The product is taken in 64 bits, so a wide range does not overflow
    // it. An empty range keeps the thumb at the left end.
    const int cx = range > 0 ? left + static_cast<int>(static_cast<int64_t>(state.position - state.minimum) * (right - left) / range)
                             : left;
    return Rect{cx - kThumbWidth / 2, r.top + 2, cx - kThumbWidth / 2 + kThumbWidth, r.top + 2 + thumb_height};
}

// The reverse of ThumbRect: the position whose thumb centre is nearest to x. It has to use the
// same two ends, or the thumb would slip from the pointer during a drag.
int DialogView::TrackbarPositionAt(const Control& control, int x) const {
    const Rect& r = control.rect;
    const platform::TrackbarState state = model_.Trackbar(control.definition->id);
    const int left = r.left + kThumbWidth / 2 + 2;
    const int right = r.right - kThumbWidth / 2 - 2;
    // A control too narrow to move in has one position only; this also keeps the clamp's limits in
    // order and the divisor below above zero.
    if (right <= left) return state.minimum;
    const int64_t range = state.maximum - state.minimum;
    const int64_t offset = std::clamp(x - left, 0, right - left);
    // Adding half the length rounds to the nearest position. With ends 7 and 207 and a range of
    // 0-100, x = 58 is 51 pixels along: (51 * 100 + 100) / 200 = 26, where plain division would
    // give 25.
    return state.minimum + static_cast<int>((offset * range + (right - left) / 2) / (right - left));
}

// Left, Up and Page Up lower the position, their opposites raise it. A key without a meaning here
// returns before the model or the procedure hears of it.
void DialogView::StepTrackbar(int id, int vk) {
    const platform::TrackbarState state = model_.Trackbar(id);
    int position = state.position;
    switch (vk) {
        case platform::kVkLeft:
        case platform::kVkUp: position -= 1; break;
        case platform::kVkRight:
        case platform::kVkDown: position += 1; break;
        case platform::kVkPageUp: position -= state.page; break;
        case platform::kVkPageDown: position += state.page; break;
        case platform::kVkHome: position = state.minimum; break;
        case platform::kVkEnd: position = state.maximum; break;
        default: return;
    }
    model_.MoveTrackbar(procedure_, id, position);
}

// True means that the dialog has taken the input, false that it goes on to the window beneath.
// Once the dialog is answered it takes nothing more.
bool DialogView::OnInput(const platform::UiInput& input) {
    using Kind = platform::UiInput::Kind;
    if (model_.ended()) return false;
    switch (input.kind) {
        case Kind::kKeyDown: {
            const int vk = input.vk;
            const int focused = focused_id();
            const Control* control = FindControl(focused);
            // With no focused control the kind of a label stands in, which no branch below treats
            // specially; Tab, Escape and Return to the default button go on working.
            const DialogControlKind kind = control != nullptr ? control->definition->kind : DialogControlKind::kLabel;
            if (vk == platform::kVkTab) {
                MoveFocus((input.modifiers & platform::kUiShift) ? -1 : 1);
            } else if (vk == platform::kVkEscape) {
                model_.Escape(procedure_);
            } else if (vk == platform::kVkReturn) {
                // A focused button answers Return itself; from any other control Return sets off
                // the default button, and a default of 0 means there is none.
                if (kind == DialogControlKind::kButton) Activate(focused);
                else if (template_.default_button != 0) Activate(template_.default_button);
            } else if (vk == platform::kVkSpace) {
                // Ahead of the trackbar's branch, so Space does nothing on a trackbar. Buttons act
                // on the key going down, unlike the mouse, which acts on release.
                if (kind != DialogControlKind::kTrackbar) Activate(focused);
            } else if (kind == DialogControlKind::kTrackbar) {
                // The trackbar comes before the general arrow keys, so on it the arrows move the
                // thumb and not the focus.
                StepTrackbar(focused, vk);
            } else if (vk == platform::kVkLeft || vk == platform::kVkUp || vk == platform::kVkRight ||
                       vk == platform::kVkDown) {
                const int step = vk == platform::kVkLeft || vk == platform::kVkUp ? -1 : 1;
                const std::vector<int> group = RadioGroup(focused);
                if (group.size() > 1) {
                    // Within a radio group the arrows move and check.
                    const auto at = std::find(group.begin(), group.end(), focused);
                    // The group was built around the focused button, so the search always finds
                    // it.
                    const size_t index = static_cast<size_t>(at - group.begin());
                    // Wraps at both ends without going below zero: in a group of 3, Left on index
                    // 0 gives (0 + 3 + 2) % 3 = 2.
                    const int next = group[(index + group.size() + (step < 0 ? group.size() - 1 : 1)) % group.size()];
                    const auto in_order = std::find(tab_order_.begin(), tab_order_.end(), next);
                    // The focus goes along before Activate, so the procedure is called with the
                    // new button already focused. A button outside the tab order is checked, but
                    // the focus stays where it was.
                    if (in_order != tab_order_.end()) focus_ = static_cast<size_t>(in_order - tab_order_.begin());
                    Activate(next);
                } else {
                    MoveFocus(step);
                }
            }
            // Drawn again after every key, because a focus that moved does not show in the model's
            // revision.
            Changed();
            return true;
        }
        case Kind::kMouseMove: {
            hot_ = ControlAt(input.x, input.y);
            close_hot_ = !own_window_ && Inside(CloseBoxRect(frame_), input.x, input.y);
            // The drag goes on when the pointer has left the control; TrackbarPositionAt limits it
            // to the ends. Taking off drag_offset_ keeps the grabbed point of the thumb under the
            // pointer.
            if (dragging_ >= 0) {
                if (const Control* c = FindControl(dragging_))
                    model_.MoveTrackbar(procedure_, dragging_, TrackbarPositionAt(*c, input.x - drag_offset_));
            }
            Changed();
            return true;
        }
        case Kind::kButtonDown: {
            // Other buttons do nothing in the dialog, but they are taken so that the window
            // beneath does not see the press.
            if (input.button != 1) return true;
            if (!own_window_ && Inside(CloseBoxRect(frame_), input.x, input.y)) {
                // Only remembered here; the dialog closes when the button is released over the box
                // again.
                close_pressed_ = true;
                return true;
            }
            const int id = ControlAt(input.x, input.y);
            // A press on a label or on the bare panel is taken too and leaves the focus alone.
            if (id < 0) return true;
            const auto in_order = std::find(tab_order_.begin(), tab_order_.end(), id);
            if (in_order != tab_order_.end()) focus_ = static_cast<size_t>(in_order - tab_order_.begin());
            const Control* c = FindControl(id);
            if (c->definition->kind == DialogControlKind::kTrackbar) {
                const Rect thumb = ThumbRect(*c);
                if (Inside(thumb, input.x, input.y)) {
                    dragging_ = id;
                    // The distance from the thumb's centre to the pointer. A thumb from 52 to 63
                    // has its centre at 57, so a press at 60 keeps 3, and a move to 61 counts as
                    // 58; without it the thumb would jump as soon as the pointer moved.
                    drag_offset_ = input.x - (thumb.left + thumb.right) / 2;
                } else {
                    // A click beside the thumb pages toward it.
                    const platform::TrackbarState state = model_.Trackbar(id);
                    const int toward = input.x < thumb.left ? -state.page : state.page;
                    model_.MoveTrackbar(procedure_, id, state.position + toward);
                }
            } else {
                // The control acts on release, so a press can be taken back by moving off it
                // before letting go.
                pressed_ = id;
            }
            Changed();
            return true;
        }
        case Kind::kButtonUp: {
            if (input.button == 1) {
                // Each mark of a press is cleared before the call that may reach the procedure, so
                // whatever runs there finds no press still pending. A release anywhere else than
                // where the press began does nothing but clear it.
                if (close_pressed_) {
                    close_pressed_ = false;
                    if (Inside(CloseBoxRect(frame_), input.x, input.y)) model_.Close(procedure_);
                }
                if (pressed_ >= 0) {
                    const int id = pressed_;
                    pressed_ = -1;
                    if (ControlAt(input.x, input.y) == id) Activate(id);
                }
                // Ends a drag wherever the pointer is.
                dragging_ = -1;
                Changed();
            }
            // Releases still reach the window beneath (its held buttons must not stick).
            return false;
        }
        case Kind::kClose:
            // The close box of the dialog's own window; over a game window the close box
            // of the window waits until the dialog is answered.
            if (own_window_) model_.Close(procedure_);
            Changed();
            return true;
        // Like a released mouse button, these must reach the window beneath, which may still count
        // a key as held from before the dialog.
        case Kind::kKeyUp:
        case Kind::kFocusLost:
            return false;
        // Taken without effect, so that turning the wheel or typing does not act on the window
        // under the dialog.
        case Kind::kWheel:
        case Kind::kText:
        case Kind::kTextEditing:
            return true;
    }
    return true;
}

void DialogView::DrawControl(Canvas& canvas, const Control& control) {
    const DialogControl& definition = *control.definition;
    const Rect& r = control.rect;
    const bool focused = focused_id() == definition.id && Focusable(definition);
    UiFont& font = UiFont::Get();
    switch (definition.kind) {
        case DialogControlKind::kLabel: {
            // As many lines as fit the label's height, but at least one, so a label lower than the
            // font's cell still shows its text.
            const std::vector<std::string> lines =
                WrapText(definition.text_cp932, r.right - r.left, std::max(1, (r.bottom - r.top) / font.cell_height()),
                         font.Measurer());
            int y = r.top;
            for (const std::string& line : lines) {
                // Right alignment is worked out line by line, as the wrapped lines differ in
                // width.
                const int x = definition.align_right ? r.right - font.Measure(line) : r.left;
                canvas.DrawText(x, y, line, kTextColour);
                y += font.cell_height();
            }
            break;
        }
        case DialogControlKind::kButton: {
            // A held button looks pressed only while the pointer is over it, which is also when
            // letting go would set it off.
            const ButtonState state = pressed_ == definition.id && hot_ == definition.id ? ButtonState::kPressed
                                      : hot_ == definition.id                    ? ButtonState::kHot
                                                                           : ButtonState::kNormal;
            DrawButton(canvas, r, definition.text_cp932, state, definition.id == template_.default_button, focused);
            break;
        }
        case DialogControlKind::kRadio:
        case DialogControlKind::kCheck: {
            // The mark is centred on the height of the control: in one 19 high it starts 3 pixels
            // down.
            const int mark_top = r.top + (r.bottom - r.top - kMarkSize) / 2;
            const Rect mark{r.left, mark_top, r.left + kMarkSize, mark_top + kMarkSize};
            const bool checked = model_.Checked(definition.id);
            const uint32_t edge = hot_ == definition.id ? kHighlightColour : kTextColour;
            if (definition.kind == DialogControlKind::kRadio) {
                const double cx = (mark.left + mark.right) / 2.0;
                const double cy = (mark.top + mark.bottom) / 2.0;
                canvas.FillDisc(cx, cy, kMarkSize / 2.0, kFieldColour);
                // The middle of the line lies at 6.5 - 0.5 = 6, so the ring covers 5.5 to 6.5 and
                // ends exactly where the disc beneath it does.
                canvas.StrokeCircle(cx, cy, kMarkSize / 2.0 - 0.5, 1.0, edge);
                if (checked) canvas.FillDisc(cx, cy, 3.2, kTextColour);
            } else {
                canvas.Fill(mark, checked ? kHighlightColour : kFieldColour);
                canvas.Frame(mark, checked ? kHighlightColour : edge);
                // The box is enlarged by a pixel on each side, to 15, because the mark takes its
                // size from it: 15 * 0.6 = 9 instead of 7.8.
                if (checked) canvas.DrawCheckMark(Inset(mark, -1), kHighlightTextColour);
            }
            const Rect text{mark.right + kMarkGap, r.top, r.right, r.bottom};
            const std::string shown = ElideText(definition.text_cp932, text.right - text.left, font.Measurer());
            canvas.DrawTextIn(text, shown, kTextColour, TextAlign::kLeft);
            if (focused) {
                // The focus frame goes round the text and not the whole control, one pixel away
                // from it; the width is held to the space left beside the mark.
                const int width = std::min(font.Measure(shown), text.right - text.left);
                const int top = r.top + (r.bottom - r.top - font.cell_height()) / 2;
                canvas.DottedFrame(Rect{text.left - 1, top - 1, text.left + width + 1, top + font.cell_height() + 1},
                                   kTextColour);
            }
            break;
        }
        case DialogControlKind::kTrackbar: {
            const platform::TrackbarState state = model_.Trackbar(definition.id);
            const Rect thumb = ThumbRect(control);
            // The same ends as in ThumbRect, so that a tick stands under the thumb's centre at its
            // value.
            const int left = r.left + kThumbWidth / 2 + 2;
            const int right = r.right - kThumbWidth / 2 - 2;
            const int channel_top = (thumb.top + thumb.bottom) / 2 - kChannelHeight / 2;
            const Rect channel{left - 2, channel_top, right + 2, channel_top + kChannelHeight};
            canvas.Fill(channel, kTrackColour);
            canvas.Frame(channel, kChannelBorder);
            const int range = state.maximum - state.minimum;
            if (state.tick_frequency > 0 && range > 0) {
                // Counted in 64 bits, so the last step past a very large maximum cannot overflow
                // and the loop ends.
                for (int64_t v = state.minimum; v <= state.maximum; v += state.tick_frequency) {
                    const int x = left + static_cast<int>((v - state.minimum) * (right - left) / range);
                    canvas.Fill(Rect{x, thumb.bottom + 2, x + 1, thumb.bottom + 5}, kTickColour);
                }
                // The end of the range always gets a tick, even when the steps miss it: 0-100 in
                // steps of 30 gives 0, 30, 60 and 90, and this adds 100. When a step does land
                // there, the same opaque tick is merely painted twice.
                canvas.Fill(Rect{right, thumb.bottom + 2, right + 1, thumb.bottom + 5}, kTickColour);
            }
            // Stays in the hot colour during a drag even when the pointer has left the control.
            const uint32_t face = dragging_ == definition.id || hot_ == definition.id ? kThumbHotColour : kThumbColour;
            canvas.Fill(thumb, face);
            if (focused) canvas.DottedFrame(Rect{r.left, r.top, r.right, r.bottom}, kTextColour);
            break;
        }
    }
}

void DialogView::Draw(Canvas& canvas) {
    if (own_window_) {
        // The system already draws caption, border and close box around this window, so only the
        // panel is filled.
        canvas.Fill(frame_, kPanelColour);
    } else {
        FrameLook look;
        look.caption_cp932 = template_.caption_cp932;
        look.close_box = true;
        look.close_hot = close_hot_;
        DrawFrame(canvas, frame_, look);
    }
    // In template order, so a later control lies over an earlier one.
    for (const Control& control : controls_) DrawControl(canvas, control);
}

// Blocks until the dialog is answered and gives its result. -1 when the window has no overlay, in
// which case neither OnInit nor OnEnd is called.
int RunDialogInWindow(platform::WindowHandle window, const platform::DialogTemplate& dialog,
                      platform::DialogProcedure& procedure) {
    Overlay* overlay = Overlay::For(window);
    if (overlay == nullptr) return -1;
    DialogView view(dialog, procedure, overlay->width(), overlay->height(), false);
    view.Open(overlay);
    RunModal(window, view);
    // RunModal may come back without an answer; closing the dialog here gives it one before OnEnd
    // and the result are asked for. OnEnd still runs with the view on the overlay, which it leaves
    // only on return.
    if (!view.model().ended()) view.Cancel();
    procedure.OnEnd(view.model());
    return view.result();
}

namespace {

// The window of the dialog that RunDialogInOwnWindow is serving, kNoWindow at other times. Atomic,
// so it can be read from another thread.
std::atomic<platform::WindowHandle> g_own_dialog_window{platform::kNoWindow};

}  // namespace

platform::WindowHandle OwnDialogWindow() { return g_own_dialog_window.load(); }

// Makes a window of the dialog's size, runs the dialog in it and destroys it again. -1 when the
// window cannot be made or has no overlay; the procedure is not called then.
int RunDialogInOwnWindow(const platform::DialogTemplate& dialog, platform::DialogProcedure& procedure) {
    int width = 0;
    int height = 0;
    DialogView::FrameSize(dialog, true, &width, &height);
    platform::GameWindowOptions options;
    options.client_width = width;
    options.client_height = height;
    options.style = platform::kStyleCaption | platform::kStyleSysMenu | platform::kStyleVisible;
    options.title_cp932 = dialog.caption_cp932;
    const platform::DisplayMode desktop = platform::DesktopMode();
    // Centred by the client size: 400 wide on a desktop of 1920 starts at 760. On a desktop
    // smaller than the dialog it starts at 0, so the top-left corner with the caption stays in
    // reach.
    options.x = std::max(0, (desktop.width - width) / 2);
    options.y = std::max(0, (desktop.height - height) / 2);
    // The way from the window's message function to the view. Null until the view exists and again
    // before it goes, and a close request in those times is swallowed. The function refers to this
    // local variable, so the window must be destroyed before the return.
    DialogView* open_view = nullptr;
    const platform::WindowHandle window = platform::CreateGameWindow(
        options, [&](platform::WindowHandle w, uint32_t msg, uintptr_t wparam, intptr_t lparam) -> intptr_t {
            if (msg == platform::kMsgPaint) {
                platform::RepaintWindow(w);
                return 0;
            }
            // A request to close the window (the system asking the program to end, say)
            // is the dialog's close box; the window goes only with the dialog.
            if (msg == platform::kMsgClose) {
                if (open_view != nullptr) open_view->Cancel();
                return 0;
            }
            return platform::DefaultWindowProc(w, msg, wparam, lparam);
        });
    if (window == platform::kNoWindow) return -1;
    // The panel beneath the controls, so the window shows something before its overlay.
    std::vector<uint32_t> panel(static_cast<size_t>(width) * height, kPanelColour);
    platform::PresentToWindow(window, platform::PresentImage{panel.data(), width, height}, nullptr);
    platform::ShowGameWindow(window, true);
    int result = -1;
    if (Overlay* overlay = Overlay::For(window)) {
        DialogView view(dialog, procedure, width, height, true);
        open_view = &view;
        view.Open(overlay);
        // Set only after Open, so during OnInit OwnDialogWindow still gives kNoWindow, and taken
        // back as soon as the modal loop ends.
        g_own_dialog_window.store(window);
        RunModal(window, view);
        g_own_dialog_window.store(platform::kNoWindow);
        if (!view.model().ended()) view.Cancel();
        procedure.OnEnd(view.model());
        result = view.result();
        // Cleared before the view is destroyed at the end of this block, as messages can still
        // arrive during that and while the window is destroyed.
        open_view = nullptr;
    }
    // Only now, with the view gone: its destructor still uses the overlay of this window.
    platform::DestroyWindowObject(window);
    return result;
}

}  // namespace mirt::ui
