/*
 * Keeps the state of the running script engine and drives it from window creation to shutdown.
 * Scripts run as a linked stack of frames; PushFrame and PopFrame relink it and then publish the
 * top frame's skip mode and area script for other readers. EngineMain prepares the window, device
 * and system image, then makes one pass per run: new layers, the start script pushed as a frame,
 * and RunInterpreter executing the top frame. Requests to load, quit or return to the title are
 * flags in the shared SystemConfig, polled after each ExecuteFrame, so a request takes effect
 * between two calls of it.
 */
#include "script/engine_state.h"

#include <memory>
#include <mutex>

#include "graphics/gpu/display_device.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/layers/graphic_layer_manager.h"
#include "graphics/window/main_window.h"
#include "graphics/layers/particles.h"
#include "graphics/images/surface.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/system_info.h"
#include "platform/window.h"
#include "script/commands/font_commands.h"
#include "script/commands/media_commands.h"
#include "script/commands/graphic_layer_commands_screen.h"
#include "script/save/save_slots.h"
#include "script/script_error_box.h"
#include "script/selection.h"
#include "script/script_frame.h"
#include "script/script_loader.h"
#include "script/skip_modes.h"
#include "script/text_output.h"
#include "shell/already_data.h"
#include "shell/system_config.h"
#include "sound/sound_lock.h"

namespace mirt {
namespace {

constexpr const char kPreConverterLibrary[] = "Text2mts.dll";
// At 0.002 per millisecond, 500 ms add up to 1.0, a whole fade; the 700 ms wait below therefore
// leaves 200 ms to spare before the voices are deleted.
constexpr double kTitleFadeRatePerMs = 0.002;
constexpr uint32_t kTitleFadeWaitMs = 700;

}  // namespace

EngineState::EngineState(SystemConfig& config)
    : sound(&config), flags(kFlagCount, 0), strings(kStringCount), config_(config) {
    Reset();
}

// Popping the top frame always succeeds while there is one, so the loop ends with an empty stack
// and every frame freed.
EngineState::~EngineState() {
    run_event.reset();
    while (top_frame) PopFrame(top_frame);
    ClearHistory(*this);
}

void EngineState::Reset() {
    // The event is made only once; a later Reset keeps the existing one in whatever state it is.
    if (!run_event) run_event.emplace(/*manual_reset=*/true, /*initially_set=*/true);
    ClearHistory(*this);
    selection_transition_type = 2;
    selection_transition_time = -1;
    key_wait_icon_switch = 0;
}

// ---- frames ------------------------------------------------------------------------------

void EngineState::PublishFrameState() {
    // An empty stack is published as skip mode -1 and area script 0. The relaxed stores make each
    // value whole by itself but do not tie the two together: a reader may see the new mode with
    // the old area script.
    const ScriptFrame* top = top_frame;
    published_frame_skip_mode.store(top != nullptr ? top->skip_mode : -1, std::memory_order_relaxed);
    published_area_script.store(top != nullptr ? top->area_script : 0, std::memory_order_relaxed);
}

// The new frame belongs to the stack until PopFrame deletes it. It starts with the skip mode, sub
// menu setting and area script of the frame below; the first frame has none below and keeps its
// own defaults.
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
    PublishFrameState();
    return frame;
}

// Only addresses are compared and nothing is read through `frame`, so the caller may ask about a
// frame that has been deleted in the meantime.
bool EngineState::IsOnStack(const ScriptFrame* frame) const {
    if (!frame) return false;
    for (const ScriptFrame* f = top_frame; f; f = f->below) {
        if (f == frame) return true;
    }
    return false;
}

// Takes out a frame at any depth, not just the top. With A at the bottom, then B and C, popping B
// links A and C to each other and leaves both end pointers alone. A null pointer or a frame not on
// the stack changes nothing and gives false.
bool EngineState::PopFrame(ScriptFrame* frame) {
    if (!top_frame || !IsOnStack(frame)) return false;
    if (frame->below) frame->below->above = frame->above;
    if (frame->above) frame->above->below = frame->below;
    if (bottom_frame == frame) bottom_frame = frame->above;
    if (top_frame == frame) top_frame = frame->below;
    // Published after the relinking, since it reads top_frame, and before the frame is freed.
    PublishFrameState();
    frame->Release();
    delete frame;
    return true;
}

void EngineState::PopAllFrames() {
    while (top_frame) PopFrame(top_frame);
}

bool EngineState::RunScriptFile(const char* name) {
    // The frame is pushed before its script loads, and it stays on the stack whatever LoadFrame
    // answers; the result of this method is true either way.
    LoadFrame(*PushFrame(), name);
    return true;
}

bool EngineState::LoadFrame(ScriptFrame& frame, const char* name) {
    const bool loaded = frame.Load(name, pre_convert, file_search);
    if (loaded && already_data) {
        // The marks are requested with the size of the loaded code, so this has to follow a
        // successful Load.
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

// Global flags live in the SystemConfig, the others in this engine. Valid indexes run from 0 to
// the count minus 1; any other shows the box and gives null, so callers must test the pointer
// before using it.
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

// Works as FlagCell does, but with `box_when_outside` false a bad index gives null silently. The
// cell is an optional, so a string never set can be told apart from an empty one.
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

namespace {

// The load the game asked for: the state is replaced while nothing is drawn, then the
// restored picture is shown.
void LoadRequestedSlot(EngineState& engine) {
    SystemConfig& config = engine.config();
    WindowBase* window = GameWindowOf(engine);
    if (window != nullptr) window->effect_running.store(1);
    LoadSlot(engine, config.load_slot.load());
    // Cleared only once the slot is loaded, so StopRequested holds during the load. Left set, it
    // would make RunInterpreter pop every frame after the next ExecuteFrame.
    config.load_request = 0;
    // A save made while the screen was frozen stays frozen until DrawStart or Transition.
    if (engine.pending_unfreeze == 0) ShowNewPicture(engine, 1, -1);
    ReplayCdAfterLoad(engine);
}

}  // namespace

void EngineState::FadeOutAndDeleteVoices() {
    // Every voice is silent within 500 ms, deleted at the end of its fade.
    sound.FadeOutAllForDeletion(kTitleFadeRatePerMs);
    platform::SleepMs(kTitleFadeWaitMs);
    // Locked after the sleep, so that other users of the sound lock are not held up for the 700 ms
    // of the fade.
    std::lock_guard<platform::RecursiveLock> guard(SoundLock());
    while (SoundVoice* voice = sound.first()) sound.Delete(voice->number);
}

// Returns false when the quit flag or the lost host window ends the run, leaving the remaining
// frames on the stack for the destructor. Returns true when the stack runs empty or the title is
// requested. A load request empties the stack and goes round the outer loop, which loads the slot
// and carries on.
bool EngineState::RunInterpreter() {
    for (;;) {
        if (config_.load_request.load() != 0) LoadRequestedSlot(*this);
        while (top_frame) {
            // Remembered because ExecuteFrame may push or pop frames, after which top_frame can be
            // another one.
            ScriptFrame* ran = top_frame;
            ExecuteFrame();
            if (config_.load_request.load() != 0) {
                PopAllFrames();
                break;
            }
            if (config_.return_to_title_request.load() != 0) {
                PopAllFrames();
                FadeOutAndDeleteVoices();
                break;
            }
            // The stack test comes first, as `ran` may already be deleted and its position must
            // not be read then. A finished frame that started another script is no longer on top
            // and is taken out from beneath it.
            if (IsOnStack(ran) && ran->position >= ran->CodeCount()) PopFrame(ran);
            // The host window going away ends the run as the quit flag does.
            if (config_.quit_flag.load() != 0 || config_.host_destroyed.load() != 0) return false;
        }
        if (config_.load_request.load() == 0) return true;
    }
}

namespace {

constexpr int32_t kTextLayerNumber = 10;
constexpr int32_t kUpperLayerNumber = 11;
// Where the text window of a new run stands and the rectangle its text fills.
constexpr int32_t kTextLayerX = 24;
constexpr int32_t kTextLayerY = 382;
constexpr Rect kTextLayerTextRect{10, 5, 586, 78};
constexpr char kSystemImageFile[] = "system.mtg";
constexpr char kStartScript[] = "start.mts";

// The game window at the configured size, centred on the screen, made on the window
// thread; the frame thread draws it from then on.
void OpenGameWindow(EngineState& engine, MainWindow& window) {
    const SystemConfig& config = engine.config();
    const platform::DisplayMode screen = platform::DesktopMode();
    window.client_width = config.window_width;
    window.client_height = config.window_height;
    // Half of the space left over: a 640 wide window on a 1920 wide screen gets x = 640. A window
    // wider than the screen gets a negative x, for example -112 for 1024 on 800, and so hangs over
    // both sides equally.
    window.x = static_cast<int32_t>((static_cast<int64_t>(screen.width) - config.window_width) / 2);
    window.y = static_cast<int32_t>((static_cast<int64_t>(screen.height) - config.window_height) / 2);
    // Size and position must be set before this request; the window handle is read only after it.
    window.RequestCreate();
    engine.game_window = window.window.load();
    BindLayerCommandScreen(engine, LayerCommandScreen{&window, engine.frame_thread});
    if (engine.frame_thread != nullptr) engine.frame_thread->SetWindow(&window);
}

// Full screen when the desktop is too small or too poor in colours for a window, or when
// the player asked for it; the screen-mode command sets the setting again once full
// screen is on.
void ChooseFullScreen(EngineState& engine) {
    SystemConfig& config = engine.config();
    // Equality counts as too small: a 720 high window on a 720 high desktop goes to full screen.
    // The width is tested the same way below.
    if (config.desktop_depth <= 8 || config.desktop_height <= config.window_height)
        config.start_in_full_screen = 1;
    if (config.desktop_width <= config.window_width || config.start_in_full_screen.load() == 1) {
        config.start_in_full_screen = 0;
        platform::SendToWindow(engine.game_window, platform::kMsgCommand, kCommandFullScreen, 0);
    }
}

// The first picture: the whole window redrawn from the (still empty) layers.
void ShowFirstPicture(MainWindow& window) {
    window.BringToFront(true);
    {
        // The lock covers only the marking of the area and is given up before the redraw is
        // called.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        if (GraphicLayerManager* manager = window.layer_manager())
            manager->AddDirtyRect(0, 0, window.client_width, window.client_height);
    }
    window.RedrawLocked();
}

// A new layer manager for a run, holding the text window (layer 10) and layer 11; the
// previous run's layers are deleted. `own_manager` keeps the manager of an engine
// without a game window.
void StartRunLayers(EngineState& engine, std::unique_ptr<GraphicLayerManager>& own_manager) {
    auto fresh = std::make_unique<GraphicLayerManager>();
    // Ownership moves to the window or to `own_manager` just below, so the plain pointer is taken
    // first.
    GraphicLayerManager* manager = fresh.get();
    std::unique_ptr<GraphicLayerManager> previous;
    if (engine.main_window != nullptr) {
        previous = engine.main_window->ReplaceLayerManager(std::move(fresh));
    } else {
        previous = std::move(own_manager);
        own_manager = std::move(fresh);
    }
    {
        // One lock spans the deletion of the old layers and the making of the new ones, so code
        // drawing under it meets neither a half-deleted nor a half-filled set.
        std::lock_guard<DrawLock> guard(TheDrawLock());
        if (previous) previous->DeleteAllLayers();
        previous.reset();

        GraphicLayer* text = manager->CreateLayer(kTextLayerNumber);
        text->x = kTextLayerX;
        text->y = kTextLayerY;
        text->text_rect = kTextLayerTextRect;
        text->HomeTextCursor();
        text->SetVisible(true);
        GraphicLayer* upper = manager->CreateLayer(kUpperLayerNumber);
        upper->x = 0;
        upper->y = 0;
        upper->SetVisible(true);
    }
    // On a later run this replaces the pointer to the manager destroyed above, before the engine
    // is handed to the calls below.
    engine.layer_manager = manager;
    if (engine.main_window != nullptr) engine.main_window->engine.store(&engine);

    SelectTextLayer(engine, kTextLayerNumber);
    SystemConfig& config = engine.config();
    // The count is both the next free index and the size: from 0, layer 10 goes into slot 0 and
    // the count becomes 1. A full group is left as it is.
    if (config.default_text_window_group_count < kTextWindowGroupMax) {
        config.default_text_window_group[static_cast<size_t>(config.default_text_window_group_count++)] =
            kTextLayerNumber;
    }
    ClearHistory(engine);
    manager->DropWorkSurfaces();
    StopParticlesAndDeleteLayers(*manager);
}

}  // namespace

// Sets up once, repeats whole runs as long as the title is requested, then tears down.
// RunInterpreter's answer is not used; the title flag alone decides on another run.
int32_t EngineMain(EngineState& engine) {
    SystemConfig& config = engine.config();
    platform::SetTimerResolution(1);
    // Seeded from the tick count so that random numbers differ from one start to the next.
    platform::Srand(platform::TickCount());
    // Slot 0 and the snapshot belong to the choices of one run of the program.
    DeleteSelectionSaves(config);

    // The game's optional pre-converter of source scripts.
    platform::LibraryHandle library = nullptr;
    std::unique_ptr<LibraryPreConvertHook> hook;
    // A converter already set by the caller is kept, and then no library is opened. When the
    // library file is missing, pre_convert simply stays null.
    if (!engine.pre_convert) {
        if (const std::optional<std::string> path = platform::ResolveGameFile(kPreConverterLibrary)) {
            library = platform::OpenLibrary(*path);
        }
        if (library) {
            hook = std::make_unique<LibraryPreConvertHook>(library);
            engine.pre_convert = hook.get();
        }
    }

    MainWindow* window = engine.main_window;
    if (window != nullptr) OpenGameWindow(engine, *window);
    // The Direct3D device when Direct3D mode is on; normal mode otherwise.
    if (window != nullptr) {
        // Needs the window handle, so it comes after OpenGameWindow.
        DisplayDevice::CreateDevice(window->window.load(), config.window_width, config.window_height, false,
                                    config.wait_vertical_blank != 0, config.keep_resolution != 0);
    }
    if (engine.system_image != nullptr) engine.system_image->LoadFile(kSystemImageFile);
    if (window != nullptr) {
        ChooseFullScreen(engine);
        ShowFirstPicture(*window);
    }

    // Declared outside the loop because, without a game window, it must keep the manager alive
    // from one run to the next; with a window it stays empty.
    std::unique_ptr<GraphicLayerManager> own_manager;
    do {
        // Has to be cleared before the run: still set, it would make RunInterpreter drop the start
        // script after its first ExecuteFrame.
        config.return_to_title_request = 0;
        config.auto_mode = 0;
        StartRunLayers(engine, own_manager);
        engine.RunScriptFile(kStartScript);
        engine.RunInterpreter();
    } while (config.return_to_title_request.load() != 0);

    if (window != nullptr && config.start_in_full_screen.load() == 1) {
        // Back to a window for the desktop's sake; the next start is in full screen again.
        platform::SendToWindow(engine.game_window, platform::kMsgCommand, kCommandWindowMode, 0);
        config.start_in_full_screen = 1;
    }
    // The window and the layer commands let go of the engine before its layers, image and
    // converter are taken down.
    if (window != nullptr) window->engine.store(nullptr);
    BindLayerCommandScreen(engine, LayerCommandScreen{});
    if (own_manager) {
        engine.layer_manager = nullptr;
        own_manager->DeleteAllLayers();
        own_manager.reset();
    }
    if (engine.system_image != nullptr) engine.system_image->Release();
    // Undone in reverse order: the engine's pointer, the hook that uses the library, then the
    // library itself. A converter supplied by the caller is not touched, as `hook` is empty then.
    if (hook) {
        engine.pre_convert = nullptr;
        hook.reset();
        platform::CloseLibrary(library);
    }
    return 0;
}

}  // namespace mirt
