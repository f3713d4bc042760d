/*
 * Turns planes of float samples into a complete Ogg Vorbis stream in memory. Three header packets
 * go out first; then samples enter the analysis in chunks, finished blocks pass through the
 * bitrate manager as packets, and packets fill pages that are appended to the result. Submitting
 * zero frames marks the end of input, and the loop stops once the end-of-stream page is out. The
 * library states build on one another, so they are cleared in the reverse order of their setup.
 */
#include "ogg_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace mirt {

namespace {

void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
    // Copied at once, because the page points into the stream's own buffers, which later calls may
    // reuse.
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<uint8_t> EncodeOggVorbis(uint32_t rate, const std::vector<std::vector<float>>& planes, float quality) {
    if (planes.empty()) return {};
    const int channels = static_cast<int>(planes.size());
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, static_cast<long>(rate), quality) != 0) {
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
    ogg_stream_init(&os, 20260101);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // Flushing forces the headers out even on part-filled pages, so audio begins on a fresh page
    // as Vorbis in Ogg requires.
    std::vector<uint8_t> out;
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) AppendPage(out, page);
    const size_t frames = planes[0].size();
    size_t at = 0;
    bool ended = false;
    while (!ended) {
        // 2500 frames go in as 1024, 1024, 452 and then 0, the end mark.
        const size_t n = std::min<size_t>(1024, frames - at);
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (int c = 0; c < channels; ++c) std::copy_n(planes[static_cast<size_t>(c)].begin() + static_cast<std::ptrdiff_t>(at), n, buffer[c]);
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
                    AppendPage(out, page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        if (n == 0 && !ended) {
            while (ogg_stream_flush(&os, &page) != 0) AppendPage(out, page);
            ended = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace mirt
