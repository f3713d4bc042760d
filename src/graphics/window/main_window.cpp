#include "graphics/window/main_window.h"

#include "platform/clock.h"
#include "platform/game_window.h"
#include "platform/present.h"
#include "shell/system_config.h"

namespace mirt {

namespace {

// Caption, system menu and minimise box; shown in the task bar.
constexpr uint32_t kMainWindowStyle =
    platform::kStyleCaption | platform::kStyleSysMenu | platform::kStyleMinimizeBox;
constexpr uint32_t kMainWindowExStyle = platform::kExStyleAppWindow;
// The display may take a moment to settle after a mode switch; the picture is shown
// again once it has.
constexpr uint32_t kScreenSettleMs = 500;

}  // namespace

MainWindow::MainWindow() {
    style = kMainWindowStyle;
    ex_style = kMainWindowExStyle;
}

MainWindow::~MainWindow() = default;

void MainWindow::SwitchScreenMode(platform::WindowHandle handle, bool full_screen) {
    const SystemConfig* settings = config();
    const bool is_full_screen = settings != nullptr && settings->start_in_full_screen.load() != 0;
    if (is_full_screen == full_screen) return;
    SetFullScreen(full_screen);
    platform::RepaintWindow(handle);
    platform::SleepMs(kScreenSettleMs);
    platform::RepaintWindow(handle);
    platform::ShowGameWindow(handle, true);
}

intptr_t MainWindow::HandleMessage(platform::WindowHandle handle, uint32_t msg, uintptr_t wparam,
                                   intptr_t lparam) {
    if (msg == platform::kMsgCommand && (wparam & 0xFFFF) == kCommandFullScreen) {
        SwitchScreenMode(handle, true);
        return 0;
    }
    if (msg == platform::kMsgCommand && (wparam & 0xFFFF) == kCommandWindowMode) {
        SwitchScreenMode(handle, false);
        return 0;
    }
    if (msg == platform::kMsgDestroy) {
        // The game ends with its window: the script thread stops on the quit flag and the
        // message loop ends.
        if (SystemConfig* settings = config()) settings->quit_flag = 1;
        platform::PostQuit(0);
    }
    return WindowBase::HandleMessage(handle, msg, wparam, lparam);
}

}  // namespace mirt
