/*
 * Plays a parsed song through FluidSynth into a mixer stream. MidiOutput::Play starts a thread
 * that runs Run, which pulls blocks from a MidiRenderer; the renderer alternates between Apply for
 * events that are due and Render for the sound up to the next one. The thread uses the song, the
 * synthesiser and the stream without taking the lock, so Play and Stop join it before they touch
 * any of these. The atomics carry the stop request to the thread and its state back.
 */
#include "platform/midi.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/audio_stream.h"
#include "platform/files.h"
#include "platform/window.h"

namespace mirt::platform {

namespace {

constexpr size_t kLineFrames = kMixerRate / 2;  // the ring: about half a second
constexpr size_t kBlockFrames = 1024;
// Waits are cut into slices so that Run looks at stop_ again between them.
constexpr uint32_t kWaitSliceMs = 50;
constexpr const char* kFontNames[] = {"FluidR3_GM.sf2", "default-GM.sf2"};

void QuietSynthLogs() {
    // The static initialiser runs once per process, even when several synthesisers are built at
    // the same time.
    static const bool once = [] {
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        return true;
    }();
    (void)once;
}

std::vector<std::string> DataFolders() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
    std::vector<std::string> folders;
    size_t start = 0;
    // The test allows start to equal the size, so "a:" makes one more round with an empty folder,
    // which is skipped.
    while (start <= list.size()) {
        const size_t colon = list.find(':', start);
        const std::string folder = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty()) folders.push_back(folder);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return folders;
}

}  // namespace

std::optional<std::string> FindGeneralMidiSoundFont() {
    const std::vector<std::string> folders = DataFolders();
    // Names are the outer loop: the first font in the last folder is preferred to the second font
    // in the first folder.
    for (const char* name : kFontNames) {
        for (const std::string& folder : folders) {
            const std::string path = JoinPath(JoinPath(folder, "sounds/sf2"), name);
            if (FileExists(path)) return path;
        }
    }
    return std::nullopt;
}

// ---- the synthesiser --------------------------------------------------------------------

struct MidiSynth::Impl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
};

MidiSynth::MidiSynth() : impl_(std::make_unique<Impl>()) {
    QuietSynthLogs();
    impl_->settings = new_fluid_settings();
    // A failure here leaves synth null; the other methods check for that and do nothing or give
    // silence.
    if (impl_->settings == nullptr) return;
    fluid_settings_setnum(impl_->settings, "synth.sample-rate", kMixerRate);
    fluid_settings_setnum(impl_->settings, "synth.gain", 0.5);
    fluid_settings_setint(impl_->settings, "synth.polyphony", 256);
    fluid_settings_setint(impl_->settings, "synth.reverb.active", 1);
    fluid_settings_setint(impl_->settings, "synth.chorus.active", 1);
    // Our own thread renders: no threads of the synthesiser's own.
    fluid_settings_setint(impl_->settings, "synth.cpu-cores", 1);
    impl_->synth = new_fluid_synth(impl_->settings);
}

MidiSynth::~MidiSynth() {
    // The synthesiser uses its settings as long as it lives, so it is deleted first.
    if (impl_->synth != nullptr) delete_fluid_synth(impl_->synth);
    if (impl_->settings != nullptr) delete_fluid_settings(impl_->settings);
}

bool MidiSynth::LoadSoundFont(const std::string& path) {
    if (impl_->synth == nullptr) return false;
    const int id = fluid_synth_sfload(impl_->synth, path.c_str(), 1);
    if (id == FLUID_FAILED) return false;
    font_id_ = id;
    return true;
}

void MidiSynth::Reset() {
    if (impl_->synth != nullptr) fluid_synth_system_reset(impl_->synth);
}

void MidiSynth::Apply(const MidiSong& song, const MidiEvent& e) {
    fluid_synth_t* s = impl_->synth;
    if (s == nullptr) return;
    // The low four bits are the channel and the high four the kind: 0x93 is a note on for channel
    // 3.
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(s, channel, e.data1);
            break;
        case 0x90:
            // A note on at velocity 0 is a note off.
            if (e.data2 == 0) {
                fluid_synth_noteoff(s, channel, e.data1);
            } else {
                fluid_synth_noteon(s, channel, e.data1, e.data2);
            }
            break;
        case 0xA0:
            fluid_synth_key_pressure(s, channel, e.data1, e.data2);
            break;
        case 0xB0:
            fluid_synth_cc(s, channel, e.data1, e.data2);
            break;
        case 0xC0:
            fluid_synth_program_change(s, channel, e.data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(s, channel, e.data1);
            break;
        case 0xE0:
            // Two 7-bit halves, the low one first: data1 = 0 and data2 = 64 give 8192, the centre
            // of the wheel.
            fluid_synth_pitch_bend(s, channel, e.data1 | (e.data2 << 7));
            break;
        case 0xF0:
            // The event holds an index into the song's list of bodies; an index past its end or an
            // empty body is ignored.
            if (e.sysex < song.sysex.size() && !song.sysex[e.sysex].empty()) {
                const std::vector<uint8_t>& body = song.sysex[e.sysex];
                fluid_synth_sysex(s, reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()),
                                  nullptr, nullptr, nullptr, 0);
            }
            break;
        default:
            break;
    }
}

void MidiSynth::Render(float* out, size_t frames) {
    if (impl_->synth == nullptr) {
        std::fill(out, out + 2 * frames, 0.0f);
        return;
    }
    // Both channels go to the same buffer, left from offset 0 and right from offset 1, each with a
    // step of 2.
    fluid_synth_write_float(impl_->synth, static_cast<int>(frames), out, 0, 2, out, 1, 2);
}

// ---- the sequencer ----------------------------------------------------------------------

MidiRenderer::MidiRenderer(MidiSynth& synth, const MidiSong& song) : synth_(synth), song_(song) {}

size_t MidiRenderer::Render(float* out, size_t frames) {
    size_t done = 0;
    while (done < frames && position_ < song_.length_samples) {
        // After this loop the next event lies beyond position_, so the render step below moves on
        // by at least one frame. With position 0, an event at 300 and 1024 frames asked for, it
        // renders 300, applies the event and renders on from there.
        while (next_event_ < song_.events.size() && song_.events[next_event_].sample <= position_)
            synth_.Apply(song_, song_.events[next_event_++]);
        uint64_t until = song_.length_samples;
        if (next_event_ < song_.events.size()) until = std::min(until, song_.events[next_event_].sample);
        const size_t n = static_cast<size_t>(std::min<uint64_t>(until - position_, frames - done));
        synth_.Render(out + 2 * done, n);
        done += n;
        position_ += n;
    }
    return done;
}

// ---- the MIDI line ----------------------------------------------------------------------

MidiOutput::MidiOutput(AudioMixer& mixer) : mixer_(mixer), stream_(mixer.CreateStream(AudioLine::kMidi, kLineFrames)) {}

MidiOutput::~MidiOutput() {
    Stop();
    mixer_.ReleaseStream(stream_);
}

bool MidiOutput::Prepare() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!font_tried_) {
        // Set before the attempt, so a missing font is searched for and reported only once.
        font_tried_ = true;
        const std::optional<std::string> font = FindGeneralMidiSoundFont();
        if (!font || !synth_.LoadSoundFont(*font)) {
            std::fprintf(stderr,
                         "mirt: no General MIDI sound font (install the package fluid-soundfont-gm); MIDI music "
                         "stays silent\n");
        }
    }
    return synth_.HasSoundFont() && stream_ != nullptr;
}

bool MidiOutput::Play(MidiSong song, const MidiNotify& notify) {
    if (!Prepare()) return false;
    // The old thread's renderer refers to song_ and synth_, so it must have ended before either is
    // changed.
    Stop();
    std::lock_guard<std::mutex> guard(lock_);
    song_ = std::move(song);
    notify_ = notify;
    synth_.Reset();
    stop_ = false;
    posted_ = false;
    // Set before the thread starts; set afterwards, it could overwrite the false that a very short
    // song leaves at its end.
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void MidiOutput::Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
    // Joining with the lock held cannot deadlock, because Run never takes it. The stream is
    // cleared only after the join, so that no late block follows.
    if (thread_.joinable()) thread_.join();
    running_ = false;
    if (stream_ != nullptr) stream_->Clear();
}

void MidiOutput::Run() {
    MidiRenderer renderer(synth_, song_);
    std::vector<float> block(2 * kBlockFrames);
    // Counted on the stream's own running total, which does not start at 0 for each song: with
    // 44100 frames played and none queued, a song of 1000 frames has been heard at 45100.
    uint64_t written = stream_->FramesPlayed() + stream_->Queued();
    const uint64_t start = written - stream_->Queued();
    while (!stop_.load()) {
        if (!stream_->WaitForSpace(kBlockFrames, kWaitSliceMs)) continue;
        const size_t n = renderer.Render(block.data(), std::min(kBlockFrames, stream_->Space()));
        if (n == 0) break;
        written += stream_->Write(block.data(), n);
    }
    // Heard to the end: the last frame has left the ring.
    while (!stop_.load() && stream_->FramesPlayed() < written) stream_->WaitForSpace(stream_->capacity(), kWaitSliceMs);
    if (!stop_.load() && song_.length_samples > 0 && written > start) {
        // Set before the post, so whoever handles the message already finds posted_end() true.
        posted_ = true;
        PostToWindow(notify_.window, notify_.message, notify_.wparam, notify_.lparam);
    }
    running_ = false;
}

}  // namespace mirt::platform
