/*
 * Turns the bytes of a MIDI file into one list of events, each stamped with the output sample it
 * sounds at. ReadMidiFile checks the header, then has a TrackReader append the events, tempo
 * changes and system-exclusive bodies of each track to lists shared by the whole song. Placing an
 * event in time has to wait until the last track is read, since a tempo change in one track
 * governs the others too. The merged events are then sorted by tick and passed in that order
 * through a TickClock, which only moves forward.
 */
#include "platform/midi_file.h"

#include <algorithm>
#include <cstring>

#include "platform/audio_mixer.h"

namespace mirt::platform {

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note (120 bpm)
// Longer songs are refused rather than trusted: about a day of sound.
constexpr uint64_t kMaxSongSamples = uint64_t{kMixerRate} * 60 * 60 * 24;

uint32_t Be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// An event still timed in ticks from the start of its track; its sample stays 0 until the tempo
// map of the whole song is known.
struct TickEvent {
    uint64_t tick;
    MidiEvent event;
};
struct TempoChange {
    uint64_t tick;
    uint32_t tempo;
};

// Walks the bytes of one track chunk. pos_ never passes end_, so the subtraction end_ - pos_ used
// in the length checks cannot wrap round.
class TrackReader {
public:
    TrackReader(const uint8_t* data, size_t size) : data_(data), end_(size) {}

    // Reads the whole track; false on a malformed event.
    bool Read(std::vector<TickEvent>& events, std::vector<TempoChange>& tempos,
              std::vector<std::vector<uint8_t>>& sysex, std::string& error) {
        uint8_t running = 0;
        while (pos_ < end_) {
            uint32_t delta = 0;
            if (!Number(&delta)) return Fail(error, "a delta time runs past its track");
            // Deltas add up before the kind of event is known, so those of meta and skipped
            // messages also push later events back.
            tick_ += delta;
            if (pos_ >= end_) return Fail(error, "a track ends inside an event");
            uint8_t status = data_[pos_];
            if (status >= 0x80) {
                ++pos_;
                running = status < 0xF0 ? status : 0;  // system messages cancel running status
            } else if (running == 0) {
                return Fail(error, "a data byte without a status");
            } else {
                // The byte just looked at is data, so pos_ stays on it and it is read again below
                // as data1. After 90 3C 40, the bytes 3E 40 following a delta make a second
                // message with status 90.
                status = running;
            }
            if (status < 0xF0) {
                // Program change (Cx) and channel pressure (Dx) carry one data byte, the other
                // channel messages two. A wrong count would put every later delta time out of
                // step.
                const int count = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                if (end_ - pos_ < static_cast<size_t>(count)) return Fail(error, "a message runs past its track");
                MidiEvent e;
                e.status = status;
                e.data1 = data_[pos_];
                e.data2 = count == 2 ? data_[pos_ + 1] : 0;
                if (e.data1 >= 0x80 || e.data2 >= 0x80) return Fail(error, "a data byte above 127");
                pos_ += static_cast<size_t>(count);
                events.push_back(TickEvent{tick_, e});
                continue;
            }
            if (status == 0xFF) {
                if (pos_ >= end_) return Fail(error, "a meta event runs past its track");
                const uint8_t type = data_[pos_++];
                uint32_t length = 0;
                if (!Number(&length) || end_ - pos_ < length) return Fail(error, "a meta event runs past its track");
                // Three bytes, high one first, give microseconds per quarter note: 07 A1 20 is
                // 500000. A tempo of zero is passed over, as it would stop time for all that
                // follows, and the earlier tempo stays in force.
                if (type == 0x51 && length >= 3) {
                    const uint32_t tempo = (uint32_t{data_[pos_]} << 16) | (uint32_t{data_[pos_ + 1]} << 8) |
                                           uint32_t{data_[pos_ + 2]};
                    if (tempo > 0) tempos.push_back(TempoChange{tick_, tempo});
                }
                // Steps by the stated length whatever the type, so unknown meta events and surplus
                // bytes of known ones are skipped.
                pos_ += length;
                // End of Track closes the track even when bytes are left in its chunk; the caller
                // moves on by the chunk's length, not by where reading stopped.
                if (type == 0x2F) {
                    ended_ = true;
                    return true;
                }
                continue;
            }
            if (status == 0xF0 || status == 0xF7) {
                uint32_t length = 0;
                if (!Number(&length) || end_ - pos_ < length) return Fail(error, "a system message runs past its track");
                // An F7 message is stepped over and leaves no event. An F0 message loses its
                // closing F7, if it has one, and its body goes to the list shared by all tracks,
                // so the index stays valid after the tracks are merged.
                if (status == 0xF0) {
                    std::vector<uint8_t> body(data_ + pos_, data_ + pos_ + length);
                    if (!body.empty() && body.back() == 0xF7) body.pop_back();
                    MidiEvent e;
                    e.status = 0xF0;
                    e.sysex = static_cast<uint32_t>(sysex.size());
                    sysex.push_back(std::move(body));
                    events.push_back(TickEvent{tick_, e});
                }
                pos_ += length;
                continue;
            }
            return Fail(error, "a status byte that no file holds");
        }
        return true;
    }

    // Where the track ends: its End of Track, else the last event of its chunk.
    uint64_t end_tick() const { return tick_; }
    bool ended() const { return ended_; }

private:
    // A variable-length number of at most four bytes.
    bool Number(uint32_t* out) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= end_) return false;
            const uint8_t b = data_[pos_++];
            v = (v << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) {
                *out = v;
                return true;
            }
        }
        return false;
    }
    static bool Fail(std::string& error, const char* text) {
        error = text;
        return false;
    }

    const uint8_t* data_;
    size_t end_;
    size_t pos_ = 0;
    uint64_t tick_ = 0;
    bool ended_ = false;
};

// Ticks to samples by the division and the tempo map.
class TickClock {
public:
    // The sort is stable so that of several tempo changes on one tick the last one read wins.
    TickClock(int16_t division, std::vector<TempoChange> tempos) : division_(division), tempos_(std::move(tempos)) {
        std::stable_sort(tempos_.begin(), tempos_.end(),
                         [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    }

    // Sample of a tick; ticks must come in ascending order.
    unsigned __int128 SampleAt(uint64_t tick) {
        if (division_ < 0) {
            // The high byte is the negated frame rate and the low byte the ticks per frame. E7 28
            // is 25 frames of 40 ticks, so tick 1000 falls at one second. The tempo map plays no
            // part here.
            const int fps = -(division_ >> 8);
            const unsigned __int128 per_frame = static_cast<uint8_t>(division_ & 0xFF);
            // 29 stands for the drop-frame rate of 29.97 frames a second.
            if (fps == 29) return tick * static_cast<unsigned __int128>(kMixerRate) * 1001 / (30000 * per_frame);
            return tick * static_cast<unsigned __int128>(kMixerRate) / (static_cast<unsigned>(fps) * per_frame);
        }
        // Closes each stretch of constant tempo that ends at or before the tick. The marks only go
        // forward, so a tick below mark_ would wrap the unsigned subtraction below.
        while (next_ < tempos_.size() && tempos_[next_].tick <= tick) {
            accumulated_ += static_cast<unsigned __int128>(tempos_[next_].tick - mark_) * tempo_;
            mark_ = tempos_[next_].tick;
            tempo_ = tempos_[next_].tempo;
            ++next_;
        }
        const unsigned __int128 units = accumulated_ + static_cast<unsigned __int128>(tick - mark_) * tempo_;
        // The sum is kept in ticks times microseconds and divided just once, so rounding does not
        // build up over tempo changes. At division 480 and the default tempo, tick 480 gives 480 *
        // 500000 / (480 * 1000000), half a second of samples.
        return units * kMixerRate / (static_cast<unsigned __int128>(division_) * 1000000u);
    }

private:
    int16_t division_;
    std::vector<TempoChange> tempos_;
    size_t next_ = 0;
    uint64_t mark_ = 0;
    uint32_t tempo_ = kDefaultTempo;
    unsigned __int128 accumulated_ = 0;
};

bool Fail(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
    return false;
}

}  // namespace

uint64_t MidiSong::length_ms() const { return length_samples * 1000 / kMixerRate; }

std::optional<MidiSong> ReadMidiFile(const uint8_t* data, size_t size, std::string* error) {
    if (data == nullptr || size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        Fail(error, "no MThd header");
        return std::nullopt;
    }
    const uint32_t header_length = Be32(data + 4);
    // The size is at least 14 here, so size - 8 cannot wrap. A header longer than six bytes is
    // accepted and its extra bytes are skipped.
    if (header_length < 6 || header_length > size - 8) {
        Fail(error, "the header runs past the end");
        return std::nullopt;
    }
    MidiSong song;
    song.format = Be16(data + 8);
    const uint16_t announced = Be16(data + 10);
    song.division = static_cast<int16_t>(Be16(data + 12));
    if (song.format > 1) {
        Fail(error, "only formats 0 and 1 are played");
        return std::nullopt;
    }
    // Both cases would make TickClock divide by zero.
    if (song.division == 0 || (song.division < 0 && (song.division & 0xFF) == 0)) {
        Fail(error, "no time division");
        return std::nullopt;
    }
    if (song.division < 0) {
        const int fps = -(song.division >> 8);
        if (fps != 24 && fps != 25 && fps != 29 && fps != 30) {
            Fail(error, "an unknown SMPTE frame rate");
            return std::nullopt;
        }
    }

    std::vector<TickEvent> events;
    std::vector<TempoChange> tempos;
    uint64_t end_tick = 0;
    std::string reason;
    size_t pos = 8 + static_cast<size_t>(header_length);
    // Ends at the announced number of tracks or at the end of the bytes, whichever comes first:
    // fewer tracks than announced are accepted and anything after the last announced one is
    // ignored. Chunks of other types are skipped without being counted.
    while (pos < size && song.tracks < announced) {
        if (size - pos < 8) {
            Fail(error, "a chunk header runs past the end");
            return std::nullopt;
        }
        const uint32_t length = Be32(data + pos + 4);
        if (length > size - pos - 8) {
            Fail(error, "a chunk runs past the end");
            return std::nullopt;
        }
        if (std::memcmp(data + pos, "MTrk", 4) == 0) {
            TrackReader track(data + pos + 8, length);
            if (!track.Read(events, tempos, song.sysex, reason)) {
                Fail(error, reason.c_str());
                return std::nullopt;
            }
            end_tick = std::max(end_tick, track.end_tick());
            ++song.tracks;
        }
        pos += 8 + static_cast<size_t>(length);
    }
    if (song.tracks == 0) {
        Fail(error, "no MTrk chunk");
        return std::nullopt;
    }

    // Tracks were appended one after another, so a stable sort leaves events of equal tick in
    // track order and, within a track, in the order they were written.
    std::stable_sort(events.begin(), events.end(),
                     [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });
    TickClock clock(song.division, std::move(tempos));
    song.events.reserve(events.size());
    for (TickEvent& e : events) {
        const unsigned __int128 sample = clock.SampleAt(e.tick);
        // Compared at 128 bits, before the cast to 64 could cut off high bits and let a huge value
        // pass as a small one.
        if (sample > kMaxSongSamples) {
            Fail(error, "the song is too long");
            return std::nullopt;
        }
        e.event.sample = static_cast<uint64_t>(sample);
        song.events.push_back(e.event);
    }
    // The end is at or after the last event, so the clock is still asked in ascending order.
    // Silence before the End of Track counts towards the length.
    const unsigned __int128 length = clock.SampleAt(std::max(end_tick, events.empty() ? 0 : events.back().tick));
    if (length > kMaxSongSamples) {
        Fail(error, "the song is too long");
        return std::nullopt;
    }
    song.length_samples = static_cast<uint64_t>(length);
    return song;
}

}  // namespace mirt::platform
