/*
 * Queues float stereo frames in a ring that a writer fills and the mixer empties. Write adds
 * frames; MixInto, called from AudioMixer::Mix, takes them out, or the clock does so when nothing
 * drives the mixer. Both go through TakeLocked, which posts space_ and so wakes WaitForSpace. The
 * state is guarded by the mixer's lock. read_ and written_ are running totals, reduced by
 * capacity_ to find a place in the ring.
 */
#include "platform/audio_stream.h"

#include "platform/ui_mixer.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

namespace mirt::platform {

namespace {

constexpr float kSampleScale = 32767.0f;  // float samples to the mixer's 16-bit units

uint64_t NowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

AudioStream::AudioStream(AudioMixer& mixer, AudioLine line, size_t capacity_frames)
    : mixer_(mixer), line_(line), capacity_(capacity_frames), ring_(new (std::nothrow) float[2 * capacity_frames]) {}

AudioStream::~AudioStream() = default;

void AudioStream::TakeLocked(size_t frames) {
    if (frames == 0) return;
    read_ += frames;
    space_.Post();
}

// Drops the frames that would have sounded since clock_mark_us_; the mark then moves by the time
// of those whole frames, and the remainder counts later. After 100 us, 4 frames are due and the
// mark moves 90 us. Time with an empty queue earns no credit, and paused time is skipped by moving
// the mark to now.
void AudioStream::PlayOutByClockLocked() {
    if (mixer_.Driven()) {
        clock_mark_us_ = 0;
        return;
    }
    const uint64_t now = NowMicroseconds();
    if (paused_ || detached_ || clock_mark_us_ == 0) {
        clock_mark_us_ = now;
        return;
    }
    const uint64_t due = (now - clock_mark_us_) * static_cast<uint64_t>(kMixerRate) / 1000000u;
    if (due == 0) return;
    clock_mark_us_ += due * 1000000u / static_cast<uint64_t>(kMixerRate);
    TakeLocked(static_cast<size_t>(std::min<uint64_t>(due, QueuedLocked())));
}

size_t AudioStream::Write(const float* frames, size_t count) {
    if (frames == nullptr || count == 0 || !ring_) return 0;
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    PlayOutByClockLocked();
    // Takes what fits, possibly 0, so the caller has to offer the rest again. With a capacity of
    // 1000, a start at 900 and 300 frames, the loop copies 100 and then 200.
    const size_t n = std::min(count, capacity_ - QueuedLocked());
    size_t at = static_cast<size_t>(written_ % capacity_);
    size_t done = 0;
    while (done < n) {
        const size_t run = std::min(n - done, capacity_ - at);
        std::memcpy(ring_.get() + 2 * at, frames + 2 * done, run * 2 * sizeof(float));
        done += run;
        at = 0;
    }
    written_ += n;
    return n;
}

size_t AudioStream::Space() {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    PlayOutByClockLocked();
    return capacity_ - QueuedLocked();
}

size_t AudioStream::Queued() {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    PlayOutByClockLocked();
    return QueuedLocked();
}

bool AudioStream::WaitForSpace(size_t frames, uint32_t timeout_ms) {
    // A request above the capacity could not be met even by an empty ring.
    frames = std::min(frames, capacity_);
    const uint64_t deadline = NowMicroseconds() + static_cast<uint64_t>(timeout_ms) * 1000u;
    for (;;) {
        // Draining before the check matters: a post that arrives after the check stays pending and
        // ends the wait below at once.
        space_.Drain();
        if (Space() >= frames) return true;
        const uint64_t now = NowMicroseconds();
        if (now >= deadline) return false;
        // Without anything mixing, the clock makes room: look again soon.
        uint64_t wait_us = deadline - now;
        if (!mixer_.Driven()) wait_us = std::min<uint64_t>(wait_us, 5000);
        // Rounds up to whole milliseconds, because 200 us rounded down to 0 would make this loop
        // spin.
        space_.Wait(static_cast<uint32_t>((wait_us + 999) / 1000));
    }
}

void AudioStream::Clear() {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    // Dropped frames count as read, so FramesPlayed moves on by them.
    TakeLocked(QueuedLocked());
}

void AudioStream::SetGain(float gain) {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    gain_ = std::clamp(gain, 0.0f, 1.0f);
}

float AudioStream::Gain() const {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    return gain_;
}

void AudioStream::SetPaused(bool paused) {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    // Settles the time up to now under the old state before the flag changes.
    PlayOutByClockLocked();
    paused_ = paused;
}

uint64_t AudioStream::FramesPlayed() {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    PlayOutByClockLocked();
    return read_;
}

void AudioStream::Detach() {
    std::lock_guard<std::mutex> guard(mixer_.lock_);
    detached_ = true;
}

void AudioStream::MixInto(float* accumulator, size_t frames, float cd_line_gain) {
    if (paused_ || detached_ || !ring_) return;
    // When fewer frames are queued than asked for, the rest of the chunk gets nothing from this
    // stream.
    const size_t n = std::min(frames, QueuedLocked());
    if (n == 0) return;
    float gain = gain_ * kSampleScale;
    if (line_ == AudioLine::kCompactDisc) gain *= cd_line_gain;
    size_t at = static_cast<size_t>(read_ % capacity_);
    for (size_t i = 0; i < n; ++i) {
        accumulator[2 * i] += ring_[2 * at] * gain;
        accumulator[2 * i + 1] += ring_[2 * at + 1] * gain;
        if (++at == capacity_) at = 0;
    }
    TakeLocked(n);
}

// ---- the mixer's side -------------------------------------------------------------------

AudioStream* AudioMixer::CreateStream(AudioLine line, size_t capacity_frames) {
    // Ring positions are taken modulo the capacity, so it cannot be 0.
    if (capacity_frames == 0) return nullptr;
    auto* stream = new (std::nothrow) AudioStream(*this, line, capacity_frames);
    if (stream == nullptr) return nullptr;
    if (!stream->ring_) {
        delete stream;
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock_);
    stream->next_ = first_stream_;
    if (first_stream_ != nullptr) first_stream_->previous_ = stream;
    first_stream_ = stream;
    ++stream_count_;
    return stream;
}

// The stream's signal goes with it, so no thread may still be inside WaitForSpace.
void AudioMixer::ReleaseStream(AudioStream* stream) {
    if (stream == nullptr) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stream->previous_ != nullptr) stream->previous_->next_ = stream->next_;
        if (stream->next_ != nullptr) stream->next_->previous_ = stream->previous_;
        if (first_stream_ == stream) first_stream_ = stream->next_;
        --stream_count_;
    }
    delete stream;
}

size_t AudioMixer::StreamCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stream_count_;
}

// Counts the queues as they stand, without playing out by the clock first.
size_t AudioMixer::QueuedOnLine(AudioLine line) const {
    std::lock_guard<std::mutex> guard(lock_);
    size_t queued = 0;
    for (const AudioStream* s = first_stream_; s != nullptr; s = s->next_)
        if (s->line_ == line && !s->detached_) queued += s->QueuedLocked();
    return queued;
}

// The notice goes out after the lock is released, so a listener may call CdLineVolume without
// blocking on itself. Setting the same clamped value again sends none.
void AudioMixer::SetCdLineVolume(uint32_t value) {
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const uint32_t volume = std::min(value, kCdLineMaximum);
        changed = volume != cd_line_volume_;
        cd_line_volume_ = volume;
    }
    // An open volume dialog follows the line, whoever turned it.
    if (changed) NotifyMixerLineChanged(kMixerLineCompactDisc);
}

uint32_t AudioMixer::CdLineVolume() const {
    std::lock_guard<std::mutex> guard(lock_);
    return cd_line_volume_;
}

// OpenAudioDevice sets this before unpausing and CloseAudioDevice clears it after closing, so the
// clock does not take frames while the callback runs.
void AudioMixer::SetDriven(bool driven) { driven_.store(driven, std::memory_order_release); }

bool AudioMixer::Driven() const { return driven_.load(std::memory_order_acquire); }

}  // namespace mirt::platform
