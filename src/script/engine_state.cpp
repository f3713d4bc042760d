#include "script/engine_state.h"

#include <memory>

#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/library.h"
#include "script/script_error_box.h"
#include "script/script_frame.h"
#include "script/script_loader.h"
#include "shell/already_data.h"
#include "shell/system_config.h"

namespace mirt {
namespace {

constexpr const char kPreConverterLibrary[] = "Text2mts.dll";

}  // namespace

EngineState::EngineState(SystemConfig& config)
    : flags(kFlagCount, 0), strings(kStringCount), config_(config) {
    // The embedded sound manager is constructed here once it exists.
    Reset();
}

EngineState::~EngineState() {
    run_event.reset();
    while (top_frame) PopFrame(top_frame);
    // Clearing the history comes with the history ring.
}

void EngineState::Reset() {
    if (!run_event) run_event.emplace(/*manual_reset=*/true, /*initially_set=*/true);
    // ClearHistory comes with the history ring.
    selection_transition_type = 2;
    selection_transition_time = -1;
    key_wait_icon_switch = 0;
}

// ---- frames ------------------------------------------------------------------------------

ScriptFrame* EngineState::PushFrame() {
    auto* frame = new ScriptFrame();
    frame->below = top_frame;
    if (top_frame) {
        top_frame->above = frame;
        frame->skip_mode = top_frame->skip_mode;
        frame->sub_menu_enabled = top_frame->sub_menu_enabled;
        frame->area_script = top_frame->area_script;
    } else {
        bottom_frame = frame;
    }
    top_frame = frame;
    return frame;
}

bool EngineState::IsOnStack(const ScriptFrame* frame) const {
    if (!frame) return false;
    for (const ScriptFrame* f = top_frame; f; f = f->below) {
        if (f == frame) return true;
    }
    return false;
}

bool EngineState::PopFrame(ScriptFrame* frame) {
    if (!top_frame || !IsOnStack(frame)) return false;
    if (frame->below) frame->below->above = frame->above;
    if (frame->above) frame->above->below = frame->below;
    if (bottom_frame == frame) bottom_frame = frame->above;
    if (top_frame == frame) top_frame = frame->below;
    frame->Release();
    delete frame;
    return true;
}

void EngineState::PopAllFrames() {
    while (top_frame) PopFrame(top_frame);
}

bool EngineState::RunScriptFile(const char* name) {
    LoadFrame(*PushFrame(), name);
    return true;
}

bool EngineState::LoadFrame(ScriptFrame& frame, const char* name) {
    const bool loaded = frame.Load(name, pre_convert, file_search);
    if (already_data) {
        frame.read_marks =
            already_data->GetMarks(frame.name, static_cast<uint32_t>(frame.script.code.size()));
    }
    return loaded;
}

bool EngineState::StopRequested() const {
    return config_.quit_flag.load() != 0 || config_.load_request.load() != 0 ||
           config_.return_to_title_request.load() != 0 || config_.host_destroyed.load() != 0;
}

// ---- variables ---------------------------------------------------------------------------

void EngineState::ShowOutOfAreaBox(VariableTable table, int32_t index) const {
    switch (table) {
        case VariableTable::GlobalFlag:
            ShowScriptErrorBox(FormatText("GlobalFlag Out Of Area\n\n  GlobalFlag[%d]", index),
                               "GlobalFlag Out Of Area Error");
            break;
        case VariableTable::Flag:
            ShowScriptErrorBox(FormatText("NomalFlag Out Of Area\n\n  Flag[%d]", index),
                               "NomalFlag Out Of Area Error");
            break;
        case VariableTable::GlobalString:
            ShowScriptErrorBox(
                FormatText("GlobalString Out Of Area\n\n  GlobalString[%d]", index),
                "GlobalString Out Of Area Error");
            break;
        case VariableTable::String:
            ShowScriptErrorBox(FormatText("NomalString Out Of Area\n\n  String[%d]", index),
                               "NomalFlag Out Of Area Error");
            break;
    }
}

int32_t* EngineState::FlagCell(bool global, int32_t index) {
    if (global) {
        if (index >= 0 && index < kGlobalFlagCount) return &config_.global_flag[static_cast<size_t>(index)];
        ShowOutOfAreaBox(VariableTable::GlobalFlag, index);
        return nullptr;
    }
    if (index >= 0 && index < kFlagCount) return &flags[static_cast<size_t>(index)];
    ShowOutOfAreaBox(VariableTable::Flag, index);
    return nullptr;
}

std::optional<std::string>* EngineState::StringCell(bool global, int32_t index,
                                                    bool box_when_outside) {
    if (global) {
        if (index >= 0 && index < kGlobalStringCount) {
            return &config_.global_string[static_cast<size_t>(index)];
        }
        if (box_when_outside) ShowOutOfAreaBox(VariableTable::GlobalString, index);
        return nullptr;
    }
    if (index >= 0 && index < kStringCount) return &strings[static_cast<size_t>(index)];
    if (box_when_outside) ShowOutOfAreaBox(VariableTable::String, index);
    return nullptr;
}

// ---- the run -----------------------------------------------------------------------------

bool EngineState::RunInterpreter() {
    for (;;) {
        if (config_.load_request.load() != 0) {
            // Restoring the slot (engine state, layers, sounds, frames), the transition that
            // shows it and the CD restart come with the save files, transitions and CD.
            config_.load_request = 0;
        }
        while (top_frame) {
            ScriptFrame* ran = top_frame;
            ExecuteFrame();
            if (config_.load_request.load() != 0) {
                PopAllFrames();
                break;
            }
            if (config_.return_to_title_request.load() != 0) {
                PopAllFrames();
                // Fading every voice out and deleting them come with the sound manager.
                platform::SleepMs(700);
                break;
            }
            if (IsOnStack(ran) && ran->position >= ran->CodeCount()) PopFrame(ran);
            // The host window going away ends the run as the quit flag does.
            if (config_.quit_flag.load() != 0 || config_.host_destroyed.load() != 0) return false;
        }
        if (config_.load_request.load() == 0) return true;
    }
}

int32_t EngineMain(EngineState& engine) {
    SystemConfig& config = engine.config();
    platform::SetTimerResolution(1);
    platform::Srand(platform::TickCount());
    // Deleting save slot 0 comes with the save slots.

    // The game's optional pre-converter of source scripts.
    platform::LibraryHandle library = nullptr;
    std::unique_ptr<LibraryPreConvertHook> hook;
    if (!engine.pre_convert) {
        if (const std::optional<std::string> path = platform::ResolveGameFile(kPreConverterLibrary)) {
            library = platform::OpenLibrary(*path);
        }
        if (library) {
            hook = std::make_unique<LibraryPreConvertHook>(library);
            engine.pre_convert = hook.get();
        }
    }
    // Creating the game window and the display device, loading system.mtg and choosing
    // full screen come with the window classes, the display device and the surfaces.
    do {
        config.return_to_title_request = 0;
        config.auto_mode = 0;
        // A new layer manager with text layer 10 and layer 11, the text-layer selection, the
        // history reset and the particle reset come with the graphic layers and the history.
        if (config.default_text_window_group_count < kTextWindowGroupMax) {
            config.default_text_window_group[static_cast<size_t>(
                config.default_text_window_group_count++)] = 10;
        }
        engine.RunScriptFile("start.mts");
        engine.RunInterpreter();
    } while (config.return_to_title_request.load() != 0);
    // Leaving full screen (the start-in-full-screen setting stays) and releasing the system
    // image come with the game window and the surfaces.
    if (hook) {
        engine.pre_convert = nullptr;
        hook.reset();
        platform::CloseLibrary(library);
    }
    return 0;
}

}  // namespace mirt
