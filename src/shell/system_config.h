#pragma once
// The one configuration object of the process: cross-thread request flags, the global
// script variables, the player's settings and every setting of default.ini.
//
// main constructs one (on the heap: the global tables are large), calls Reset, then
// ReadIni (shell/default_ini.h); System.dat then overrides the player's settings.
// Every subsystem reads the fields directly. Flags and numbers that one thread writes
// while another polls them are relaxed atomics; texts and lists are written on the
// window thread before the script thread starts, or by the script thread alone.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/thread.h"
#include "platform/window_handle.h"
#include "shell/silent_sound_list.h"

namespace mirt {

namespace platform {
class Cursor;
}

// A byte or number shared between threads without a lock (relaxed order). A change wakes
// the waits that watch shared state (platform::WaitForSharedStateChange).
template <typename T>
class SharedValue {
public:
    SharedValue(T v = T{}) : value_(v) {}
    SharedValue(const SharedValue&) = delete;
    SharedValue& operator=(const SharedValue&) = delete;
    T load() const { return value_.load(std::memory_order_relaxed); }
    void store(T v) {
        if (value_.load(std::memory_order_relaxed) == v) return;
        value_.store(v, std::memory_order_relaxed);
        platform::NotifySharedStateChanged();
    }
    operator T() const { return load(); }
    SharedValue& operator=(T v) { store(v); return *this; }

private:
    std::atomic<T> value_;
};

using SharedFlag = SharedValue<uint8_t>;
using SharedInt = SharedValue<int32_t>;

inline constexpr int kGlobalFlagCount = 10000;
inline constexpr int kGlobalStringCount = 10000;
inline constexpr int kTimerCount = 16;
inline constexpr int kTextWindowGroupMax = 16;
inline constexpr size_t kCursorNameMax = 259;  // a name fits a 260-byte buffer with its zero

// The seven configured virtual-key codes, in their fixed order.
struct KeySettings {
    int32_t skip = 17;          // Ctrl
    int32_t decide = 13;        // Return
    int32_t window_erase = 32;  // Space
    int32_t history = 37;       // Left
    int32_t history_next = 39;  // the key after the history key: Right
    int32_t history_page = 33;  // PageUp
    int32_t history_page_next = 34;  // PageDown
};

// SelectMode: the choice drawing mode (0 two colours, 1 nothing, 2 picture cell) and its
// colours; -1 = none (for the first two: the text window's colour).
struct SelectModeSettings {
    int32_t normal_colour = 0x030303;
    int32_t focused_colour = 0xFFFFFF;
    int32_t already_normal_colour = -1;
    int32_t already_focused_colour = -1;
    int32_t mode = 0;
    int32_t picture_layer = 0;
    int32_t picture_cell = 0;
};

// SelectPosition: the layer and placement of the choices.
struct SelectPositionSettings {
    int32_t layer = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t dx = 0;
    int32_t dy = 30;
};

struct SystemConfig {
    SystemConfig();
    SystemConfig(const SystemConfig&) = delete;
    SystemConfig& operator=(const SystemConfig&) = delete;

    // Gives every field its built-in default; the play time starts counting now.
    void Reset();
    // Frees the texts and lists (at process exit).
    void Release();

    // The cursors are replaced by the script thread (cursor command, save load) while
    // the window thread shows them: read and replace them through these.
    std::shared_ptr<platform::Cursor> NormalCursor() const;
    std::shared_ptr<platform::Cursor> SelectCursor() const;
    void SetNormalCursor(std::shared_ptr<platform::Cursor> cursor);
    void SetSelectCursor(std::shared_ptr<platform::Cursor> cursor);

    // --- process and windows ---
    platform::WindowHandle host_window = platform::kNoWindow;  // the hidden host window
    SharedFlag start_in_full_screen;  // also the current full-screen state
    SharedFlag save_enabled;          // SaveEnableMode
    SharedFlag load_enabled;          // LoadEnableMode
    SharedFlag quit_flag;             // ends the game; polled by the interpreter and every wait

    // --- global script variables, kept in System.dat ---
    std::array<int32_t, kGlobalFlagCount> global_flag{};                   // GlobalFlag
    std::array<std::optional<std::string>, kGlobalStringCount> global_string;  // GlobalString; nullopt = unset
    std::string hero_name;  // the string variable of the hero's name

    KeySettings keys;
    SharedInt text_speed{30};    // TextSpeed: milliseconds per character
    SharedInt auto_speed{1000};  // AutoSpeed: milliseconds of an automatic wait
    SharedFlag skip_mode;
    SharedFlag read_skip_mode;

    // Measured at start-up.
    int32_t desktop_depth = 0;
    int32_t desktop_height = 0;
    int32_t desktop_width = 0;

    SharedInt transition_mode{2};  // TransitionMode: 0 speed, 1 normal, 2 quality
    SharedFlag transition_skip;    // TransitionSkip
    SilentSoundList silent_sound_list;  // SilentSoundList: muted sound numbers

    // --- cross-thread requests ---
    SharedFlag load_request;
    SharedInt load_slot;
    SharedFlag return_to_title_request;
    SharedFlag host_destroyed;  // set by the host window's WM_DESTROY

    int32_t stored_value1 = 0;  // two values System.dat stores and restores only
    int32_t stored_value2 = 0;
    uint8_t select_flag1 = 0;   // selection flags kept in System.dat
    uint8_t select_flag2 = 0;
    SharedFlag auto_mode;

    int32_t default_text_effect = 2;  // DefaultFontEffect
    int32_t default_shadow_colour = 0;
    int32_t default_border_colour = 0;
    std::array<int32_t, kTextWindowGroupMax> default_text_window_group{};  // DefaultTextWindowGroup
    int32_t default_text_window_group_count = 0;
    uint8_t history_sound_number_set = 0;  // HistorySoundNumberSet
    int32_t history_sound_number = 0;
    std::array<uint32_t, kTimerCount> timers{};  // start ticks of TimerStart

    SelectModeSettings select_mode;
    SelectPositionSettings select_position;
    int32_t window_width = 640;   // WindowSize: game window client size
    int32_t window_height = 480;

    // Cursor names: the current ones are what save files store, the configured ones come
    // from NomalCursor / SelectCursor. Each is at most kCursorNameMax bytes.
    std::string current_normal_cursor_name;
    std::string current_select_cursor_name;
    std::string configured_normal_cursor_name;
    std::string configured_select_cursor_name;

    int32_t transition_wait_type = 0;                     // TransitionWaitType
    int32_t save_data_index_comment_start_length = 0;     // SaveDataIndexCommentStartLength
    uint8_t select_point_save_data_enable = 0;            // SelectPointSaveDataEnable
    uint8_t save_data_into_history_data = 1;              // SaveDataIntoHistoryData
    uint8_t history_string_visible_complete_only = 0;     // HistoryStringVisibleCompleteOnly
    std::string save_data_directory;  // SaveDataDirectory, ends in a backslash when set
    uint8_t file_write_false_continue = 0;  // FileWriteFalseContinue: system-file write failures are silent
    uint8_t save_folder_set = 0;            // 1 once a SaveDataDirectory line was read
    int32_t history_rows_margin = 30;                     // HistoryRowsMargin
    int32_t history_sound_icon_position_type = 9;         // HistorySoundIconPositionType
    int32_t history_sound_icon_position_x = 0;            // HistorySoundIconPositionSet
    int32_t history_sound_icon_position_y = 0;
    uint8_t popmenu_disable_view_mode = 0;                // PopmenuDisableViewMode
    uint8_t popmenu_disable_history_mode = 0;             // PopmenuDisableHistoryMode
    uint8_t skip_draw_smooth = 0;                         // SkipDrawSmooth
    uint8_t select_id_auto_set = 0;                       // SelectIDAutoSet
    int32_t font_shadow_thick_size = 2;                   // FontShadowThickSize
    int32_t font_border_thick_size = 2;                   // FontBorderThickSize
    uint8_t save_data_into_key_wait_icon_number = 0;      // SaveDataIntoKeyWaitIconNumber
    uint8_t save_data_into_mouse_cursor = 0;              // SaveDataIntoMouseCursor
    uint8_t save_data_without_script_data = 0;            // SaveDataWithoutScriptData
    std::vector<int32_t> save_data_without_graphic_transmittance;  // SaveDataWithoutGraphicTransmittance
    std::vector<int32_t> save_data_without_graphic_layer;          // SaveDataWithoutGraphicLayer
    std::vector<int32_t> sprite_without_graphic_attribute;         // SpriteWithoutGraphicAttribute

    uint32_t play_time_total = 0;  // seconds, kept in System.dat
    uint32_t play_time_start = 0;  // millisecond tick from which this process's play time counts
    uint32_t cursor_auto_hide = 0; // CursorAutoHide delay
    SharedFlag auto_mode_cancel_key{1};         // AutoModeCancelLKey
    SharedFlag already_skip_mode_cancel_key{1}; // AlreadySkipModeCancelLKey
    SharedFlag skip_mode_cancel_key{1};         // SkipModeCancelLKey
    int32_t text_already_colour = -1;  // TextAlreadyColor, -1 = none
    int32_t draw_mode_in_effect = 0;   // the draw mode of this process
    int32_t draw_mode = 0;             // 0 normal mode, 1 Direct3D mode; kept in System.dat
    uint8_t keep_resolution = 0;       // kept in System.dat
    uint8_t wait_vertical_blank = 0;   // kept in System.dat

    // Also kept here (read by the key wait and the history viewer).
    SharedFlag keep_voices_on_click;   // DefaultKeyinSoundStopSet byte: 0 = a click stops voices
    uint8_t history_exit_to_next = 0;  // HistoryExitToNext

    // SoundVolumeType: logarithmic volume scale for sound voices and for the movie player.
    uint8_t voice_volume_log_scale = 0;
    uint8_t movie_volume_log_scale = 0;

private:
    mutable std::mutex cursor_lock_;
    std::shared_ptr<platform::Cursor> normal_cursor_;  // the system arrow after Reset
    std::shared_ptr<platform::Cursor> select_cursor_;  // none after Reset
};

}  // namespace mirt
