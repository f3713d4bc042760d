#pragma once
// The movie player: plays a movie file of the game folder over the game window's client
// area, blocking the script thread until the movie ends, is skipped by a key or a left
// click (when the script allows it) or the window goes; the movie's sound fades out in
// ten steps of 50 ms at the end. While it plays it is a hook of the game window (kind 1),
// and it has the host window make and free the playback graph on the window thread
// (kHostMovieSystemStart / kHostMovieSystemStop).
//
// The end of a movie: a WM_DESTROY handed to the hooks by the game window's menu ends it
// like a skip (the player unhooks itself and the graph is freed); only when the window
// itself is destroyed (its hooks are removed under it) is the movie aborted, and the
// graph is then left for the program's end or the next movie to free.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "graphics/window/window_message_hook.h"
#include "platform/window_handle.h"

namespace mirt {

namespace platform {
class AudioMixer;
class MovieGraph;
}
class WindowBase;

// The attenuation (hundredths of a decibel, -10000 to 0) of a movie volume (0 to 1000):
// logarithmic with the SoundVolumeType setting, else linear; volumes outside the range
// give the nearest end.
int32_t MovieAttenuation(int32_t volume, bool logarithmic);

class MoviePlayer : public WindowMessageHook {
public:
    explicit MoviePlayer(platform::AudioMixer& mixer);
    ~MoviePlayer() override;

    // Plays the loose file (CP932 name) over the window; false when it cannot be shown
    // (after the "DirectShow VideoDecoderError" box).
    bool Play(WindowBase& window, const std::string& file_cp932, bool skippable);

    // The hook (window thread).
    void HandleMessage(platform::WindowHandle window, uint32_t msg, uintptr_t wparam, intptr_t lparam) override;

    // The movie system, on the window thread: a new graph (a graph still alive is freed
    // first); the graph freed. Both true.
    bool SystemStart();
    bool SystemStop();
    bool HasGraph() const { return graph_.load() != nullptr; }

    // The movie volume of the MovieVolumeSet / MovieVolumeGet commands (0..1000 as set).
    void set_volume(int32_t volume) { volume_.store(volume); }
    int32_t volume() const { return volume_.load(); }
    bool running() const { return running_.load() != 0; }

private:
    bool PlayFile(WindowBase& window, const std::string& file_cp932, bool skippable);
    void EndAtOnce();

    platform::AudioMixer& mixer_;
    std::atomic<platform::MovieGraph*> graph_{nullptr};
    std::atomic<int32_t> volume_{1000};
    std::atomic<uint8_t> skippable_{0};
    std::atomic<uint8_t> running_{0};
    std::atomic<uint8_t> aborted_{0};
    std::atomic<int32_t> mouse_x_{-1};
    std::atomic<int32_t> mouse_y_{-1};
};

// The process-wide movie player (null: none).
MoviePlayer* TheMoviePlayer();
void SetTheMoviePlayer(MoviePlayer* player);

}  // namespace mirt
