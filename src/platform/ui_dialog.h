#pragma once
// Modal dialogs: a template (caption, size and controls in dialog units) and a procedure
// that holds the dialog's logic. The prompts show the template, keep the controls' states
// (check marks, trackbar positions), and call the procedure as the player works the
// controls; the procedure reads and changes the states through DialogHost and ends the
// dialog with a code.
//
// A dialog has a window object of its own (DialogHost::window) while it is open:
// messages posted to it (a mixer's change notification, say) reach the procedure's
// OnMessage on the window thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_handle.h"

namespace mirt::platform {

// Button ids every dialog knows.
constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;

enum class DialogControlKind {
    kLabel,     // static text
    kButton,    // push button
    kRadio,     // radio button; a group runs from a control with group_start to the next
    kCheck,     // check box
    kTrackbar,  // horizontal trackbar
};

struct DialogControl {
    DialogControlKind kind = DialogControlKind::kLabel;
    int id = 0;  // -1 for labels nobody addresses
    std::string text_cp932;
    int x = 0;  // dialog units
    int y = 0;
    int width = 0;
    int height = 0;
    bool group_start = false;  // first radio button of a group
    // Labels: text aligned right inside the control's rectangle.
    bool align_right = false;
};

struct DialogTemplate {
    int resource_id = 0;  // for records and tests
    std::string caption_cp932;
    int width = 0;  // dialog units
    int height = 0;
    std::vector<DialogControl> controls;
    // Focus order of Tab (control ids); empty: template order of the focusable controls.
    std::vector<int> tab_order;
    int default_button = kDialogOk;    // pressed by Return (0: none)
    int cancel_button = kDialogCancel; // pressed by Escape (0: Escape closes like the close box)

    const DialogControl* Find(int id) const;
};

// A trackbar's state.
struct TrackbarState {
    int minimum = 0;
    int maximum = 100;
    int position = 0;
    int page = 10;
    int tick_frequency = 0;  // 0: no tick marks
};

// What a procedure sees of the open dialog.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    virtual bool Checked(int id) const = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual TrackbarState Trackbar(int id) const = 0;
    // Range, page and ticks; the position is kept inside the range.
    virtual void SetTrackbarRange(int id, int minimum, int maximum, int page, int tick_frequency) = 0;
    virtual void SetTrackbarPosition(int id, int position) = 0;
    // The dialog's window object (kNoWindow when the prompts have none).
    virtual WindowHandle window() const = 0;
    // Ends the dialog with the code once the procedure returns.
    virtual void End(int code) = 0;
};

class DialogProcedure {
public:
    virtual ~DialogProcedure() = default;
    // The dialog opens (the controls exist, nothing is shown yet).
    virtual void OnInit(DialogHost& host) = 0;
    // A button was pressed, or a radio button or check box clicked (its state already
    // changed); Return and Escape press their buttons.
    virtual void OnCommand(DialogHost& host, int id) = 0;
    // A trackbar's position changed by the player (keys, clicks, drags).
    virtual void OnTrackbar(DialogHost& host, int id) { (void)host; (void)id; }
    // A message posted to the dialog's window.
    virtual void OnMessage(DialogHost& host, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
        (void)host; (void)msg; (void)wparam; (void)lparam;
    }
    // The close box (and Escape without a cancel button). Must end the dialog.
    virtual void OnClose(DialogHost& host) = 0;
    // The dialog has ended, whatever ended it (after the last other call).
    virtual void OnEnd(DialogHost& host) { (void)host; }
};

// What a test's player does in a dialog, step by step. kClick works a control as a
// player would (a radio button checks itself and unchecks its group, a check box
// toggles, a button presses); kTrackbar moves a trackbar to a position; kMessage posts a
// message to the dialog; kClose presses the close box. A script that runs out presses the
// cancel button (or the close box).
struct DialogStep {
    enum class Kind { kClick, kTrackbar, kMessage, kClose } kind = Kind::kClick;
    int control_id = 0;
    int position = 0;
    uint32_t msg = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

// The states of every radio button, check box and trackbar of a dialog.
struct DialogControlStates {
    std::vector<std::pair<int, bool>> checks;
    std::vector<std::pair<int, TrackbarState>> trackbars;
    bool Checked(int id) const;
    TrackbarState Trackbar(int id) const;
};

// The states of an open dialog's controls with the rules the controls follow; the
// DialogHost the prompts hand to a procedure. Used on one thread at a time.
class DialogModel : public DialogHost {
public:
    explicit DialogModel(const DialogTemplate& dialog);

    bool Checked(int id) const override;
    void SetChecked(int id, bool checked) override;
    TrackbarState Trackbar(int id) const override;
    void SetTrackbarRange(int id, int minimum, int maximum, int page, int tick_frequency) override;
    void SetTrackbarPosition(int id, int position) override;
    WindowHandle window() const override { return window_; }
    void End(int code) override;

    // The player clicks a control: a radio button checks itself and unchecks the rest of
    // its group, a check box toggles; then the procedure hears of it (OnCommand). Labels,
    // trackbars and unknown ids do nothing.
    void Click(DialogProcedure& procedure, int id);
    // The player moves a trackbar: the position is kept in range; OnTrackbar when it moved.
    void MoveTrackbar(DialogProcedure& procedure, int id, int position);
    // The player presses the close box.
    void Close(DialogProcedure& procedure);
    // Escape: the cancel button when there is one, else the close box.
    void Escape(DialogProcedure& procedure);

    bool ended() const { return ended_; }
    int end_code() const { return end_code_; }
    void set_window(WindowHandle window) { window_ = window; }
    // Grows with every state change (a view draws itself again when it moved).
    uint64_t revision() const { return revision_; }
    DialogControlStates States() const;
    const DialogTemplate& dialog_template() const { return template_; }

private:
    DialogTemplate template_;
    std::vector<std::pair<int, bool>> checks_;
    std::vector<std::pair<int, TrackbarState>> trackbars_;
    WindowHandle window_ = kNoWindow;
    bool ended_ = false;
    int end_code_ = 0;
    uint64_t revision_ = 0;
};

// Runs a scripted player's steps against a dialog (the scripted prompts and tests); then
// OnEnd. Returns the end code.
int RunDialogSteps(DialogModel& model, DialogProcedure& procedure, const std::vector<DialogStep>& steps);

}  // namespace mirt::platform
