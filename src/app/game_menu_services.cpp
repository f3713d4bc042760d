#include "app/game_menu_services.h"

#include "app/process_objects.h"
#include "script/commands/settings_commands.h"
#include "script/engine_state.h"
#include "shell/system_config.h"

namespace mirt {

ScriptMenuState AppMenuServices::MenuState() {
    const EngineState& engine = objects_.engine();
    ScriptMenuState state;
    const int32_t skip_mode = engine.published_frame_skip_mode.load(std::memory_order_relaxed);
    state.has_frame = skip_mode >= 0;
    state.frame_skip_mode = skip_mode;
    state.area_script = engine.published_area_script.load(std::memory_order_relaxed) != 0;
    state.selection_kind = engine.selection_kind.load(std::memory_order_relaxed);
    return state;
}

void AppMenuServices::HoldScript() {
    // The script thread stops before its next statement. Waiting for it to acknowledge
    // the hold comes with the save slots.
    EngineState& engine = objects_.engine();
    if (engine.run_event) engine.run_event->Reset();
}

void AppMenuServices::ReleaseScript() {
    EngineState& engine = objects_.engine();
    if (engine.run_event) engine.run_event->Set();
}

// The menu's save and load, and the slot files' times and comments, come with the save
// slots: until then the items are shown and do nothing.
bool AppMenuServices::SaveFromMenu(int32_t, std::string_view) { return false; }

bool AppMenuServices::SlotLoadable(int32_t) { return false; }

SlotMenuInfo AppMenuServices::SlotInfo(int32_t) { return SlotMenuInfo{}; }

std::string AppMenuServices::SaveFolder() { return SaveFolderHostPath(objects_.config()); }

}  // namespace mirt
