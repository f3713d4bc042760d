// Sound benchmarks, side by side in one run:
//  1. Mixing: 32 streaming voices (16 WAVE files at 48000 Hz mono, resampled; 16 Ogg
//     files at 44100 Hz stereo, copied) for 10 s of output in 1024-frame callbacks. The
//     voices stream as in the game: two-block rings refilled from decoded sound when the
//     cursor enters a block (the refill is not timed; decoding is excluded). Reported as
//     mixing CPU time over 10 s of real time, next to SDL_MixAudioFormat mixing the same
//     voices converted beforehand to the output's format.
//  2. Decoding: one Ogg file decoded through our memory path (OggStream block reads),
//     next to a bare ov_read loop over ov_fopen of the same file.
//
//   bench_sound_mix [OGG_FILE]    (default: the demo's music)
#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio_mixer.h"
#include "sound/ogg_vorbis.h"

namespace {

using mirt::platform::AudioBuffer;
using mirt::platform::AudioMixer;
using mirt::platform::PcmFormat;

constexpr int kVoicesEach = 16;
constexpr uint32_t kSeconds = 10;
constexpr size_t kCallbackFrames = 1024;
constexpr uint32_t kBlock = 320000;
constexpr uint32_t kRing = 2 * kBlock;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

PcmFormat Format(uint16_t channels, uint32_t rate) { return mirt::platform::LinearPcmFormat(channels, rate, 16); }

// One voice as the stream thread keeps it: a ring and the decoded sound it is fed from.
struct Stream {
    AudioBuffer* ring = nullptr;
    const std::vector<uint8_t>* source = nullptr;
    size_t read = 0;
    uint32_t write = 0;
    uint32_t block = 0;

    void Feed() {
        std::vector<uint8_t> chunk(kBlock);
        for (uint32_t i = 0; i < kBlock; ++i) chunk[i] = (*source)[(read + i) % source->size()];
        read = (read + kBlock) % source->size();
        ring->Write(write, chunk.data(), kBlock);
        write = (write + kBlock) % kRing;
    }
    // Refills the block the cursor has left.
    void Refill() {
        uint32_t play = 0;
        ring->GetPositions(&play, nullptr);
        const uint32_t now = play / kBlock;
        if (now != block) {
            block = now;
            Feed();
        }
    }
};

double MixOurs(const std::vector<uint8_t>& wave48, const std::vector<uint8_t>& ogg44) {
    AudioMixer mixer;
    std::vector<Stream> streams(2 * kVoicesEach);
    for (int i = 0; i < 2 * kVoicesEach; ++i) {
        Stream& s = streams[static_cast<size_t>(i)];
        const bool wave = i < kVoicesEach;
        s.ring = mixer.CreateBuffer(wave ? Format(1, 48000) : Format(2, 44100), kRing);
        s.source = wave ? &wave48 : &ogg44;
        s.read = static_cast<size_t>(i) * 4096 % s.source->size() / 4 * 4;
        s.Feed();
        s.Feed();
        s.ring->Play(true, -1200);
    }
    std::vector<int16_t> out(2 * kCallbackFrames);
    double mixing = 0.0;
    for (size_t done = 0; done < kSeconds * 44100; done += kCallbackFrames) {
        const double start = ThreadSeconds();
        mixer.Mix(out.data(), kCallbackFrames);
        mixing += ThreadSeconds() - start;
        for (Stream& s : streams) s.Refill();
    }
    for (Stream& s : streams) mixer.Release(s.ring);
    return mixing;
}

// The same voices as 44100 Hz stereo, summed by SDL.
double MixSdl(const std::vector<uint8_t>& wave48, const std::vector<uint8_t>& ogg44) {
    // The 48000 Hz mono sound converted once, outside the timing.
    std::vector<uint8_t> wave_converted;
    {
        SDL_AudioCVT cvt;
        SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, 48000, AUDIO_S16SYS, 2, 44100);
        cvt.len = static_cast<int>(wave48.size());
        std::vector<uint8_t> work(static_cast<size_t>(cvt.len) * static_cast<size_t>(cvt.len_mult));
        std::copy(wave48.begin(), wave48.end(), work.begin());
        cvt.buf = work.data();
        SDL_ConvertAudio(&cvt);
        wave_converted.assign(work.begin(), work.begin() + cvt.len_cvt);
    }
    std::vector<uint8_t> out(4 * kCallbackFrames);
    const uint32_t bytes = static_cast<uint32_t>(out.size());
    double mixing = 0.0;
    std::vector<size_t> at(2 * kVoicesEach, 0);
    for (size_t done = 0; done < kSeconds * 44100; done += kCallbackFrames) {
        const double start = ThreadSeconds();
        std::fill(out.begin(), out.end(), uint8_t{0});
        for (int i = 0; i < 2 * kVoicesEach; ++i) {
            const std::vector<uint8_t>& src = i < kVoicesEach ? wave_converted : ogg44;
            size_t& pos = at[static_cast<size_t>(i)];
            if (pos + bytes > src.size()) pos = 0;
            SDL_MixAudioFormat(out.data(), src.data() + pos, AUDIO_S16SYS, bytes, SDL_MIX_MAXVOLUME / 4);
            pos += bytes;
        }
        mixing += ThreadSeconds() - start;
    }
    return mixing;
}

double DecodeOurs(const std::vector<uint8_t>& file, size_t* bytes) {
    const double start = ThreadSeconds();
    mirt::OggStream stream;
    stream.Open(file.data(), file.size());
    std::vector<uint8_t> block(kBlock);
    size_t total = 0;
    for (int64_t got; (got = stream.Read(block.data(), block.size())) > 0;) total += static_cast<size_t>(got);
    stream.Close();
    *bytes = total;
    return ThreadSeconds() - start;
}

double DecodeBare(const std::string& path, size_t* bytes) {
    const double start = ThreadSeconds();
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return 0.0;
    std::vector<char> buffer(4096);
    size_t total = 0;
    int section = 0;
    for (long got; (got = ov_read(&vf, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &section)) > 0;)
        total += static_cast<size_t>(got);
    ov_clear(&vf);
    *bytes = total;
    return ThreadSeconds() - start;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string ogg_path = argc > 1 ? argv[1] : std::string(MIRT_SOURCE_DIR) + "/demo/music.ogg";
    const std::vector<uint8_t> file = ReadAll(ogg_path);
    PcmFormat format;
    std::vector<uint8_t> ogg44;
    if (!mirt::OggStream::LoadAllPcm(file.data(), file.size(), &format, &ogg44) || format.channels != 2 ||
        format.samples_per_second != 44100) {
        std::fprintf(stderr, "bench_sound_mix: %s is no 44100 Hz stereo Ogg file\n", ogg_path.c_str());
        return 1;
    }
    std::vector<int16_t> tone(48000 * 4);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(9000.0 * std::sin(i * 0.0571));
    std::vector<uint8_t> wave48(tone.size() * 2);
    std::memcpy(wave48.data(), tone.data(), wave48.size());

    double ours = 1e9;
    double sdl = 1e9;
    for (int run = 0; run < 5; ++run) {
        ours = std::min(ours, MixOurs(wave48, ogg44));
        sdl = std::min(sdl, MixSdl(wave48, ogg44));
    }
    std::printf("mixing 32 streaming voices (16 x 48 kHz mono resampled, 16 x 44.1 kHz stereo), %u s of sound:\n",
                kSeconds);
    std::printf("  ours: %.1f ms CPU = %.3f %% of one core\n", ours * 1e3, 100.0 * ours / kSeconds);
    std::printf("  SDL_MixAudioFormat of the same voices converted beforehand: %.1f ms CPU = %.3f %% of one core\n",
                sdl * 1e3, 100.0 * sdl / kSeconds);
    std::printf("  ours / SDL: %.2f\n", ours / sdl);

    double decode_ours = 1e9;
    double decode_bare = 1e9;
    size_t bytes_ours = 0;
    size_t bytes_bare = 0;
    for (int run = 0; run < 7; ++run) {
        decode_ours = std::min(decode_ours, DecodeOurs(file, &bytes_ours));
        decode_bare = std::min(decode_bare, DecodeBare(ogg_path, &bytes_bare));
    }
    std::printf("decoding %s (%zu bytes of sound):\n", ogg_path.c_str(), bytes_ours);
    std::printf("  memory path: %.2f ms; ov_fopen + ov_read: %.2f ms (%zu bytes); ratio %.3f\n", decode_ours * 1e3,
                decode_bare * 1e3, bytes_bare, decode_ours / decode_bare);
    return 0;
}
