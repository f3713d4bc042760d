/*
 * Keeps one MIDI song going: a play stops the old song, reads and parses the new file and hands it
 * to the output with a notification carrying a fresh id. A replay goes through the same path, so
 * the repeated song gets a new id as well. One lock covers the id, the file name and the output
 * calls; the free functions forward to the registered player, if there is one.
 */
#include "media/midi_player.h"

#include <atomic>

#include "platform/files.h"
#include "platform/midi.h"

namespace mirt {

namespace {

std::atomic<MidiPlayer*> g_midi_player{nullptr};

}  // namespace

MidiPlayer::MidiPlayer(platform::AudioMixer& mixer) : output_(std::make_unique<platform::MidiOutput>(mixer)) {}

MidiPlayer::~MidiPlayer() { Stop(); }

bool MidiPlayer::Play(platform::WindowHandle window, const std::string& file_cp932) {
    std::lock_guard<std::mutex> guard(lock_);
    return PlayLocked(window, file_cp932);
}

// Needs lock_ held: Replay already holds it, and one thread cannot lock a std::mutex twice. As the
// old song stops first, a failure leaves nothing open: id -1 and no file name.
bool MidiPlayer::PlayLocked(platform::WindowHandle window, const std::string& file_cp932) {
    StopLocked();
    const std::optional<std::string> path = platform::ResolveGameFile(file_cp932);
    if (!path) return false;
    const std::optional<std::vector<uint8_t>> bytes = platform::ReadWholeFile(*path);
    if (!bytes) return false;
    std::optional<platform::MidiSong> song = platform::ReadMidiFile(bytes->data(), bytes->size());
    if (!song) return false;
    // Counted before the output accepts the song, so a refused play uses up an id too.
    const int32_t id = ++plays_;
    platform::MidiNotify notify{window, kMsgMciNotify, kMciNotifySuccessful, static_cast<intptr_t>(id)};
    if (!output_->Play(std::move(*song), notify)) return false;
    device_id_ = id;
    file_ = file_cp932;
    return true;
}

void MidiPlayer::StopLocked() {
    output_->Stop();
    device_id_ = -1;
    file_.reset();
}

bool MidiPlayer::Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    StopLocked();
    return true;
}

void MidiPlayer::Replay(platform::WindowHandle window) {
    std::lock_guard<std::mutex> guard(lock_);
    if (device_id_ < 0 || !file_ || !output_->posted_end()) return;
    // A copy, because PlayLocked takes a reference and its StopLocked resets file_ before the name
    // is read.
    const std::string name = *file_;
    PlayLocked(window, name);
}

bool MidiPlayer::end_posted() const {
    std::lock_guard<std::mutex> guard(lock_);
    return device_id_ >= 0 && output_->posted_end();
}

int32_t MidiPlayer::device_id() const {
    std::lock_guard<std::mutex> guard(lock_);
    return device_id_;
}

std::optional<std::string> MidiPlayer::file_name() const {
    std::lock_guard<std::mutex> guard(lock_);
    return file_;
}

MidiPlayer* TheMidiPlayer() { return g_midi_player.load(); }
void SetTheMidiPlayer(MidiPlayer* player) { g_midi_player.store(player); }

bool MidiPlay(platform::WindowHandle window, const std::string& file_cp932) {
    MidiPlayer* player = TheMidiPlayer();
    return player != nullptr && player->Play(window, file_cp932);
}

bool MidiStop() {
    if (MidiPlayer* player = TheMidiPlayer()) player->Stop();
    return true;
}

void MidiReplay(platform::WindowHandle window) {
    if (MidiPlayer* player = TheMidiPlayer()) player->Replay(window);
}

void MidiShutdown() { MidiStop(); }

}  // namespace mirt
