/*
 * Plays a movie through FFmpeg: one decode thread reads packets, keeps a mixer stream filled with
 * sound and presents each picture when the movie's clock reaches its time. A file or memory image
 * has to be rendered first, which opens the decoders; the first Run then starts the thread, and
 * the later controls only change state under a mutex and wake it through one condition variable.
 * The clock follows the sound frames actually played, and carries on from the monotonic clock once
 * the sound is over or if there is none. Completion is announced through the same condition
 * variable, on which WaitForCompletion sleeps.
 */
#include "platform/movie.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio_convert.h"
#include "platform/audio_mixer.h"
#include "platform/audio_stream.h"
#include "platform/av_input.h"
#include "platform/present.h"

namespace mirt::platform {

namespace {

constexpr size_t kAudioRingFrames = kMixerRate / 2;  // about half a second
constexpr size_t kMaxQueuedPackets = 1024;           // per stream, read ahead of its decoder
constexpr int64_t kStallMs = 5000;                   // nothing played for this long: complete
// The decode thread sleeps until the next picture is due or the sound runs low, at most
// this long; the ring is topped up once it is down to half.
constexpr int64_t kIdleSliceMs = 40;
constexpr uint32_t kJoinMs = 1000;
constexpr int kMaxPictureSide = 16384;

int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

enum class State { kStopped, kPaused, kRunning };

}  // namespace

// State shared by the public methods and the decode thread. The thread holds a plain pointer to
// it, so it has to outlive the thread.
struct MovieGraph::Impl {
    explicit Impl(AudioMixer& m) : mixer(m) {}
    ~Impl() {
        // The queues hold raw packets that they own, so each one is freed by hand.
        for (AVPacket*& p : video_packets) av_packet_free(&p);
        for (AVPacket*& p : audio_packets) av_packet_free(&p);
        sws_freeContext(scaler);
        if (stream != nullptr) mixer.ReleaseStream(stream);
    }

    // Returns at once when Run never started a thread. The caller sets quit and notifies
    // beforehand, or the wait would just run out its time.
    void JoinThread() {
        if (!thread.joinable()) return;
        // Bounded: a thread that does not end in time is left to end with the process.
        std::unique_lock<std::mutex> lock(mutex);
        if (changed.wait_for(lock, std::chrono::milliseconds(kJoinMs), [this] { return thread_done; })) {
            lock.unlock();
            thread.join();
        } else {
            lock.unlock();
            thread.detach();
            abandoned = true;
        }
    }

    bool Open() {
        AVFormatContext* format = input.format();
        video_index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video_index >= 0) {
            video = OpenStreamDecoder(format->streams[video_index], 1);
            // A stream whose decoder does not open is treated as absent, so a movie can still play
            // with only its sound or only its picture.
            if (!video) video_index = -1;
        }
        // Naming the video stream as related makes FFmpeg prefer sound that belongs to the same
        // program.
        audio_index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, video_index, nullptr, 0);
        if (audio_index >= 0) {
            audio = OpenStreamDecoder(format->streams[audio_index], 1);
            if (!audio) audio_index = -1;
        }
        if (video_index < 0 && audio_index < 0) return false;
        if (audio_index >= 0) {
            stream = mixer.CreateStream(AudioLine::kMovie, kAudioRingFrames);
            // Without a mixer stream the sound is dropped altogether, and the pictures are then
            // timed by the monotonic clock.
            if (stream == nullptr) {
                audio.reset();
                audio_index = -1;
            } else {
                // Held silent until Run, so nothing is heard from a graph that is only rendered.
                stream->SetPaused(true);
                stream->SetGain(GainOfVolume(volume));
            }
        }
        if (video_index >= 0) {
            out_width = video->width;
            out_height = video->height;
        }
        packet.reset(av_packet_alloc());
        frame.reset(av_frame_alloc());
        return packet && frame;
    }

    // ---- the decode thread's side -------------------------------------------------------

    // Milliseconds of a time stamp of stream `index`, less the stream's start.
    int64_t StreamMs(int index, int64_t pts) const {
        const AVStream* s = input.format()->streams[index];
        const int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
        return av_rescale_q(pts - start, s->time_base, AVRational{1, 1000});
    }

    // Reads packets until one of stream `index` is queued or the input ends.
    bool ReadFor(int index) {
        std::deque<AVPacket*>& wanted = index == video_index ? video_packets : audio_packets;
        while (wanted.empty() && !input_ended) {
            const int got = av_read_frame(input.format(), packet.get());
            if (got < 0) {
                input_ended = true;
                break;
            }
            std::deque<AVPacket*>* queue = nullptr;
            if (packet->stream_index == video_index) queue = &video_packets;
            if (packet->stream_index == audio_index) queue = &audio_packets;
            if (queue != nullptr) {
                // Bounds the memory used when one stream runs far ahead of the other: the oldest
                // waiting packet is given up for the new one.
                if (queue->size() >= kMaxQueuedPackets) {
                    av_packet_free(&queue->front());
                    queue->pop_front();
                }
                queue->push_back(av_packet_clone(packet.get()));
                // A clone that failed for want of memory is taken out again, so the queues never
                // hold a null packet.
                if (queue->back() == nullptr) queue->pop_back();
            }
            av_packet_unref(packet.get());
        }
        return !wanted.empty();
    }

    // The next decoded frame of a stream into `frame`; false at its end (or on an error,
    // which ends the movie).
    bool Decode(AVCodecContext* decoder, int index, bool& done) {
        std::deque<AVPacket*>& queue = index == video_index ? video_packets : audio_packets;
        for (;;) {
            const int got = avcodec_receive_frame(decoder, frame.get());
            if (got == 0) return true;
            if (got == AVERROR_EOF) {
                done = true;
                return false;
            }
            if (got != AVERROR(EAGAIN)) {
                decode_error = true;
                done = true;
                return false;
            }
            if (ReadFor(index)) {
                AVPacket* p = queue.front();
                queue.pop_front();
                const int sent = avcodec_send_packet(decoder, p);
                av_packet_free(&p);
                // Damaged data costs only its own packet and decoding goes on; other errors end
                // the movie through decode_error.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    decode_error = true;
                    done = true;
                    return false;
                }
            } else if (avcodec_send_packet(decoder, nullptr) < 0) {
                done = true;
                return false;
            }
        }
    }

    // Keeps the movie line fed: converted sound waits in `pcm` for room in the ring.
    void FeedAudio() {
        if (audio_index < 0 || audio_done) return;
        // Topped up in large steps, so that the thread wakes seldom.
        if (!unpaced && stream->Space() < kAudioRingFrames / 2 && pcm_offset >= pcm.size()) return;
        for (;;) {
            // Unpaced, nobody waits for the sound to be heard, so the ring is emptied to make room
            // for the next write.
            if (unpaced) stream->Clear();
            if (pcm_offset < pcm.size()) {
                // pcm holds two floats per frame, left and right, and pcm_offset counts floats: an
                // offset of 200 in 1000 floats leaves 400 frames to write.
                const size_t frames = (pcm.size() - pcm_offset) / 2;
                const size_t wrote = stream->Write(pcm.data() + pcm_offset, frames);
                pcm_offset += 2 * wrote;
                audio_written += wrote;
                if (wrote < frames) return;
            }
            pcm.clear();
            pcm_offset = 0;
            if (!Decode(audio.get(), audio_index, audio_decoded_all)) {
                // The converter may still hold a tail after the last frame. It is written on the
                // next pass, and the sound is done only when a flush brings nothing more.
                if (converter) converter->Flush(&pcm);
                if (pcm.empty()) {
                    audio_done = true;
                    return;
                }
                continue;
            }
            if (!converter || frame->ch_layout.nb_channels != converter_channels ||
                frame->format != converter_format || frame->sample_rate != converter->input_rate()) {
                // The sound's format changed (or is first seen): a converter for it.
                if (converter) converter->Flush(&pcm);
                converter = AudioConverter::ForSamples(frame->ch_layout.nb_channels, frame->format, frame->sample_rate);
                converter_channels = frame->ch_layout.nb_channels;
                converter_format = frame->format;
            }
            if (converter && frame->nb_samples > 0) {
                // Remembers where the sound begins, so that sound starting late is offset against
                // the pictures. Only the first frame with a time stamp sets it.
                if (audio_first_ms == INT64_MIN && frame->pts != AV_NOPTS_VALUE)
                    audio_first_ms = std::max<int64_t>(0, StreamMs(audio_index, frame->pts));
                converter->Convert(frame->extended_data, static_cast<size_t>(frame->nb_samples), &pcm);
            }
            av_frame_unref(frame.get());
        }
    }

    // The next picture into `pending` with its time; false at the video's end.
    bool NextPicture() {
        if (video_index < 0 || video_done) return false;
        if (!Decode(video.get(), video_index, video_done)) {
            video_done = true;
            return false;
        }
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = frame->pts;
        // A picture without any time stamp takes the time of the one before it and so is due at
        // once.
        const int64_t ms = pts != AV_NOPTS_VALUE ? StreamMs(video_index, pts) : last_picture_ms;
        // av_frame_move_ref overwrites its target without releasing it, so the old picture has to
        // be let go first.
        av_frame_unref(pending.get());
        av_frame_move_ref(pending.get(), frame.get());
        pending_ms = ms;
        last_picture_ms = ms;
        has_pending = true;
        return true;
    }

    // Converts a picture to BGR0 at the output size and presents it.
    void Present(const AVFrame* f, WindowHandle window, int width, int height) {
        // Keeps the output at least one pixel each way and small enough that the row stride and
        // the buffer size stay within range.
        const int w = std::clamp(width, 1, kMaxPictureSide);
        const int h = std::clamp(height, 1, kMaxPictureSide);
        if (f->width <= 0 || f->height <= 0) return;
        // The cached context is reused while sizes and format stay the same and is replaced when
        // the window or the picture changes size.
        scaler = sws_getCachedContext(scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), w, h,
                                      AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (scaler == nullptr) return;
        picture.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        // Bottom-up rows, as the window's pictures are kept: start at the last row and
        // step backwards.
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(picture.data() + static_cast<size_t>(h - 1) * w), nullptr,
                              nullptr, nullptr};
        // At 640 by 480 the first row written starts at pixel 479 * 640 = 306560, and each
        // following row lies 2560 bytes before the last.
        int strides[4] = {-4 * w, 0, 0, 0};
        if (sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, strides) <= 0) return;
        PresentImage image;
        image.pixels = picture.data();
        image.width = w;
        image.height = h;
        PresentToWindow(window, image, nullptr);
        ++presented;
    }

    // The movie's clock in ms: the sound as played while there is sound to hear, else
    // the monotonic clock from where the sound left it.
    int64_t ClockMsLocked() {
        if (audio_index >= 0 && !audio_heard_out) {
            const uint64_t played = stream->FramesPlayed() - audio_base;
            // Sound that begins at 200 ms and has played for half a second puts the clock at 700
            // ms. Until a first time stamp is known, the offset counts as zero.
            const int64_t ms = std::max<int64_t>(audio_first_ms, 0) + static_cast<int64_t>(played * 1000 / kMixerRate);
            clock_ms = ms;
            mono_mark = MonotonicMs();
            return ms;
        }
        // Only running time is added; while paused or stopped the clock keeps its value.
        if (state == State::kRunning) {
            const int64_t now = MonotonicMs();
            clock_ms += now - mono_mark;
            mono_mark = now;
        }
        return clock_ms;
    }

    void Complete() {
        completed = true;
        changed.notify_all();
    }

    // The mutex is held except while decoding, presenting and sleeping, so the controls seldom
    // wait for long. Whatever they may have changed in the meantime is looked at again after each
    // relock.
    void ThreadMain() {
        std::unique_lock<std::mutex> lock(mutex);
        int64_t last_progress = MonotonicMs();
        uint64_t last_played = 0;
        while (!quit) {
            if (state != State::kRunning || completed) {
                // Idle while paused, stopped or completed. Both marks are set anew on waking, so
                // the time spent here counts neither as a stall nor as movie time.
                changed.wait(lock);
                last_progress = MonotonicMs();
                if (state == State::kRunning) mono_mark = MonotonicMs();
                continue;
            }
            lock.unlock();
            FeedAudio();
            lock.lock();
            // The state may have changed while the sound was being decoded without the lock.
            if (state != State::kRunning) continue;
            int64_t now_ms = ClockMsLocked();
            int64_t sleep_ms = kIdleSliceMs;
            if (!has_pending && !video_done) {
                lock.unlock();
                NextPicture();
                lock.lock();
            }
            if (unpaced) {
                // Unpaced, the clock jumps to the waiting picture's own time, which makes it due
                // now without any sleep.
                now_ms = has_pending ? pending_ms : now_ms;
                sleep_ms = 0;
            }
            while (has_pending && pending_ms <= now_ms) {
                // A late picture whose successor is due as well is dropped unseen.
                const WindowHandle window = owner;
                // The window and its size are copied under the lock, because Present runs without
                // it and the controls may change them meanwhile.
                const int width = out_width;
                const int height = out_height;
                lock.unlock();
                av_frame_unref(showing.get());
                av_frame_move_ref(showing.get(), pending.get());
                has_pending = false;
                const bool more = NextPicture();
                // At 100 ms with pictures at 40, 80 and 120, the one at 40 is dropped since 80 is
                // due too, and the one at 80 is shown since 120 is not. The last picture of the
                // video is shown however late it is.
                if ((!more || pending_ms > now_ms) && visible.load()) Present(showing.get(), window, width, height);
                // Dropped and hidden pictures count as progress too, so a movie playing unseen is
                // not taken for a stalled one.
                last_progress = MonotonicMs();
                lock.lock();
            }
            // At least 1 ms keeps the wait from turning into a busy loop, and the upper bound lets
            // the clock be checked again soon.
            if (has_pending) sleep_ms = std::clamp<int64_t>(pending_ms - now_ms, 1, kIdleSliceMs);
            if (audio_index >= 0 && !audio_done) {
                const int64_t queued = static_cast<int64_t>(stream->Queued());
                const int64_t low = static_cast<int64_t>(kAudioRingFrames / 2);
                // Sleeps no longer than the sound above the half mark lasts. A full ring has 250
                // ms to spare, so the idle slice decides; at or below half, the wait is 1 ms.
                sleep_ms = std::min(sleep_ms, std::max<int64_t>(1, (queued - low) * 1000 / kMixerRate));
            }

            if (audio_index >= 0) {
                const uint64_t played = stream->FramesPlayed();
                if (played != last_played) {
                    last_played = played;
                    last_progress = MonotonicMs();
                }
                // Decoding ends well before the last of the sound is heard, so the end is judged
                // by the frames played since audio_base.
                if (audio_done && !audio_heard_out && (unpaced || played >= audio_base + audio_written)) {
                    // One last reading from the sound has to come before the flag is set, since
                    // afterwards ClockMsLocked goes on from the stored value.
                    ClockMsLocked();
                    audio_heard_out = true;
                    mono_mark = MonotonicMs();
                }
            }
            // A decoded picture still waiting for its time keeps the video from being over.
            const bool video_over = video_index < 0 || (video_done && !has_pending);
            const bool audio_over = audio_index < 0 || audio_heard_out;
            if ((video_over && audio_over) || decode_error || MonotonicMs() - last_progress >= kStallMs) {
                Complete();
                continue;
            }
            // The controls notify the same variable, so a pause or quit cuts the sleep short.
            if (sleep_ms > 0) changed.wait_for(lock, std::chrono::milliseconds(sleep_ms));
        }
        // Set under the mutex, as JoinThread waits for this flag before it joins.
        thread_done = true;
        changed.notify_all();
    }

    AudioMixer& mixer;
    AvInput input;
    int video_index = -1;
    int audio_index = -1;
    CodecContextPtr video;
    CodecContextPtr audio;
    PacketPtr packet;
    FramePtr frame;
    // The next picture waits in pending until it is due, then moves to showing. That frees pending
    // for its successor, whose time decides whether the first is shown at all.
    FramePtr pending{av_frame_alloc()};
    FramePtr showing{av_frame_alloc()};
    std::deque<AVPacket*> video_packets;
    std::deque<AVPacket*> audio_packets;
    SwsContext* scaler = nullptr;
    std::vector<uint32_t> picture;
    std::unique_ptr<AudioConverter> converter;
    int converter_channels = 0;
    // No format is known yet, so the first decoded sound sets up a converter.
    int converter_format = -1;
    std::vector<float> pcm;
    size_t pcm_offset = 0;
    AudioStream* stream = nullptr;

    // Decode thread only.
    bool input_ended = false;
    bool video_done = false;
    bool audio_decoded_all = false;
    bool audio_done = false;
    bool decode_error = false;
    bool has_pending = false;
    int64_t pending_ms = 0;
    int64_t last_picture_ms = 0;
    // Counted in frames accepted by the ring, the same unit as the stream's count of frames
    // played.
    uint64_t audio_written = 0;
    int64_t audio_first_ms = INT64_MIN;

    // Guarded by mutex.
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    State state = State::kStopped;
    bool started = false;
    bool quit = false;
    bool completed = false;
    bool thread_done = false;
    bool abandoned = false;
    bool audio_heard_out = false;
    // The stream's frame count at which this movie's own sound begins.
    uint64_t audio_base = 0;
    int64_t clock_ms = 0;
    int64_t mono_mark = 0;
    WindowHandle owner = kNoWindow;
    int out_width = 0;
    int out_height = 0;
    int32_t volume = 0;
    std::atomic<bool> visible{false};
    std::atomic<uint64_t> presented{0};
    bool rendered = false;
    bool unpaced = false;
};

MovieGraph::MovieGraph(AudioMixer& mixer) : impl_(std::make_unique<Impl>(mixer)) {}

MovieGraph::~MovieGraph() {
    {
        std::lock_guard<std::mutex> guard(impl_->mutex);
        // Set under the mutex so that the decode thread cannot miss it between testing quit and
        // going to sleep.
        impl_->quit = true;
    }
    impl_->changed.notify_all();
    impl_->JoinThread();
    // A decode thread stuck past its bound still uses the graph: it is left alive.
    if (impl_->abandoned) (void)impl_.release();
}

// Works once: after a successful render, further calls return false without touching the open
// input.
bool MovieGraph::RenderFile(const std::string& host_path) {
    if (impl_->rendered || !impl_->input.OpenFile(host_path)) return false;
    impl_->rendered = impl_->Open();
    return impl_->rendered;
}

bool MovieGraph::RenderMemory(std::vector<uint8_t> bytes) {
    if (impl_->rendered || !impl_->input.OpenMemory(std::move(bytes))) return false;
    impl_->rendered = impl_->Open();
    return impl_->rendered;
}

bool MovieGraph::HasVideo() const { return impl_->video_index >= 0; }
bool MovieGraph::HasAudio() const { return impl_->audio_index >= 0; }

bool MovieGraph::SetOwner(WindowHandle window) {
    if (!HasVideo()) return false;
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->owner = window;
    return true;
}

// The place is ignored and only the size is kept. It applies from the next picture presented; one
// already on show is not drawn again.
bool MovieGraph::SetWindowPosition(int, int, int width, int height) {
    if (!HasVideo() || width <= 0 || height <= 0) return false;
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->out_width = width;
    impl_->out_height = height;
    return true;
}

bool MovieGraph::PutVolume(int32_t attenuation) {
    if (!impl_->rendered) return false;
    // Out-of-range values are clamped, not refused, and Volume then reports the clamped one.
    const int32_t clamped = std::clamp(attenuation, kVolumeSilent, kVolumeFull);
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->volume = clamped;
    if (impl_->stream != nullptr) impl_->stream->SetGain(GainOfVolume(clamped));
    return true;
}

int32_t MovieGraph::Volume() const {
    std::lock_guard<std::mutex> guard(impl_->mutex);
    return impl_->volume;
}

bool MovieGraph::SeekToStart() {
    // The graph plays from the start once; the position is the start until it runs.
    return impl_->rendered;
}

bool MovieGraph::Run() {
    if (!impl_->rendered) return false;
    std::lock_guard<std::mutex> guard(impl_->mutex);
    // A movie that has completed and been stopped cannot be run again.
    if (impl_->completed && impl_->state == State::kStopped) return false;
    if (impl_->stream != nullptr) {
        // Frames the stream has already played or still holds are not this movie's, so they are
        // left out of the clock. This is taken only on the first run, because after a pause the
        // count has to go on.
        if (!impl_->started) impl_->audio_base = impl_->stream->FramesPlayed() + impl_->stream->Queued();
        impl_->stream->SetPaused(false);
    }
    // Without a new mark, the time spent paused would be added to the clock.
    impl_->mono_mark = MonotonicMs();
    impl_->state = State::kRunning;
    if (!impl_->started) {
        impl_->started = true;
        // The new thread needs the mutex held here, so it does nothing until Run has finished.
        // Later runs only wake it.
        impl_->thread = std::thread([impl = impl_.get()] { impl->ThreadMain(); });
    }
    impl_->changed.notify_all();
    return true;
}

bool MovieGraph::Pause() {
    if (!impl_->rendered) return false;
    std::lock_guard<std::mutex> guard(impl_->mutex);
    // Has to come before the state changes: the monotonic part of the clock advances only while
    // running, and the time since its last reading would otherwise be lost.
    impl_->ClockMsLocked();
    impl_->state = State::kPaused;
    if (impl_->stream != nullptr) impl_->stream->SetPaused(true);
    impl_->changed.notify_all();
    return true;
}

bool MovieGraph::Stop() {
    if (!impl_->rendered) return false;
    std::lock_guard<std::mutex> guard(impl_->mutex);
    impl_->state = State::kStopped;
    if (impl_->stream != nullptr) {
        impl_->stream->SetPaused(true);
        // Drops the sound still queued. The thread itself is not ended but sleeps until another
        // Run or the destructor.
        impl_->stream->Clear();
    }
    impl_->changed.notify_all();
    return true;
}

// Counts in units of 100 ns, 10000 to the millisecond, so 1500 ms reads as 15000000. Before the
// first Run the position is 0.
bool MovieGraph::GetCurrentPosition(int64_t* position_100ns) const {
    if (!impl_->rendered || position_100ns == nullptr) return false;
    std::lock_guard<std::mutex> guard(impl_->mutex);
    *position_100ns = impl_->started ? impl_->ClockMsLocked() * 10000 : 0;
    return true;
}

bool MovieGraph::SetVisible(bool visible) {
    if (!HasVideo()) return false;
    // Starts out false, so nothing is presented until this is called with true. Hidden pictures
    // are still decoded and timed, and the movie keeps its pace.
    impl_->visible.store(visible);
    return true;
}

bool MovieGraph::IsVisible() const { return impl_->visible.load(); }

MovieWaitResult MovieGraph::WaitForCompletion(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // Leaving the running state also ends the wait, so a pause or stop from another thread does
    // not hold the caller for the full timeout.
    const auto done = [this] { return impl_->completed || impl_->state != State::kRunning; };
    impl_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), done);
    // Completion is tested first: a movie that finished and was then stopped still reports as
    // completed.
    if (impl_->completed) return MovieWaitResult::kCompleted;
    if (impl_->state != State::kRunning) return MovieWaitResult::kNotRunning;
    return MovieWaitResult::kTimedOut;
}

uint64_t MovieGraph::frames_presented() const { return impl_->presented.load(); }

// Takes no lock, so it belongs before Run, which starts the thread that reads the flag.
void MovieGraph::SetUnpaced(bool unpaced) { impl_->unpaced = unpaced; }

}  // namespace mirt::platform
