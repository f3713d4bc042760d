// Fuzz target: a MIDI file read into a song, then sequenced through the synthesiser
// (without a sound font it renders silence, which still runs every event).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/midi.h"
#include "platform/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto song = mirt::platform::ReadMidiFile(data, size);
    if (!song) return 0;
    static mirt::platform::MidiSynth* synth = new mirt::platform::MidiSynth();
    synth->Reset();
    mirt::platform::MidiRenderer renderer(*synth, *song);
    std::vector<float> block(2 * 4096);
    // A bounded stretch of the song: events all the way, sound for the first seconds.
    for (int i = 0; i < 64 && renderer.Render(block.data(), 4096) > 0; ++i) {
    }
    return 0;
}
