#include "app/game_menu_services.h"

#include "script/commands/settings_commands.h"
#include "script/engine_state.h"
#include "script/save/save_slots.h"
#include "shell/system_config.h"

namespace mirt {

namespace {

// How long the menu's save waits for the script thread to stop.
constexpr uint32_t kHoldTimeoutMs = 10000;
// The comment shown after a slot's date.
constexpr size_t kSlotCommentMax = 256;

}  // namespace

ScriptMenuState AppMenuServices::MenuState() {
    const EngineState& engine = engine_;
    ScriptMenuState state;
    const int32_t skip_mode = engine.published_frame_skip_mode.load(std::memory_order_relaxed);
    state.has_frame = skip_mode >= 0;
    state.frame_skip_mode = skip_mode;
    state.area_script = engine.published_area_script.load(std::memory_order_relaxed) != 0;
    state.selection_kind = engine.selection_kind.load(std::memory_order_relaxed);
    return state;
}

bool AppMenuServices::HoldScript() {
    // The script thread stops before its next statement, or parks in a wait the player
    // ends; the window's messages are served meanwhile.
    EngineState& engine = engine_;
    return engine.script_hold.Hold(engine.run_event ? &*engine.run_event : nullptr, kHoldTimeoutMs);
}

void AppMenuServices::ReleaseScript() {
    EngineState& engine = engine_;
    engine.script_hold.Release(engine.run_event ? &*engine.run_event : nullptr);
}

bool AppMenuServices::SaveFromMenu(int32_t slot, std::string_view comment_cp932) {
    // The script thread is held: its frames and choice stand still while they are read.
    return SavePlayerSlot(engine_, slot, std::string(comment_cp932), SaveRequester::kMenu);
}

bool AppMenuServices::RequestLoad(int32_t slot) { return RequestSlotLoad(engine_, slot); }

SlotMenuInfo AppMenuServices::SlotInfo(int32_t slot) {
    const SystemConfig& config = engine_.config();
    SlotMenuInfo info;
    platform::LocalDateTime time;
    std::string comment;
    // A slot whose file opens exists; its time may still not be readable.
    info.exists = SlotComment(config, slot, comment, kSlotCommentMax);
    if (!info.exists) return info;
    info.comment_cp932 = comment;
    info.has_time = SlotTime(config, slot, &time);
    info.year = time.year;
    info.month = time.month;
    info.day = time.day;
    info.hour = time.hour;
    info.minute = time.minute;
    return info;
}

std::string AppMenuServices::SaveFolder() { return SaveFolderHostPath(engine_.config()); }

}  // namespace mirt
