/*
 * Builds test sounds in memory. Tone makes interleaved 16-bit samples, WaveFile puts a RIFF header
 * before them, and OggFile sends them through the Vorbis encoder and collects the Ogg pages.
 * BytesOf and SamplesOf copy between samples and bytes in the host's order, which matches the WAVE
 * layout on a little-endian machine. The functions share no state and return their results by
 * value.
 */
#include "sound_files.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstring>
#include <random>

namespace mirt::test {

namespace {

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

// The page only points into the stream's own storage, so its bytes must be copied before the next
// libogg call reuses them.
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<int16_t> Tone(uint32_t rate, uint16_t channels, double frequency, uint32_t frames, double amplitude) {
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(frames) * channels);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
        for (uint16_t c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

platform::PcmFormat PcmFormatOf(uint16_t channels, uint32_t rate, uint16_t bits) {
    platform::PcmFormat f;
    f.format_tag = 1;
    f.channels = channels;
    f.samples_per_second = rate;
    f.bits_per_sample = bits;
    f.block_align = static_cast<uint16_t>(channels * bits / 8);
    f.bytes_per_second = rate * f.block_align;
    return f;
}

// fmt_size must be at least 16, the size of the fields written here; a larger one pads the chunk
// with zeros, so 18 adds two bytes.
std::vector<uint8_t> WaveFile(const platform::PcmFormat& f, const std::vector<uint8_t>& pcm, uint32_t fmt_size) {
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // Counts what follows this field, pad byte included: a 16-byte format chunk and 5 bytes of
    // sound give 4 + 8 + 16 + 8 + 5 + 1 = 42.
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
    Put32(out, static_cast<uint32_t>(pcm.size()));
    out.insert(out.end(), pcm.begin(), pcm.end());
    if (pcm.size() & 1) out.push_back(0);
    return out;
}

std::vector<uint8_t> WaveFile(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
    return WaveFile(PcmFormatOf(channels, rate), BytesOf(samples));
}

std::vector<uint8_t> OggFile(uint32_t rate, uint16_t channels, const std::vector<int16_t>& samples) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // The encoder can refuse a rate or channel count; the result is then empty, and only vi needs
    // clearing.
    if (vorbis_encode_init_vbr(&vi, channels, static_cast<long>(rate), 0.4f) != 0) {
        vorbis_info_clear(&vi);
        return {};
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 12345);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    std::vector<uint8_t> out;
    // Flushing forces the header packets out on pages that are not yet full, so that the sound
    // starts on a fresh page as Vorbis requires.
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) Append(out, page);

    const size_t frames = samples.size() / channels;
    size_t at = 0;
    bool ended = false;
    while (!ended) {
        const size_t n = std::min<size_t>(4096, frames - at);
        if (n == 0) {
            // Zero frames mark the end of the input, which makes the encoder give out its tail.
            // 10000 frames go in as 4096, 4096 and 1808, then this.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i)
                for (uint16_t c = 0; c < channels; ++c) buffer[c][i] = samples[(at + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    Append(out, page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        // Nothing more can come after the end mark, so the loop must end here even if no page
        // carried the end-of-stream flag.
        if (n == 0 && !ended) {
            while (ogg_stream_flush(&os, &page) != 0) Append(out, page);
            ended = true;
        }
    }
    // The block and the encoder state refer to vi, so vi is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<uint8_t> BytesOf(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out(samples.size() * 2);
    std::memcpy(out.data(), samples.data(), out.size());
    return out;
}

std::vector<int16_t> SamplesOf(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

}  // namespace mirt::test
