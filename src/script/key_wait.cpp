/*
 * Holds a script statement until the player clicks, presses a key, picks an on-screen area or, in
 * auto mode, a time limit runs out. KeyWaitLoop drives it: it drops stale presses, returns early
 * when skipping, switches the listed layers, then runs one KeyWaitSession and undoes the switches.
 * Inside the session, Build gives each region a result number, Run waits and adjusts the auto and
 * skip flags, and Act turns the number into an action and decides whether to wait again. Build and
 * Act must therefore number the script areas alike. HideTextWindowsUntilClick is a smaller wait of
 * its own, which Act calls and which uses the same LayerSwitches bookkeeping.
 */
#include "script/key_wait.h"

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/window/click_region.h"
#include "graphics/window/click_region_wait.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/layers/sprite.h"
#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/engine_state.h"
#include "script/save/save_slots.h"
#include "script/script_frame.h"
#include "script/skip_modes.h"
#include "script/system_area.h"
#include "script/text_output.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

constexpr int32_t kUpArrowKey = 38;
// While a voice that auto mode waits for is playing, the wait looks again this often.
constexpr uint32_t kVoicePollMs = 100;
// The capacity of each of the two lists in LayerSwitches, not of both together.
constexpr int kLayerListMax = 16;
// The fade of the voices a key wait leaves behind.
constexpr int32_t kVoiceFadeAfterWaitMs = 100;

// The sound numbers of the enabled key-wait areas and script areas: their own click
// sounds are not faded out when the wait ends.
std::vector<int32_t> AreaSoundNumbers(const SystemAreaSet& areas) {
    // Areas that are not enabled add nothing, and a negative number means no sound, while 0 is a
    // real sound number. A number used by several areas appears more than once, which does not
    // matter for a list of exceptions.
    std::vector<int32_t> numbers;
    auto add = [&numbers](const SystemArea& area) {
        if (area.enabled == 0) return;
        for (const int32_t n : {area.hover_sound, area.decide_sound, area.refusal_sound})
            if (n >= 0) numbers.push_back(n);
    };
    for (const SystemArea* area : {&areas.history_mode, &areas.skip, &areas.already_skip, &areas.auto_mode,
                                   &areas.window_erase})
        add(*area);
    for (const ScriptArea& node : areas.script_areas) add(node.area);
    return numbers;
}

// Layers a wait showed or hid, to be switched back when it ends.
class LayerSwitches {
public:
    void Record(int32_t number, bool shown) {
        // The count is taken by reference, so the one increment below advances the list that was
        // chosen. Record only layers whose visibility really changed, because Undo sets the
        // opposite state without looking at what the layer was before.
        auto& list = shown ? shown_ : hidden_;
        int& count = shown ? shown_count_ : hidden_count_;
        if (count < kLayerListMax) list[static_cast<size_t>(count++)] = number;
    }
    bool empty() const { return shown_count_ == 0 && hidden_count_ == 0; }

    // Hides what was shown and shows what was hidden (layers deleted since are skipped).
    void Undo(GraphicLayerManager* manager) {
        // Layers are kept by number and looked up again here, since a pointer held through the
        // wait could outlive its layer.
        if (manager == nullptr || empty()) return;
        std::lock_guard<DrawLock> guard(TheDrawLock());
        for (int i = 0; i < shown_count_; ++i)
            if (GraphicLayer* layer = manager->FindLayer(shown_[static_cast<size_t>(i)])) layer->SetVisible(false);
        for (int i = 0; i < hidden_count_; ++i)
            if (GraphicLayer* layer = manager->FindLayer(hidden_[static_cast<size_t>(i)])) {
                layer->SetVisible(true);
                layer->Invalidate();
            }
        // With the counts back at zero, a second Undo does nothing.
        shown_count_ = 0;
        hidden_count_ = 0;
    }

private:
    std::array<int32_t, kLayerListMax> shown_{};
    std::array<int32_t, kLayerListMax> hidden_{};
    int shown_count_ = 0;
    int hidden_count_ = 0;
};

// Shows the hidden layers of the key-wait-show list and hides the visible ones of the
// key-wait-hide list.
LayerSwitches ApplyKeyWaitLists(EngineState& engine) {
    LayerSwitches switches;
    GraphicLayerManager* manager = engine.layer_manager;
    if (manager == nullptr) return switches;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    // The count is capped at the array's size, so a larger value cannot read past the list.
    const int show_count = std::min(engine.key_wait_show_count, kKeyWaitGraphicListMax);
    for (int i = 0; i < show_count; ++i) {
        GraphicLayer* layer = manager->FindLayer(engine.key_wait_show_list[static_cast<size_t>(i)]);
        // A layer that is already visible is not recorded, so it stays visible after the wait.
        // This also handles a number listed twice: the first entry shows the layer and records it,
        // and the second finds it visible and passes over it.
        if (layer == nullptr || layer->visible) continue;
        layer->SetVisible(true);
        switches.Record(layer->number, true);
    }
    const int hide_count = std::min(engine.key_wait_hide_count, kKeyWaitGraphicListMax);
    for (int i = 0; i < hide_count; ++i) {
        GraphicLayer* layer = manager->FindLayer(engine.key_wait_hide_list[static_cast<size_t>(i)]);
        if (layer == nullptr || !layer->visible) continue;
        layer->SetVisible(false);
        switches.Record(layer->number, false);
    }
    return switches;
}

bool TextWindowVisible(const EngineState& engine) {
    // Having no current text layer counts as not visible.
    const GraphicLayer* text = CurrentTextLayer(engine);
    return text != nullptr && text->visible;
}

// Runs a script above the current statement, which runs again once the script has
// ended; the new frame is marked as started from an area.
void StartAreaScript(EngineState& engine, const std::string& name) {
    ScriptFrame* current = engine.top_frame;
    if (current == nullptr) return;
    // Pointing the next position back at the current one is what makes this statement run again.
    // It is set before the save, so the saved frame carries it too, and the save comes before
    // RunScriptFile, while the waiting frame is still on top.
    current->next_position = current->position;
    // A save made from the script resumes at this wait.
    SaveNamed(engine, kSnapshotFileName, std::nullopt);
    engine.RunScriptFile(name.c_str());
    // The top frame is unchanged when no new frame was started; the check keeps the waiting frame
    // itself from being marked as an area script.
    if (engine.top_frame != current) engine.top_frame->area_script = 1;
}

// One key wait: its regions, area sprites and icon live from Build to the destructor.
class KeyWaitSession {
public:
    KeyWaitSession(EngineState& engine, WindowBase& window)
        : engine_(engine), config_(engine.config()), window_(window), wait_(&window) {}
    // Takes down what PlaceIcon and Build put on the layers and then empties the wait, so ending
    // the session's scope is all the cleanup a caller needs.
    ~KeyWaitSession() {
        RemovePlacedSprites(engine_.layer_manager, sprites_);
        RemovePlacedSprites(engine_.layer_manager, icon_);
        wait_.Clear();
    }
    KeyWaitSession(const KeyWaitSession&) = delete;
    KeyWaitSession& operator=(const KeyWaitSession&) = delete;

    void PlaceIcon();
    void Build();
    // The passes of the wait; true when the voices are to be kept.
    bool Run();

private:
    // The action of one pass's result; true to wait again.
    bool Act(int32_t result);
    void SetIconVisible(bool visible);

    EngineState& engine_;
    SystemConfig& config_;
    WindowBase& window_;
    ClickRegionWait wait_;
    // The sprites of the areas added by Build, each with its layer number so that it can be found
    // again for removal.
    std::vector<PlacedSprite> sprites_;
    std::vector<PlacedSprite> icon_;  // the key-wait icon, when shown
    // Set by Act when the right click starts the sub menu script, from bit 0 of that script's
    // flag. It stays false for every other way the wait ends.
    bool keep_voices_ = false;
};

// Puts the icon on the current text layer. Without such a layer, with the switch not at 1 or
// without the system image, icon_ stays empty and SetIconVisible has nothing to do.
void KeyWaitSession::PlaceIcon() {
    GraphicLayer* text = CurrentTextLayer(engine_);
    if (text == nullptr || engine_.key_wait_icon_switch != 1 || engine_.system_image == nullptr) return;
    int32_t x = 0;
    int32_t y = 0;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    KeyWaitIconPosition(*text, &x, &y);
    Sprite* sprite = NewCellSprite(engine_.system_image, engine_.key_wait_icon_number, x, y, kLoopForward, true);
    // Only a sprite the layer accepted is remembered, so icon_ never names one that is not on a
    // layer.
    if (text->AddSprite(sprite)) icon_.push_back(PlacedSprite{text->number, sprite});
    text->Invalidate();
}

void KeyWaitSession::SetIconVisible(bool visible) {
    if (icon_.empty() || engine_.layer_manager == nullptr) return;
    std::lock_guard<DrawLock> guard(TheDrawLock());
    const PlacedSprite& icon = icon_.front();
    GraphicLayer* layer = engine_.layer_manager->FindLayer(icon.layer_number);
    // The sprite pointer is used only after its layer has been found and confirms that it still
    // holds the sprite; the text may have been cleared since the icon was placed.
    if (layer == nullptr || !layer->HasSprite(icon.sprite)) return;
    icon.sprite->visible = visible;
    icon.sprite->Invalidate();
}

void KeyWaitSession::Build() {
    const KeySettings& keys = config_.keys;
    // The rectangle spans the whole integer range, so a click counts wherever it lands. Several
    // regions below share one number, for instance the history key and the up arrow, and so end in
    // the same case of Act.
    wait_.AddRegion(kKeyWaitClick)->SetRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    wait_.AddRegion(kKeyWaitWindowErase)->SetKey(keys.window_erase);
    wait_.AddRegion(kKeyWaitHistory)->SetKey(keys.history);
    wait_.AddRegion(kKeyWaitHistory)->SetKeyRepeat(kUpArrowKey, true);
    wait_.AddRegion(kKeyWaitWheelUp)->SetMouseButton(kRegionWheelForward);
    wait_.AddRegion(kKeyWaitWheelDown)->SetMouseButton(kRegionWheelBackward);
    wait_.AddRegion(kKeyWaitRightClick)->SetMouseButton(kRegionButtonRight);
    wait_.AddRegion(kKeyWaitSkipKey)->SetKey(keys.skip);
    wait_.AddRegion(kKeyWaitHistoryPage)->SetKey(keys.history_page);
    wait_.AddRegion(kKeyWaitWindowErase)->SetMessage(kMsgHideTextWindows);

    SystemAreaSet& areas = engine_.areas;
    engine_.AddSystemArea(areas.history_mode, kKeyWaitHistory, 1, 0, wait_, sprites_, false);
    engine_.AddSystemArea(areas.skip, kKeyWaitSkipArea, 1, 0, wait_, sprites_, false);
    engine_.AddSystemArea(areas.already_skip, kKeyWaitReadSkipArea, 1, 0, wait_, sprites_, false);
    engine_.AddSystemArea(areas.auto_mode, kKeyWaitAutoArea, 1, 0, wait_, sprites_, false);
    engine_.AddSystemArea(areas.window_erase, kKeyWaitWindowErase, 1, 0, wait_, sprites_, false);
    int32_t position = 0;
    for (const ScriptArea& node : areas.script_areas) {
        if (!node.area.IsHistoryViewerArea()) {
            engine_.AddSystemArea(node.area, kKeyWaitFirstScriptArea + position, 1, 0, wait_, sprites_,
                                  !node.HasScriptName());
        }
        // The position advances for history viewer areas too, although they get no region. With a
        // plain area, a viewer area and another plain area, the numbers used are first + 0 and
        // first + 2, and Act finds the same nodes by counting the same way.
        ++position;
    }
}

bool KeyWaitSession::Run() {
    bool timed_out = false;
    for (;;) {
        // The focus is dropped at the start and after real input, but kept after a timeout.
        // Otherwise the polling for a playing voice would take the focus away every 100 ms.
        if (!timed_out) wait_.SetFocus(nullptr);
        // In auto mode a voice of an automode-skip group that plays once is waited for.
        bool voice_playing = false;
        uint32_t limit = platform::kWaitInfinite;
        if (config_.auto_mode.load() != 0) {
            voice_playing = engine_.sound.AutomodeSkipVoicePlayingOnce();
            const int32_t speed = config_.auto_speed.load();
            // The auto speed starts counting only once no voice is found playing. With a voice of
            // 250 ms and a speed of 2000, the passes time out at about 100, 200 and 300 ms, and
            // the next one waits 2000 ms and ends the wait. A negative speed counts as 0.
            limit = voice_playing ? kVoicePollMs : static_cast<uint32_t>(speed < 0 ? 0 : speed);
        }
        int32_t result = -1;
        {
            // The scope covers the wait alone, so the actions below run after it has been left.
            ScriptHold::BlockingWait parked(engine_.script_hold);
            result = wait_.Wait(limit);
        }
        timed_out = wait_.wait_result() == platform::kWaitTimeout;

        bool again = false;
        if (timed_out) {
            result = -1;
            // A timeout while a voice was playing is just a poll and leads to another pass. Any
            // other timeout goes to Act as -1, which ends the wait.
            again = voice_playing;
        } else if (result == kKeyWaitRightClick) {
            // A right click clears both skip modes whatever the cancel settings say. Auto mode is
            // left to Act, which ends it instead of opening the sub menu.
            config_.skip_mode = 0;
            config_.read_skip_mode = 0;
        } else {
            if (config_.auto_mode.load() != 0 && config_.auto_mode_cancel_key.load() == 1) {
                // Act is not called for this input, so a click on the auto mode area does not
                // toggle the mode straight back on. As the result is now -1, the two checks below
                // also clear the skip modes if their settings ask for it.
                config_.auto_mode = 0;
                result = -1;
                again = true;  // the input only ended auto mode
            }
            // The area that toggles a mode is exempt from cancelling it. Without that, a mode at 1
            // would be cleared to 0 here and then toggled back to 1 by Act, and the area could
            // never switch it off.
            if (config_.already_skip_mode_cancel_key.load() == 1 && result != kKeyWaitReadSkipArea)
                config_.read_skip_mode = 0;
            if (config_.skip_mode_cancel_key.load() == 1 && result != kKeyWaitSkipArea) config_.skip_mode = 0;
        }
        // Checked before Act, so a stop request neither hides the windows nor starts a script.
        if (engine_.StopRequested()) {
            UpdateModeIconsFromFlags(engine_);
            return keep_voices_;
        }
        if (!again) again = Act(result);
        UpdateModeIconsFromFlags(engine_);
        if (!again) return keep_voices_;
    }
}

bool KeyWaitSession::Act(int32_t result) {
    ScriptFrame* top = engine_.top_frame;
    switch (result) {
        case kKeyWaitClick:
        case kKeyWaitWheelDown:
        case kKeyWaitSkipKey:
            return false;
        case kKeyWaitWindowErase:
            // When the text window is already hidden there is nothing to erase, and the input ends
            // the wait as a click would.
            if (!TextWindowVisible(engine_)) return false;
            engine_.HideTextWindowsUntilClick();
            return !engine_.StopRequested();
        case kKeyWaitHistory:
        case kKeyWaitWheelUp:
        case kKeyWaitHistoryPage:
            if (!TextWindowVisible(engine_) || top == nullptr || top->area_script != 0) return false;
            SetIconVisible(false);
            // The history viewer (HistoryLoop) comes with the history.
            SetIconVisible(true);
            return !engine_.StopRequested();
        case kKeyWaitSkipArea:
            config_.skip_mode = config_.skip_mode.load() != 0 ? 0 : 1;
            return false;
        case kKeyWaitReadSkipArea:
            config_.read_skip_mode = config_.read_skip_mode.load() != 0 ? 0 : 1;
            // The wait ends only if the mode was just switched on and this statement has been read
            // before. Switching it off, or on at an unread statement, leaves the player at the
            // wait.
            return !(config_.read_skip_mode.load() != 0 && engine_.statement_already_read != 0);
        case kKeyWaitAutoArea:
            config_.auto_mode = config_.auto_mode.load() != 0 ? 0 : 1;
            return true;
        case kKeyWaitRightClick:
            if (config_.auto_mode.load() != 0) {
                config_.auto_mode = 0;
                // The first right click in auto mode only ends the mode; the sub menu needs
                // another one.
                return true;
            }
            if (engine_.sub_menu_script_set != 0 && engine_.sub_menu_script && top != nullptr &&
                top->sub_menu_enabled == 1) {
                // The name is copied before the script starts, so the reference handed on does not
                // depend on the engine's own string staying unchanged.
                const std::string name = *engine_.sub_menu_script;
                StartAreaScript(engine_, name);
                keep_voices_ = (engine_.sub_menu_script_flag & 1) != 0;
                // The wait has to end for the new script to run; this statement, and with it the
                // wait, comes round again afterwards.
                return false;
            }
            return true;
        default:
            break;
    }
    if (result >= kKeyWaitFirstScriptArea) {
        int32_t position = kKeyWaitFirstScriptArea;
        for (const ScriptArea& node : engine_.areas.script_areas) {
            if (position++ != result) continue;
            // An area without a script name has nothing to start, so a click on it leaves the wait
            // going.
            if (!node.HasScriptName()) return true;
            const std::string name = *node.script;
            StartAreaScript(engine_, name);
            engine_.now_script_state = 0;
            return false;
        }
        return true;
    }
    return false;  // -1: the wait ended without a region
}

}  // namespace

// Modes 1 to 4 measure the offset from the layer's origin, the text area's top left, its bottom
// right and the text cursor. With a text area ending at (600, 140), mode 3 and an offset of (-20,
// -10) give (580, 130). Any other mode ignores the offset and gives (570, 110).
void KeyWaitIconPosition(const GraphicLayer& text_window, int32_t* x, int32_t* y) {
    const Rect& r = text_window.text_rect;
    const int32_t px = text_window.key_wait_icon_x;
    const int32_t py = text_window.key_wait_icon_y;
    switch (text_window.key_wait_icon_mode) {
        case 1: *x = px; *y = py; return;
        case 2: *x = px + r.left; *y = py + r.top; return;
        case 3: *x = px + r.right; *y = py + r.bottom; return;
        case 4: *x = px + text_window.cursor_x; *y = py + text_window.cursor_y; return;
        default: *x = r.right - 30; *y = r.bottom - 30; return;
    }
}

void EngineState::KeyWaitLoop() {
    WindowBase* window = GameWindowOf(*this);
    if (window != nullptr) {
        // Presses left over from before the wait are dropped, so they cannot end it at once.
        window->decide_key.Consume();
        window->left_button.Consume();
    }
    if (IsSkipping()) {
        if (window != nullptr) window->RedrawLocked();
        platform::SleepMs(0);
        if (config_.keep_voices_on_click.load() == 0) sound.StopAutomodeSkipVoices();
        return;
    }
    UpdateModeIconsFromFlags(*this);
    // Read once, so the icon and the read-skip test below agree.
    const bool already_read = statement_already_read != 0;
    if (already_read) {
        ShowModeIcon(kModeIconAlreadyRead);
    } else {
        RemoveModeIcon(kModeIconAlreadyRead);
    }
    LayerSwitches switches = ApplyKeyWaitLists(*this);

    // IsSkipping has already answered no, but a skip mode that is set still means no wait here.
    // The text is only marked for drawing, and the layer switches are undone further down.
    if (config_.skip_mode.load() != 0 || (config_.read_skip_mode.load() != 0 && already_read)) {
        if (GraphicLayer* text = CurrentTextLayer(*this)) {
            std::lock_guard<DrawLock> guard(TheDrawLock());
            text->Invalidate();
        }
    } else if (window != nullptr) {
        bool keep_voices = false;
        {
            // The inner scope removes the icon, the area sprites and the regions before the voices
            // fade and the layers are switched back.
            KeyWaitSession session(*this, *window);
            session.PlaceIcon();
            session.Build();
            keep_voices = session.Run();
        }
        // Either the session or the setting is enough to keep the voices. The areas' own sounds
        // are passed as exceptions, so the click sound that ended the wait is not cut off.
        if (!keep_voices && config_.keep_voices_on_click.load() == 0)
            sound.FadeOutAutomodeSkipVoices(kVoiceFadeAfterWaitMs, AreaSoundNumbers(areas));
    }
    switches.Undo(layer_manager);
    RemoveModeIcon(kModeIconAlreadyRead);
    // Presses made during the wait do not count later.
    if (window != nullptr) {
        window->decide_key.Consume();
        window->left_button.Consume();
        window->right_button.Consume();
    }
}

// Hides the visible text windows of the default group until a click, the erase key or the right
// button, then shows the same ones again. Saving is disabled meanwhile and the popup menu may be
// taken away; both are put back at the end, so an early return added here would have to restore
// them as well.
void EngineState::HideTextWindowsUntilClick() {
    WindowBase* window = GameWindowOf(*this);
    const uint8_t save_enabled = config_.save_enabled.load();
    config_.save_enabled = 0;
    // Empty means the menu was not taken, and then the window's menu is left alone at the end.
    std::optional<uintptr_t> taken_menu;
    if (window != nullptr && window->popup_menu != 0 && config_.popmenu_disable_view_mode == 1) {
        taken_menu = window->popup_menu.load();
        window->popup_menu = 0;
    }

    LayerSwitches hidden;
    if (window != nullptr) window->effect_running.store(1);
    if (layer_manager != nullptr) {
        std::lock_guard<DrawLock> guard(TheDrawLock());
        const int count = std::min(config_.default_text_window_group_count, kTextWindowGroupMax);
        for (int i = 0; i < count; ++i) {
            GraphicLayer* layer = layer_manager->FindLayer(config_.default_text_window_group[static_cast<size_t>(i)]);
            // Windows that were already hidden are not recorded, so they do not appear when the
            // others return.
            if (layer == nullptr || !layer->visible) continue;
            layer->SetVisible(false);
            hidden.Record(layer->number, false);
        }
        layer_manager->MarkAllDirty();
    }
    if (window != nullptr) window->effect_running.store(0);
    // The draw lock has been released by now; it is not held while waiting for the frame.
    WaitForFrame(*this);

    // If no window was hidden there is no wait at all, and the player need not click to bring back
    // something that never went away.
    if (!hidden.empty() && window != nullptr) {
        ClickRegionWait wait(window);
        wait.AddRegion(0)->SetRect(0, 0, window->client_width, window->client_height);
        wait.AddRegion(1)->SetKey(config_.keys.window_erase);
        wait.AddRegion(2)->SetMouseButton(kRegionButtonRight);
        ScriptHold::BlockingWait parked(script_hold);
        // The result is not looked at, since all three regions mean the same. After a stop request
        // the function still restores everything, and Act checks for the request afterwards.
        wait.WaitForever();
    }

    hidden.Undo(layer_manager);
    if (window != nullptr) window->RedrawLocked();
    if (taken_menu) window->popup_menu = *taken_menu;
    config_.save_enabled = save_enabled;
}

}  // namespace mirt
