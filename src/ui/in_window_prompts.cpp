/*
 * Answers the program's prompts by drawing them over the game window, and hands them to the
 * platform when that is not possible. Each method first asks CanDraw, picks a window where it
 * needs one, and runs the drawn prompt through RunUiTask. A reserved result (0 for message boxes,
 * a negative one for dialogs and the file chooser) means that it was not shown and leads to the
 * fallback. SystemConfigAdapter lets the SYSTEM CONFIG logic, which works on a set of check marks,
 * run behind a general dialog.
 */
#include "ui/in_window_prompts.h"

#include "platform/game_window.h"
#include "platform/present.h"
#include "platform/ui_thread.h"
#include "platform/window.h"
#include "shell/system_config_dialog.h"
#include "ui/dialog_view.h"
#include "ui/file_chooser_view.h"
#include "ui/menu_view.h"
#include "ui/message_box_view.h"

namespace mirt::ui {

namespace {

// The SYSTEM CONFIG procedure (its logic over the check marks) behind a drawn dialog.
class SystemConfigAdapter : public platform::DialogProcedure {
public:
    // Keeps only a reference, so the procedure must outlive the adapter.
    explicit SystemConfigAdapter(platform::SystemConfigDialogProcedure& logic) : logic_(logic) {}

    void OnInit(platform::DialogHost& host) override {
        platform::SystemConfigDialogChecks checks;
        logic_.OnInit(checks);
        Store(host, checks);
    }
    void OnCommand(platform::DialogHost& host, int id) override {
        platform::SystemConfigDialogChecks checks = Load(host);
        // An id found among the check marks is a toggle: the logic is told the new state, and
        // nothing is written back. Other ids are commands.
        if (checks.Find(id) != nullptr) {
            logic_.OnNotify(checks);
            return;
        }
        const int result = logic_.OnCommand(id, checks);
        // Stored before the result is looked at, so that a command which changes marks but returns
        // 0 shows them in the dialog, which stays open.
        Store(host, checks);
        if (result != 0) host.End(result);
    }
    void OnClose(platform::DialogHost& host) override {
        platform::SystemConfigDialogChecks checks = Load(host);
        host.End(logic_.OnClose(checks));
    }

private:
    // Load and Store dereference Find for each id here without a test, so only ids that
    // SystemConfigDialogChecks knows may be listed.
    static constexpr int kIds[] = {platform::kSysCfgNormalMode, platform::kSysCfgDirect3DMode,
                                   platform::kSysCfgKeepResolution, platform::kSysCfgWaitVblank,
                                   platform::kSysCfgStartFullScreen};
    static platform::SystemConfigDialogChecks Load(const platform::DialogHost& host) {
        platform::SystemConfigDialogChecks checks;
        for (const int id : kIds) *checks.Find(id) = host.Checked(id);
        return checks;
    }
    static void Store(platform::DialogHost& host, platform::SystemConfigDialogChecks& checks) {
        for (const int id : kIds) host.SetChecked(id, *checks.Find(id));
    }

    platform::SystemConfigDialogProcedure& logic_;
};

}  // namespace

InWindowPrompts::InWindowPrompts() : InWindowPrompts(Options{}) {}

InWindowPrompts::InWindowPrompts(Options options) : options_(options) {}

bool InWindowPrompts::CanDraw() const {
    return platform::WindowSystemHasVideo() && (options_.draw_without_display || platform::DisplayCanShowBoxes());
}

// Prefers the owner, then the main window. Width and height are not used: the calls only test that
// the window has a present size.
platform::WindowHandle InWindowPrompts::TargetWindow(platform::WindowHandle owner) const {
    int width = 0;
    int height = 0;
    if (owner != platform::kNoWindow && platform::IsGameWindow(owner) && platform::GetPresentSize(owner, &width, &height))
        return owner;
    // Loaded once, so that the window tested is also the one returned.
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
    // 0 stands for no answer; it remains when there is no target or the task does not run, and
    // then the platform's box asks instead.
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
    // Unlike the other prompts, a menu is not moved to the main window when its owner cannot show
    // it; the base class takes it then.
    if (!CanDraw() || TargetWindow(owner) != owner) return UiPrompts::PopupMenu(owner, menu, x, y, flags);
    // Remains 0 if the task does not run; there is no second attempt through the base class.
    intptr_t chosen = 0;
    platform::RunUiTask([&]() -> intptr_t { return RunPopupMenu(owner, menu, x, y, flags); }, &chosen);
    return static_cast<uint32_t>(chosen);
}

int InWindowPrompts::SystemConfigDialog(platform::SystemConfigDialogProcedure& procedure) {
    if (!CanDraw()) return fallback_.SystemConfigDialog(procedure);
    SystemConfigAdapter adapter(procedure);
    // Passing no owner makes Dialog open a separate window for it.
    return Dialog(platform::kNoWindow, SystemConfigDialogTemplate(), adapter);
}

int InWindowPrompts::Dialog(platform::WindowHandle owner, const platform::DialogTemplate& dialog,
                            platform::DialogProcedure& procedure) {
    if (!CanDraw()) return UiPrompts::Dialog(owner, dialog, procedure);
    // Without an owner the dialog gets a window of its own (no game window may exist yet).
    const platform::WindowHandle target = owner == platform::kNoWindow ? platform::kNoWindow : TargetWindow(owner);
    // Starts negative so that a task that set no result also counts as not shown.
    intptr_t result = -1;
    const bool ran = platform::RunUiTask(
        [&]() -> intptr_t {
            return target != platform::kNoWindow ? RunDialogInWindow(target, dialog, procedure)
                                                 : RunDialogInOwnWindow(dialog, procedure);
        },
        &result);
    if (!ran || result < 0) return UiPrompts::Dialog(owner, dialog, procedure);
    return static_cast<int>(result);
}

bool InWindowPrompts::SaveFileDialog(platform::WindowHandle owner, platform::SaveFileRequest& request) {
    const platform::WindowHandle target = CanDraw() ? TargetWindow(owner) : platform::kNoWindow;
    if (target == platform::kNoWindow) return fallback_.SaveFileDialog(owner, request);
    intptr_t result = -1;
    // Only a chooser that could not be shown goes to the fallback. A cancelled one gives 0 and
    // returns false, so the player is not asked twice.
    if (!platform::RunUiTask([&]() -> intptr_t { return RunFileChooser(target, request); }, &result) || result < 0)
        return fallback_.SaveFileDialog(owner, request);
    return result == 1;
}

}  // namespace mirt::ui
