/*
 * Fills the process-wide settings with their built-in defaults and guards the two mouse cursors
 * that two threads share. The constructor runs Reset, so the object holds usable values before
 * default.ini and System.dat override some of them. The cursors are reached through getters and
 * setters under one lock, and Reset uses the setters too. Release belongs after the last save,
 * since saving reads texts that it drops.
 */
#include "shell/system_config.h"

#include "platform/clock.h"
#include "platform/cursor.h"

namespace mirt {

// Reset runs after the header's member initialisers, so where both give a field a value, the one
// in Reset stands.
SystemConfig::SystemConfig() { Reset(); }

void SystemConfig::Reset() {
    host_window = platform::kNoWindow;
    start_in_full_screen = 0;
    save_enabled = 0;
    load_enabled = 0;
    quit_flag = 0;
    global_flag.fill(0);
    for (auto& s : global_string) s.reset();
    hero_name.clear();
    // The defaults of the keys, like those of the two select structs below, come from the
    // initialisers in their own types.
    keys = KeySettings{};
    text_speed = 30;
    auto_speed = 1000;
    skip_mode = 0;
    read_skip_mode = 0;
    desktop_depth = desktop_height = desktop_width = 0;
    transition_mode = 2;
    transition_skip = 0;
    silent_sound_list.Clear();
    load_request = 0;
    load_slot = 0;
    return_to_title_request = 0;
    host_destroyed = 0;
    stored_value1 = stored_value2 = 0;
    select_flag1 = select_flag2 = 0;
    auto_mode = 0;
    default_text_effect = 2;
    default_shadow_colour = 0;
    default_border_colour = 0;
    default_text_window_group.fill(0);
    default_text_window_group_count = 0;
    history_sound_number_set = 0;
    history_sound_number = 0;
    timers.fill(0);
    select_mode = SelectModeSettings{};
    select_position = SelectPositionSettings{};
    window_width = 640;
    window_height = 480;
    // The setters take cursor_lock_, which is not recursive, so Reset must not run with that lock
    // held.
    SetNormalCursor(platform::Cursor::SystemArrow());
    SetSelectCursor(nullptr);
    current_normal_cursor_name.clear();
    current_select_cursor_name.clear();
    configured_normal_cursor_name.clear();
    configured_select_cursor_name.clear();
    transition_wait_type = 0;
    save_data_index_comment_start_length = 0;
    select_point_save_data_enable = 0;
    save_data_into_history_data = 1;
    history_string_visible_complete_only = 0;
    save_data_directory.clear();
    file_write_false_continue = 0;
    save_folder_set = 0;
    history_rows_margin = 30;
    history_sound_icon_position_type = 9;
    history_sound_icon_position_x = history_sound_icon_position_y = 0;
    popmenu_disable_view_mode = popmenu_disable_history_mode = 0;
    skip_draw_smooth = select_id_auto_set = 0;
    font_shadow_thick_size = 2;
    font_border_thick_size = 2;
    save_data_into_key_wait_icon_number = save_data_into_mouse_cursor = save_data_without_script_data = 0;
    save_data_without_graphic_transmittance.clear();
    save_data_without_graphic_layer.clear();
    sprite_without_graphic_attribute.clear();
    // System.dat receives the total plus the time since the start tick, so both are set together
    // to begin the count at zero.
    play_time_total = 0;
    play_time_start = platform::TickCount();
    cursor_auto_hide = 0;
    auto_mode_cancel_key = 1;
    already_skip_mode_cancel_key = 1;
    skip_mode_cancel_key = 1;
    text_already_colour = -1;
    draw_mode_in_effect = 0;
    draw_mode = 0;
    keep_resolution = 0;
    wait_vertical_blank = 0;
    keep_voices_on_click = 0;
    history_exit_to_next = 0;
    voice_volume_log_scale = 0;
    movie_volume_log_scale = 0;
}

void SystemConfig::Release() {
    save_data_directory.clear();
    save_data_directory.shrink_to_fit();
    hero_name.clear();
    for (auto& s : global_string) s.reset();
    silent_sound_list.Clear();
    save_data_without_graphic_transmittance.clear();
    save_data_without_graphic_layer.clear();
    sprite_without_graphic_attribute.clear();
}

// The returned copy is a second owner, so the cursor stays alive for the caller even if another
// thread replaces it at once.
std::shared_ptr<platform::Cursor> SystemConfig::NormalCursor() const {
    std::lock_guard<std::mutex> hold(cursor_lock_);
    return normal_cursor_;
}

std::shared_ptr<platform::Cursor> SystemConfig::SelectCursor() const {
    std::lock_guard<std::mutex> hold(cursor_lock_);
    return select_cursor_;
}

// The old cursor is let go under the lock; if this was its last owner, its destructor runs there
// and must not call back into these methods.
void SystemConfig::SetNormalCursor(std::shared_ptr<platform::Cursor> cursor) {
    std::lock_guard<std::mutex> hold(cursor_lock_);
    normal_cursor_ = std::move(cursor);
}

void SystemConfig::SetSelectCursor(std::shared_ptr<platform::Cursor> cursor) {
    std::lock_guard<std::mutex> hold(cursor_lock_);
    select_cursor_ = std::move(cursor);
}

}  // namespace mirt
