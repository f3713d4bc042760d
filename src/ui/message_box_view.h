#pragma once
// The message box drawn inside a window: caption, icon, the text wrapped (cut with "…"
// when it cannot fit), and the style's buttons in their classic order, the first one the
// default. Return and Space press the focused button, Escape answers Cancel where there
// is one (or the only button), Tab and the arrow keys move the focus, a button's letter
// presses it; the mouse presses a button when released over it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_handle.h"
#include "ui/modal_loop.h"
#include "ui/overlay.h"

namespace mirt::ui {

class MessageBoxView : public ModalElement, public OverlayItem {
public:
    // Lays the box out for a window picture of width x height.
    MessageBoxView(std::string_view text_cp932, std::string_view caption_cp932, uint32_t style, int width,
                   int height);

    // The answer once done (one of the style's kAnswer values).
    int answer() const { return answer_; }
    int focused() const { return focus_; }
    const std::vector<int>& answers() const { return answers_; }
    // Where the button of answers()[i] is.
    Rect ButtonRect(size_t i) const;
    const std::vector<std::string>& lines() const { return lines_; }

    // OverlayItem
    Rect Bounds() const override;
    void Draw(Canvas& canvas) override;
    // ModalElement
    bool OnInput(const platform::UiInput& input) override;
    bool Done() const override { return answer_ != 0; }
    void Cancel() override;

    // Set by RunMessageBox: where changes are drawn.
    void Attach(Overlay* overlay) { overlay_ = overlay; }

private:
    void Changed();
    int ButtonAt(int x, int y) const;
    void Press(int index);

    std::string caption_;
    uint32_t style_;
    std::vector<int> answers_;
    std::vector<std::string> lines_;
    Rect frame_{};
    Rect text_area_{};
    Rect icon_area_{};
    std::vector<Rect> buttons_;
    int focus_ = 0;
    int hot_ = -1;
    int pressed_ = -1;
    int answer_ = 0;
    Overlay* overlay_ = nullptr;
};

// The label of an answer's button (CP932).
std::string_view AnswerLabel(int answer);

// Shows the box in the window and waits for the answer (window thread). 0 when it cannot
// be shown there.
int RunMessageBox(platform::WindowHandle window, std::string_view text_cp932, std::string_view caption_cp932,
                  uint32_t style);

}  // namespace mirt::ui
