/*
 * Feeds FFmpeg's demuxer from a byte vector or a stdio file through custom read and seek
 * callbacks, and opens decoders for the streams found there. OpenMemory and OpenFile prepare the
 * byte source first, then share OpenWith, which builds the I/O context and probes the container.
 * From then on the demuxer pulls its bytes through ReadPacket and Seek, which get the AvInput's
 * address as their opaque pointer, so the object must outlive its format context.
 */
#include "platform/av_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

namespace mirt::platform {

namespace {

constexpr int kIoBufferSize = 32768;

// The demuxer asks for nested inputs (playlists, references) through this: refused.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

void QuietLibraryLogs() {
    // Broken files are reported by our own callers; the libraries' chatter stays out.
    static const bool once = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)once;
}

}  // namespace

// The demuxer goes first because it works through io_; with custom I/O, closing it leaves io_ for
// us to free. The buffer is freed through io_->buffer, since FFmpeg may have replaced the one
// allocated in OpenWith.
AvInput::~AvInput() {
    if (format_ != nullptr) avformat_close_input(&format_);
    if (io_ != nullptr) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (file_ != nullptr) std::fclose(file_);
}

int AvInput::ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<AvInput*>(opaque);
    if (size <= 0) return AVERROR_EOF;
    if (self->file_ != nullptr) {
        const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), self->file_);
        return got == 0 ? AVERROR_EOF : static_cast<int>(got);
    }
    // Clamping the position to the size keeps this unsigned subtraction from wrapping.
    const size_t left = self->bytes_.size() - std::min(self->position_, self->bytes_.size());
    const size_t n = std::min(left, static_cast<size_t>(size));
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buffer, self->bytes_.data() + self->position_, n);
    self->position_ += n;
    return static_cast<int>(n);
}

// Targets from 0 to the size inclusive are accepted: with 1000 bytes, SEEK_END and offset -128
// give 872, while offset 1 is refused. AVSEEK_SIZE only asks for the length and moves nothing.
int64_t AvInput::Seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<AvInput*>(opaque);
    const int64_t size = self->file_ != nullptr ? self->file_size_ : static_cast<int64_t>(self->bytes_.size());
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return size;
    int64_t target = 0;
    if (whence == SEEK_SET) {
        target = offset;
    } else if (whence == SEEK_CUR) {
        const int64_t now = self->file_ != nullptr ? static_cast<int64_t>(std::ftell(self->file_))
                                                   : static_cast<int64_t>(self->position_);
        target = now + offset;
    } else if (whence == SEEK_END) {
        target = size + offset;
    } else {
        return -1;
    }
    if (target < 0 || target > size) return -1;
    if (self->file_ != nullptr) {
        if (std::fseek(self->file_, static_cast<long>(target), SEEK_SET) != 0) return -1;
    } else {
        self->position_ = static_cast<size_t>(target);
    }
    return target;
}

bool AvInput::OpenWith(void* opaque) {
    QuietLibraryLogs();
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) return false;
    io_ = avio_alloc_context(buffer, kIoBufferSize, 0, opaque, &AvInput::ReadPacket, nullptr, &AvInput::Seek);
    // Until a context owns it, the buffer has to be freed here; after that the destructor reaches
    // it through io_.
    if (io_ == nullptr) {
        av_free(buffer);
        return false;
    }
    format_ = avformat_alloc_context();
    if (format_ == nullptr) return false;
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = &RefuseNestedOpen;
    // A failed open frees the format context but not the custom io_, which stays for the
    // destructor.
    if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
        format_ = nullptr;  // freed by the failed open
        return false;
    }
    return avformat_find_stream_info(format_, nullptr) >= 0;
}

bool AvInput::OpenMemory(std::vector<uint8_t> bytes) {
    if (format_ != nullptr || bytes.empty()) return false;
    bytes_ = std::move(bytes);
    position_ = 0;
    return OpenWith(this);
}

bool AvInput::OpenFile(const std::string& host_path) {
    if (format_ != nullptr) return false;
    file_ = std::fopen(host_path.c_str(), "rb");
    if (file_ == nullptr) return false;
    if (std::fseek(file_, 0, SEEK_END) != 0) return false;
    file_size_ = std::ftell(file_);
    if (file_size_ <= 0 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
    return OpenWith(this);
}

CodecContextPtr OpenStreamDecoder(const AVStream* stream, int threads) {
    if (stream == nullptr || stream->codecpar == nullptr) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) return nullptr;
    if (avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return nullptr;
    context->thread_count = threads;
    // Gives the decoder the unit in which the stream's packet timestamps are counted.
    context->pkt_timebase = stream->time_base;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
    return context;
}

}  // namespace mirt::platform
