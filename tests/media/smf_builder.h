/*
 * Builds the parts of a file as byte vectors that nest: events are joined by Track into one chunk,
 * and File joins the header and track chunks in the order given. Nothing is checked across the
 * parts, so the track count in Header and a closing EndOfTrack are the caller's to get right, and
 * a test can also build files that contradict themselves.
 */
#pragma once
// Standard MIDI files built byte by byte for the tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace mirt::test {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// A variable-length number.
inline Bytes Vlq(uint32_t v) {
    // Seven bits to a byte, highest group first, with bit 7 set on each byte but the last: 480
    // gives 0x60, then 480 >> 7 = 3 puts 0x83 in front. Zero still gives one byte.
    Bytes out{static_cast<uint8_t>(v & 0x7F)};
    while ((v >>= 7) != 0) out.insert(out.begin(), static_cast<uint8_t>(0x80 | (v & 0x7F)));
    return out;
}

// A `claimed_length` of 0 or more goes into the length field in place of the body's size, while
// the body is still written whole. `id` must have four characters to read.
inline Bytes Chunk(const char* id, const Bytes& body, int64_t claimed_length = -1) {
    Bytes out(id, id + 4);
    const uint32_t n = claimed_length >= 0 ? static_cast<uint32_t>(claimed_length) : static_cast<uint32_t>(body.size());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(n >> shift));
    Append(out, body);
    return out;
}

inline Bytes Header(uint16_t format, uint16_t tracks, uint16_t division) {
    return Chunk("MThd", Bytes{static_cast<uint8_t>(format >> 8), static_cast<uint8_t>(format),
                               static_cast<uint8_t>(tracks >> 8), static_cast<uint8_t>(tracks),
                               static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)});
}

// Track events: a delta time and the event's bytes.
inline Bytes Event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    Bytes out = Vlq(delta);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}
inline Bytes Tempo(uint32_t delta, uint32_t microseconds_per_quarter) {
    // The tempo takes the low 24 bits, high byte first: 500000 becomes 07 A1 20.
    return Event(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(microseconds_per_quarter >> 16),
                         static_cast<uint8_t>(microseconds_per_quarter >> 8),
                         static_cast<uint8_t>(microseconds_per_quarter)});
}
inline Bytes EndOfTrack(uint32_t delta) { return Event(delta, {0xFF, 0x2F, 0x00}); }

inline Bytes Track(std::initializer_list<Bytes> events) {
    Bytes body;
    for (const Bytes& e : events) Append(body, e);
    return Chunk("MTrk", body);
}

inline Bytes File(std::initializer_list<Bytes> chunks) {
    Bytes out;
    for (const Bytes& c : chunks) Append(out, c);
    return out;
}

// One note of the program on channel 0: on at 0, off after `note_ms`, the end after
// `song_ms` (division 480 at 120 bpm: 960 ticks a second).
inline Bytes OneNoteSong(uint8_t key, uint32_t note_ms, uint32_t song_ms, uint8_t program = 0) {
    const uint32_t off = note_ms * 960 / 1000;
    const uint32_t end = song_ms * 960 / 1000;
    // Deltas count from the previous event, so the end is written as `end - off`. `song_ms` must
    // not be below `note_ms`, or the unsigned difference wraps.
    return File({Header(0, 1, 480), Track({Event(0, {0xC0, program}), Event(0, {0x90, key, 100}),
                                           Event(off, {0x80, key, 0}), EndOfTrack(end - off)})});
}

}  // namespace mirt::test
