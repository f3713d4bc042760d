// The history viewer plays a page's voice again when the page is clicked: through the
// engine's sound manager and the mixer, the first voice of a page that had several, an
// earlier replay faded out over 100 ms first, the game's voices faded unless
// DefaultKeyinSoundStop is off, on the voice number HistorySoundNumberSet fixes, and no
// replay left over once the viewer closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "graphics/window/region_sounds.h"
#include "platform/clock.h"
#include "script/history_viewer_fixture.h"
#include "script/system_area.h"
#include "sound/region_sound_player.h"
#include "sound/sound_lock.h"
#include "sound/sound_system.h"
#include "sound/sound_timer_thread.h"
#include "support/sound_files.h"

namespace mirt::test {
namespace {

constexpr int kPageX = 100;  // a point of the text window's rectangle
constexpr int kPageY = 60;

class HistoryReplay : public HistoryViewerFixture {
protected:
    void SetUp() override {
        HistoryViewerFixture::SetUp();
        SetSoundModeForTesting(kSoundModeMixer, true);
        timer_ = std::make_unique<SoundTimerThread>(true);
        for (const char* name : {"a.wav", "b.wav", "c.wav", "game.wav"})
            game_.Write(name, WaveFile(44100, 1, Tone(44100, 1, 440, 44100 * 3)));
        RecordPage("P0");
        engine->pending_voice_names = std::string("a.wav\tb.wav");  // two voices on one page
        RecordPage("V1");
        engine->pending_voice_names = std::string("c.wav");
        RecordPage("V2");
    }
    void TearDown() override {
        engine->sound.DeleteAll();
        timer_.reset();
        SetSoundModeForTesting(kSoundModePlaySound, false);
        HistoryViewerFixture::TearDown();
    }

public:
    // The replay starts while the viewer handles the click; the next input must wait
    // until the viewer waits again.
    bool ReplayingThenWaiting(int32_t number, const std::string& file) {
        return WaitUntil([&] { return PlayingFile(number) == file; }) && WaitUntil([&] { return HookInstalled(); });
    }
    // The file of the playing voice with the number, or "" when none plays.
    std::string PlayingFile(int32_t number) {
        std::lock_guard<platform::RecursiveLock> guard(SoundLock());
        for (SoundVoice* v = engine->sound.first(); v != nullptr; v = v->next)
            if (v->number == number && v->GetStatus() == kVoicePlaying) return v->file_name.value_or("");
        return "";
    }
    int VoicesWithNumber(int32_t number) {
        std::lock_guard<platform::RecursiveLock> guard(SoundLock());
        int count = 0;
        for (SoundVoice* v = engine->sound.first(); v != nullptr; v = v->next) count += v->number == number ? 1 : 0;
        return count;
    }

private:
    std::unique_ptr<SoundTimerThread> timer_;
};

TEST_F(HistoryReplay, AClickReplaysThePagesFirstVoiceAndASecondFadesTheFirstOut) {
    uint32_t faded_in_ms = 0;
    std::vector<int16_t> mixed;
    Play([&] {
        ASSERT_TRUE(Showing("V2"));
        Click(kPageX, kPageY);
        ASSERT_TRUE(ReplayingThenWaiting(1, "c.wav"));  // the last voice's number + 1
        {
            mixed.assign(2 * 441, 0);
            SoundMixer().Mix(mixed.data(), 441);
        }
        Key(kKeyLeft);
        ASSERT_TRUE(Showing("V1"));
        const uint32_t start = platform::TickCount();
        Click(kPageX, kPageY);
        ASSERT_TRUE(WaitUntil([&] { return PlayingFile(1) == "a.wav"; }));
        faded_in_ms = platform::TickCount() - start;
        ASSERT_TRUE(WaitUntil([&] { return HookInstalled(); }));
        EXPECT_EQ(VoicesWithNumber(1), 1);  // the first replay is gone
        Key(kKeyLeft);
        ASSERT_TRUE(Showing("P0"));
        Click(kPageX, kPageY);  // no voice on this page: a click closes
    });
    EXPECT_TRUE(RunViewer());
    EXPECT_GE(faded_in_ms, 80u);  // the earlier replay faded over 100 ms first
    EXPECT_TRUE(std::any_of(mixed.begin(), mixed.end(), [](int16_t s) { return s != 0; }));
    EXPECT_EQ(engine->sound.first(), nullptr);  // the viewer left no voice behind
}

TEST_F(HistoryReplay, TheGamesVoicesFadeUnlessDefaultKeyinSoundStopIsOff) {
    engine->sound.SetGroupRange(0, 100, 199);
    engine->sound.SetGroupAutomodeSkip(0, 1);
    for (uint8_t keep : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(keep));
        config->keep_voices_on_click = keep;
        SoundVoice* game_voice = engine->sound.Create(100);
        game_voice->Load("game.wav");
        game_voice->Play(false);
        Play([&] {
            ASSERT_TRUE(Showing("V2"));
            Click(kPageX, kPageY);
            ASSERT_TRUE(ReplayingThenWaiting(101, "c.wav"));
            EXPECT_EQ(PlayingFile(100), keep != 0 ? "game.wav" : "");
            RightClick();
        });
        EXPECT_TRUE(RunViewer());
        engine->sound.DeleteAll();
    }
}

TEST_F(HistoryReplay, HistorySoundNumberSetFixesTheReplayVoice) {
    config->history_sound_number_set = 1;
    config->history_sound_number = 150;
    Play([&] {
        ASSERT_TRUE(Showing("V2"));
        Click(kPageX, kPageY);
        ASSERT_TRUE(ReplayingThenWaiting(150, "c.wav"));
        RightClick();
    });
    EXPECT_TRUE(RunViewer());
    EXPECT_EQ(VoicesWithNumber(150), 0);
}

TEST_F(HistoryReplay, TheRightButtonClosesWithTheDecideSoundOfTheMouseRArea) {
    InstallRegionSoundPlayer();
    game_.Write("decide.wav", WaveFile(44100, 1, Tone(44100, 1, 2000, 4410)));
    SoundVoice* decide = engine->sound.Create(41);
    decide->Load("decide.wav");
    SystemArea& mouse_r = engine->areas.History(HistoryArea::MouseR);
    mouse_r.enabled = 1;
    mouse_r.decide_sound = 41;
    const int first = OneShotRingIndex();
    Play([&] {
        ASSERT_TRUE(Showing("V2"));
        RightClick();
    });
    EXPECT_TRUE(RunViewer());
    SoundVoice* played = OneShotRingVoice(first);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->number, 41);
    SetRegionSoundPlayer(nullptr);
    DeleteOneShotRing();
}

}  // namespace
}  // namespace mirt::test
