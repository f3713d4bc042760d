/*
 * Sums sound buffers and streams into 16-bit stereo output, in chunks of up to 512 frames. The
 * device callback enters through MixCallback and Mix, which walks the buffers, applies the wave
 * line's gain, adds the streams and saturates the sum. A buffer adds its frames through the
 * MixFrames variant for its format, moves its cursor and posts its AudioSignal when the cursor
 * lands in another block. Other threads change buffers under the same lock, so a change falls
 * between chunks. Methods ending in Locked expect the lock to be held already; it is not
 * recursive.
 */
#include "platform/audio_mixer.h"

#include "platform/audio_stream.h"

#include <semaphore.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>

namespace mirt::platform {

namespace {

constexpr uint64_t kOne = uint64_t{1} << 32;  // one frame in 32.32 fixed point
constexpr float kFractionScale = 1.0f / 4294967296.0f;
constexpr size_t kChunkFrames = 512;  // frames summed per pass of the lock
constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 200000;

// A sample in 16-bit units as a float.
inline float SampleValue(const int16_t* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return static_cast<float>(v);
}
// Unsigned 8-bit samples rest at 128: 128 gives 0, 0 gives -32768 and 255 gives 32512.
inline float SampleValue(const uint8_t* p) { return static_cast<float>((static_cast<int>(*p) - 128) * 256); }

// 4-point cubic (Catmull-Rom) between p1 and p2 at t in [0, 1).
inline float Cubic(float p0, float p1, float p2, float p3, float t) {
    // At t = 0 this is p1 and at t = 1 it would be p2; p0 and p3 shape the slopes there, so
    // neighbouring segments join smoothly.
    return p1 + 0.5f * t *
                    (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

inline int16_t Saturate(float v) {
    // The limits are tested before rounding, because a value outside the 16-bit range would not
    // survive the cast.
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return static_cast<int16_t>(std::lrintf(v));
}

// A chunk of the accumulator with nothing mixed into it.
constexpr float kSilentChunk[2 * kChunkFrames] = {};

}  // namespace

bool operator==(const PcmFormat& a, const PcmFormat& b) {
    return a.format_tag == b.format_tag && a.channels == b.channels &&
           a.samples_per_second == b.samples_per_second && a.bytes_per_second == b.bytes_per_second &&
           a.block_align == b.block_align && a.bits_per_sample == b.bits_per_sample;
}

PcmFormat LinearPcmFormat(uint16_t channels, uint32_t rate, uint16_t bits_per_sample) {
    PcmFormat f;
    f.format_tag = 1;
    f.channels = channels;
    f.samples_per_second = rate;
    f.bits_per_sample = bits_per_sample;
    // For 2 channels, 44100 Hz and 16 bits this is 2 * (16 / 8) = 4, which makes 176400 bytes per
    // second.
    f.block_align = static_cast<uint16_t>(channels * (bits_per_sample / 8));
    f.bytes_per_second = rate * f.block_align;
    return f;
}

bool IsMixablePcmFormat(const PcmFormat& format) {
    if (format.format_tag != 1) return false;
    if (format.channels != 1 && format.channels != 2) return false;
    if (format.bits_per_sample != 8 && format.bits_per_sample != 16) return false;
    if (format.samples_per_second < kMinRate || format.samples_per_second > kMaxRate) return false;
    return format.block_align == format.channels * (format.bits_per_sample / 8);
}

float GainOfVolume(int32_t volume) {
    if (volume <= kVolumeSilent) return 0.0f;
    if (volume >= kVolumeFull) return 1.0f;
    // A volume of -2000 gives 10^-1 = 0.1, and -600 gives about 0.5.
    return static_cast<float>(std::pow(10.0, static_cast<double>(volume) / 2000.0));
}

// ---- AudioSignal ------------------------------------------------------------------------

struct AudioSignal::State {
    sem_t semaphore;
};

AudioSignal::AudioSignal() : state_(std::make_unique<State>()) { sem_init(&state_->semaphore, 0, 0); }

AudioSignal::~AudioSignal() { sem_destroy(&state_->semaphore); }

void AudioSignal::Post() { sem_post(&state_->semaphore); }

void AudioSignal::Wait() {
    while (sem_wait(&state_->semaphore) != 0 && errno == EINTR) {
    }
}

// Turns the timeout into one absolute deadline, so a wait interrupted by a signal resumes with the
// time left. The monotonic clock keeps changes of the system time out of it.
bool AudioSignal::Wait(uint32_t timeout_ms) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeout_ms / 1000);
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    // sem_clockwait rejects a nanosecond part of a full second or more. 1500 ms from 600000000 ns
    // gives 1 s and 1100000000 ns, carried to 2 s and 100000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (sem_clockwait(&state_->semaphore, CLOCK_MONOTONIC, &deadline) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void AudioSignal::Drain() {
    while (sem_trywait(&state_->semaphore) == 0) {
    }
}

// ---- AudioBuffer ------------------------------------------------------------------------

AudioBuffer::AudioBuffer(AudioMixer& mixer, const PcmFormat& format, uint32_t size)
    : mixer_(mixer),
      format_(format),
      size_(size),
      frame_count_(size / format.block_align),
      step_((static_cast<uint64_t>(format.samples_per_second) << 32) / static_cast<uint64_t>(kMixerRate)),
      data_(new (std::nothrow) uint8_t[size]) {
    // The allocation may have failed, which CreateBuffer checks for. 8-bit silence is 0x80, the
    // value that SampleValue maps to 0.
    if (data_) std::memset(data_.get(), format.bits_per_sample == 8 ? 0x80 : 0, size);
}

AudioBuffer::~AudioBuffer() = default;

bool AudioBuffer::Write(uint32_t offset, const void* bytes, uint32_t count) {
    if (offset >= size_ || count > size_ || (count > 0 && bytes == nullptr)) return false;
    const auto* from = static_cast<const uint8_t*>(bytes);
    // With size 100, offset 90 and count 30, first is 10 and the other 20 bytes go to the start.
    // As count is at most size_, the wrapped part ends at or before offset.
    const uint32_t first = std::min(count, size_ - offset);
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    std::memcpy(data_.get() + offset, from, first);
    if (count > first) std::memcpy(data_.get(), from + first, count - first);
    return true;
}

void AudioBuffer::Play(bool loop) {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    looping_ = loop;
    StartLocked();
}

void AudioBuffer::Play(bool loop, int32_t volume) {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    volume_ = std::clamp(volume, kVolumeSilent, kVolumeFull);
    gain_ = GainOfVolume(volume_);
    looping_ = loop;
    StartLocked();
}

void AudioBuffer::StartLocked() {
    if (playing_) return;
    playing_ = true;
    // The block the cursor starts in counts as entered: the first mix reports it.
    notified_block_ = UINT32_MAX;
}

void AudioBuffer::Stop() {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    playing_ = false;
}

void AudioBuffer::SetVolume(int32_t volume) {
    const int32_t clamped = std::clamp(volume, kVolumeSilent, kVolumeFull);
    // The power is worked out before taking the lock, so the audio callback does not wait for it.
    const float gain = GainOfVolume(clamped);
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    volume_ = clamped;
    gain_ = gain;
}

int32_t AudioBuffer::Volume() const {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    return volume_;
}

void AudioBuffer::SetPosition(uint32_t byte_offset) {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    // Rounds down to a whole frame: byte 7 with a block align of 4 is frame 1. An offset past the
    // last whole frame goes back to the start.
    const uint32_t frame = byte_offset / format_.block_align;
    position_ = frame < frame_count_ ? static_cast<uint64_t>(frame) << 32 : 0;
}

void AudioBuffer::GetPositions(uint32_t* play, uint32_t* write) const {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    const uint32_t frame = static_cast<uint32_t>(position_ >> 32);
    const uint32_t p = frame * format_.block_align;
    uint32_t q = p;
    if (playing_) {
        // At 22050 Hz this is 220 frames; in a buffer of 1000 frames with the cursor at 900, write
        // becomes (900 + 220) % 1000 = frame 120.
        const uint32_t ahead = std::max<uint32_t>(format_.samples_per_second / 100, 1);
        q = static_cast<uint32_t>((static_cast<uint64_t>(frame) + ahead) % frame_count_) * format_.block_align;
    }
    if (play) *play = p;
    if (write) *write = q;
}

bool AudioBuffer::IsPlaying() const {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    return playing_;
}

bool AudioBuffer::IsLooping() const {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    return playing_ && looping_;
}

// Posts happen under this same lock, so once a call with a null signal returns, the mixer no
// longer touches the previous signal. The current block is recorded, so a buffer already playing
// next reports a different one.
void AudioBuffer::SetBlockNotify(uint32_t block_bytes, AudioSignal* signal) {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    notify_block_bytes_ = signal != nullptr ? block_bytes : 0;
    notify_ = signal;
    if (notify_block_bytes_ != 0)
        notified_block_ = static_cast<uint32_t>((position_ >> 32) * format_.block_align / notify_block_bytes_);
}

void AudioBuffer::NotifyBlockLocked() {
    if (notify_block_bytes_ == 0 || notify_ == nullptr) return;
    const uint32_t block =
        static_cast<uint32_t>((position_ >> 32) * format_.block_align / notify_block_bytes_);
    // This runs once per mixed chunk, so several blocks crossed in one chunk give a single post; a
    // waiter should look at the cursor and not count posts.
    if (block != notified_block_) {
        notified_block_ = block;
        notify_->Post();
    }
}

// Reads the source at position_ and moves it by step_ per output frame. At 22050 Hz step_ is half
// a frame: starting on a whole frame, every second output frame is a copy and those between are
// interpolated at t = 0.5. Relies on the caller for a frame count above 0 and for Sample and
// Channels that match the format.
template <typename Sample, int Channels>
void AudioBuffer::MixFrames(float* accumulator, size_t frames) {
    const auto* samples = reinterpret_cast<const Sample*>(data_.get());
    const uint32_t count = frame_count_;
    const uint64_t end = static_cast<uint64_t>(count) << 32;
    const float gain = gain_;
    const bool looping = looping_;
    // The value of channel c of frame k; frames before the start or past the end are
    // those across the seam when looping, else the first frame and silence.
    auto at = [&](int64_t k, int c) -> float {
        if (k < 0 || k >= static_cast<int64_t>(count)) {
            if (looping) {
                // The remainder keeps the sign: with 100 frames, -1 stays -1 and adding the count
                // gives 99, the last frame.
                k %= static_cast<int64_t>(count);
                if (k < 0) k += count;
            } else if (k < 0) {
                k = 0;
            } else {
                return 0.0f;
            }
        }
        return SampleValue(samples + static_cast<size_t>(k) * Channels + c);
    };
    for (size_t i = 0; i < frames; ++i) {
        const auto k = static_cast<int64_t>(position_ >> 32);
        const uint32_t fraction = static_cast<uint32_t>(position_);
        float left;
        float right;
        // A buffer at 44100 Hz stays in this branch: its step is exactly one frame and SetPosition
        // clears the fraction.
        if (fraction == 0) {
            const Sample* frame = samples + static_cast<size_t>(k) * Channels;
            left = SampleValue(frame);
            right = Channels == 2 ? SampleValue(frame + 1) : left;
        } else {
            const float t = static_cast<float>(fraction) * kFractionScale;
            left = Cubic(at(k - 1, 0), at(k, 0), at(k + 1, 0), at(k + 2, 0), t);
            right = Channels == 2 ? Cubic(at(k - 1, 1), at(k, 1), at(k + 1, 1), at(k + 2, 1), t) : left;
        }
        accumulator[2 * i] += left * gain;
        accumulator[2 * i + 1] += right * gain;
        position_ += step_;
        if (position_ >= end) {
            if (!looping) {
                // A sound played once rewinds at its end, so the next Play starts from the
                // beginning.
                playing_ = false;
                position_ = 0;
                return;
            }
            // A remainder, not one subtraction, since a step can pass a tiny loop more than once:
            // 200000 Hz moves about 4.5 frames at a time. The overshoot is kept, so the loop holds
            // its pitch.
            position_ %= end;
        }
    }
}

void AudioBuffer::MixInto(float* accumulator, size_t frames) {
    if (!playing_ || frame_count_ == 0) return;
    const bool wide = format_.bits_per_sample == 16;
    if (wide && format_.channels == 2) {
        MixFrames<int16_t, 2>(accumulator, frames);
    } else if (wide) {
        MixFrames<int16_t, 1>(accumulator, frames);
    } else if (format_.channels == 2) {
        MixFrames<uint8_t, 2>(accumulator, frames);
    } else {
        MixFrames<uint8_t, 1>(accumulator, frames);
    }
    NotifyBlockLocked();
}

// ---- AudioMixer -------------------------------------------------------------------------

AudioMixer::AudioMixer() = default;

// Frees whatever was not released, so pointers from CreateBuffer and CreateStream end with the
// mixer. Close the device first: its callback uses this object, and CloseAudioDevice calls
// SetDriven on it.
AudioMixer::~AudioMixer() {
    std::lock_guard<std::mutex> guard(lock_);
    while (first_ != nullptr) {
        AudioBuffer* next = first_->next_;
        delete first_;
        first_ = next;
    }
    while (first_stream_ != nullptr) {
        AudioStream* next = first_stream_->next_;
        delete first_stream_;
        first_stream_ = next;
    }
}

AudioBuffer* AudioMixer::CreateBuffer(const PcmFormat& format, uint32_t size) {
    // Has to come before construction, as the constructor divides by block_align. A size below one
    // frame would give a frame count of 0, which the cursor arithmetic divides by.
    if (!IsMixablePcmFormat(format) || size < format.block_align) return nullptr;
    auto* buffer = new (std::nothrow) AudioBuffer(*this, format, size);
    if (buffer == nullptr) return nullptr;
    if (!buffer->data_) {
        delete buffer;
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock_);
    buffer->next_ = first_;
    if (first_ != nullptr) first_->previous_ = buffer;
    first_ = buffer;
    ++count_;
    return buffer;
}

// Once the lock is taken no chunk is being mixed, and after unlinking none can reach the buffer,
// so the delete can happen outside the lock. The buffer must belong to this mixer and be released
// once; neither is checked.
void AudioMixer::Release(AudioBuffer* buffer) {
    if (buffer == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (buffer->previous_ != nullptr) buffer->previous_->next_ = buffer->next_;
        if (buffer->next_ != nullptr) buffer->next_->previous_ = buffer->previous_;
        if (first_ == buffer) first_ = buffer->next_;
        --count_;
    }
    delete buffer;
}

size_t AudioMixer::BufferCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
}

void AudioMixer::SetWaveLine(uint32_t value) {
    wave_line_.store(std::min(value, kWaveLineFull), std::memory_order_relaxed);
}

void AudioMixer::Mix(int16_t* out, size_t frames) {
    float accumulator[2 * kChunkFrames];
    while (frames > 0) {
        const size_t n = std::min(frames, kChunkFrames);
        std::fill(accumulator, accumulator + 2 * n, 0.0f);
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (AudioBuffer* b = first_; b != nullptr; b = b->next_) b->MixInto(accumulator, n);
            // The wave line turns the voices; the streams have lines of their own.
            const uint32_t line = WaveLine();
            if (line != kWaveLineFull) {
                const float gain = static_cast<float>(line) / static_cast<float>(kWaveLineFull);
                for (size_t i = 0; i < 2 * n; ++i) accumulator[i] *= gain;
            }
            // Read directly, since CdLineVolume would take the lock that this thread already
            // holds.
            const float cd_gain = static_cast<float>(cd_line_volume_) / static_cast<float>(kCdLineMaximum);
            for (AudioStream* s = first_stream_; s != nullptr; s = s->next_) s->MixInto(accumulator, n, cd_gain);
        }
        // Silence (nothing playing) costs a compare and a memset instead of the conversion.
        if (std::memcmp(accumulator, kSilentChunk, 2 * n * sizeof(float)) == 0) {
            std::memset(out, 0, 2 * n * sizeof(int16_t));
        } else {
            for (size_t i = 0; i < 2 * n; ++i) out[i] = Saturate(accumulator[i]);
        }
        out += 2 * n;
        frames -= n;
    }
}

void AudioMixer::MixCallback(void* mixer, uint8_t* stream, int bytes) {
    if (bytes <= 0) return;
    const size_t frames = static_cast<size_t>(bytes) / (sizeof(int16_t) * kMixerChannels);
    static_cast<AudioMixer*>(mixer)->Mix(reinterpret_cast<int16_t*>(stream), frames);
}

}  // namespace mirt::platform
