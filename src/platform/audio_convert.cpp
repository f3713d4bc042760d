/*
 * Wraps a libswresample context that turns input of one fixed format into stereo float frames at
 * the mixer's rate. The factories check the format and return either an object owning a ready
 * context or null. Convert appends to the caller's vector as input arrives; Flush, meant for after
 * the last input, drains what the resampler has kept back.
 */
#include "platform/audio_convert.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <limits>

namespace mirt::platform {

namespace {

constexpr int kMaxInputRate = 768000;
constexpr int kMaxChannels = 16;

}  // namespace

std::unique_ptr<AudioConverter> AudioConverter::ForPcm(const PcmFormat& format) {
    if (!IsMixablePcmFormat(format)) return nullptr;
    const AVSampleFormat sample = format.bits_per_sample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    return ForSamples(format.channels, sample, static_cast<int>(format.samples_per_second));
}

std::unique_ptr<AudioConverter> AudioConverter::ForSamples(int channels, int sample_format, int rate) {
    if (channels < 1 || channels > kMaxChannels || rate < 1 || rate > kMaxInputRate) return nullptr;
    // The range is checked before the number is cast to the enum below.
    if (sample_format < 0 || sample_format >= AV_SAMPLE_FMT_NB) return nullptr;
    AVChannelLayout in_layout{};
    av_channel_layout_default(&in_layout, channels);
    AVChannelLayout out_layout = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* context = nullptr;
    const int made = swr_alloc_set_opts2(&context, &out_layout, AV_SAMPLE_FMT_FLT, kMixerRate, &in_layout,
                                         static_cast<AVSampleFormat>(sample_format), rate, 0, nullptr);
    av_channel_layout_uninit(&in_layout);
    if (made < 0 || context == nullptr) return nullptr;
    if (channels == 1) {
        // Mono at full level on both sides, as the mixer plays mono buffers.
        const double both[2] = {1.0, 1.0};
        // Must come before swr_init, which sets up the mixing from it. With a stride of 1, both[0]
        // is the gain for left and both[1] for right.
        swr_set_matrix(context, both, 1);
    }
    if (swr_init(context) < 0) {
        // No AudioConverter owns the context yet, so it has to be freed here.
        swr_free(&context);
        return nullptr;
    }
    return std::unique_ptr<AudioConverter>(new AudioConverter(context, rate));
}

AudioConverter::~AudioConverter() { swr_free(&context_); }

bool AudioConverter::Convert(const uint8_t* const* planes, size_t frames, std::vector<float>* out) {
    // Keeps the cast to int below in range.
    if (frames > static_cast<size_t>(std::numeric_limits<int>::max() / 4)) return false;
    const int in = static_cast<int>(frames);
    const int room = swr_get_out_samples(context_, in);
    if (room < 0) return false;
    const size_t start = out->size();
    // Room is an upper bound in frames of two floats. With 100 floats present, room for 50 frames
    // and 40 made, the vector grows to 200 and is cut back to 180.
    out->resize(start + 2 * static_cast<size_t>(room));
    uint8_t* target = reinterpret_cast<uint8_t*>(out->data() + start);
    const int made = swr_convert(context_, &target, room, const_cast<const uint8_t**>(planes), in);
    if (made < 0) {
        out->resize(start);
        return false;
    }
    out->resize(start + 2 * static_cast<size_t>(made));
    return true;
}

void AudioConverter::Flush(std::vector<float>* out) {
    for (;;) {
        const int room = swr_get_out_samples(context_, 0);
        if (room <= 0) return;
        const size_t start = out->size();
        out->resize(start + 2 * static_cast<size_t>(room));
        uint8_t* target = reinterpret_cast<uint8_t*>(out->data() + start);
        // Null input asks for the held-back samples; the loop repeats until a call yields none.
        const int made = swr_convert(context_, &target, room, nullptr, 0);
        // Trimmed before the return below, so that a failed or empty call leaves no stray zeros in
        // the output.
        out->resize(start + 2 * static_cast<size_t>(made > 0 ? made : 0));
        if (made <= 0) return;
    }
}

}  // namespace mirt::platform
