#pragma once
// Movie playback: a movie file decoded by FFmpeg on a thread of the graph's own, its
// pictures stretched to the window's client area and presented to the window, its sound
// played through a stream of the mixer's movie line. The calls are those a movie player
// makes of a playback graph: render a file, give the video an owner window and a place,
// set the volume, run, pause, stop, read the position and wait for the end.
//
// Pictures: every frame is converted to 32-bit BGR0 at the client size, bottom-up, and
// presented at its time (its time stamp less the stream's start) while the video is
// visible; frames that are late when their successor is due are dropped unseen. The
// clock is the movie's sound as played, else the monotonic clock. A movie is complete
// once every stream was played out, or at the end of its input, on a decode error, or
// after five seconds in which no frame and no sound was played.
//
// Threads: any thread may call; the decode thread is joined (at most 1000 ms) when the
// graph is destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_handle.h"

namespace mirt::platform {

class AudioMixer;

enum class MovieWaitResult {
    kCompleted,   // every stream was played out
    kTimedOut,    // the wait's time ran out while the movie runs
    kNotRunning,  // the movie is stopped or paused
};

class MovieGraph {
public:
    explicit MovieGraph(AudioMixer& mixer);
    ~MovieGraph();
    MovieGraph(const MovieGraph&) = delete;
    MovieGraph& operator=(const MovieGraph&) = delete;

    // Opens the file (a host path) and its decoders; false when it holds no movie or
    // sound FFmpeg can play. A movie without pictures renders, but takes no owner.
    bool RenderFile(const std::string& host_path);
    // The same from a file's bytes (for tests and fuzzing).
    bool RenderMemory(std::vector<uint8_t> bytes);
    bool HasVideo() const;
    bool HasAudio() const;

    // The window the pictures go to; false without a video stream.
    bool SetOwner(WindowHandle window);
    // The video's place: the pictures are stretched to width x height.
    bool SetWindowPosition(int left, int top, int width, int height);
    // Attenuation in hundredths of a decibel, -10000 (silence) to 0 (full); a value
    // outside is clamped.
    bool PutVolume(int32_t attenuation);
    int32_t Volume() const;
    // The start of the movie: the first picture and sound.
    bool SeekToStart();
    bool Run();
    // Keeps the picture shown; the sound pauses.
    bool Pause();
    // Stops at once, without waiting for the decode thread.
    bool Stop();
    // The clock in 100 ns units.
    bool GetCurrentPosition(int64_t* position_100ns) const;
    bool SetVisible(bool visible);
    bool IsVisible() const;
    // Waits up to timeout_ms for the end.
    MovieWaitResult WaitForCompletion(uint32_t timeout_ms);

    // Pictures presented so far (for tests).
    uint64_t frames_presented() const;
    // Plays as fast as it decodes, every picture at once and the sound dropped (for
    // fuzzing); set before Run.
    void SetUnpaced(bool unpaced);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mirt::platform
