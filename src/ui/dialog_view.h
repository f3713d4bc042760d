#pragma once
// Dialogs drawn by the toolkit from their templates: labels, push buttons, radio buttons,
// check boxes and trackbars at their dialog-unit places (1 unit = 1.75 pixels of the
// toolkit font). A dialog over a game window has a frame with its caption and a close
// box, centred in the window; a dialog of its own (no owner) fills a window made for it,
// whose title is the caption.
//
// Keys: Tab and Shift+Tab move the focus in the template's tab order; the arrows move
// within a radio group (checking the button) or step a trackbar by 1, Page Up and Page
// Down by its page, Home and End to its ends; Space works the focused control; Return
// presses the default button (or the focused push button); Escape presses the cancel
// button, or the close box when there is none. The mouse clicks buttons, radio buttons
// and check boxes when released over them, and drags or pages trackbars.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_dialog.h"
#include "platform/window_handle.h"
#include "ui/modal_loop.h"
#include "ui/overlay.h"

namespace mirt::ui {

class DialogView : public ModalElement, public OverlayItem {
public:
    // `own_window`: the dialog fills a window of its own (no frame or caption drawn).
    DialogView(const platform::DialogTemplate& dialog, platform::DialogProcedure& procedure, int width, int height,
               bool own_window);
    ~DialogView() override;

    // Opens the dialog: its window object for messages, then the procedure's OnInit.
    void Open(Overlay* overlay);
    int result() const { return model_.end_code(); }
    const platform::DialogModel& model() const { return model_; }
    platform::DialogModel& model() { return model_; }
    // Where a control lies in the window (game coordinates).
    Rect ControlRect(int id) const;
    int focused_id() const;
    const Rect& frame() const { return frame_; }

    // The pixel size of a dialog of this template with its frame (own_window: without).
    static void FrameSize(const platform::DialogTemplate& dialog, bool own_window, int* width, int* height);

    Rect Bounds() const override;
    void Draw(Canvas& canvas) override;
    bool OnInput(const platform::UiInput& input) override;
    bool Done() const override { return model_.ended(); }
    void AfterServe() override;
    void Cancel() override;

private:
    struct Control {
        const platform::DialogControl* definition;
        Rect rect;
    };
    void Changed();
    void MoveFocus(int step);
    int ControlAt(int x, int y) const;
    const Control* FindControl(int id) const;
    void Activate(int id);
    void StepTrackbar(int id, int vk);
    int TrackbarPositionAt(const Control& control, int x) const;
    Rect ThumbRect(const Control& control) const;
    void DrawControl(Canvas& canvas, const Control& control);
    // The radio group a control belongs to (its ids, in template order).
    std::vector<int> RadioGroup(int id) const;

    platform::DialogTemplate template_;
    platform::DialogProcedure& procedure_;
    platform::DialogModel model_;
    bool own_window_;
    Rect frame_{};
    Rect body_{};
    std::vector<Control> controls_;
    std::vector<int> tab_order_;
    size_t focus_ = 0;
    int hot_ = -1;      // the control under the pointer
    int pressed_ = -1;  // a button, radio button or check box pressed by the mouse
    int dragging_ = -1; // a trackbar whose thumb is dragged
    int drag_offset_ = 0;
    bool close_hot_ = false;
    bool close_pressed_ = false;
    uint64_t drawn_revision_ = ~uint64_t{0};
    platform::WindowHandle messages_ = platform::kNoWindow;
    Overlay* overlay_ = nullptr;
};

// Shows a dialog over the window (a game window) and returns its end code (window thread).
// -1 when it cannot be shown there.
int RunDialogInWindow(platform::WindowHandle window, const platform::DialogTemplate& dialog,
                      platform::DialogProcedure& procedure);
// Shows a dialog in a window of its own, titled with its caption (window thread). -1 when
// no window can be made.
int RunDialogInOwnWindow(const platform::DialogTemplate& dialog, platform::DialogProcedure& procedure);
// The window of the dialog of its own that is open now (kNoWindow: none), for tests and
// tools that play the player.
platform::WindowHandle OwnDialogWindow();

}  // namespace mirt::ui
