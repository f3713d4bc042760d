#pragma once
// MainWindow: the game's one visible window. Its handler serves the game's pop-up menu
// (every item), the save, load and font pop-ups, the close question, the screen-mode
// switch, the cursor's auto-hide timer, the endless MIDI loop, the volume dialog, the
// save-menu watcher that keeps the save and load texts current, and the requests the
// script thread sends; everything else goes to WindowBase. All of it runs on the window
// thread.
//
// What the menus need of the script engine and the save files comes through
// GameMenuServices (src/app implements it); the menus read nothing of the script thread's
// own objects.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "graphics/window/window_base.h"
#include "platform/ui_menu.h"
#include "shell/system_config.h"

namespace mirt {

class EngineState;
class FontTable;
class SaveMenuWatcher;

// Menu commands of the game window (kMsgCommand wparam).
inline constexpr uintptr_t kCommandFullScreen = 40005;
inline constexpr uintptr_t kCommandWindowMode = 40006;
inline constexpr uintptr_t kCommandExit = 40010;
inline constexpr uintptr_t kCommandTextSlow = 40012;
inline constexpr uintptr_t kCommandTextNormal = 40013;
inline constexpr uintptr_t kCommandTextFast = 40014;
inline constexpr uintptr_t kCommandTextNoWait = 40015;
inline constexpr uintptr_t kCommandSkipMode = 40016;
inline constexpr uintptr_t kCommandEffectQuality = 40019;
inline constexpr uintptr_t kCommandEffectNormal = 40020;
inline constexpr uintptr_t kCommandEffectSpeed = 40021;
inline constexpr uintptr_t kCommandReturnToTitle = 40023;
inline constexpr uintptr_t kCommandReadSkipMode = 40024;
inline constexpr uintptr_t kCommandAutoMode = 40044;
inline constexpr uintptr_t kCommandSaveMenu = 40046;
inline constexpr uintptr_t kCommandLoadMenu = 40047;
inline constexpr uintptr_t kCommandTransitionSkipOff = 40048;
inline constexpr uintptr_t kCommandTransitionSkipOn = 40049;
inline constexpr uintptr_t kCommandHideTextWindows = 40050;
// Pop-up items: save slot n is kSaveItemBase + n, load slot n kLoadItemBase + n, font
// family k kFontItemBase + k.
inline constexpr uintptr_t kFontItemBase = 47000;
inline constexpr uintptr_t kSaveItemBase = 48000;
inline constexpr uintptr_t kLoadItemBase = 49000;
inline constexpr int kSaveMenuSlots = 10;
inline constexpr int kFontMenuMax = 1000;

// Requests of the script thread to the game window (sent).
inline constexpr uint32_t kMsgSavePopupMenu = platform::kMsgApp + 3;
inline constexpr uint32_t kMsgLoadPopupMenu = platform::kMsgApp + 4;
inline constexpr uint32_t kMsgFontPopupMenu = platform::kMsgApp + 5;
inline constexpr uint32_t kMsgVolumeDialog = platform::kMsgApp + 6;
inline constexpr uint32_t kMsgHideTextWindowsRequest = platform::kMsgApp + 100;
// Other messages the game window serves.
inline constexpr uint32_t kMsgDisplayChange = 0x007E;
inline constexpr uint32_t kMsgMciNotify = 0x03B9;
inline constexpr uintptr_t kMciNotifySuccessful = 1;

// What the menus see of the script thread: published by it as plain atomics.
struct ScriptMenuState {
    bool has_frame = false;
    int32_t frame_skip_mode = 0;  // of the current frame
    bool area_script = false;     // the current frame runs an area script
    int32_t selection_kind = 0;   // 0 none, 1 or 2 a selection is running
};

// The time and comment of a save slot's file, as the save and load menus show them.
struct SlotMenuInfo {
    bool exists = false;
    bool has_time = false;  // false: the file's time could not be read
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    std::string comment_cp932;
};

class GameMenuServices {
public:
    virtual ~GameMenuServices() = default;
    virtual ScriptMenuState MenuState() = 0;
    // Holds the script thread before its next statement; true once it has stopped (or
    // stands in a wait that ends only by the player), false (not held) when it did not stop
    // in time. ReleaseScript lets a held script thread go on.
    virtual bool HoldScript() = 0;
    virtual void ReleaseScript() = 0;
    // The menu's save of slot n with the comment, while the script thread is held.
    virtual bool SaveFromMenu(int32_t slot, std::string_view comment_cp932) = 0;
    // Asks for a load of slot n when it holds a save that loads (a damaged one would end
    // the game): the request is raised and the window's running wait ends. False when
    // nothing was asked for.
    virtual bool RequestLoad(int32_t slot) = 0;
    virtual SlotMenuInfo SlotInfo(int32_t slot) = 0;
    // The folder the save files live in (host path), which the watcher watches.
    virtual std::string SaveFolder() = 0;
};

class MainWindow : public WindowBase {
public:
    MainWindow();
    ~MainWindow() override;

    intptr_t HandleMessage(platform::WindowHandle window, uint32_t msg, uintptr_t wparam,
                           intptr_t lparam) override;

    // What the menus need of the engine (null: the save and load items do nothing and no
    // item is greyed by the script's state).
    void SetServices(GameMenuServices* services) { services_.store(services); }
    GameMenuServices* services() const { return services_.load(); }
    // The font slots the font items change (null: they do nothing).
    void SetFontTable(FontTable* fonts) { fonts_ = fonts; }
    // Plays the MIDI file again when the sequencer reports its end.
    void SetMidiReplayFunction(std::function<void(platform::WindowHandle)> replay) { midi_replay_ = std::move(replay); }

    // The menus (made at kMsgCreate).
    platform::MenuHandle save_menu = platform::kNoMenu;
    platform::MenuHandle load_menu = platform::kNoMenu;
    platform::MenuHandle font_menu = platform::kNoMenu;
    int32_t font_count = 0;
    // The engine state of the script thread while a run is set up or running, else null.
    std::atomic<EngineState*> engine{nullptr};

    // The watcher of the save and load texts while the window exists (null: none).
    SaveMenuWatcher* watcher() const { return watcher_.get(); }

    // The text of save slot n's items for its file's state.
    static std::string SlotItemText(int32_t slot, const SlotMenuInfo& info);
    // Sets the texts of slot n's save and load items (and greys the load item of a slot
    // without a file).
    void SetSlotItems(int32_t slot, const std::string& text, bool exists);

private:
    void OnCreate(platform::WindowHandle window);
    void OnDestroy();
    void StopWatcher();
    bool OnClose(platform::WindowHandle window, intptr_t lparam);
    void OnInitMenuPopup();
    bool OnCommand(platform::WindowHandle window, uintptr_t id, intptr_t lparam);
    void ToggleMode(platform::WindowHandle window, SharedFlag& mode);
    void SaveItem(platform::WindowHandle window, int32_t slot);
    void LoadItem(platform::WindowHandle window, int32_t slot);
    void FontItem(uintptr_t id);
    void ShowPopup(platform::WindowHandle window, platform::MenuHandle menu, uintptr_t flags, intptr_t point);
    void OnDisplayChange(platform::WindowHandle window, uintptr_t depth, intptr_t size);
    // Full screen (true) or window (false), when the window is not in that mode yet.
    void SwitchScreenMode(platform::WindowHandle window, bool full_screen);
    bool FullScreen() const;
    bool MoviePlaying() const { return HasHookOfKind(kHookMoviePlayer); }

    std::atomic<GameMenuServices*> services_{nullptr};
    FontTable* fonts_ = nullptr;
    std::function<void(platform::WindowHandle)> midi_replay_;
    platform::MenuHandle menu_bar_ = platform::kNoMenu;  // menu 106; its first sub-menu is popup_menu
    std::unique_ptr<SaveMenuWatcher> watcher_;
};

// Menu 106: a menu whose first sub-menu is the game's pop-up menu, with every item of it.
platform::MenuHandle BuildGameMenu();

}  // namespace mirt
