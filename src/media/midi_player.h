#pragma once
// The MIDI player: one MIDI file of the game folder at a time, played again each time it
// ends so that music loops until stopped. The device id is a play counter: each play
// gets the next one. When a song has been heard to its end, kMsgMciNotify (wparam
// kMciNotifySuccessful, lparam the device id) is posted to the window given to MidiPlay,
// whose handler calls MidiReplay.
//
// Threads: the script thread plays and stops, the window thread replays; one lock keeps
// them apart, and a replay acts only on the current device once its end was posted, so a
// late notification never restarts a newer file.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "graphics/window/main_window.h"  // kMsgMciNotify, kMciNotifySuccessful
#include "platform/window_handle.h"

namespace mirt {

namespace platform {
class AudioMixer;
class MidiOutput;
}

class MidiPlayer {
public:
    explicit MidiPlayer(platform::AudioMixer& mixer);
    ~MidiPlayer();
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

    // Stops what plays, then plays the loose file of the game folder (CP932 name); false
    // when it cannot be read as a MIDI file or no sound font exists.
    bool Play(platform::WindowHandle window, const std::string& file_cp932);
    // Stops and forgets the file; true.
    bool Stop();
    // Plays the current file again when its end was posted; otherwise nothing.
    void Replay(platform::WindowHandle window);

    // True once the current song's end was posted.
    bool end_posted() const;
    // -1 while nothing is open.
    int32_t device_id() const;
    std::optional<std::string> file_name() const;

private:
    bool PlayLocked(platform::WindowHandle window, const std::string& file_cp932);
    void StopLocked();

    mutable std::mutex lock_;
    std::unique_ptr<platform::MidiOutput> output_;
    int32_t device_id_ = -1;
    int32_t plays_ = 0;
    std::optional<std::string> file_;
};

// The process-wide MIDI player (null: none) and the player's calls on it.
MidiPlayer* TheMidiPlayer();
void SetTheMidiPlayer(MidiPlayer* player);
bool MidiPlay(platform::WindowHandle window, const std::string& file_cp932);
bool MidiStop();
void MidiReplay(platform::WindowHandle window);
void MidiShutdown();

}  // namespace mirt
