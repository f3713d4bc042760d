// The MIDI file reader: formats, running status, the tempo map, system exclusive,
// SMPTE time, tracks that end apart, and files that do not hold together.
#include <gtest/gtest.h>

#include "platform/audio_mixer.h"
#include "platform/midi_file.h"
#include "smf_builder.h"

namespace mirt {
namespace {

using namespace test;

// Builds small MIDI files in memory and gives them to ReadMidiFile, which yields either a song or
// nothing and an error text. The first test compares the song's length in milliseconds and the
// last event's sample position, counted at the mixer's rate, then reads two of the same files
// again for their decoded messages. The second wants damaged files to give both no song and an
// error text.
constexpr uint64_t kRate = platform::kMixerRate;

TEST(MidiFile, SongsAreReadWithTheirLengthAndEventTimes) {
    struct Case {
        const char* label;
        Bytes file;
        uint64_t length_ms;
        // Tempo and end-of-track events are not counted here, but a system exclusive message is.
        size_t events;
        uint64_t last_event_sample;  // of the last event
    };
    // The default tempo is 500000 microseconds a quarter note, so with 480 ticks to the quarter,
    // tick 480 is sample kRate / 2 and tick 960 is 1000 ms. Tempo bytes 0F 42 40 are 1000000, a
    // full second for the next 480 ticks. SMPTE division E7 28 means -25 and 40, or 1000 ticks a
    // second. Cases 1 and 3 are used again by index below, so their places matter.
    const Case cases[] = {
        {"format 0 at the default tempo",
         File({Header(0, 1, 480), Track({Event(0, {0x90, 60, 100}), Event(480, {0x80, 60, 0}), EndOfTrack(480)})}),
         1000, 2, kRate / 2},
        {"running status",
         File({Header(0, 1, 480),
               Track({Event(0, {0x90, 60, 100}), Event(240, {62, 100}), Event(240, {60, 0}), EndOfTrack(0)})}),
         500, 3, kRate / 2},
        {"a tempo change halfway",
         File({Header(0, 1, 480), Track({Event(0, {0x90, 60, 100}), Event(480, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}),
                                         Event(480, {0x80, 60, 0}), EndOfTrack(0)})}),
         1500, 2, kRate * 3 / 2},
        {"system exclusive",
         File({Header(0, 1, 480),
               Track({Event(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}), Event(960, {0xC0, 5}), EndOfTrack(0)})}),
         1000, 2, kRate},
        {"SMPTE time, 25 frames of 40 ticks",
         File({Header(0, 1, 0xE728), Track({Event(1000, {0x90, 60, 1}), EndOfTrack(1000)})}), 2000, 1, kRate},
        {"format 1, the tempo of track 0 for every track, tracks ending apart",
         File({Header(1, 2, 480), Track({Tempo(0, 1000000), EndOfTrack(480)}),
               Track({Event(480, {0x91, 64, 90}), Event(480, {0x81, 64, 0}), EndOfTrack(960)})}),
         4000, 2, kRate * 2},
        {"a chunk of another kind is passed over; a track without its end ends at its last event",
         File({Header(0, 1, 480), Chunk("XFIH", Bytes{1, 2, 3}), Chunk("MTrk", Event(960, {0x90, 60, 100}))}), 1000,
         1, kRate},
        {"an empty song", File({Header(0, 1, 480), Track({EndOfTrack(0)})}), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string error;
        const auto song = platform::ReadMidiFile(c.file.data(), c.file.size(), &error);
        ASSERT_TRUE(song.has_value()) << error;
        EXPECT_EQ(song->length_ms(), c.length_ms);
        ASSERT_EQ(song->events.size(), c.events);
        // back() on the empty song's vector would be undefined.
        if (c.events > 0) {
            EXPECT_EQ(song->events.back().sample, c.last_event_sample);
        }
    }

    // What running status and system exclusive messages read as.
    const Bytes running = cases[1].file;
    const auto song = platform::ReadMidiFile(running.data(), running.size());
    // The second event is written as 62, 100 alone and takes its status from the one before.
    EXPECT_EQ(song->events[1].status, 0x90);
    EXPECT_EQ(song->events[1].data1, 62);
    const Bytes sysex = cases[3].file;
    const auto with_sysex = platform::ReadMidiFile(sysex.data(), sysex.size());
    ASSERT_EQ(with_sysex->sysex.size(), 1u);
    // The length byte 05 and the closing F7 are not part of the stored message.
    EXPECT_EQ(with_sysex->sysex[0], (Bytes{0x7E, 0x7F, 0x09, 0x01}));
    EXPECT_EQ(with_sysex->events[0].status, 0xF0);
}

TEST(MidiFile, FilesThatDoNotHoldTogetherAreRefused) {
    // Well formed, so the cases that put it behind a bad header fail for the header alone.
    const Bytes track = Track({Event(0, {0x90, 60, 100}), EndOfTrack(10)});
    struct Case {
        const char* label;
        Bytes file;
    };
    // E9 is -23, which is no SMPTE frame rate. A delta may take four bytes at most. The last case
    // has one tick to the quarter at about 16.8 seconds each, and 0x0FFFFFFF ticks of that come to
    // some 142 years.
    const Case cases[] = {
        {"no header", track},
        {"a chunk past the end", File({Header(0, 1, 480), Chunk("MTrk", Bytes{0x00, 0x90, 60}, 40)})},
        {"no MTrk", File({Header(0, 1, 480), Chunk("XFIH", Bytes{1, 2})})},
        {"format 2", File({Header(2, 1, 480), track})},
        {"no time division", File({Header(0, 1, 0), track})},
        {"an unknown frame rate", File({Header(0, 1, 0xE928), track})},
        {"a data byte without a status", File({Header(0, 1, 480), Track({Event(0, {60, 100}), EndOfTrack(0)})})},
        {"a message cut by its track", File({Header(0, 1, 480), Chunk("MTrk", Bytes{0x00, 0x90, 60})})},
        {"a delta of five bytes", File({Header(0, 1, 480), Chunk("MTrk", Bytes{0x81, 0x81, 0x81, 0x81, 0x01, 0xFF,
                                                                               0x2F, 0x00})})},
        {"a meta event longer than its track", File({Header(0, 1, 480), Chunk("MTrk", Bytes{0x00, 0xFF, 0x01, 0x09, 'a'})})},
        {"a data byte above 127", File({Header(0, 1, 480), Track({Event(0, {0x90, 0x80, 1}), EndOfTrack(0)})})},
        {"a song of years", File({Header(0, 1, 1), Track({Tempo(0, 0xFFFFFF), EndOfTrack(0x0FFFFFFF)})})},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(platform::ReadMidiFile(c.file.data(), c.file.size(), &error).has_value()) << c.label;
        EXPECT_FALSE(error.empty()) << c.label;
    }
}

}  // namespace
}  // namespace mirt
