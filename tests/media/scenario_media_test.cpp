// The real program plays a CD track, a MIDI file and a movie, headless: the script keeps
// what the commands gave in GlobalFlag, SDL's dummy video driver saves every presented
// frame and the disk audio driver writes what was mixed. Each part is found in the
// output by its pitch, the movie's colours in the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/images/bmp_decoder.h"
#include "graphics/images/decoded_image.h"
#include "movie_fixture.h"
#include "shell/byte_io.h"
#include "smf_builder.h"
#include "tone_power.h"
#include "support/stored_globals.h"
#include "support/game_images.h"
#include "support/scenario.h"
#include "support/sound_files.h"

namespace mirt {
namespace {

const char kScript[] =
    "CD(2)\n"
    "Wait(1200)\n"
    "GlobalFlag[0] = CDSilentGet()\n"
    "CD(0)\n"
    "MIDIPlay(\"tune.mid\")\n"
    "Wait(1200)\n"
    "MIDIStop()\n"
    "GlobalFlag[1] = MovieVolumeGet()\n"
    "GlobalFlag[2] = MovieVolumeSet(900)\n"
    "MoviePlay(\"movie.mpg\")\n"
    "GlobalFlag[3] = MovieVolumeGet()\n"
    "ScriptExit(1)\n";


// The first frame (in 100 ms windows) from which the pitch dominates the other two.
std::optional<size_t> FirstWindowOf(const std::vector<int16_t>& out, double hz, double other1, double other2) {
    const size_t window = 4410;
    for (size_t at = 0; 2 * (at + window) <= out.size(); at += window) {
        const double p = test::TonePower(out, at, window, 2, hz);
        if (p > 1e9 && p > 20.0 * test::TonePower(out, at, window, 2, other1) && p > 20.0 * test::TonePower(out, at, window, 2, other2))
            return at;
    }
    return std::nullopt;
}

TEST(ScenarioMedia, TheProgramPlaysATrackATuneAndAMovie) {
    test::TempGame game;
    game.Write("system.mtg", test::SystemImageMtg());
    game.Write("start.mts", std::string(kScript));
    game.Write("cd/track02.wav", test::WaveFile(44100, 2, test::Tone(44100, 2, 330.0, 44100 * 3, 9000.0)));
    game.Write("tune.mid", test::OneNoteSong(81, 900, 1000, 80));  // A5, 880 Hz
    ASSERT_TRUE(test::RunFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=25:d=1", "-f", "lavfi", "-i",
                                 "color=c=blue:s=64x48:r=25:d=1", "-f", "lavfi", "-i",
                                 "sine=frequency=550:sample_rate=44100:duration=2", "-filter_complex",
                                 "[0][1]concat=n=2:v=1:a=0[v]", "-map", "[v]", "-map", "2", "-c:v", "mpeg1video",
                                 "-q:v", "2", "-c:a", "mp2", (game.path() / "movie.mpg").string()}));
    const std::string output = (game.path() / "out.raw").string();

    test::ScenarioOptions options;
    options.env = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + output, "SDL_VIDEO_DUMMY_SAVE_FRAMES=1"};
    options.time_limit = std::chrono::milliseconds(40000);
    const test::ScenarioResult result = test::RunMirt(game.path(), options);
    ASSERT_FALSE(result.timed_out) << result.stderr_text;
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;

    const std::optional<std::vector<uint8_t>> system = game.Read("System.dat");
    ASSERT_TRUE(system.has_value());
    const test::StoredGlobals globals(*system);
    auto flag = [&](int i) { return globals.Flag(i); };
    EXPECT_EQ(flag(0), 0);
    EXPECT_EQ(flag(1), 1000);
    EXPECT_EQ(flag(2), 900);
    EXPECT_EQ(flag(3), 900);

    // The sound: the track, then the tune, then the movie's tone, in that order.
    const std::optional<std::vector<uint8_t>> raw = test::ReadFileBytes(output);
    ASSERT_TRUE(raw.has_value());
    const std::vector<int16_t> out = test::SamplesOf(*raw);
    const auto track = FirstWindowOf(out, 330.0, 880.0, 550.0);
    const auto tune = FirstWindowOf(out, 880.0, 330.0, 550.0);
    const auto movie = FirstWindowOf(out, 550.0, 330.0, 880.0);
    ASSERT_TRUE(track && tune && movie);
    EXPECT_LT(*track, *tune);
    EXPECT_LT(*tune, *movie);

    // The pictures: the movie's red, then its blue, over the whole 640 x 480 window.
    std::vector<std::filesystem::path> frames;
    for (const auto& entry : std::filesystem::directory_iterator(game.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("SDL_window", 0) == 0 && entry.path().extension() == ".bmp") frames.push_back(entry.path());
    }
    std::sort(frames.begin(), frames.end());
    int red_at = -1;
    int blue_at = -1;
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto bytes = test::ReadFileBytes(frames[i]);
        DecodedImage image;
        if (!bytes || !DecodeBmp(bytes->data(), bytes->size(), image) || image.width != 640 || image.height != 480)
            continue;
        auto near = [&](uint32_t colour) {
            for (const int32_t row : {0, 240, 479}) {
                for (const int32_t x : {0, 320, 639}) {
                    const uint32_t p = image.BottomUpRow(row)[x] & 0xFFFFFF;
                    for (int shift = 0; shift < 24; shift += 8)
                        if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) >
                            40)
                            return false;
                }
            }
            return true;
        };
        if (red_at < 0 && near(test::kRed)) red_at = static_cast<int>(i);
        if (red_at >= 0 && blue_at < 0 && near(test::kBlue)) blue_at = static_cast<int>(i);
    }
    EXPECT_GE(red_at, 0) << frames.size() << " frames";
    EXPECT_GT(blue_at, red_at);
}

}  // namespace
}  // namespace mirt
