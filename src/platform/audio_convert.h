#pragma once
// Conversion of decoded sound to what the mixer's streams hold: interleaved stereo float
// frames at 44100 Hz, through libswresample (any rate, sample format and channel count
// in; mono is played on both channels, more channels are mixed down).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio_mixer.h"

struct SwrContext;

namespace mirt::platform {

class AudioConverter {
public:
    // For interleaved PCM as sound files hold it (8-bit unsigned or 16-bit signed); null
    // for a format the mixer's buffers could not hold either.
    static std::unique_ptr<AudioConverter> ForPcm(const PcmFormat& format);
    // For decoder output: `sample_format` is FFmpeg's sample format number; null when
    // the resampler refuses it.
    static std::unique_ptr<AudioConverter> ForSamples(int channels, int sample_format, int rate);
    ~AudioConverter();
    AudioConverter(const AudioConverter&) = delete;
    AudioConverter& operator=(const AudioConverter&) = delete;

    // Converts `frames` input frames (one pointer per plane; interleaved formats have one)
    // and appends the result to out; false on a resampler error.
    bool Convert(const uint8_t* const* planes, size_t frames, std::vector<float>* out);
    // Appends what the resampler still holds back.
    void Flush(std::vector<float>* out);
    int input_rate() const { return input_rate_; }

private:
    AudioConverter(SwrContext* context, int input_rate) : context_(context), input_rate_(input_rate) {}
    SwrContext* context_;
    int input_rate_;
};

}  // namespace mirt::platform
