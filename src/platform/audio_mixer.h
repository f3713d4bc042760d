#pragma once
// The sound mixer: every sound the game makes goes through one AudioMixer that sums its
// sources into the output of the audio device (44100 Hz, 16-bit, stereo).
//
// The sources are AudioBuffers: sound buffers in the buffer's own PCM format (8-bit
// unsigned or 16-bit signed, one or two channels, 100 to 200000 Hz) with a play cursor,
// looping, and a volume in hundredths of a decibel. A buffer holds either a whole sound
// or, as a ring that loops, a stream that another thread keeps writing ahead of the
// cursor; a stream asks to be told (an AudioSignal) whenever its cursor enters a new
// block.
//
// Mixing is done in floating point with each source's own gain and a saturating sum, no
// master scaling: one source at 0 dB passes its 16-bit samples through unchanged. A
// buffer at another rate than the output's is resampled with 32.32 fixed-point steps and
// 4-point cubic interpolation (across the loop seam when it loops); at 44100 Hz its
// samples are copied. Mono sounds play at full level on both channels.
//
// Threads: every operation may be called from any thread. The mixer has one short lock;
// Mix (the device's callback) takes only that lock, never allocates and does no I/O.
// Once Release returns, nothing reads the buffer any more.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace mirt::platform {

inline constexpr int kMixerRate = 44100;
inline constexpr int kMixerChannels = 2;
// Volume in hundredths of a decibel: 0 is full level, -10000 is silence.
inline constexpr int32_t kVolumeFull = 0;
inline constexpr int32_t kVolumeSilent = -10000;

// A PCM format as sound files describe it.
struct PcmFormat {
    uint16_t format_tag = 0;  // 1: PCM
    uint16_t channels = 0;
    uint32_t samples_per_second = 0;
    uint32_t bytes_per_second = 0;
    uint16_t block_align = 0;
    uint16_t bits_per_sample = 0;
};

bool operator==(const PcmFormat& a, const PcmFormat& b);

// The PCM format of interleaved samples of that many channels, rate and bits.
PcmFormat LinearPcmFormat(uint16_t channels, uint32_t rate, uint16_t bits_per_sample);

// True for the formats a buffer can hold: PCM (tag 1), one or two channels, 8-bit
// unsigned or 16-bit signed samples, 100 to 200000 Hz, a block align of channels x bytes
// per sample.
bool IsMixablePcmFormat(const PcmFormat& format);

// The gain of a volume in hundredths of a decibel: 10^(v/2000), clamped to -10000..0;
// -10000 and below give exactly 0.
float GainOfVolume(int32_t volume);

// A counting signal that one thread posts (also from the audio callback: posting never
// blocks) and another waits on.
class AudioSignal {
public:
    AudioSignal();
    ~AudioSignal();
    AudioSignal(const AudioSignal&) = delete;
    AudioSignal& operator=(const AudioSignal&) = delete;

    void Post();
    // Waits without a time limit for a post and consumes it.
    void Wait();
    // Waits up to timeout_ms for a post; true when one came (and is consumed).
    bool Wait(uint32_t timeout_ms);
    // Consumes every post made so far without waiting.
    void Drain();

private:
    struct State;
    std::unique_ptr<State> state_;
};

class AudioMixer;
class AudioStream;
enum class AudioLine;

// One source of the mixer: a sound buffer with its cursor. Made by AudioMixer::CreateBuffer,
// given back with AudioMixer::Release.
class AudioBuffer {
public:
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    const PcmFormat& format() const { return format_; }
    uint32_t size() const { return size_; }

    // Copies bytes into the buffer at offset, wrapping at its end; false when offset is
    // outside the buffer or bytes is larger than the buffer.
    bool Write(uint32_t offset, const void* bytes, uint32_t count);
    // Starts playing from the cursor, once or looped; while playing only the looping
    // changes.
    void Play(bool loop);
    // The same with the volume set in the same step, so that the first mixed samples
    // already have it.
    void Play(bool loop, int32_t volume);
    // Stops; the cursor stays where it is (Play continues from there).
    void Stop();
    void SetVolume(int32_t volume);
    int32_t Volume() const;
    // Moves the cursor to the frame that holds byte_offset.
    void SetPosition(uint32_t byte_offset);
    // play: the byte offset of the next whole frame to be read. write: where it is safe
    // to write, equal to play while stopped and 10 ms of the buffer's sound ahead of it
    // (wrapping) while playing.
    void GetPositions(uint32_t* play, uint32_t* write) const;
    bool IsPlaying() const;
    // True only while playing looped.
    bool IsLooping() const;
    // Posts signal whenever the cursor enters a new block of block_bytes (0: never); the
    // block it starts playing in counts as entered.
    void SetBlockNotify(uint32_t block_bytes, AudioSignal* signal);

private:
    friend class AudioMixer;
    AudioBuffer(AudioMixer& mixer, const PcmFormat& format, uint32_t size);
    ~AudioBuffer();

    // Adds `frames` frames of this source to the stereo accumulator (mixer lock held).
    void MixInto(float* accumulator, size_t frames);
    template <typename Sample, int Channels>
    void MixFrames(float* accumulator, size_t frames);
    void NotifyBlockLocked();
    void StartLocked();

    AudioMixer& mixer_;
    const PcmFormat format_;
    const uint32_t size_;
    const uint32_t frame_count_;
    const uint64_t step_;  // source frames per output frame, 32.32 fixed point
    std::unique_ptr<uint8_t[]> data_;

    // Guarded by the mixer's lock.
    uint64_t position_ = 0;  // 32.32 fixed point frame index
    bool playing_ = false;
    bool looping_ = false;
    int32_t volume_ = kVolumeFull;
    float gain_ = 1.0f;
    uint32_t notify_block_bytes_ = 0;
    AudioSignal* notify_ = nullptr;
    uint32_t notified_block_ = 0;
    AudioBuffer* previous_ = nullptr;
    AudioBuffer* next_ = nullptr;
};

class AudioMixer {
public:
    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // A new stopped buffer of `size` bytes (silence), cursor 0, full volume; null when
    // the format cannot be mixed or size holds no whole frame.
    AudioBuffer* CreateBuffer(const PcmFormat& format, uint32_t size);
    // Takes the buffer out of the mix and frees it; null is ignored.
    void Release(AudioBuffer* buffer);

    // Mixes `frames` stereo frames of 16-bit samples into out (overwriting it).
    void Mix(int16_t* out, size_t frames);
    // The same for the audio device's callback: `bytes` of interleaved 16-bit stereo.
    static void MixCallback(void* mixer, uint8_t* stream, int bytes);

    // The number of buffers in the mix (for tests).
    size_t BufferCount() const;

    // The wave output line (what the volume dialog turns): one linear gain over the sum of
    // every buffer (the voices), 0 to kWaveLineFull (the default, which changes no sample).
    static constexpr uint32_t kWaveLineFull = 65535;
    void SetWaveLine(uint32_t value);
    uint32_t WaveLine() const { return wave_line_.load(std::memory_order_relaxed); }

    // --- Streams (platform/audio_stream.h) ------------------------------------------
    // A new empty stream on the line holding up to capacity_frames stereo frames; null
    // when memory is short.
    AudioStream* CreateStream(AudioLine line, size_t capacity_frames);
    // Takes the stream out of the mix and frees it; null is ignored.
    void ReleaseStream(AudioStream* stream);
    size_t StreamCount() const;
    // Frames queued in the streams of a line (for tests).
    size_t QueuedOnLine(AudioLine line) const;

    // The CD line's volume control, 0..65535 (linear gain), 65535 from the start.
    void SetCdLineVolume(uint32_t value);
    uint32_t CdLineVolume() const;

    // True while something mixes the output at the pace of the sound (the audio device,
    // or a test that drives Mix); otherwise streams play out by the clock.
    void SetDriven(bool driven);
    bool Driven() const;

private:
    friend class AudioBuffer;
    friend class AudioStream;
    std::atomic<uint32_t> wave_line_{kWaveLineFull};
    mutable std::mutex lock_;
    AudioBuffer* first_ = nullptr;
    size_t count_ = 0;
    AudioStream* first_stream_ = nullptr;
    size_t stream_count_ = 0;
    uint32_t cd_line_volume_ = 65535;
    std::atomic<bool> driven_{false};
};

}  // namespace mirt::platform
