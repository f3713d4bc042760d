#pragma once
// Streams of the mixer: the CD line, the MIDI synthesiser and a movie's sound each play
// through an AudioStream beside the voices. A stream is a ring of interleaved stereo
// float frames (samples in -1..1) at the mixer's rate, filled by the thread that owns
// its sound and copied into the mix by the audio callback with the stream's gain:
//   CD line    the mixer's CD line control (0..65535, linear) times the stream's gain
//   MIDI       the stream's gain (1.0)
//   movie      the stream's gain (the movie's attenuation)
// A stream that nothing mixes (no audio device, and no test driving the mixer) still
// plays out at the speed of the clock, into nothing, so that the threads that follow
// its progress (a movie's clock, the end of a song) keep their pace.
//
// Threads: one producer writes, the callback reads; every operation takes the mixer's
// one short lock. Once AudioMixer::ReleaseStream returns, nothing reads the stream.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/audio_mixer.h"

namespace mirt::platform {

enum class AudioLine { kCompactDisc, kMidi, kMovie };

// The CD line's control: full scale and the value the line starts with.
inline constexpr uint32_t kCdLineMaximum = 65535;

class AudioStream {
public:
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    AudioLine line() const { return line_; }
    size_t capacity() const { return capacity_; }

    // Appends up to `count` frames; returns how many fit.
    size_t Write(const float* frames, size_t count);
    // Frames that can be written now / that wait to be mixed.
    size_t Space();
    size_t Queued();
    // Waits up to timeout_ms until at least `frames` (at most the capacity) can be
    // written; true when they can.
    bool WaitForSpace(size_t frames, uint32_t timeout_ms);
    // Drops every queued frame.
    void Clear();
    // The stream's own gain (linear, 0..1).
    void SetGain(float gain);
    float Gain() const;
    // A paused stream keeps its frames and is not mixed.
    void SetPaused(bool paused);
    // Frames taken out of the ring so far (mixed, or played out by the clock).
    uint64_t FramesPlayed();
    // Takes the stream out of the mix for good while its producer may still write to
    // it (the memory stays until ReleaseStream).
    void Detach();

private:
    friend class AudioMixer;
    AudioStream(AudioMixer& mixer, AudioLine line, size_t capacity_frames);
    ~AudioStream();

    // Adds up to `frames` frames to the accumulator (16-bit units); mixer lock held.
    void MixInto(float* accumulator, size_t frames, float line_gain);
    // Without anything mixing, the ring plays out at the clock's pace (lock held).
    void PlayOutByClockLocked();
    size_t QueuedLocked() const { return static_cast<size_t>(written_ - read_); }
    void TakeLocked(size_t frames);

    AudioMixer& mixer_;
    const AudioLine line_;
    const size_t capacity_;
    std::unique_ptr<float[]> ring_;  // 2 x capacity samples
    AudioSignal space_;              // posted whenever frames leave the ring

    // Guarded by the mixer's lock.
    uint64_t written_ = 0;  // frames written since the start
    uint64_t read_ = 0;     // frames taken since the start
    float gain_ = 1.0f;
    bool paused_ = false;
    bool detached_ = false;
    uint64_t clock_mark_us_ = 0;  // when the clock last played the ring out (0: not yet)
    AudioStream* next_ = nullptr;
    AudioStream* previous_ = nullptr;
};

}  // namespace mirt::platform
