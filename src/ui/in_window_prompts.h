#pragma once
// The engine's prompts: every box, menu, dialog and file choice drawn by the toolkit
// inside the game window, over its picture, on the window thread (a prompt asked on
// another thread is carried out there while the asking thread waits). A box without an
// owner shows in the game window when there is one. Where nothing can be drawn (no
// display, no game window yet, the window thread gone) the platform's own prompts answer:
// an SDL box where a display exists, else standard error and the default answer.
#include <atomic>

#include "platform/ui.h"

namespace mirt::ui {

class InWindowPrompts : public platform::UiPrompts {
public:
    struct Options {
        // Draw also when no display can show anything (SDL's dummy driver): the tests
        // read the pictures back.
        bool draw_without_display = false;
    };
    InWindowPrompts();
    explicit InWindowPrompts(Options options);

    // The window ownerless prompts show in (the game window); kNoWindow for none.
    void SetMainWindow(platform::WindowHandle window) { main_window_.store(window); }
    platform::WindowHandle main_window() const { return main_window_.load(); }

    int MessageBox(platform::WindowHandle owner, std::string_view text_cp932, std::string_view caption_cp932,
                   uint32_t style) override;
    int SystemConfigDialog(platform::SystemConfigDialogProcedure& procedure) override;
    uint32_t PopupMenu(platform::WindowHandle owner, platform::MenuHandle menu, int x, int y, uint32_t flags) override;
    int Dialog(platform::WindowHandle owner, const platform::DialogTemplate& dialog,
               platform::DialogProcedure& procedure) override;
    bool SaveFileDialog(platform::WindowHandle owner, platform::SaveFileRequest& request) override;

private:
    // Whether prompts may be drawn at all here.
    bool CanDraw() const;
    // The window a prompt of this owner is drawn in, or kNoWindow.
    platform::WindowHandle TargetWindow(platform::WindowHandle owner) const;

    Options options_;
    std::atomic<platform::WindowHandle> main_window_{platform::kNoWindow};
    platform::InteractivePrompts fallback_;
};

}  // namespace mirt::ui
