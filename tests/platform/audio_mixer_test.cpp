// The mixer called directly: cursors, looping, gains, channel layout, rate conversion,
// saturation, block notifications, and buffers released while the mix runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/audio_mixer.h"

namespace mirt::platform {
namespace {

PcmFormat Format(uint16_t channels, uint32_t rate, uint16_t bits = 16) { return LinearPcmFormat(channels, rate, bits); }

std::vector<int16_t> Mix(AudioMixer& mixer, size_t frames) {
    std::vector<int16_t> out(2 * frames);
    mixer.Mix(out.data(), frames);
    return out;
}

// A buffer of 16-bit samples (interleaved when stereo).
AudioBuffer* BufferOf(AudioMixer& mixer, const PcmFormat& format, const std::vector<int16_t>& samples) {
    AudioBuffer* b = mixer.CreateBuffer(format, static_cast<uint32_t>(samples.size() * 2));
    EXPECT_NE(b, nullptr);
    if (b != nullptr) b->Write(0, samples.data(), static_cast<uint32_t>(samples.size() * 2));
    return b;
}

uint32_t PlayPosition(const AudioBuffer& b) {
    uint32_t p = 0;
    b.GetPositions(&p, nullptr);
    return p;
}

TEST(AudioMixerTest, CursorFollowsPlayStopLoopAndEnd) {
    AudioMixer mixer;
    AudioBuffer* b = BufferOf(mixer, Format(1, 44100), std::vector<int16_t>(1000, 100));
    ASSERT_NE(b, nullptr);
    uint32_t p = 1;
    uint32_t q = 1;

    b->GetPositions(&p, &q);  // a new buffer: everything at 0
    EXPECT_EQ(p, 0u);
    EXPECT_EQ(q, 0u);

    b->Play(false);
    Mix(mixer, 300);
    b->GetPositions(&p, &q);
    EXPECT_EQ(p, 600u);                 // the next whole frame, in bytes
    EXPECT_EQ(q, (300u + 441u) * 2u);   // 10 ms ahead while playing

    b->Stop();
    Mix(mixer, 300);
    b->GetPositions(&p, &q);
    EXPECT_EQ(p, 600u);  // stop keeps the cursor
    EXPECT_EQ(q, p);     // and the write position is the play position while stopped

    b->Play(false);      // continues from where it stopped
    Mix(mixer, 100);
    EXPECT_EQ(PlayPosition(*b), 800u);

    b->Play(true);  // while playing only the looping changes
    EXPECT_EQ(PlayPosition(*b), 800u);
    EXPECT_TRUE(b->IsLooping());
    Mix(mixer, 700);  // 400 + 700: wraps past the end
    EXPECT_EQ(PlayPosition(*b), 2u * 100u);
    EXPECT_TRUE(b->IsPlaying());

    b->Play(false);
    EXPECT_FALSE(b->IsLooping());
    b->GetPositions(&p, &q);
    EXPECT_EQ(q, (100u + 441u) * 2u);
    Mix(mixer, 1000);  // an unlooped end stops with the cursor at 0
    EXPECT_FALSE(b->IsPlaying());
    EXPECT_FALSE(b->IsLooping());
    EXPECT_EQ(PlayPosition(*b), 0u);
    mixer.Release(b);
    EXPECT_EQ(mixer.BufferCount(), 0u);
}

TEST(AudioMixerTest, WriteWrapsAndSetPositionMovesTheCursor) {
    AudioMixer mixer;
    AudioBuffer* b = mixer.CreateBuffer(Format(1, 44100), 8);  // four frames
    ASSERT_NE(b, nullptr);
    const int16_t samples[4] = {1, 2, 3, 4};
    EXPECT_TRUE(b->Write(4, samples, 8));  // frames 2, 3, then 0, 1
    EXPECT_FALSE(b->Write(8, samples, 2));
    EXPECT_FALSE(b->Write(0, samples, 10));
    b->Play(true);
    const std::vector<int16_t> out = Mix(mixer, 4);
    EXPECT_EQ(out, (std::vector<int16_t>{3, 3, 4, 4, 1, 1, 2, 2}));
    b->SetPosition(6);
    EXPECT_EQ(PlayPosition(*b), 6u);
    mixer.Release(b);
}

TEST(AudioMixerTest, GainsFollowTheVolumeInHundredthsOfADecibel) {
    EXPECT_EQ(GainOfVolume(0), 1.0f);
    EXPECT_NEAR(GainOfVolume(-600), 0.501f, 0.0005f);
    EXPECT_EQ(GainOfVolume(-10000), 0.0f);
    EXPECT_EQ(GainOfVolume(-20000), 0.0f);  // clamped
    EXPECT_EQ(GainOfVolume(500), 1.0f);

    AudioMixer mixer;
    std::vector<int16_t> ramp;
    for (int i = 0; i < 200; ++i) ramp.push_back(static_cast<int16_t>(i * 331 - 32768));
    AudioBuffer* b = BufferOf(mixer, Format(2, 44100), ramp);
    ASSERT_NE(b, nullptr);

    b->Play(true, 0);
    EXPECT_EQ(Mix(mixer, 100), ramp);  // 0 dB passes the samples through unchanged

    b->SetPosition(0);
    b->SetVolume(-600);
    const std::vector<int16_t> quieter = Mix(mixer, 100);
    for (size_t i = 0; i < ramp.size(); ++i) EXPECT_NEAR(quieter[i], ramp[i] * 0.50119, 1.0) << i;

    b->SetVolume(-10000);
    for (const int16_t s : Mix(mixer, 100)) EXPECT_EQ(s, 0);
    b->SetVolume(-12345);
    EXPECT_EQ(b->Volume(), -10000);
    b->SetVolume(77);
    EXPECT_EQ(b->Volume(), 0);
    mixer.Release(b);
}

TEST(AudioMixerTest, MonoPlaysOnBothChannelsAndEightBitIsCentred) {
    AudioMixer mixer;
    AudioBuffer* mono = BufferOf(mixer, Format(1, 44100), {1000, -2000, 3000});
    ASSERT_NE(mono, nullptr);
    mono->Play(false);
    EXPECT_EQ(Mix(mixer, 3), (std::vector<int16_t>{1000, 1000, -2000, -2000, 3000, 3000}));
    mixer.Release(mono);

    AudioBuffer* bytes = mixer.CreateBuffer(Format(2, 44100, 8), 4);
    ASSERT_NE(bytes, nullptr);
    const uint8_t samples[4] = {128, 255, 0, 129};
    bytes->Write(0, samples, 4);
    bytes->Play(false);
    EXPECT_EQ(Mix(mixer, 2), (std::vector<int16_t>{0, 127 * 256, -128 * 256, 256}));
    mixer.Release(bytes);
}

TEST(AudioMixerTest, OnlyMixableFormatsGetABuffer) {
    AudioMixer mixer;
    struct Case {
        PcmFormat format;
        bool mixable;
    };
    PcmFormat adpcm = Format(1, 22050);
    adpcm.format_tag = 2;
    PcmFormat odd_align = Format(2, 44100);
    odd_align.block_align = 3;
    const Case cases[] = {
        {Format(1, 100), true},     {Format(2, 200000), true}, {Format(1, 44100, 8), true},
        {Format(1, 99), false},     {Format(1, 200001), false}, {Format(3, 44100), false},
        {Format(1, 44100, 24), false}, {adpcm, false},          {odd_align, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsMixablePcmFormat(c.format), c.mixable) << c.format.samples_per_second;
        AudioBuffer* b = mixer.CreateBuffer(c.format, 4096);
        EXPECT_EQ(b != nullptr, c.mixable);
        mixer.Release(b);
    }
    EXPECT_EQ(mixer.CreateBuffer(Format(2, 44100), 3), nullptr);  // not one whole frame
}

// The frequency of the left channel, from its rising zero crossings.
double MeasuredFrequency(const std::vector<int16_t>& stereo, double seconds) {
    int crossings = 0;
    for (size_t i = 2; i < stereo.size(); i += 2)
        if (stereo[i - 2] < 0 && stereo[i] >= 0) ++crossings;
    return crossings / seconds;
}

TEST(AudioMixerTest, OtherRatesKeepTheirPitch) {
    for (const uint32_t rate : {48000u, 22050u, 11025u}) {
        AudioMixer mixer;
        std::vector<int16_t> tone(rate);  // one second of 441 Hz
        for (uint32_t i = 0; i < rate; ++i)
            tone[i] = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 441.0 * (i + 0.5) / rate));
        AudioBuffer* b = BufferOf(mixer, Format(1, rate), tone);
        ASSERT_NE(b, nullptr);
        b->Play(true);
        const std::vector<int16_t> out = Mix(mixer, 44100);
        EXPECT_NEAR(MeasuredFrequency(out, 1.0), 441.0, 2.0) << rate;
        // Interpolated, the wave keeps its level and stays smooth.
        int16_t peak = 0;
        int max_step = 0;
        for (size_t i = 0; i < out.size(); i += 2) {
            peak = std::max<int16_t>(peak, out[i]);
            if (i >= 2) max_step = std::max(max_step, std::abs(out[i] - out[i - 2]));
        }
        EXPECT_NEAR(peak, 12000, 200) << rate;
        EXPECT_LT(max_step, 12000 * 2 * M_PI * 441 / 44100 * 1.1) << rate;
        mixer.Release(b);
    }
}

TEST(AudioMixerTest, SumsSaturate) {
    AudioMixer mixer;
    AudioBuffer* a = BufferOf(mixer, Format(1, 44100), {30000, -30000, 1000});
    AudioBuffer* b = BufferOf(mixer, Format(1, 44100), {30000, -30000, 1000});
    a->Play(false);
    b->Play(false);
    EXPECT_EQ(Mix(mixer, 3), (std::vector<int16_t>{32767, 32767, -32768, -32768, 2000, 2000}));
    mixer.Release(a);
    mixer.Release(b);
}

// The output is overwritten whatever it held: with silence when nothing plays (also
// after a sound ended within the previous call), with the sound and then silence when
// a sound ends within this one.
TEST(AudioMixerTest, NothingPlayingGivesSilence) {
    AudioMixer mixer;
    AudioBuffer* b = BufferOf(mixer, Format(2, 44100), std::vector<int16_t>(200, 700));
    ASSERT_NE(b, nullptr);
    std::vector<int16_t> out(2 * 1024, 0x5555);
    mixer.Mix(out.data(), 1024);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i;

    b->Play(false);
    std::fill(out.begin(), out.end(), 0x5555);
    mixer.Mix(out.data(), 1024);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i < 200 ? 700 : 0) << "sample " << i;
    EXPECT_FALSE(b->IsPlaying());
    std::fill(out.begin(), out.end(), 0x5555);
    mixer.Mix(out.data(), 1024);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
    mixer.Release(b);
}

TEST(AudioMixerTest, EnteringABlockPostsTheSignal) {
    AudioMixer mixer;
    AudioSignal signal;
    AudioBuffer* b = mixer.CreateBuffer(Format(1, 44100), 4000);  // two blocks of 1000 frames
    ASSERT_NE(b, nullptr);
    b->SetBlockNotify(2000, &signal);
    b->Play(true);
    Mix(mixer, 900);  // the start counts as entering block 0
    EXPECT_TRUE(signal.Wait(0));
    Mix(mixer, 10);
    EXPECT_FALSE(signal.Wait(0));
    Mix(mixer, 100);  // into block 1
    EXPECT_TRUE(signal.Wait(0));
    EXPECT_FALSE(signal.Wait(0));
    Mix(mixer, 1000);  // back into block 0
    EXPECT_TRUE(signal.Wait(0));
    b->SetBlockNotify(0, nullptr);
    Mix(mixer, 1000);
    EXPECT_FALSE(signal.Wait(0));
    mixer.Release(b);
}

// Buffers made, written, played and released on two threads while a third mixes without
// pause: nothing of a released buffer is read again (ThreadSanitizer and AddressSanitizer
// builds check it).
TEST(AudioMixerTest, BuffersComeAndGoWhileTheMixRuns) {
    AudioMixer mixer;
    std::atomic<bool> done{false};
    std::thread mixing([&] {
        std::vector<int16_t> out(2 * 256);
        while (!done.load()) mixer.Mix(out.data(), 256);
    });
    auto churn = [&mixer](uint32_t rate) {
        std::vector<int16_t> samples(512, 1000);
        for (int i = 0; i < 300; ++i) {
            AudioBuffer* b = mixer.CreateBuffer(Format(1, rate), 1024);
            ASSERT_NE(b, nullptr);
            b->Write(0, samples.data(), 1024);
            b->Play(i % 2 == 0, -300);
            uint32_t p = 0;
            uint32_t q = 0;
            b->GetPositions(&p, &q);
            if (i % 3 == 0) b->Stop();
            mixer.Release(b);
        }
    };
    std::thread first(churn, 44100u);
    std::thread second(churn, 32000u);
    first.join();
    second.join();
    done = true;
    mixing.join();
    EXPECT_EQ(mixer.BufferCount(), 0u);
}

}  // namespace
}  // namespace mirt::platform
