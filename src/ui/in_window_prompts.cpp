#include "ui/in_window_prompts.h"

#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/ui_thread.h"
#include "platform/window.h"
#include "ui/menu_view.h"
#include "ui/message_box_view.h"

namespace mirt::ui {

InWindowPrompts::InWindowPrompts() : InWindowPrompts(Options{}) {}

InWindowPrompts::InWindowPrompts(Options options) : options_(options) {}

bool InWindowPrompts::CanDraw() const {
    return platform::WindowSystemHasVideo() && (options_.draw_without_display || platform::DisplayCanShowBoxes());
}

platform::WindowHandle InWindowPrompts::TargetWindow(platform::WindowHandle owner) const {
    int width = 0;
    int height = 0;
    if (owner != platform::kNoWindow && platform::IsGameWindow(owner) && platform::GetPresentSize(owner, &width, &height))
        return owner;
    const platform::WindowHandle main = main_window_.load();
    if (main != platform::kNoWindow && platform::IsGameWindow(main) && platform::GetPresentSize(main, &width, &height))
        return main;
    return platform::kNoWindow;
}

int InWindowPrompts::MessageBox(platform::WindowHandle owner, std::string_view text_cp932,
                                std::string_view caption_cp932, uint32_t style) {
    if (!CanDraw()) {
        // Nothing can be drawn: the platform answers (standard error without a display).
        return fallback_.MessageBox(owner, text_cp932, caption_cp932, style);
    }
    const platform::WindowHandle target = TargetWindow(owner);
    intptr_t answer = 0;
    if (target != platform::kNoWindow) {
        platform::RunUiTask([&]() -> intptr_t { return RunMessageBox(target, text_cp932, caption_cp932, style); },
                            &answer);
    }
    // Not drawn (no game window yet, or the window thread has ended): the platform's box.
    if (answer == 0) answer = fallback_.MessageBox(owner, text_cp932, caption_cp932, style);
    return static_cast<int>(answer);
}

uint32_t InWindowPrompts::PopupMenu(platform::WindowHandle owner, platform::MenuHandle menu, int x, int y,
                                    uint32_t flags) {
    if (!CanDraw() || TargetWindow(owner) != owner) return UiPrompts::PopupMenu(owner, menu, x, y, flags);
    intptr_t chosen = 0;
    platform::RunUiTask([&]() -> intptr_t { return RunPopupMenu(owner, menu, x, y, flags); }, &chosen);
    return static_cast<uint32_t>(chosen);
}

int InWindowPrompts::SystemConfigDialog(platform::SystemConfigDialogProcedure& procedure) {
    return fallback_.SystemConfigDialog(procedure);
}

int InWindowPrompts::Dialog(platform::WindowHandle owner, const platform::DialogTemplate& dialog,
                            platform::DialogProcedure& procedure) {
    return UiPrompts::Dialog(owner, dialog, procedure);
}

bool InWindowPrompts::SaveFileDialog(platform::WindowHandle owner, platform::SaveFileRequest& request) {
    return fallback_.SaveFileDialog(owner, request);
}

}  // namespace mirt::ui
