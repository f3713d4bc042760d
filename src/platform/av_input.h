#pragma once
// Internal to the platform layer: FFmpeg's demuxer over bytes we hand it ourselves, from
// memory or from one opened file. The demuxer never opens another file on its own (a
// playlist or a reference inside a file cannot reach outside what we opened). Only files
// in src/platform/ include this header.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace mirt::platform {

class AvInput {
public:
    AvInput() = default;
    ~AvInput();
    AvInput(const AvInput&) = delete;
    AvInput& operator=(const AvInput&) = delete;

    // Opens the demuxer and reads the stream information; false when the bytes are no
    // container FFmpeg knows.
    bool OpenMemory(std::vector<uint8_t> bytes);
    bool OpenFile(const std::string& host_path);

    AVFormatContext* format() const { return format_; }

private:
    bool OpenWith(void* opaque);
    static int ReadPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);

    // The byte source: the memory image, else the file.
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    std::FILE* file_ = nullptr;
    int64_t file_size_ = -1;

    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
};

// An opened decoder for one stream of an input; null when none can be opened.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
CodecContextPtr OpenStreamDecoder(const AVStream* stream, int threads);

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

}  // namespace mirt::platform
