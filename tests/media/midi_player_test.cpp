// The MIDI player over the real synthesiser and mixer: a note sounds at its pitch, the
// song is played again each time its end is posted, MIDIStop ends it, a late notice
// restarts nothing, an empty song plays once, and without a sound font nothing plays.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "media/midi_player.h"
#include "platform/audio_mixer.h"
#include "platform/audio_stream.h"
#include "platform/files.h"
#include "platform/window.h"
#include "smf_builder.h"
#include "tone_power.h"
#include "support/temp_game.h"

namespace mirt {
namespace {

// Runs a MidiPlayer against a mixer that the test itself drives, with a window whose procedure
// answers each successful end notice by calling Replay. The test thread does three things in turn:
// it mixes sound, which moves the song on, it pumps messages, which delivers the notices, and it
// looks at the player's state. Time in the song therefore passes only as samples are mixed, while
// notices wait in the queue until they are served. Device ids tie a notice to the play it belongs
// to.
constexpr double kRate = platform::kMixerRate;


class MidiPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_dir_ = platform::CurrentDirectory();
        ASSERT_TRUE(platform::SetCurrentDirectory(game_.path().string()));
        platform::InitWindowSystem();
        mixer_.SetDriven(true);
        player_ = std::make_unique<MidiPlayer>(mixer_);
        // The notice's lparam carries the device id of the play that ended. Replay is called for
        // stale notices too, so turning those away is left to the player.
        window_ = platform::CreateWindowObject([this](platform::WindowHandle w, uint32_t msg, uintptr_t wparam,
                                                      intptr_t lparam) -> intptr_t {
            if (msg == kMsgMciNotify && wparam == kMciNotifySuccessful) {
                notices_.push_back(static_cast<int32_t>(lparam));
                player_->Replay(w);
            }
            return 0;
        });
    }
    void TearDown() override {
        // The player goes first, while the window system and the mixer it uses still exist. The
        // directory is restored before game_, a member, is destroyed.
        player_.reset();
        platform::ShutdownWindowSystem();
        platform::SetCurrentDirectory(previous_dir_);
    }

    // Mixes `ms` of the song, each step once the player's thread has rendered it (it
    // keeps about half a second ahead).
    std::vector<int16_t> MixHeard(double ms) {
        std::vector<int16_t> out(2 * static_cast<size_t>(ms * kRate / 1000));
        for (size_t at = 0; at < out.size(); at += 2 * 2048) {
            const size_t frames = std::min<size_t>(2048, (out.size() - at) / 2);
            // Gives up after 2000 sleeps of 1 ms and mixes what there is, so a stalled player
            // shows up as a failed check and not as a hang.
            for (int i = 0; i < 2000 && mixer_.QueuedOnLine(platform::AudioLine::kMidi) < frames; ++i)
                platform::SleepMs(1);
            mixer_.Mix(out.data() + at, frames);
        }
        return out;
    }
    // Mixes `ms` of output as it is now.
    std::vector<int16_t> MixNow(double ms) {
        std::vector<int16_t> out(2 * static_cast<size_t>(ms * kRate / 1000));
        mixer_.Mix(out.data(), out.size() / 2);
        return out;
    }
    // Serves the window's messages until `count` notices came, at most `ms`.
    bool ServeUntilNotices(size_t count, uint32_t ms = 5000) {
        // The count is the total since the test began, not the number of new notices.
        return platform::PumpMessagesUntil([&] { return notices_.size() >= count; }, ms);
    }

    test::TempGame game_;
    platform::AudioMixer mixer_;
    std::unique_ptr<MidiPlayer> player_;
    platform::WindowHandle window_ = platform::kNoWindow;
    std::vector<int32_t> notices_;

private:
    std::string previous_dir_;
};

TEST_F(MidiPlayerTest, ANoteSoundsAtItsPitchAndTheSongPlaysAgainAtEachEndUntilStopped) {
    game_.Write("tune.mid", test::OneNoteSong(69, 250, 400, 80));  // A4, a square lead
    ASSERT_TRUE(player_->Play(window_, "TUNE.MID"));
    const int32_t first = player_->device_id();
    EXPECT_GT(first, 0);
    // The 200 ms heard first lie within the 250 ms note, and the next 200 ms reach the song's end
    // at 400 ms. Serving the notice starts the song again under the next id: pass 0 is told of
    // `first` and leaves the player at first + 1.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        const std::vector<int16_t> note = MixHeard(200);
        EXPECT_GT(test::TonePower(note, 0, note.size() / 2, 2, 440.0), 20.0 * test::TonePower(note, 0, note.size() / 2, 2, 620.0));
        MixHeard(200);
        ASSERT_TRUE(ServeUntilNotices(static_cast<size_t>(pass + 1)));
        EXPECT_EQ(notices_.back(), first + pass);
        EXPECT_EQ(player_->device_id(), first + pass + 1);
    }
    // Stop also succeeds on a player that has played nothing.
    EXPECT_TRUE(MidiPlayer(mixer_).Stop());
    player_->Stop();
    EXPECT_EQ(player_->device_id(), -1);
    EXPECT_FALSE(player_->file_name().has_value());
    const std::vector<int16_t> after = MixNow(500);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t v) { return v == 0; }));
    // Three notices have come, so a fourth could only belong to the play that was stopped.
    EXPECT_FALSE(ServeUntilNotices(4, 300));
}

TEST_F(MidiPlayerTest, ALateNoticeAfterStopAndANewPlayRestartsNothing) {
    game_.Write("short.mid", test::OneNoteSong(60, 100, 150));
    game_.Write("long.mid", test::OneNoteSong(72, 5000, 6000));
    ASSERT_TRUE(player_->Play(window_, "short.mid"));
    MixHeard(150);  // heard to the end: its notice is posted, not yet served
    // Only waits and pumps nothing, so the notice is still queued when Stop and the new Play run.
    for (int i = 0; i < 5000 && !player_->end_posted(); ++i) platform::SleepMs(1);
    ASSERT_TRUE(player_->end_posted());
    player_->Stop();
    ASSERT_TRUE(player_->Play(window_, "long.mid"));
    const int32_t id = player_->device_id();
    ASSERT_TRUE(ServeUntilNotices(1));
    // The late notice names the short song, one id before the long one, whose id and file name
    // must stay as they were.
    EXPECT_EQ(notices_[0], id - 1);
    EXPECT_EQ(player_->device_id(), id);
    EXPECT_EQ(player_->file_name(), std::optional<std::string>("long.mid"));
}

TEST_F(MidiPlayerTest, AnEmptySongPlaysOnceAndPostsNothing) {
    game_.Write("empty.mid", test::File({test::Header(0, 1, 480), test::Track({test::EndOfTrack(0)})}));
    ASSERT_TRUE(player_->Play(window_, "empty.mid"));
    MixNow(100);
    EXPECT_FALSE(ServeUntilNotices(1, 300));
    // The id is still that of the first play, so the song was not started again.
    EXPECT_EQ(player_->device_id(), 1);
}

TEST_F(MidiPlayerTest, MissingOrBrokenFilesAndAMissingFontPlayNothing) {
    // The explicit length keeps the zero bytes, where a plain C string would end after "MThd".
    game_.Write("broken.mid", std::string("MThd\0\0\0\6", 8));
    EXPECT_FALSE(player_->Play(window_, "none.mid"));
    EXPECT_FALSE(player_->Play(window_, "broken.mid"));
    EXPECT_EQ(player_->device_id(), -1);

    game_.Write("tune.mid", test::OneNoteSong(69, 100, 200));
    const char* saved = std::getenv("XDG_DATA_DIRS");
    // Copied because setenv may invalidate the pointer from getenv; afterwards `saved` only tells
    // whether the variable was set.
    const std::string kept = saved != nullptr ? saved : "";
    setenv("XDG_DATA_DIRS", game_.path().string().c_str(), 1);
    testing::internal::CaptureStderr();
    {
        MidiPlayer without_font(mixer_);
        EXPECT_FALSE(without_font.Play(window_, "tune.mid"));
        EXPECT_FALSE(without_font.Play(window_, "tune.mid"));
        EXPECT_EQ(without_font.device_id(), -1);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    if (saved != nullptr) {
        setenv("XDG_DATA_DIRS", kept.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_DIRS");
    }
    EXPECT_NE(err.find("fluid-soundfont-gm"), std::string::npos) << err;
    // Two failed plays on one player give a single line of complaint.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
}  // namespace mirt
