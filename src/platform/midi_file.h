#pragma once
// Standard MIDI files (format 0 and 1) read into one timeline of events placed at the
// output sample they sound at. Every chunk length, variable-length number and data
// length is checked against the bytes at hand; running status, the tempo map (from any
// track), SMPTE time division and system-exclusive messages are understood. A song ends
// at its last End of Track (or at the end of its last track's chunk when that track has
// none).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mirt::platform {

struct MidiEvent {
    uint64_t sample = 0;  // at the mixer's rate, from the song's start
    uint8_t status = 0;   // a channel message (0x80-0xEF), or 0xF0 for system exclusive
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint32_t sysex = 0;   // 0xF0: index into MidiSong::sysex
};

struct MidiSong {
    uint16_t format = 0;
    uint16_t tracks = 0;     // MTrk chunks read
    int16_t division = 0;    // as stored: ticks per quarter note, or negative SMPTE
    std::vector<MidiEvent> events;                // by sample; equal samples in file order
    std::vector<std::vector<uint8_t>> sysex;      // message bodies without F0 and F7
    uint64_t length_samples = 0;                  // where the song ends
    uint64_t length_ms() const;
};

// Reads a whole file image; nullopt (and the reason in *error, when given) for bytes that
// are no standard MIDI file of format 0 or 1.
std::optional<MidiSong> ReadMidiFile(const uint8_t* data, size_t size, std::string* error = nullptr);

}  // namespace mirt::platform
