/*
 * Finds a CD track's file, decodes it to stereo float frames and feeds them to the mixer's CD
 * line. Both track classes work alike: Read first hands out samples left in a pending buffer, then
 * decodes and converts more until the request is met or the source ends. CdLineOutput pulls from
 * the current track in Pump, which its owner must call repeatedly after Start, as each call only
 * fills the room the stream's ring has at that moment. The ring then plays out independently, so
 * sound goes on after the track is closed.
 */
#include "platform/cd_audio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/audio_convert.h"
#include "platform/audio_stream.h"
#include "platform/av_input.h"
#include "platform/files.h"

namespace mirt::platform {

namespace {

// The CD line's ring: about half a second.
constexpr size_t kLineFrames = kMixerRate / 2;
constexpr size_t kPumpFrames = 4096;

struct TrackName {
    const char* extension;
    CdTrackFormat format;
};
constexpr TrackName kTrackNames[] = {
    {"ogg", CdTrackFormat::kOggVorbis},
    {"flac", CdTrackFormat::kFlac},
    {"wav", CdTrackFormat::kWave},
};

// Moves whole frames from the front of `pending` to out; returns the frames moved.
size_t TakeFrames(std::vector<float>& pending, size_t& offset, float* out, size_t frames) {
    // The offset counts samples, two to a frame: with 10 samples pending and offset 4, three
    // frames remain, and taking two moves the offset to 8.
    const size_t have = (pending.size() - offset) / 2;
    const size_t n = std::min(have, frames);
    // An empty vector's data may be null, which memcpy must never be given.
    if (n > 0) std::memcpy(out, pending.data() + offset, n * 2 * sizeof(float));
    offset += 2 * n;
    if (offset == pending.size()) {
        pending.clear();
        offset = 0;
    }
    return n;
}

// Pulls packets from the demuxer, decodes them and converts the frames into pending_. A track is
// read once from front to back; ended_ stops further decoding, but samples already pending are
// still handed out.
class CompressedTrack : public AudioTrack {
public:
    bool Open(std::vector<uint8_t> bytes) {
        if (!input_.OpenMemory(std::move(bytes))) return false;
        AVFormatContext* format = input_.format();
        index_ = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index_ < 0) return false;
        const AVStream* stream = format->streams[index_];
        decoder_ = OpenStreamDecoder(stream, 1);
        if (!decoder_) return false;
        // The converter is fixed to the format the decoder reports on opening, which is why Decode
        // checks each frame against it.
        converter_ = AudioConverter::ForSamples(decoder_->ch_layout.nb_channels, decoder_->sample_fmt,
                                                decoder_->sample_rate);
        if (!converter_) return false;
        // The stream's own length is preferred, rescaled from its time base; otherwise the
        // container's is used, counted in microseconds, so 2,500,000 becomes 2500 ms. With
        // neither, the duration stays 0.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            duration_ms_ = static_cast<uint64_t>(av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000}));
        } else if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
            duration_ms_ = static_cast<uint64_t>(format->duration / (AV_TIME_BASE / 1000));
        }
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        return packet_ && frame_;
    }

    uint64_t DurationMs() const override { return duration_ms_; }

    size_t Read(float* out, size_t frames) override {
        size_t done = TakeFrames(pending_, offset_, out, frames);
        // One Decode may add fewer frames than wanted, or none while the converter holds samples
        // back, so only ended_ or a full request stops the loop.
        while (done < frames && !ended_) {
            Decode();
            done += TakeFrames(pending_, offset_, out + 2 * done, frames - done);
        }
        return done;
    }

private:
    // Decodes the next packet's sound into pending_ (or flushes at the end of input).
    void Decode() {
        // Asks the decoder for a frame first and feeds it a packet only when it answers EAGAIN,
        // since one packet may yield several frames or none. The loop goes round until a frame
        // arrives or the track ends.
        for (;;) {
            const int got = avcodec_receive_frame(decoder_.get(), frame_.get());
            if (got == 0) {
                const bool ok = frame_->ch_layout.nb_channels == decoder_->ch_layout.nb_channels &&
                                frame_->format == decoder_->sample_fmt &&
                                frame_->sample_rate == converter_->input_rate() && frame_->nb_samples > 0 &&
                                converter_->Convert(frame_->extended_data, static_cast<size_t>(frame_->nb_samples),
                                                    &pending_);
                av_frame_unref(frame_.get());
                // A stream that changes its format midway ends there.
                if (!ok) ended_ = true;
                return;
            }
            if (got == AVERROR_EOF) {
                converter_->Flush(&pending_);
                ended_ = true;
                return;
            }
            if (got != AVERROR(EAGAIN)) {
                ended_ = true;
                return;
            }
            // Once the flush has been sent there is no more input to give, so a decoder that still
            // asks for some ends the track instead of looping forever.
            if (draining_) {
                ended_ = true;
                return;
            }
            const int read = av_read_frame(input_.format(), packet_.get());
            // End of input and read errors are treated alike: the null packet makes the decoder
            // release the frames it holds back, and later turns collect them until AVERROR_EOF.
            if (read < 0) {
                draining_ = true;
                avcodec_send_packet(decoder_.get(), nullptr);
                continue;
            }
            // Packets of other streams, such as cover art, are dropped unread.
            if (packet_->stream_index == index_) {
                const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    av_packet_unref(packet_.get());
                    ended_ = true;
                    return;
                }
            }
            av_packet_unref(packet_.get());
        }
    }

    AvInput input_;
    int index_ = -1;
    CodecContextPtr decoder_;
    std::unique_ptr<AudioConverter> converter_;
    PacketPtr packet_;
    FramePtr frame_;
    std::vector<float> pending_;
    size_t offset_ = 0;
    uint64_t duration_ms_ = 0;
    bool draining_ = false;
    bool ended_ = false;
};

class PcmTrack : public AudioTrack {
public:
    PcmTrack(const PcmFormat& format, uint64_t frames, std::function<int64_t(uint8_t*, size_t)> read,
             std::unique_ptr<AudioConverter> converter)
        : format_(format), frames_(frames), read_(std::move(read)), converter_(std::move(converter)) {}

    // Uses the announced frame count, not what read_ delivers: 441,000 frames at 44,100 per second
    // give 10,000 ms.
    uint64_t DurationMs() const override { return frames_ * 1000 / format_.samples_per_second; }

    size_t Read(float* out, size_t frames) override {
        size_t done = TakeFrames(pending_, offset_, out, frames);
        std::vector<uint8_t> bytes(kPumpFrames * format_.block_align);
        while (done < frames && !ended_) {
            const int64_t got = read_(bytes.data(), bytes.size());
            const size_t whole = got > 0 ? static_cast<size_t>(got) / format_.block_align : 0;
            // An error, the end, or less than one whole block all finish the track; the flush
            // first brings out what the converter still holds.
            if (whole == 0) {
                converter_->Flush(&pending_);
                ended_ = true;
            } else {
                const uint8_t* planes[1] = {bytes.data()};
                if (!converter_->Convert(planes, whole, &pending_)) ended_ = true;
            }
            done += TakeFrames(pending_, offset_, out + 2 * done, frames - done);
        }
        return done;
    }

private:
    PcmFormat format_;
    uint64_t frames_;
    std::function<int64_t(uint8_t*, size_t)> read_;
    std::unique_ptr<AudioConverter> converter_;
    std::vector<float> pending_;
    size_t offset_ = 0;
    bool ended_ = false;
};

}  // namespace

std::optional<CdTrackFile> FindCdTrackFile(int track) {
    if (track < kFirstCdTrack || track > kLastCdTrack) return std::nullopt;
    // The folder is the outer loop, so cd\track02.wav wins over a track02.ogg lying in the game
    // folder itself.
    for (const char* folder : {"cd\\", ""}) {
        for (const TrackName& name : kTrackNames) {
            char game_name[32];
            std::snprintf(game_name, sizeof game_name, "%strack%02d.%s", folder, track, name.extension);
            std::optional<std::string> path = ResolveGameFile(game_name);
            if (path && FileExists(*path)) return CdTrackFile{*path, name.format};
        }
    }
    return std::nullopt;
}

std::unique_ptr<AudioTrack> OpenCompressedTrack(std::vector<uint8_t> bytes) {
    auto track = std::make_unique<CompressedTrack>();
    if (!track->Open(std::move(bytes))) return nullptr;
    return track;
}

std::unique_ptr<AudioTrack> OpenPcmTrack(const PcmFormat& format, uint64_t frames,
                                         std::function<int64_t(uint8_t*, size_t)> read) {
    std::unique_ptr<AudioConverter> converter = AudioConverter::ForPcm(format);
    if (!converter || !read) return nullptr;
    return std::make_unique<PcmTrack>(format, frames, std::move(read), std::move(converter));
}

// ---- the CD line ------------------------------------------------------------------------

CdLineOutput::CdLineOutput(AudioMixer& mixer)
    : mixer_(mixer), stream_(mixer.CreateStream(AudioLine::kCompactDisc, kLineFrames)), block_(2 * kPumpFrames) {}

CdLineOutput::~CdLineOutput() { mixer_.ReleaseStream(stream_); }

// The previous track is ended even when the new one is null. The first Pump queues sound before
// returning, and the caller has to keep pumping for the rest.
bool CdLineOutput::Start(std::unique_ptr<AudioTrack> track, uint64_t end_ms) {
    Stop();
    if (!track || stream_ == nullptr) return false;
    track_ = std::move(track);
    // The end is turned into a frame budget at the mixer's rate, so an end_ms of 1500 allows one
    // and a half times kMixerRate frames.
    frames_left_ = end_ms * static_cast<uint64_t>(kMixerRate) / 1000;
    Pump();
    return true;
}

bool CdLineOutput::Pump() {
    if (!track_ || stream_ == nullptr) return false;
    while (frames_left_ > 0) {
        // The smallest of three limits: with 10,000 frames free and 5000 left, the first turn asks
        // for 4096 and the second for 904. Because only this side writes, the room measured here
        // cannot shrink before the Write.
        const size_t room = std::min<uint64_t>({stream_->Space(), kPumpFrames, frames_left_});
        if (room == 0) return true;
        const size_t got = track_->Read(block_.data(), room);
        // The track ran out before end_ms, so the remaining budget is dropped.
        if (got == 0) {
            frames_left_ = 0;
            break;
        }
        stream_->Write(block_.data(), got);
        frames_left_ -= got;
    }
    track_.reset();
    return false;
}

// Pump closes the track once decoding is done, so the queued frames have to be checked as well to
// cover the tail still being heard.
bool CdLineOutput::Sounding() {
    return stream_ != nullptr && (track_ != nullptr || stream_->Queued() > 0);
}

void CdLineOutput::Stop() {
    track_.reset();
    frames_left_ = 0;
    if (stream_ != nullptr) stream_->Clear();
}

// Touches only stream_, a pointer that never changes, and leaves track_ and frames_left_ to the
// playing thread.
void CdLineOutput::Detach() {
    if (stream_ != nullptr) stream_->Detach();
}

}  // namespace mirt::platform
