#pragma once
// The MIDI sequencer: a song of platform/midi_file.h played through one FluidSynth
// synthesiser (44100 Hz, gain 0.5, 256 voices, reverb and chorus) into a stream of the
// mixer's MIDI line. Our own sequencer hands the synthesiser each event at its sample
// and renders the sound between them, so a song ends exactly at its last End of Track.
// A General MIDI sound font is loaded once, when the first song is to play.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/midi_file.h"
#include "platform/window_handle.h"

namespace mirt::platform {

class AudioMixer;
class AudioStream;

// The General MIDI sound font: FluidR3_GM.sf2, else default-GM.sf2, in sounds/sf2 under
// the folders of XDG_DATA_DIRS (/usr/local/share:/usr/share when unset); nullopt when
// there is none.
std::optional<std::string> FindGeneralMidiSoundFont();

// One FluidSynth synthesiser with its settings.
class MidiSynth {
public:
    MidiSynth();
    ~MidiSynth();
    MidiSynth(const MidiSynth&) = delete;
    MidiSynth& operator=(const MidiSynth&) = delete;

    bool LoadSoundFont(const std::string& path);
    bool HasSoundFont() const { return font_id_ >= 0; }
    // Back to the state of a fresh synthesiser: every sound off, controllers and programs
    // reset.
    void Reset();
    void Apply(const MidiSong& song, const MidiEvent& event);
    // Renders frames of interleaved stereo float.
    void Render(float* out, size_t frames);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int font_id_ = -1;
};

// A song rendered block by block: events at their samples, the sound between them.
class MidiRenderer {
public:
    MidiRenderer(MidiSynth& synth, const MidiSong& song);
    // Renders up to `frames` frames (never past the song's end); 0 once the song is over.
    size_t Render(float* out, size_t frames);
    uint64_t position() const { return position_; }

private:
    MidiSynth& synth_;
    const MidiSong& song_;
    size_t next_event_ = 0;
    uint64_t position_ = 0;
};

// What the output posts when a song has been heard to its end.
struct MidiNotify {
    WindowHandle window = kNoWindow;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

// The MIDI line: one song at a time, played by a thread of its own.
class MidiOutput {
public:
    explicit MidiOutput(AudioMixer& mixer);
    ~MidiOutput();
    MidiOutput(const MidiOutput&) = delete;
    MidiOutput& operator=(const MidiOutput&) = delete;

    // Finds and loads the sound font on the first call (none writes one line to standard
    // error naming the package that brings it); false without a font.
    bool Prepare();
    // Plays the song from its start, ending what played before. When the song has been
    // heard to its end, `notify` is posted (a song of length 0 plays once and posts
    // nothing). False without a sound font.
    bool Play(MidiSong song, const MidiNotify& notify);
    // Stops at once; nothing is posted for the song.
    void Stop();
    // True once the playing song's end was posted.
    bool posted_end() const { return posted_.load(); }
    bool playing() const { return running_.load(); }

private:
    void Run();

    AudioMixer& mixer_;
    AudioStream* const stream_;
    MidiSynth synth_;
    bool font_tried_ = false;
    std::mutex lock_;  // Play and Stop
    MidiSong song_;
    MidiNotify notify_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> posted_{false};
};

}  // namespace mirt::platform
