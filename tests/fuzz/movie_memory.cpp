// Fuzz target: a movie opened from memory and played for up to 200 pictures, with the
// pictures converted and presented and the sound decoded (size and format changes in
// the middle of a stream included).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/movie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static mirt::platform::AudioMixer* mixer = new mirt::platform::AudioMixer();
    mirt::platform::MovieGraph graph(*mixer);
    if (!graph.RenderMemory(std::vector<uint8_t>(data, data + size))) return 0;
    graph.SetWindowPosition(0, 0, 64, 48);
    graph.SetVisible(true);
    graph.SetUnpaced(true);
    graph.Run();
    for (int i = 0; i < 40 && graph.frames_presented() < 200; ++i) {
        if (graph.WaitForCompletion(5) == mirt::platform::MovieWaitResult::kCompleted) break;
    }
    graph.Stop();
    return 0;
}
