// The CD commands run from scripts against a CD player whose device records what it is
// asked and whose clock the test moves.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cd_fixture.h"
#include "media/cd_player.h"
#include "script/commands/media_commands.h"
#include "script/key_wait_fixture.h"
#include "script/script_frame.h"

namespace mirt {
namespace {

// Plays every track for a minute.
class RecordingDevice : public CdAudioDevice {
public:
    bool PlayTrack(int32_t track, uint32_t* length_ms) override {
        last_track = track;
        *length_ms = 60000;
        return true;
    }
    bool StopDevice() override {
        ++stops;
        return true;
    }
    bool Pump() override { return false; }
    void Detach() override {}
    std::atomic<int32_t> last_track{0};
    std::atomic<int> stops{0};
};

class CdCommandsTest : public test::KeyWaitFixture {
protected:
    void SetUp() override {
        KeyWaitFixture::SetUp();
        auto device = std::make_unique<RecordingDevice>();
        device_ = device.get();
        player_ = std::make_unique<CdPlayer>(std::move(device), mixer_, &timing_);
        player_->Start();
        SetTheCdPlayer(player_.get());
    }
    void TearDown() override {
        SetTheCdPlayer(nullptr);
        player_->Shutdown();
        player_.reset();
        KeyWaitFixture::TearDown();
    }

    platform::AudioMixer mixer_;
    test::ManualCdTiming timing_{mixer_};
    RecordingDevice* device_ = nullptr;
    std::unique_ptr<CdPlayer> player_;
};

TEST_F(CdCommandsTest, TrackRepeatModeAndSilenceReachThePlayer) {
    RunStart(
        "CD(3, 1)\n"
        "GlobalFlag[0] = CDSilentGet()\n"
        "CDSilentSet(5)\n"
        "GlobalFlag[1] = CDSilentGet()\n"
        "CDSilentSet(0)\n"
        "CDPlayMode(2)\n"
        "CDPlayTime(1, 2, 3)\n"
        "CD(4)\n");
    ASSERT_TRUE(timing_.WaitUntilWaiting());
    EXPECT_EQ(config->global_flag[0], 0);
    EXPECT_EQ(config->global_flag[1], 1);
    EXPECT_FALSE(player_->silent());
    // Repeat mode 2 is no repeat: the stored flag and the player's mode are 0.
    EXPECT_EQ(engine->cd_repeat, 0);
    EXPECT_EQ(player_->GetPlayMode(), 0);
    EXPECT_EQ(engine->cd_track, 4);
    EXPECT_EQ(player_->requested_track(), 4);
    EXPECT_EQ(device_->last_track, 4);
}

TEST_F(CdCommandsTest, TrackZeroWhileSkippingForgetsTheLengthOtherwiseOnlyStops) {
    for (const bool skipping : {false, true}) {
        SCOPED_TRACE(skipping);
        player_->Play(2, 0);
        ASSERT_TRUE(timing_.WaitUntilWaiting());
        ASSERT_EQ(player_->track_length(), 60000u);
        config->skip_mode = skipping ? 1 : 0;
        RunStart("ScriptSkipMode(1)\nCD(0)\n");
        ASSERT_TRUE(timing_.WaitUntilWaiting());
        EXPECT_EQ(player_->requested_track(), 0);
        EXPECT_EQ(engine->cd_track, 0);
        // The thread forgets the length when it stops; StopAndClear did so before asking.
        EXPECT_EQ(player_->track_length(), 0u);
    }
    // A play while skipping clears the length first, then plays.
    config->skip_mode = 1;
    RunStart("ScriptSkipMode(1)\nCD(5, 1)\n");
    EXPECT_EQ(player_->requested_track(), 5);
    EXPECT_EQ(player_->GetPlayMode(), 1);
    config->skip_mode = 0;
}

TEST_F(CdCommandsTest, CdWaitWaitsForTheRestOfTheTimeUntilAClick) {
    player_->Play(2, 0);
    ASSERT_TRUE(timing_.WaitUntilWaiting());
    timing_.Advance(600);
    // The track has played 600 ms: a wait for 500 returns at once, without a hook.
    RunStart("CDWait(500)\nCDWait(0)\nCDWait(-3)\n");
    EXPECT_FALSE(HookInstalled());

    // A wait for far longer ends with a click anywhere in the window.
    std::thread player([this] { WhenWaiting([this] { Click(63, 47); }); });
    test::Watchdog watchdog(*config);
    RunStart("CDWait(600000)\n");
    player.join();
    EXPECT_FALSE(watchdog.Stop());
    EXPECT_FALSE(HookInstalled());
}

TEST_F(CdCommandsTest, AfterALoadTheRestoredTrackPlaysAgainOrTheCdStops) {
    engine->cd_track = 7;
    engine->cd_repeat = 1;
    ReplayCdAfterLoad(*engine);
    EXPECT_EQ(player_->requested_track(), 7);
    EXPECT_EQ(player_->GetPlayMode(), 1);
    engine->cd_track = 0;
    ReplayCdAfterLoad(*engine);
    EXPECT_EQ(player_->requested_track(), 0);
}

}  // namespace
}  // namespace mirt
