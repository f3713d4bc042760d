/*
 * Builds sound data in memory for the tests: Tone computes interleaved 16-bit samples, and
 * WaveFile or OggFile wraps such samples in a file image. The sample overload of WaveFile turns
 * them into bytes with BytesOf and hands over to the byte overload, which writes the header field
 * by field.
 */
#include "support/sound_files.h"

#include "ogg_encoder.h"

#include <cmath>
#include <cstring>
#include <random>

namespace mirt::test {

namespace {

// Shifts put the low byte first whatever the host's byte order: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<int16_t> Tone(uint32_t rate, uint16_t channels, double frequency, uint32_t frames, double amplitude) {
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        // At rate 8000 and 2000 Hz, amplitude 10000 gives 0, 10000, 0, -10000. The amplitude must
        // stay within 32767 to fit a sample.
        const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
        for (uint16_t c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

std::vector<uint8_t> WaveFile(const platform::PcmFormat& f, const std::vector<uint8_t>& pcm, uint32_t fmt_size) {
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // Counts what follows this field, padding included: 3 data bytes with a 16-byte format chunk
    // give 4 + 8 + 16 + 8 + 3 + 1 = 40, in a file of 48 bytes.
    Put32(out, static_cast<uint32_t>(4 + 8 + fmt_size + 8 + pcm.size() + (pcm.size() & 1)));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, fmt_size);
    Put16(out, f.format_tag);
    Put16(out, f.channels);
    Put32(out, f.samples_per_second);
    Put32(out, f.bytes_per_second);
    Put16(out, f.block_align);
    Put16(out, f.bits_per_sample);
    for (uint32_t i = 16; i < fmt_size; ++i) out.push_back(0);
    PutTag(out, "data");
    // The chunk's size leaves out the padding byte that keeps chunks at even offsets.
    Put32(out, static_cast<uint32_t>(pcm.size()));
    out.insert(out.end(), pcm.begin(), pcm.end());
    if (pcm.size() & 1) out.push_back(0);
    return out;
}

std::vector<uint8_t> WaveFile(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
    return WaveFile(platform::LinearPcmFormat(channels, rate, 16), BytesOf(samples));
}

std::vector<uint8_t> OggFile(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
    // One plane per channel; channels must not be 0, and samples beyond the last whole frame are
    // dropped. Dividing by 32768 maps -32768 to -1.0.
    std::vector<std::vector<float>> planes(channels, std::vector<float>(samples.size() / channels));
    for (size_t i = 0; i < planes[0].size(); ++i)
        for (uint16_t c = 0; c < channels; ++c) planes[c][i] = samples[i * channels + c] / 32768.0f;
    return EncodeOggVorbis(rate, planes, 0.4f);
}

std::vector<uint8_t> BytesOf(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

// Inverse of BytesOf, in the host's byte order; an odd last byte is dropped, so 5 bytes give 2
// samples.
std::vector<int16_t> SamplesOf(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

}  // namespace mirt::test
