#pragma once
// The save-file chooser drawn inside the game window: its title, the folder shown, a list
// of its entries (".." to go up, folders, files), the file-name field, OK and Cancel.
//
// Keys: Tab and Shift+Tab move between the list, the name field and the buttons; in the
// list Up, Down, Page Up, Page Down, Home and End move (a file's name goes into the
// field), Return opens a folder or takes the file, Backspace goes up; in the field the
// name is edited as in any single-line field (caret, selection, editing keys, clipboard,
// the mouse, the input method's compositions; the field scrolls to keep the caret in
// sight) and Return is OK; Escape cancels. The mouse picks a row (two clicks open
// or take it), the wheel scrolls the list. OK refuses a folder that is not there and asks
// before a file is replaced.
#include <cstdint>
#include <string>

#include "platform/ui.h"
#include "platform/window_handle.h"
#include "ui/edit_field.h"
#include "ui/file_chooser_model.h"
#include "ui/modal_loop.h"
#include "ui/overlay.h"

namespace mirt::ui {

class FileChooserView : public ModalElement, public OverlayItem {
public:
    FileChooserView(platform::WindowHandle window, const platform::SaveFileRequest& request, int width, int height);
    ~FileChooserView() override;

    void Open(Overlay* overlay);
    // Whether a file was chosen, and its full path (CP932).
    bool chosen() const { return chosen_; }
    const std::string& path_cp932() const { return model_.chosen_cp932(); }
    const FileChooserModel& model() const { return model_; }
    const std::string& name() const { return field_.editor().text(); }
    const LineEditor& name_editor() const { return field_.editor(); }

    enum class Part { kList, kName, kOk, kCancel };
    Part focus() const { return focus_; }
    // Where the parts lie (game coordinates) and the list's row of an entry.
    Rect ListRect() const { return list_; }
    Rect NameRect() const { return name_box_; }
    Rect OkRect() const { return ok_; }
    Rect CancelRect() const { return cancel_; }
    Rect RowRect(size_t entry) const;

    Rect Bounds() const override;
    void Draw(Canvas& canvas) override;
    bool OnInput(const platform::UiInput& input) override;
    bool Done() const override { return done_; }
    void Cancel() override;

private:
    void Changed();
    void Accept();
    void ActivateSelected();
    void Select(int index);
    void OpenedFolder();
    int RowAt(int x, int y) const;
    int VisibleRows() const;
    bool OnKey(const platform::UiInput& input);
    void SetName(const std::string& cp932);
    // The name field's inner rectangle, and the left end of its text there.
    Rect NameInner() const;
    int64_t NameTextLeft() const { return int64_t{NameInner().left} - name_scroll_; }
    // Keeps the caret in sight and the input method's window at it.
    void FollowCaret();

    platform::WindowHandle window_;
    std::string title_;
    FileChooserModel model_;
    EditField field_;  // the file-name field (CP932)
    int32_t name_scroll_ = 0;  // pixels of the name left of the field
    bool had_text_input_ = false;
    Rect frame_{};
    Rect location_{};
    Rect list_{};
    Rect name_label_{};
    Rect name_box_{};
    Rect ok_{};
    Rect cancel_{};
    Part focus_ = Part::kName;
    int selected_ = -1;
    int first_row_ = 0;
    int pressed_button_ = 0;  // 1 OK, 2 Cancel while pressed by the mouse
    uint32_t last_click_tick_ = 0;
    int last_click_row_ = -1;
    bool done_ = false;
    bool chosen_ = false;
    Overlay* overlay_ = nullptr;
};

// Shows the chooser over the window and fills the request when a file was chosen (window
// thread). False when cancelled; -1 when it cannot be shown there.
int RunFileChooser(platform::WindowHandle window, platform::SaveFileRequest& request);

}  // namespace mirt::ui
