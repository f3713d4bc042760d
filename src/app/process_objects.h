#pragma once
// The process-wide objects, made by main one after another in a fixed order and never
// destroyed: at the end the process exits without running their destructors, because
// a thread that did not end within its bounded wait may still be using them.
#include <memory>

#include "platform/instance_guard.h"
#include "app/host_window.h"

namespace mirt {

struct SystemConfig;
class EngineState;
class AlreadyData;
class FileSearch;
class FontTable;
class FrameThread;
class GameMenuServices;
class MainWindow;
class Surface;
class SystemData;
class TextOutput;
class ThreadObject;
class SoundStreamThread;
class SoundTimerThread;
class CdPlayer;
class MidiPlayer;
class MoviePlayer;

class ProcessObjects {
public:
    // Constructs every object in order; of the threads only the CD player's starts here.
    ProcessObjects();
    ~ProcessObjects();
    ProcessObjects(const ProcessObjects&) = delete;
    ProcessObjects& operator=(const ProcessObjects&) = delete;

    // The CD player, its thread running from the construction on.
    CdPlayer& cd_player() { return *cd_player_; }
    // The movie player, a hook of the game window while a movie plays.
    MoviePlayer& movie_player() { return *movie_player_; }
    // The MIDI player (one file at a time, looping).
    MidiPlayer& midi_player() { return *midi_player_; }
    FontTable& font_table() { return *font_table_; }
    FrameThread& frame_thread() { return *frame_thread_; }
    // The sound stream thread (started with the sound output) and the sound timer
    // (ticking from its construction on).
    SoundStreamThread& sound_stream_thread() { return *sound_stream_thread_; }
    SoundTimerThread& sound_timer() { return *sound_timer_; }
    // The game window object; its window is made by the engine on the script thread.
    MainWindow& main_window() { return *main_window_; }
    // The system image, loaded from system.mtg when the engine starts.
    Surface& system_image() { return *system_image_; }
    EngineState& engine() { return *engine_; }
    // The engine's text output (the typing of text into text windows and the history).
    TextOutput& text_output() { return *text_output_; }
    FileSearch& file_search() { return *file_search_; }
    SystemConfig& config() { return *config_; }
    SystemData& system_data() { return *system_data_; }
    AlreadyData& already_data() { return *already_data_; }
    // The script thread object; its procedure is ScriptThreadProc from the start.
    ThreadObject& script_thread() { return *script_thread_; }
    // The single-instance token, held from start-up until shutdown releases it.
    platform::InstanceGuard& instance_guard() { return instance_guard_; }
    // Whether sound and the CD are paused for a locked or disconnected session.
    SessionPauseState& session_state() { return session_state_; }

private:
    std::unique_ptr<CdPlayer> cd_player_;
    std::unique_ptr<FontTable> font_table_;
    std::unique_ptr<FrameThread> frame_thread_;
    std::unique_ptr<MoviePlayer> movie_player_;
    std::unique_ptr<SoundStreamThread> sound_stream_thread_;
    std::unique_ptr<SoundTimerThread> sound_timer_;
    std::unique_ptr<MainWindow> main_window_;
    std::unique_ptr<Surface> system_image_;
    std::unique_ptr<SystemConfig> config_;
    std::unique_ptr<EngineState> engine_;
    std::unique_ptr<TextOutput> text_output_;
    std::unique_ptr<FileSearch> file_search_;
    std::unique_ptr<SystemData> system_data_;
    std::unique_ptr<AlreadyData> already_data_;
    std::unique_ptr<ThreadObject> script_thread_;
    std::unique_ptr<MidiPlayer> midi_player_;
    std::unique_ptr<GameMenuServices> menu_services_;  // what the game window's menus need
    platform::InstanceGuard instance_guard_;
    SessionPauseState session_state_;
};

}  // namespace mirt
