// The CD player: track files found and played through the mixer's CD line, repeats at the
// track length, fades before stops, silence, retries of tracks that cannot be played and
// the end of the program during a fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "cd_fixture.h"
#include "media/cd_track.h"
#include "platform/cd_audio.h"
#include "sound/ogg_vorbis.h"
#include "support/media_tools.h"
#include "support/sound_files.h"

namespace mirt {
namespace {

using test::CdPlayerFixture;

// Runs CdPlayer on its own thread and judges it by the mixer's output, the levels recorded during
// fades and the count of play attempts. Most tests write a track file, post a request and then
// call WaitUntilWaiting, because a check made earlier would race with the player's thread. Time
// passes only when a test advances the manual clock or a fade step sleeps; mixing sound does not
// move it. The last two tests need no thread: they check the choice of a drive and the opening of
// broken track bytes.
constexpr uint32_t kRate = 44100;

// The samples of a sweep, so that a match holds at one offset only.
std::vector<int16_t> Sweep(uint16_t channels, uint32_t frames) {
    std::vector<int16_t> out;
    double phase = 0.0;
    for (uint32_t i = 0; i < frames; ++i) {
        // Adding up the phase keeps the wave unbroken while its pitch climbs from 200 Hz towards
        // 2000 Hz; halfway through it is 200 + 900 = 1100 Hz.
        phase += 2.0 * M_PI * (200.0 + 1800.0 * i / frames) / kRate;
        const auto v = static_cast<int16_t>(std::lround(9000.0 * std::sin(phase)));
        // The second channel is inverted at half level, so swapped or blended channels cannot
        // match: 9000 on the left goes with -4500 on the right.
        for (uint16_t c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(c == 0 ? v : -v / 2));
    }
    return out;
}

// A track file of the format holding the samples; FLAC is made by ffmpeg from a WAVE file.
void WriteTrack(const test::TempGame& game, const std::string& name, uint16_t channels,
                const std::vector<int16_t>& samples) {
    // The lower-case copy only picks the format; the file keeps the given spelling. A name that
    // ends in neither .wav nor .ogg gets FLAC data, even track06.mp3.
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower.ends_with(".wav")) {
        game.Write(name, test::WaveFile(kRate, channels, samples));
    } else if (lower.ends_with(".ogg")) {
        game.Write(name, test::OggFile(kRate, channels, samples));
    } else {
        const auto wave = game.Write("source.wav", test::WaveFile(kRate, channels, samples));
        const auto target = game.path() / name;
        // ffmpeg does not create missing folders for its output.
        std::filesystem::create_directories(target.parent_path());
        // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test
        // runs on.
        ASSERT_TRUE(test::RunFfmpeg({"-i", wave.string(), "-c:a", "flac", "-f", "flac", target.string()}));
        // The source must not stay behind in the folder that the player searches.
        std::filesystem::remove(wave);
    }
}

// The reference a file decodes to, as 16-bit stereo: the samples themselves, or for Ogg
// what the Vorbis decoder gives.
std::vector<int16_t> Reference(const test::TempGame& game, const std::string& name, uint16_t channels,
                               const std::vector<int16_t>& samples) {
    std::vector<int16_t> source = samples;
    // Vorbis is lossy, so the samples that went in are no reference for it; WAVE and FLAC give
    // them back unchanged.
    if (name.ends_with(".ogg")) {
        const auto bytes = game.Read(name);
        PcmFormat format;
        std::vector<uint8_t> pcm;
        EXPECT_TRUE(OggStream::LoadAllPcm(bytes->data(), bytes->size(), &format, &pcm));
        source = test::SamplesOf(pcm);
    }
    // The mixer's output is interleaved stereo, so each mono sample is doubled: a, b becomes a, a,
    // b, b.
    if (channels == 2) return source;
    std::vector<int16_t> stereo;
    for (const int16_t v : source) {
        stereo.push_back(v);
        stereo.push_back(v);
    }
    return stereo;
}

TEST_F(CdPlayerFixture, TrackFilesAreFoundInOrderAndPlayAsTheyDecode) {
    struct Case {
        std::vector<std::string> files;  // the first holds the sound, the others noise
        int32_t track;
        const char* chosen;  // null: no file
        uint16_t channels;
    };
    // The pairs fix the search order: a file in the cd folder wins over one beside it in the game
    // folder, even WAVE against Ogg, and within one folder Ogg or FLAC wins over WAVE. Track 0
    // finds nothing, and sound under an .mp3 name is not taken.
    const Case cases[] = {
        {{"cd/track02.wav", "track02.ogg"}, 2, "cd/track02.wav", 2},
        {{"CD/Track02.FLAC"}, 2, "CD/Track02.FLAC", 2},
        {{"track03.ogg", "track03.wav"}, 3, "track03.ogg", 2},
        {{"cd/track04.flac", "cd/track04.wav"}, 4, "cd/track04.flac", 1},
        {{"cd/Track05.Wav"}, 5, "cd/Track05.Wav", 1},
        {{"track01.wav"}, 0, nullptr, 2},
        {{"track06.mp3"}, 6, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.front());
        test::TempGame game;
        // The search starts at the current directory, so each case moves into a folder of its own
        // and sees no files of the others.
        ASSERT_TRUE(platform::SetCurrentDirectory(game.path().string()));
        const std::vector<int16_t> sound = Sweep(c.channels, kRate * 3 / 2);
        for (size_t i = 0; i < c.files.size(); ++i) {
            if (i == 0) {
                WriteTrack(game, c.files[i], c.channels, sound);
            } else {
                // The losing file holds no playable sound, so choosing it would also spoil the
                // comparison of the output.
                game.Write(c.files[i], std::string("noise"));
            }
        }
        const auto found = platform::FindCdTrackFile(c.track);
        if (c.chosen == nullptr) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(std::filesystem::path(found->path), game.path() / c.chosen);

        // Played on the CD line, the output is the file's own decode, sample for sample.
        CdPlayer player(MakeTrackFileCdDevice(mixer_), mixer_, &timing_);
        player.Start();
        player.Play(c.track, 0);
        ASSERT_TRUE(timing_.WaitUntilWaiting());
        EXPECT_EQ(player.track_length(), 1000u);  // whole seconds of 1.5 s
        // One second gives 88200 values against 132300 in the 1.5 s reference, so the comparison
        // below ends with the output.
        const std::vector<int16_t> out = PumpAndMix(kRate);
        const std::vector<int16_t> reference = Reference(game, c.chosen, c.channels, sound);
        int worst = 0;
        for (size_t i = 0; i < out.size() && i < reference.size(); ++i)
            worst = std::max(worst, std::abs(out[i] - reference[i]));
        EXPECT_LE(worst, 2);
        // Played to the length only: a second, then silence.
        const std::vector<int16_t> after = PumpAndMix(kRate / 4);
        EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t v) { return v == 0; }));
        player.Shutdown();
        // Goes back to the fixture's folder before this case's own folder goes out of scope.
        ASSERT_TRUE(platform::SetCurrentDirectory(game_.path().string()));
    }
}

TEST_F(CdPlayerFixture, RepeatModeReplaysAtTheTrackLength) {
    WriteTrack(game_, "cd/track02.wav", 2, Sweep(2, 2 * kRate));
    CdPlayer& player = MakePlayer();
    player.Play(2, 1);
    ASSERT_TRUE(timing_.WaitUntilWaiting());
    EXPECT_EQ(player.play_attempts(), 1u);
    EXPECT_EQ(player.track_length(), 2000u);
    timing_.Advance(1500);
    EXPECT_EQ(player.GetElapsed(kCdElapsedCurrent), 1500u);
    EXPECT_EQ(player.GetElapsed(kCdElapsedFirst), 1500u);
    // A selector that is neither of the two constants gives 0.
    EXPECT_EQ(player.GetElapsed(3), 0u);
    // 1500 + 500 reaches the wait's 2000 ms exactly, and a deadline that is reached counts as
    // passed.
    timing_.Advance(500);
    // The wait of 2000 ms ends: the track plays again from its start.
    ASSERT_TRUE(timing_.WaitUntilWaiting());
    EXPECT_EQ(player.play_attempts(), 2u);
    EXPECT_EQ(player.GetElapsed(kCdElapsedCurrent), 0u);
    // The replay restarts the current time only; the time since the first play runs on.
    EXPECT_EQ(player.GetElapsed(kCdElapsedFirst), 2000u);
}

TEST_F(CdPlayerFixture, StopFadesTheLineIn51StepsStopsAtZeroAndSetsTheLevelBack) {
    WriteTrack(game_, "cd/track02.wav", 2, Sweep(2, 3 * kRate));
    // A level other than the mixer's starting one shows that the fade scales from the level it
    // finds and returns to it.
    mixer_.SetCdLineVolume(40000);
    CdPlayer& player = MakePlayer();
    player.Play(2, 0);
    ASSERT_TRUE(timing_.WaitUntilWaiting());
    const std::vector<int16_t> before = PumpAndMix(kRate / 4);
    EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](int16_t v) { return v != 0; }));
    // Forgets earlier steps, so that the list holds this fade alone.
    timing_.ClearSleeps();
    player.Stop();
    ASSERT_TRUE(timing_.WaitUntilWaiting());
    const std::vector<uint32_t> levels = timing_.sleep_levels();
    ASSERT_EQ(levels.size(), 51u);
    for (size_t k = 0; k < levels.size(); ++k) {
        // The factor falls from 1000 to 0 by 20, which makes 51 steps with both ends: step 0 is
        // 40000, step 25 is 20000 and step 50 is 0.
        const int v = 1000 - 20 * static_cast<int>(k);
        EXPECT_EQ(levels[k], static_cast<uint32_t>(std::trunc(40000 * v * 0.001))) << k;
    }
    EXPECT_EQ(mixer_.CdLineVolume(), 40000u);
    // The level is already back up, so silence here means that the stop dropped the sound. Mixing
    // without feeding the line would still play anything left queued.
    const std::vector<int16_t> after = Mix(kRate / 2);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(player.requested_track(), 0);
}

TEST_F(CdPlayerFixture, TheSameTrackTwicePlaysOnceAndAnotherTrackFadesAndSwitches) {
    WriteTrack(game_, "cd/track03.wav", 2, Sweep(2, 2 * kRate));
    WriteTrack(game_, "cd/track04.wav", 2, Sweep(2, 2 * kRate));
    CdPlayer& player = MakePlayer();
    player.Play(3, 1);
    // Posted without waiting in between: a repeated request for the same track must not start it
    // again or fade it.
    player.Play(3, 1);
    ASSERT_TRUE(timing_.WaitUntilWaiting());
    EXPECT_EQ(player.play_attempts(), 1u);
    timing_.ClearSleeps();
    player.Play(4, 0);
    ASSERT_TRUE(timing_.WaitUntilWaiting());
    EXPECT_EQ(timing_.sleep_levels().size(), 51u);
    EXPECT_EQ(player.play_attempts(), 2u);
    EXPECT_EQ(player.requested_track(), 4);
    EXPECT_EQ(player.GetPlayMode(), 0);
}

TEST_F(CdPlayerFixture, SilenceStopsTheTrackAndItsEndRestartsOnlyARepeatingOne) {
    WriteTrack(game_, "cd/track02.wav", 2, Sweep(2, 2 * kRate));
    for (const int32_t repeat : {1, 0}) {
        SCOPED_TRACE(repeat);
        CdPlayer& player = MakePlayer();
        player.Play(2, repeat);
        ASSERT_TRUE(timing_.WaitUntilWaiting());
        timing_.ClearSleeps();
        player.SetSilent(true);  // wakes the thread without waiting for it
        ASSERT_TRUE(timing_.WaitUntilWaiting());
        EXPECT_TRUE(player.silent());
        EXPECT_EQ(timing_.sleep_levels().size(), 51u);
        const std::vector<int16_t> silent = Mix(kRate / 4);
        EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](int16_t v) { return v == 0; }));
        player.SetSilent(false);
        ASSERT_TRUE(timing_.WaitUntilWaiting());
        EXPECT_FALSE(player.silent());
        // A repeating track stays requested through the silence and plays a second time; one
        // without repeat is forgotten, so its request is 0 and its single attempt stays the only
        // one.
        EXPECT_EQ(player.requested_track(), repeat == 1 ? 2 : 0);
        EXPECT_EQ(player.play_attempts(), repeat == 1 ? 2u : 1u);
        // The next MakePlayer replaces this player, so its thread is ended first.
        player.Shutdown();
    }
}

TEST_F(CdPlayerFixture, MissingAndShortTracksAreLookedForEvery5000MsWithOneLinePerRequest) {
    // Lengths count in whole seconds, so this file has length 0 and is retried just like the
    // missing track 2.
    WriteTrack(game_, "cd/track03.wav", 2, Sweep(2, kRate / 2));  // half a second
    for (const int32_t track : {2, 3}) {
        SCOPED_TRACE(track);
        CdPlayer& player = MakePlayer();
        testing::internal::CaptureStderr();
        player.Play(track, 1);
        ASSERT_TRUE(timing_.WaitUntilWaiting());
        EXPECT_EQ(player.play_attempts(), 1u);
        // One millisecond short of the retry time, so the count must not move yet.
        timing_.Advance(4999);
        ASSERT_TRUE(timing_.WaitUntilWaiting());
        EXPECT_EQ(player.play_attempts(), 1u);
        for (uint32_t expected = 2; expected <= 3; ++expected) {
            // The first retry needs only the missing millisecond, 4999 + 1 = 5000; the next needs
            // a full 5000 again.
            timing_.Advance(expected == 2 ? 1 : 5000);
            ASSERT_TRUE(timing_.WaitUntilWaiting());
            EXPECT_EQ(player.play_attempts(), expected);
        }
        player.Stop();
        const std::string err = testing::internal::GetCapturedStderr();
        // Three attempts were made by now, yet the request may write one line only.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("CD track " + std::to_string(track)), std::string::npos) << err;
        player.Shutdown();
    }
}

TEST_F(CdPlayerFixture, ShutdownDuringAFadeCutsItShortAndLaterRequestsReturn) {
    WriteTrack(game_, "cd/track02.wav", 2, Sweep(2, 3 * kRate));
    CdPlayer& player = MakePlayer();
    player.Play(2, 0);
    ASSERT_TRUE(timing_.WaitUntilWaiting());
    PumpAndMix(kRate / 4);
    // The fade's fifth step holds the thread until the program's end has begun.
    platform::Event mid_fade(true, false);
    int steps = 0;
    // Set while the player's thread is idle, since the clock reads on_sleep without taking its
    // lock.
    timing_.on_sleep = [&] {
        if (++steps != 5) return;
        mid_fade.Set();
        // The time limit ends the hold if the shutdown never begins, so the test fails instead of
        // hanging.
        const auto give_up = std::chrono::steady_clock::now() + test::kCdPatience;
        while (!player.shut_down() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Stop gets a thread of its own, because this one must go on to call Shutdown while the fade
    // is held.
    std::thread stopper([&] { player.Stop(); });
    EXPECT_EQ(mid_fade.Wait(60000), platform::kWaitSignalled);
    player.Shutdown();
    stopper.join();
    // The step that saw the end was the last.
    EXPECT_EQ(timing_.sleep_levels().size(), 5u);
    // This test sets no level, so 65535 is the mixer's starting one: a fade cut short must put it
    // back too.
    EXPECT_EQ(mixer_.CdLineVolume(), 65535u);
    const std::vector<int16_t> after = Mix(kRate / 2);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t v) { return v == 0; }));
    const uint32_t attempts = player.play_attempts();
    // With the thread gone, nothing answers these requests: they must return without waiting for
    // it and start no play.
    player.Play(2, 1);
    player.Stop();
    player.SetSilent(true);
    EXPECT_EQ(player.play_attempts(), attempts);
}

// A device whose stop hangs until released: the player's thread is stuck past its bound.
class HangingDevice : public CdAudioDevice {
public:
    explicit HangingDevice(std::unique_ptr<CdAudioDevice> inner) : inner_(std::move(inner)) {}
    bool PlayTrack(int32_t track, uint32_t* length_ms) override { return inner_->PlayTrack(track, length_ms); }
    bool StopDevice() override {
        // Only the stop can hang; the other calls, Detach among them, go straight through to the
        // inner device.
        if (hang) release.Wait(platform::kWaitInfinite);
        return inner_->StopDevice();
    }
    bool Pump() override { return inner_->Pump(); }
    void Detach() override { inner_->Detach(); }
    // Atomic because the test sets it while the player's thread reads it.
    std::atomic<bool> hang{false};
    platform::Event release{true, false};

private:
    std::unique_ptr<CdAudioDevice> inner_;
};

TEST_F(CdPlayerFixture, AThreadStuckPastTheBoundLeavesTheMixSilent) {
    WriteTrack(game_, "cd/track02.wav", 2, Sweep(2, 3 * kRate));
    auto device = std::make_unique<HangingDevice>(MakeTrackFileCdDevice(mixer_));
    // The player takes ownership of the device, so this pointer is good only while the player
    // lives.
    HangingDevice* hanging = device.get();
    CdPlayer& player = MakePlayer(std::move(device));
    player.Play(2, 0);
    ASSERT_TRUE(timing_.WaitUntilWaiting());
    // Puts sound on the line first; otherwise the silence checked below would prove nothing.
    timing_.PumpOnce();
    hanging->hang = true;
    player.Shutdown();  // the thread hangs in its final stop
    // Mixed while the stop still hangs, so the silence cannot come from the inner device's
    // StopDevice.
    const std::vector<int16_t> after = Mix(kRate / 4);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t v) { return v == 0; }));
    // Lets the stuck thread leave StopDevice before the fixture destroys the player and its
    // device.
    hanging->release.Set();
}

TEST(CdPlayerDrive, VolumeNamesMatchOverTheirLengthAmongOpticalDrives) {
    platform::AudioMixer mixer;
    const std::vector<platform::Drive> drives = {
        {"/media/usb/", platform::DriveType::kRemovable, "GAMEDISC"},
        {"/media/cdrom0/", platform::DriveType::kOptical, "OTHER"},
        {"/media/cdrom1/", platform::DriveType::kOptical, "GameDisc_2"},
        {"/media/cdrom2/", platform::DriveType::kOptical, "GAMEDISC"},
    };
    struct Case {
        const char* name;
        const char* root;  // null: none
    };
    // Names are compared without regard to case, over the length of the name asked for, and the
    // first optical drive that fits wins. So "gamedisc" skips the removable drive and takes
    // GameDisc_2 on cdrom1 ahead of the exact GAMEDISC on cdrom2, while "GAMEDISC_3" fails at its
    // last character.
    for (const Case& c : {Case{"gamedisc", "/media/cdrom1/"}, Case{"GAMEDISC_2", "/media/cdrom1/"},
                          Case{"GAMEDISC_3", nullptr}, Case{"oth", "/media/cdrom0/"}, Case{"USB", nullptr}}) {
        CdPlayer player(MakeTrackFileCdDevice(mixer), mixer);
        EXPECT_EQ(player.FindDriveByVolumeName(c.name, drives), c.root != nullptr) << c.name;
        EXPECT_EQ(player.drive_root(), c.root != nullptr ? c.root : "") << c.name;
    }
    CdPlayer player(MakeTrackFileCdDevice(mixer), mixer);
    EXPECT_FALSE(player.SetDrive("/media/usb/", drives));
    // Choosing by root reaches cdrom2, which the search for "gamedisc" passes over; the removable
    // drive is refused this way too.
    EXPECT_TRUE(player.SetDrive("/media/cdrom2/", drives));
    EXPECT_EQ(player.drive_root(), "/media/cdrom2/");
}

TEST(CdTrackBytes, BrokenFilesOpenNoTrack) {
    // The tag is that of a WAVE file, but the data breaks off inside the four-byte size that
    // follows it.
    const std::vector<uint8_t> junk = {'R', 'I', 'F', 'F', 1, 2, 3};
    for (const auto format : {platform::CdTrackFormat::kWave, platform::CdTrackFormat::kOggVorbis,
                              platform::CdTrackFormat::kFlac}) {
        EXPECT_EQ(OpenCdTrackBytes(format, junk), nullptr);
        // Empty data must give null as well, whatever the format.
        EXPECT_EQ(OpenCdTrackBytes(format, {}), nullptr);
    }
}

}  // namespace
}  // namespace mirt
