// Menu 106 and the save, load and font pop-ups of the game window.
#include <algorithm>
#include <cstdio>

#include "graphics/window/main_window.h"
#include "graphics/window/main_window_save_watcher.h"
#include "platform/fonts.h"
#include "shell/system_config.h"

namespace mirt {

namespace {

using platform::MenuItem;

// The third field marks a separator and the last holds the sub-menu, as the two helpers below
// show.
MenuItem Command(uint32_t id, const char* text) { return MenuItem{id, text, false, false, false, platform::kNoMenu}; }
MenuItem Separator() { return MenuItem{0, "", true, false, false, platform::kNoMenu}; }
// The item gets id 0, so it cannot be addressed by a command id later. An item that receives its
// sub-menu afterwards has to be made with Command.
MenuItem Sub(const char* text, platform::MenuHandle menu) { return MenuItem{0, text, false, false, false, menu}; }

constexpr size_t kFontNameMax = 31;  // a face name field holds 31 bytes and its zero

}  // namespace

// Built from the inside out, since an item needs its sub-menu's handle when it is appended. The
// caller owns the returned bar, and destroying it takes the attached menus along. The ids are
// those OnCommand serves and OnInitMenuPopup marks, so a new item usually needs a change in all
// three.
platform::MenuHandle BuildGameMenu() {
    using platform::AppendMenuItem;
    const platform::MenuHandle screen = platform::CreateMenu();
    AppendMenuItem(screen, Command(kCommandFullScreen,
                                   "\x83t\x83\x8B\x83X\x83N\x83\x8A\x81[\x83\x93\x83\x82\x81[\x83h"));  // フルスクリーンモード
    AppendMenuItem(screen, Command(kCommandWindowMode,
                                   "\x83" "E\x83" "B\x83\x93\x83h\x83" "E\x83\x82\x81[\x83h"));  // ウィンドウモード
    const platform::MenuHandle speed = platform::CreateMenu();
    AppendMenuItem(speed, Command(kCommandTextSlow, "\x92\xE1\x91\xAC"));                         // 低速
    AppendMenuItem(speed, Command(kCommandTextNormal, "\x92\xCA\x8F\xED"));                       // 通常
    AppendMenuItem(speed, Command(kCommandTextFast, "\x8D\x82\x91\xAC"));                         // 高速
    AppendMenuItem(speed, Command(kCommandTextNoWait, "\x83m\x81[\x83" "E\x83" "F\x83" "C\x83g"));  // ノーウェイト
    const platform::MenuHandle effects = platform::CreateMenu();
    AppendMenuItem(effects, Command(kCommandEffectSpeed, "\x91\xAC\x93x\x97" "D\x90\xE6"));    // 速度優先
    AppendMenuItem(effects, Command(kCommandEffectNormal, "\x92\xCA\x8F\xED"));                 // 通常
    AppendMenuItem(effects, Command(kCommandEffectQuality, "\x89\xE6\x8E\xBF\x97" "D\x90\xE6"));  // 画質優先

    const platform::MenuHandle popup = platform::CreateMenu();
    // Load and save start as plain commands with ids of their own; OnCreate finds them by those
    // ids and hangs the slot menus on them.
    AppendMenuItem(popup, Command(kCommandLoadMenu, "\x83\x8D\x81[\x83h"));  // ロード
    AppendMenuItem(popup, Command(kCommandSaveMenu, "\x83Z\x81[\x83u"));     // セーブ
    AppendMenuItem(popup, Separator());
    AppendMenuItem(popup, Sub("\x89\xE6\x96\xCA", screen));                          // 画面
    AppendMenuItem(popup, Sub("\x95\xB6\x8E\x9A\x91\xAC\x93x", speed));              // 文字速度
    AppendMenuItem(popup, Sub("\x89\xE6\x96\xCA\x8C\xF8\x89\xCA", effects));         // 画面効果
    AppendMenuItem(popup, Separator());
    AppendMenuItem(popup, Command(kCommandHideTextWindows,  // テキストウィンドウを消す
                                  "\x83" "e\x83L\x83X\x83g\x83" "E\x83" "B\x83\x93\x83h\x83" "E\x82\xF0\x8F\xC1\x82\xB7"));
    AppendMenuItem(popup, Command(kCommandSkipMode,  // 選択肢まで読み飛ばす
                                  "\x91I\x91\xF0\x8E\x88\x82\xDC\x82\xC5\x93\xC7\x82\xDD\x94\xF2\x82\xCE\x82\xB7"));
    AppendMenuItem(popup, Command(kCommandReadSkipMode,  // 既読部分を読み飛ばす
                                  "\x8A\xF9\x93\xC7\x95\x94\x95\xAA\x82\xF0\x93\xC7\x82\xDD\x94\xF2\x82\xCE\x82\xB7"));
    AppendMenuItem(popup, Command(kCommandAutoMode, "\x83I\x81[\x83g\x83v\x83\x8C\x83" "C"));  // オートプレイ
    AppendMenuItem(popup, Separator());
    AppendMenuItem(popup, Command(kCommandReturnToTitle, "\x83^\x83" "C\x83g\x83\x8B\x82\xD6\x96\xDF\x82\xE9"));  // タイトルへ戻る
    AppendMenuItem(popup, Command(kCommandExit, "\x8FI\x97\xB9"));  // 終了

    const platform::MenuHandle bar = platform::CreateMenu();
    // Has to stay the first item of the bar, because OnCreate fetches the pop-up by index 0.
    AppendMenuItem(bar, Sub("", popup));
    return bar;
}

// Gives one of three forms: a dashed line for a slot without a file, the bare number and comment
// when the time is unreadable, or the full line. Slot 3 saved on 7 May 2024 at 9:05 reads "03:[
// 2024/05/07 09:05 ]", then four spaces and the comment.
std::string MainWindow::SlotItemText(int32_t slot, const SlotMenuInfo& info) {
    char text[64];
    if (!info.exists) {
        std::snprintf(text, sizeof text, "%2.2d: ---------------------------------------- ", slot);
        return text;
    }
    if (!info.has_time) {
        std::snprintf(text, sizeof text, "%2.2d: ", slot);
    } else {
        std::snprintf(text, sizeof text, "%2.2d:[ %4.4d/%2.2d/%2.2d %2.2d:%2.2d ]    ", slot, info.year, info.month,
                      info.day, info.hour, info.minute);
    }
    // The comment is appended outside the 64-byte buffer and not used as a format, so neither its
    // length nor a percent sign in it matters.
    return std::string(text) + info.comment_cp932;
}

// The save item stays enabled whatever `exists` says, because an empty slot can still be saved to.
// Slot 3 touches items 48003 and 49003.
void MainWindow::SetSlotItems(int32_t slot, const std::string& text, bool exists) {
    platform::SetMenuItemText(save_menu, static_cast<uint32_t>(kSaveItemBase + slot), text);
    platform::SetMenuItemText(load_menu, static_cast<uint32_t>(kLoadItemBase + slot), text);
    platform::EnableMenuItem(load_menu, static_cast<uint32_t>(kLoadItemBase + slot), exists);
}

void MainWindow::OnCreate(platform::WindowHandle handle) {
    menu_bar_ = BuildGameMenu();
    // Only borrowed: the pop-up belongs to menu_bar_ and is destroyed with it.
    popup_menu.store(platform::SubMenuAt(menu_bar_, 0));
    save_menu = platform::CreateMenu();
    load_menu = platform::CreateMenu();
    font_menu = platform::CreateMenu();
    // Slots count from 1, so the items are 48001 to 48010 and 49001 to 49010. They start with the
    // text of a slot without a file until the watcher reports something else.
    for (int32_t n = 1; n <= kSaveMenuSlots; ++n) {
        const std::string text = SlotItemText(n, SlotMenuInfo{});
        platform::AppendMenuItem(save_menu, platform::MenuItem{static_cast<uint32_t>(kSaveItemBase + n), text, false,
                                                               false, false, platform::kNoMenu});
        platform::AppendMenuItem(load_menu, platform::MenuItem{static_cast<uint32_t>(kLoadItemBase + n), text, false,
                                                               false, false, platform::kNoMenu});
    }
    // From here on the two slot menus belong to the bar, which is why OnDestroy does not destroy
    // them separately.
    platform::SetMenuItemSubMenu(menu_bar_, static_cast<uint32_t>(kCommandSaveMenu), save_menu);
    platform::SetMenuItemSubMenu(menu_bar_, static_cast<uint32_t>(kCommandLoadMenu), load_menu);
    // The font families; names the face field cannot hold and vertical-writing ones
    // ('@') are left out but counted.
    font_count = 0;
    for (const std::string& family : platform::EnumerateFontFamilies()) {
        // Keeps the font ids below 48000, where the save items begin.
        if (font_count >= kFontMenuMax) break;
        if (!family.empty() && family[0] != '@' && family.size() <= kFontNameMax) {
            platform::AppendMenuItem(font_menu, platform::MenuItem{static_cast<uint32_t>(kFontItemBase + font_count),
                                                                   family, false, false, false, platform::kNoMenu});
        }
        // Counts skipped families too, so it gives the next id and not the number of items. For
        // "A", "@A" and "B" the items are 47000 and 47002, and the count ends at 3.
        ++font_count;
    }
    // The save and load texts follow the slot files from now on.
    if (GameMenuServices* menu_services = services()) {
        // Made last, when the menus that its texts are written to exist. The services must be set
        // before the window is created, or there is no watcher.
        watcher_ = std::make_unique<SaveMenuWatcher>(handle, *menu_services);
        watcher_->StartWatching();
    }
}

// Works out the marks and greying afresh from the settings whenever a menu is about to open, so
// the commands that change a setting need not touch the menu. Without a configuration it assumes
// 32 bits, normal speed and the quality effect.
void MainWindow::OnInitMenuPopup() {
    const platform::MenuHandle menu = popup_menu.load();
    if (menu == platform::kNoMenu) return;
    const SystemConfig* settings = config();
    const bool full = FullScreen();
    const bool movie = MoviePlaying();
    const int32_t depth = settings != nullptr ? settings->desktop_depth : 32;
    // Greys the window-mode item on the same depths at which activation forces full screen.
    const bool low_depth = depth >= 1 && depth <= 8;
    // The marks go by range, not by exact value, so a speed of 5, which no menu item sets, still
    // shows as fast.
    const int32_t speed = settings != nullptr ? settings->text_speed.load() : 30;
    const int32_t mode = settings != nullptr ? settings->transition_mode.load() : 2;
    // Writes both properties on every call, so an item becomes usable again once the reason for
    // greying it is gone. EnableMenuItem takes the opposite sense, hence the negation.
    auto set = [&](uintptr_t id, bool checked, bool greyed) {
        platform::CheckMenuItem(menu, static_cast<uint32_t>(id), checked);
        platform::EnableMenuItem(menu, static_cast<uint32_t>(id), !greyed);
    };
    set(kCommandFullScreen, full, movie);
    set(kCommandWindowMode, !full, low_depth || movie);
    set(kCommandTextSlow, speed >= 60, false);
    set(kCommandTextNormal, speed >= 10 && speed <= 59, false);
    set(kCommandTextFast, speed >= 1 && speed <= 9, false);
    set(kCommandTextNoWait, speed < 1, false);
    set(kCommandEffectSpeed, mode == 0, false);
    set(kCommandEffectNormal, mode == 1, false);
    set(kCommandEffectQuality, mode == 2, false);
    set(kCommandSaveMenu, false, settings == nullptr || settings->save_enabled.load() == 0);
    set(kCommandLoadMenu, false, settings == nullptr || settings->load_enabled.load() == 0);
    // Without services the defaults stay, has_frame is false, and the script's state greys
    // nothing.
    ScriptMenuState state;
    if (GameMenuServices* menu_services = services()) state = menu_services->MenuState();
    // Greys both skip items only when there is a current frame and its skip mode is 0; with no
    // frame they stay usable.
    const bool frame_not_skippable = state.has_frame && state.frame_skip_mode == 0;
    set(kCommandSkipMode, settings != nullptr && settings->skip_mode.load() != 0, frame_not_skippable);
    set(kCommandReadSkipMode, settings != nullptr && settings->read_skip_mode.load() != 0, frame_not_skippable);
    set(kCommandAutoMode, settings != nullptr && settings->auto_mode.load() != 0, false);
}

}  // namespace mirt
