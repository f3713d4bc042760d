// The real program on a folder of WAVE and Ogg files, with SDL's disk audio driver: the
// script keeps what SoundPlayCheck and TimerGet gave in GlobalFlag, and each sound is
// found in the written output, by correlation with its own decode, at its level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/byte_io.h"
#include "sound/ogg_vorbis.h"
#include "support/stored_globals.h"
#include "support/sound_files.h"
#include "support/game_images.h"
#include "support/scenario.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

constexpr uint32_t kRate = 44100;

const char kScript[] =
    "SoundLoad(1, \"tone.wav\")\n"
    "SoundPlay(1)\n"
    "GlobalFlag[0] = SoundPlayCheck(1)\n"
    "Wait(900)\n"
    "GlobalFlag[1] = SoundPlayCheck(1)\n"
    "SoundLoadStream(2, \"music.ogg\")\n"
    "SoundVolume(2, 900)\n"
    "SoundPlayLoop(2)\n"
    "GlobalFlag[2] = SoundPlayCheck(2)\n"
    "TimerStart(0)\n"
    "Wait(1200)\n"
    "GlobalFlag[3] = TimerGet(0)\n"
    "GlobalFlag[4] = SoundPlayCheck(2)\n"
    "SoundStop(2, 0)\n"
    "GlobalFlag[5] = SoundPlayCheck(2)\n"
    "GlobalFlag[6] = SoundPlayCheck(3)\n"
    "ScriptExit(1)\n";

// The left channel of interleaved stereo, as floats.
std::vector<float> Left(const std::vector<int16_t>& stereo) {
    std::vector<float> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i];
    return out;
}

// A rising sweep: unlike a steady tone it matches the output at one offset only.
std::vector<int16_t> Sweep(uint16_t channels, uint32_t frames, double from_hz, double to_hz) {
    std::vector<int16_t> out;
    double phase = 0.0;
    for (uint32_t i = 0; i < frames; ++i) {
        phase += 2.0 * M_PI * (from_hz + (to_hz - from_hz) * i / frames) / kRate;
        const auto v = static_cast<int16_t>(std::lround(12000.0 * std::sin(phase)));
        for (uint16_t c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

struct Found {
    size_t offset = 0;
    double correlation = 0.0;  // normalised, 1 for the same shape
    double level = 0.0;        // the gain the sound was mixed at
};

// Where the reference lies in the output: the offset of the best normalised correlation
// over its first `span` samples.
Found FindIn(const std::vector<float>& output, const std::vector<float>& reference, size_t span) {
    Found best;
    span = std::min(span, reference.size());
    double ref_energy = 0.0;
    for (size_t i = 0; i < span; ++i) ref_energy += reference[i] * reference[i];
    for (size_t at = 0; at + span <= output.size(); ++at) {
        double dot = 0.0;
        double energy = 0.0;
        for (size_t i = 0; i < span; ++i) {
            dot += output[at + i] * reference[i];
            energy += output[at + i] * output[at + i];
        }
        if (energy <= 0.0) continue;
        const double c = dot / std::sqrt(energy * ref_energy);
        if (c > best.correlation) best = Found{at, c, dot / ref_energy};
    }
    return best;
}

TEST(ScenarioSound, TheProgramPlaysWaveAndOggFilesIntoTheDiskOutput) {
    test::TempGame game;
    const std::vector<int16_t> tone = Sweep(1, kRate / 2, 300.0, 3000.0);
    const std::vector<int16_t> music = Sweep(2, kRate * 3, 200.0, 1200.0);
    game.Write("tone.wav", test::WaveFile(kRate, 1, tone));
    const std::vector<uint8_t> ogg = test::OggFile(kRate, 2, music);
    game.Write("music.ogg", ogg);
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("start.mts", std::string(kScript));
    const std::string output = (game.path() / "out.raw").string();

    test::ScenarioOptions options;
    options.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output};
    const test::ScenarioResult result = test::RunMirt(game.path(), options);
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;

    const std::optional<std::vector<uint8_t>> system = game.Read("System.dat");
    ASSERT_TRUE(system.has_value());
    const test::StoredGlobals globals(*system);
    auto flag = [&](int i) { return globals.Flag(i); };
    EXPECT_EQ(flag(0), 1);  // playing once
    EXPECT_EQ(flag(1), 0);  // over after half a second
    EXPECT_EQ(flag(2), 4);  // a looped stream
    EXPECT_GE(flag(3), 1200);
    EXPECT_LT(flag(3), 5000);
    EXPECT_EQ(flag(4), 4);
    EXPECT_EQ(flag(5), 0);
    EXPECT_EQ(flag(6), 0);  // no such voice

    const std::optional<std::vector<uint8_t>> raw = test::ReadFileBytes(output);
    ASSERT_TRUE(raw.has_value());
    const std::vector<float> out = Left(test::SamplesOf(*raw));
    ASSERT_GT(out.size(), static_cast<size_t>(kRate * 2));

    // The WAVE tone at full volume: its own samples, unchanged.
    std::vector<float> tone_ref(tone.begin(), tone.end());
    const Found wave = FindIn(out, tone_ref, 4000);
    EXPECT_GT(wave.correlation, 0.999);
    EXPECT_NEAR(wave.level, 1.0, 0.01);

    // The Ogg music at volume 900: -10 dB, after the tone.
    PcmFormat format;
    std::vector<uint8_t> pcm;
    ASSERT_TRUE(OggStream::LoadAllPcm(ogg.data(), ogg.size(), &format, &pcm));
    const std::vector<float> music_ref = Left(test::SamplesOf(pcm));
    const Found stream = FindIn(out, music_ref, 4000);
    EXPECT_GT(stream.correlation, 0.999);
    EXPECT_NEAR(stream.level, std::pow(10.0, -0.5), 0.01);
    EXPECT_GT(stream.offset, wave.offset + tone.size());
}

TEST(ScenarioSound, WithoutAnOutputTheGameRunsSilentAfterTheBox) {
    test::TempGame game;
    game.Write("tone.wav", test::WaveFile(kRate, 1, Sweep(1, kRate / 4, 300.0, 3000.0)));
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("start.mts", std::string("SoundPlay(1, \"tone.wav\")\nGlobalFlag[0] = SoundPlayCheck(1) + 7\nScriptExit(1)\n"));
    test::ScenarioOptions options;
    options.env = {"SDL_AUDIODRIVER=no-such-driver"};
    const test::ScenarioResult result = test::RunMirt(game.path(), options);
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    EXPECT_NE(result.stderr_text.find("\xE7\xA2\xBA\xE8\xAA\x8D: DirectSound"), std::string::npos)  // 確認
        << result.stderr_text;
    const std::optional<std::vector<uint8_t>> system = game.Read("System.dat");
    ASSERT_TRUE(system.has_value());
    EXPECT_EQ(test::StoredGlobals(*system).Flag(0), 7);  // the game ran; its voice reports nothing
}

}  // namespace
}  // namespace mirt
