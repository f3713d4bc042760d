// Mixer lines for the volume dialog: the registry, the change notices posted to listening
// windows, and the mixer's wave line scaling everything it mixes.
#include <gtest/gtest.h>

#include <vector>

#include "platform/audio_mixer.h"
#include "platform/audio_stream.h"
#include "platform/ui_mixer.h"
#include "platform/window.h"

namespace mirt::platform {
namespace {

TEST(MixerLines, TheWaveLineScalesTheMixAndLeavesItExactWhenFull) {
    AudioMixer mixer;
    const std::vector<int16_t> samples(64, 20000);
    AudioBuffer* b = mixer.CreateBuffer(LinearPcmFormat(1, kMixerRate, 16), 128);
    ASSERT_NE(b, nullptr);
    b->Write(0, samples.data(), 128);
    b->Play(true);
    struct Case {
        uint32_t line;
        int16_t expected;
    } cases[] = {{65535, 20000}, {32767, 9999}, {0, 0}, {70000, 20000}};  // above the range: full
    const std::shared_ptr<MixerLineControl> line = WaveLineOf(mixer);
    EXPECT_EQ(line->Maximum(), 65535u);
    EXPECT_EQ(line->Value(), 65535u);  // full to begin with
    for (const Case& c : cases) {
        line->SetValue(c.line);
        std::vector<int16_t> out(8);
        mixer.Mix(out.data(), 4);
        EXPECT_NEAR(out[0], c.expected, 1) << c.line;
        EXPECT_EQ(out[0], out[1]) << c.line;
    }
    mixer.Release(b);
}

TEST(MixerLines, TheWaveLineLeavesTheCdLineAlone) {
    AudioMixer mixer;
    mixer.SetDriven(true);
    AudioStream* cd = mixer.CreateStream(AudioLine::kCompactDisc, 64);
    ASSERT_NE(cd, nullptr);
    const std::vector<float> frames(2 * 16, 0.5f);
    cd->Write(frames.data(), 16);
    WaveLineOf(mixer)->SetValue(0);  // every voice silent
    const std::shared_ptr<MixerLineControl> cd_line = CdLineOf(mixer);
    EXPECT_EQ(cd_line->Value(), 65535u);
    std::vector<int16_t> out(8);
    mixer.Mix(out.data(), 4);
    EXPECT_GT(out[0], 16000);  // the CD plays on at its own line's gain
    cd_line->SetValue(0);
    EXPECT_EQ(mixer.CdLineVolume(), 0u);
    mixer.Mix(out.data(), 4);
    EXPECT_EQ(out[0], 0);
    mixer.ReleaseStream(cd);
}

TEST(MixerLines, ListenersHearOfEveryChange) {
    InitWindowSystem();
    std::vector<uintptr_t> heard;
    const WindowHandle window = CreateWindowObject([&](WindowHandle, uint32_t msg, uintptr_t wparam, intptr_t) {
        if (msg == kMsgMixerControlChange) heard.push_back(wparam);
        return intptr_t{0};
    });
    AudioMixer mixer;
    RegisterMixerLine(kMixerLineWave, WaveLineOf(mixer));
    EXPECT_NE(FindMixerLine(kMixerLineWave), nullptr);
    EXPECT_EQ(FindMixerLine(kMixerLineCompactDisc), nullptr);
    const uint32_t listener = AddMixerListener(window);
    FindMixerLine(kMixerLineWave)->SetValue(100);
    PumpMessagesUntil([&] { return !heard.empty(); }, 2000);
    EXPECT_EQ(heard, (std::vector<uintptr_t>{kMixerLineWave}));
    // The CD line tells them too, whoever turns it (the CD player's fades among them).
    mixer.SetCdLineVolume(1234);
    PumpMessagesUntil([&] { return heard.size() == 2; }, 2000);
    EXPECT_EQ(heard.back(), kMixerLineCompactDisc);
    mixer.SetCdLineVolume(1234);  // no change, no notice
    PumpMessagesUntil([] { return false; }, 20);
    EXPECT_EQ(heard.size(), 2u);
    RemoveMixerListener(listener);
    FindMixerLine(kMixerLineWave)->SetValue(200);
    PumpMessagesUntil([] { return false; }, 20);
    EXPECT_EQ(heard.size(), 2u);
    UnregisterMixerLine(kMixerLineWave);
    EXPECT_EQ(FindMixerLine(kMixerLineWave), nullptr);
    DestroyWindowObject(window);
    ShutdownWindowSystem();
}

}  // namespace
}  // namespace mirt::platform
