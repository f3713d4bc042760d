/*
 * Runs the game window's side of the menus and messages on the window thread. HandleMessage sorts
 * what arrives: a case that returns 0 ends there, while one that breaks goes on to WindowBase as
 * well. Menu picks reach OnCommand, which writes settings into the shared SystemConfig, posts a
 * further message to the window, or goes through GameMenuServices for saves and loads.
 * Configuration and services may both be null, so they are checked before use. OnDestroy undoes
 * what OnCreate built and tells the script thread and the message loop to end.
 */
#include "graphics/window/main_window.h"

#include <algorithm>

#include "graphics/layers/layer_composition.h"
#include "graphics/text/font_table.h"
#include "graphics/window/main_window_save_watcher.h"
#include "graphics/window/main_window_volume_dialog.h"
#include "platform/clock.h"
#include "platform/game_window.h"
#include "platform/keys.h"
#include "platform/present.h"
#include "platform/ui.h"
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
// The one timer id this window acts on; kMsgTimer compares against it before hiding the cursor.
constexpr uintptr_t kCursorTimer = 0;
constexpr uint32_t kBoxTopMost = 0x00040000;
// Counted in bytes, not characters: a double-byte character of the title uses up two.
constexpr size_t kCommentMax = 255;
// Save ids run from 48000 to 48999 and load ids from 49000. A larger range would overlap, and
// OnCommand, which tests the save range first, would take load items for saves.
constexpr uintptr_t kItemRangeSize = 1000;

// The literals hold CP932 bytes. They are split where a letter that is also a hex digit follows an
// escape: unsplit, \x94F would be read as a single escape.
constexpr char kConfirmCaption[] = "\x8Am\x94" "F";  // 確認
constexpr char kReturnToTitleText[] =                // タイトルへ戻りますか？
    "\x83^\x83" "C\x83g\x83\x8B\x82\xD6\x96\xDF\x82\xE8\x82\xDC\x82\xB7\x82\xA9\x81H";
constexpr char kExitText[] =  // 終了します。よろしいですか？
    "\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81" "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H";
constexpr char kSaveText[] =  // セーブします。よろしいですか？
    "\x83Z\x81[\x83u\x82\xB5\x82\xDC\x82\xB7\x81" "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H";
constexpr char kLoadText[] =  // ロードします。よろしいですか？
    "\x83\x8D\x81[\x83h\x82\xB5\x82\xDC\x82\xB7\x81" "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H";

// Anything but OK counts as a refusal, so callers go on only after an explicit yes.
bool AskOkCancel(platform::WindowHandle window, const char* text, uint32_t icon) {
    return platform::Prompts().MessageBox(window, text, kConfirmCaption, platform::kBoxOkCancel | icon) ==
           platform::kAnswerOk;
}

// The text cut to at most `max` bytes, never inside a double-byte character.
std::string CutText(const std::string& text, size_t max) {
    // The walk starts at the front because the second byte of a CP932 character can look like a
    // first byte, so a cut point cannot be judged on its own. With max 255, 254 single bytes and
    // then a double-byte character give 254: adding 2 would make 256.
    size_t end = 0;
    while (end < text.size()) {
        const uint8_t b = static_cast<uint8_t>(text[end]);
        // A lead byte that ends the text counts as one byte, which keeps `end` from passing the
        // text's size.
        const size_t n = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && end + 1 < text.size() ? 2 : 1;
        if (end + n > max) break;
        end += n;
    }
    return text.substr(0, end);
}

int16_t LowWord(uintptr_t value) { return static_cast<int16_t>(value & 0xFFFF); }

}  // namespace

MainWindow::MainWindow() {
    style = kMainWindowStyle;
    ex_style = kMainWindowExStyle;
}

// Covers a window object that goes without having seen kMsgDestroy; after OnDestroy the watcher is
// already gone and the call returns at once.
MainWindow::~MainWindow() { StopWatcher(); }

void MainWindow::StopWatcher() {
    if (watcher_ == nullptr) return;
    // The watcher wakes on the stop at once; one still running after the bounded wait is
    // left to end with the process rather than freed under it.
    if (watcher_->Stop(1000) != platform::kWaitSignalled && watcher_->IsRunning()) static_cast<void>(watcher_.release());
    // After release() the pointer is null, so this does not free a watcher whose thread still
    // runs.
    watcher_.reset();
}

// Reads the mode from the shared setting, not from the window; without a configuration the answer
// is window mode.
bool MainWindow::FullScreen() const {
    const SystemConfig* settings = config();
    return settings != nullptr && settings->start_in_full_screen.load() != 0;
}

void MainWindow::SwitchScreenMode(platform::WindowHandle handle, bool full_screen) {
    if (FullScreen() == full_screen) return;
    SetFullScreen(full_screen);
    platform::RepaintWindow(handle);
    // The window thread itself sleeps here, so the window's other messages wait for that time.
    platform::SleepMs(kScreenSettleMs);
    platform::RepaintWindow(handle);
    platform::ShowGameWindow(handle, true);
}

// The watcher stops first: it was given this window's handle, and its texts go into the menus
// destroyed below.
void MainWindow::OnDestroy() {
    StopWatcher();
    // The game ends with its window: the script thread stops on the quit flag and the
    // message loop ends.
    if (SystemConfig* settings = config()) settings->quit_flag = 1;
    platform::PostQuit(0);
    // Cleared before the menu behind it is destroyed, so a later reader such as OnInitMenuPopup
    // finds no menu instead of a dead handle.
    popup_menu.store(0);
    if (menu_bar_ != platform::kNoMenu) platform::DestroyMenu(menu_bar_);  // with the save and load pop-ups
    // The font menu is not attached to the menu bar, so destroying the bar does not take it along.
    platform::DestroyMenu(font_menu);
    menu_bar_ = save_menu = load_menu = font_menu = platform::kNoMenu;
}

// False makes HandleMessage answer 0 and the window stays; true passes the close on to WindowBase.
bool MainWindow::OnClose(platform::WindowHandle handle, intptr_t lparam) {
    // The question shows in every screen mode: it is drawn inside the window. When the
    // system ends the program (a signal) nobody is asked.
    if (lparam != platform::kCloseBySystem &&
        !AskOkCancel(handle, kExitText, platform::kBoxIconExclamation | kBoxTopMost))
        return false;
    // OnDestroy raises the flag again, for a window that is destroyed without a close message.
    if (SystemConfig* settings = config()) settings->quit_flag = 1;
    return true;
}

void MainWindow::ToggleMode(platform::WindowHandle handle, SharedFlag& mode) {
    // The flag changes before the wait is ended, so the script thread already finds the new mode
    // when it wakes. Any value but 0 counts as on and turns to 0.
    mode = mode.load() != 0 ? 0 : 1;
    // A running wait ends at once, and the Space presses so far do not count.
    DeliverToHooks(handle, platform::kMsgDestroy, 0, 0);
    space_key.Consume();
}

// The hold spans the question as well as the save. Once HoldScript has succeeded, both answers
// must reach ReleaseScript, or the script thread would stay stopped; when it fails nothing is held
// and nothing may be released.
void MainWindow::SaveItem(platform::WindowHandle handle, int32_t slot) {
    SystemConfig* settings = config();
    GameMenuServices* menu_services = services();
    if (settings == nullptr || settings->save_enabled.load() == 0 || menu_services == nullptr) return;
    // The slot is written only while the script thread stands still.
    if (!menu_services->HoldScript()) return;
    if (AskOkCancel(handle, kSaveText, 0)) menu_services->SaveFromMenu(slot, CutText(Title(), kCommentMax));
    menu_services->ReleaseScript();
}

void MainWindow::LoadItem(platform::WindowHandle handle, int32_t slot) {
    SystemConfig* settings = config();
    GameMenuServices* menu_services = services();
    if (settings == nullptr || !AskOkCancel(handle, kLoadText, 0)) return;
    // This only raises a request, so the script thread is not held here as it is in SaveItem.
    if (menu_services != nullptr) menu_services->RequestLoad(slot);
}

// Takes the family name from the item's text, because the ids have gaps where OnCreate left
// families out. An id without an item changes nothing.
void MainWindow::FontItem(uintptr_t id) {
    const std::optional<platform::MenuItem> item = platform::FindMenuItem(font_menu, static_cast<uint32_t>(id));
    if (!item || fonts_ == nullptr) return;
    fonts_->SetAllFaceNames(item->text_cp932);
}

// Returns whether the command was served; HandleMessage passes the others to WindowBase. The
// commands and item ranges before the null check work without a configuration or check for it
// themselves.
bool MainWindow::OnCommand(platform::WindowHandle handle, uintptr_t id, intptr_t lparam) {
    SystemConfig* settings = config();
    switch (id) {
        case kCommandFullScreen: SwitchScreenMode(handle, true); return true;
        case kCommandWindowMode: SwitchScreenMode(handle, false); return true;
        // Posted as a close message, so the menu's exit asks the same question as closing the
        // window.
        case kCommandExit: platform::PostToWindow(handle, platform::kMsgClose, 0, 0); return true;
        case kCommandHideTextWindows: platform::PostToWindow(handle, kMsgHideTextWindowsRequest, 0, 0); return true;
        default: break;
    }
    // Slot numbers come straight from the id: 48003 is save slot 3.
    if (id >= kSaveItemBase && id < kSaveItemBase + kItemRangeSize) {
        SaveItem(handle, static_cast<int32_t>(id - kSaveItemBase));
        return true;
    }
    if (id >= kLoadItemBase && id < kLoadItemBase + kItemRangeSize) {
        LoadItem(handle, static_cast<int32_t>(id - kLoadItemBase));
        return true;
    }
    if (id >= kFontItemBase && id < kFontItemBase + kFontMenuMax) {
        FontItem(id);
        return true;
    }
    if (settings == nullptr) return false;
    switch (id) {
        // These values must fall into the ranges by which OnInitMenuPopup sets the check marks: 60
        // and up slow, 10 to 59 normal, 1 to 9 fast, below 1 no wait.
        case kCommandTextSlow: settings->text_speed = 60; return true;
        case kCommandTextNormal: settings->text_speed = 30; return true;
        case kCommandTextFast: settings->text_speed = 1; return true;
        case kCommandTextNoWait: settings->text_speed = 0; return true;
        case kCommandEffectSpeed: settings->transition_mode = 0; return true;
        case kCommandEffectNormal: settings->transition_mode = 1; return true;
        case kCommandEffectQuality: settings->transition_mode = 2; return true;
        case kCommandTransitionSkipOff: settings->transition_skip = 0; return true;
        case kCommandTransitionSkipOn: settings->transition_skip = 1; return true;
        case kCommandSkipMode: ToggleMode(handle, settings->skip_mode); return true;
        case kCommandReadSkipMode: ToggleMode(handle, settings->read_skip_mode); return true;
        case kCommandAutoMode: ToggleMode(handle, settings->auto_mode); return true;
        case kCommandReturnToTitle:
            // A nonzero lparam skips the question, for a sender that wants no confirmation.
            if (lparam == 0 && !AskOkCancel(handle, kReturnToTitleText, 0)) return true;
            // Raised before the hooks get kMsgDestroy, so a script thread woken from its wait
            // finds the request in place.
            settings->return_to_title_request = 1;
            DeliverToHooks(handle, platform::kMsgDestroy, 0, 0);
            return true;
        default:
            return false;
    }
}

void MainWindow::ShowPopup(platform::WindowHandle handle, platform::MenuHandle menu, uintptr_t flags, intptr_t point) {
    // Each half is read as a signed 16-bit number so that points left of or above the origin
    // survive: 0xFFF60064 gives x 100 and y -10.
    const int x = static_cast<int16_t>(point & 0xFFFF);
    const int y = static_cast<int16_t>((point >> 16) & 0xFFFF);
    platform::TrackPopupMenu(handle, menu, x, y, static_cast<uint32_t>(flags));
}

void MainWindow::OnDisplayChange(platform::WindowHandle handle, uintptr_t depth, intptr_t size) {
    SystemConfig* settings = config();
    if (layer_manager() == nullptr || Direct3DDrawingActive() || settings == nullptr) return;
    // The width is in the low half and the height in the high half: 0x04380780 is 1920 by 1080.
    const int32_t width = static_cast<int32_t>(size & 0xFFFF);
    const int32_t height = static_cast<int32_t>((size >> 16) & 0xFFFF);
    // A display exactly as large as the client area leaves the stored desktop values alone; any
    // other size is recorded as the desktop's.
    if (width == client_width && height == client_height) {
        // The layer manager belongs to DrawLock, which this thread never waits for.
        RequestFullRedraw();
    } else {
        settings->desktop_depth = static_cast<int32_t>(depth);
        settings->desktop_height = height;
        settings->desktop_width = width;
    }
    if (depth <= 8) platform::MinimizeGameWindow(handle);
}

intptr_t MainWindow::HandleMessage(platform::WindowHandle handle, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    using namespace platform;
    SystemConfig* settings = config();
    switch (msg) {
        case kMsgCreate:
            OnCreate(handle);
            break;
        case kMsgDestroy:
            OnDestroy();
            break;
        case kMsgClose:
            if (!OnClose(handle, lparam)) return 0;
            break;
        case kMsgActivate: {
            const int16_t state = LowWord(wparam);
            const int32_t depth = settings != nullptr ? settings->desktop_depth : 32;
            // States 1 and 2 are the two kinds of activation; 0 is the loss of it. A desktop of 1
            // to 8 bits forces full screen, while a depth of 0 does not count as low.
            if ((state == 1 || state == 2) && depth >= 1 && depth <= 8) SetFullScreen(true);
            break;
        }
        case kMsgSetCursor:
        case kMsgMouseMove: {
            PostToWindow(handle, kMsgCursorShow, 0, 0);
            // A delay below 1 never hides the cursor.
            const int32_t delay = settings != nullptr ? static_cast<int32_t>(settings->cursor_auto_hide) : 0;
            if (delay >= 1) SetWindowTimer(handle, kCursorTimer, static_cast<uint32_t>(delay));
            break;
        }
        case kMsgTimer:
            if (wparam == kCursorTimer) {
                // Stopped at its first tick, so the hide is posted once until the mouse moves
                // again.
                KillWindowTimer(handle, kCursorTimer);
                PostToWindow(handle, kMsgCursorHide, 0, 0);
            }
            return 0;
        case kMsgDisplayChange:
            OnDisplayChange(handle, wparam, lparam);
            break;
        case kMsgKeyDown:
            if (wparam == static_cast<uintptr_t>(kVkEscape)) PostToWindow(handle, kMsgClose, 0, 0);
            break;
        case kMsgSysKeyUp:
            if (wparam == static_cast<uintptr_t>(kVkReturn)) {
                // Alt+Enter acts on release, so holding the keys does not flip the mode
                // repeatedly. During a movie the key is swallowed without a switch.
                if (!MoviePlaying()) SwitchScreenMode(handle, !FullScreen());
                return 0;
            }
            break;
        case kMsgInitMenuPopup:
            OnInitMenuPopup();
            break;
        case kMsgCommand:
            // The command id is the low word of wparam.
            if (OnCommand(handle, wparam & 0xFFFF, lparam)) return 0;
            break;
        case kMsgSavePopupMenu:
            ShowPopup(handle, save_menu, wparam, lparam);
            break;
        case kMsgLoadPopupMenu:
            ShowPopup(handle, load_menu, wparam, lparam);
            break;
        case kMsgFontPopupMenu:
            ShowPopup(handle, font_menu, wparam, lparam);
            break;
        case kMsgVolumeDialog: {
            VolumeDialogProcedure procedure;
            Prompts().Dialog(handle, VolumeDialogTemplate(), procedure);
            break;
        }
        case kMsgSaveMenuTexts:
            // Null when no services were set at creation, or when the message arrives after
            // OnDestroy.
            if (watcher_ != nullptr) {
                for (const SaveMenuWatcher::SlotText& slot : watcher_->TakeChangedTexts())
                    SetSlotItems(slot.slot, slot.text, slot.exists);
            }
            return 0;
        case kMsgMciNotify:
            // Only a piece that played to its end starts again; a notification of an aborted or
            // superseded one must not restart the music.
            if (wparam == kMciNotifySuccessful && midi_replay_) midi_replay_(handle);
            break;
        default:
            break;
    }
    return WindowBase::HandleMessage(handle, msg, wparam, lparam);
}

}  // namespace mirt
