#include "app/process_objects.h"

#include "graphics/text/font_set_images.h"
#include "graphics/text/font_table.h"
#include "graphics/layers/frame_thread.h"
#include "graphics/images/image_loader.h"
#include "graphics/window/main_window.h"
#include "graphics/layers/particles.h"
#include "graphics/images/surface.h"
#include "graphics/images/surface_list.h"
#include "media/cd_player.h"
#include "media/midi_player.h"
#include "media/movie_player.h"
#include "platform/ui.h"
#include "script/engine_state.h"
#include "script/text_output.h"
#include "shell/already_data.h"
#include "shell/file_search.h"
#include "app/game_menu_services.h"
#include "app/startup.h"
#include "shell/system_config.h"
#include "shell/system_data.h"
#include "shell/thread_object.h"
#include "sound/sound_stream_thread.h"
#include "sound/sound_system.h"
#include "sound/sound_timer_thread.h"

namespace mirt {

ProcessObjects::ProcessObjects() {
    cd_player_ = std::make_unique<CdPlayer>(MakeTrackFileCdDevice(SoundMixer()), SoundMixer());
    SetTheCdPlayer(cd_player_.get());
    cd_player_->Start();
    font_table_ = std::make_unique<FontTable>();
    SurfaceList::Instance();
    GraphicFontSetImage();
    OriginalFontSetImage();
    frame_thread_ = std::make_unique<FrameThread>();
    // The save-menu watcher comes with its subsystem.
    movie_player_ = std::make_unique<MoviePlayer>(SoundMixer());
    SetTheMoviePlayer(movie_player_.get());
    ParticleImage();
    sound_stream_thread_ = std::make_unique<SoundStreamThread>();
    sound_timer_ = std::make_unique<SoundTimerThread>();
    main_window_ = std::make_unique<MainWindow>();
    system_image_ = std::make_unique<Surface>();

    // The engine state is constructed with a reference to the configuration, so the
    // configuration comes first; neither constructor uses the other object.
    config_ = std::make_unique<SystemConfig>();
    engine_ = std::make_unique<EngineState>(*config_);
    text_output_ = std::make_unique<TextOutput>(*engine_, *font_table_);
    file_search_ = std::make_unique<FileSearch>();  // the ten component archives
    engine_->file_search = file_search_.get();
    engine_->main_window = main_window_.get();
    engine_->system_image = system_image_.get();
    engine_->frame_thread = frame_thread_.get();
    main_window_->SetConfig(config_.get());
    system_data_ = std::make_unique<SystemData>(*config_, *font_table_, platform::Prompts());
    already_data_ = std::make_unique<AlreadyData>(platform::Prompts());
    engine_->already_data = already_data_.get();
    script_thread_ = std::make_unique<ThreadObject>(
        [this](ThreadObject&) { return ScriptThreadProc(*this); });
    midi_player_ = std::make_unique<MidiPlayer>(SoundMixer());
    SetTheMidiPlayer(midi_player_.get());
    menu_services_ = std::make_unique<AppMenuServices>(*engine_);
    main_window_->SetServices(menu_services_.get());
    main_window_->SetFontTable(font_table_.get());
    // The end of a MIDI song, told to the game window, plays it again.
    main_window_->SetMidiReplayFunction([](platform::WindowHandle window) { MidiReplay(window); });
}

ProcessObjects::~ProcessObjects() {
    if (TheMidiPlayer() == midi_player_.get()) SetTheMidiPlayer(nullptr);
    if (TheMoviePlayer() == movie_player_.get()) SetTheMoviePlayer(nullptr);
    if (TheCdPlayer() == cd_player_.get()) SetTheCdPlayer(nullptr);
    // Nothing may look into the archives or draw the window once they are gone.
    if (ImageFileSearch() == file_search_.get()) SetImageFileSearch(nullptr);
    if (frame_thread_->window() == main_window_.get()) frame_thread_->SetWindow(nullptr);
    frame_thread_->Stop();
    // The configuration goes before the game window object, which then destroys a
    // window still left without the host window.
    main_window_->SetConfig(nullptr);
    main_window_->SetServices(nullptr);
}

}  // namespace mirt
