#include "shell/process_objects.h"

#include "graphics/font_set_images.h"
#include "graphics/font_table.h"
#include "graphics/frame_thread.h"
#include "graphics/surface_list.h"
#include "platform/ui.h"
#include "script/engine_state.h"
#include "shell/already_data.h"
#include "shell/file_search.h"
#include "shell/startup.h"
#include "shell/system_config.h"
#include "shell/system_data.h"
#include "shell/thread_object.h"

namespace mirt {

ProcessObjects::ProcessObjects() {
    // The CD player comes with its subsystem.
    font_table_ = std::make_unique<FontTable>();
    SurfaceList::Instance();
    GraphicFontSetImage();
    OriginalFontSetImage();
    frame_thread_ = std::make_unique<FrameThread>();
    // The save-menu watcher, the movie player, the particle image, the two sound thread
    // objects, the game window object and the system image come with their subsystems.

    // The engine state is constructed with a reference to the configuration, so the
    // configuration comes first; neither constructor uses the other object.
    config_ = std::make_unique<SystemConfig>();
    engine_ = std::make_unique<EngineState>(*config_);
    file_search_ = std::make_unique<FileSearch>();  // the ten component archives
    engine_->file_search = file_search_.get();
    system_data_ = std::make_unique<SystemData>(*config_, *font_table_, platform::Prompts());
    already_data_ = std::make_unique<AlreadyData>(platform::Prompts());
    engine_->already_data = already_data_.get();
    script_thread_ = std::make_unique<ThreadObject>(
        [this](ThreadObject&) { return ScriptThreadProc(*this); });
}

ProcessObjects::~ProcessObjects() = default;

}  // namespace mirt
