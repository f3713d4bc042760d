// The sound timer's thread ticks only while there is something to tick: it sleeps while
// nothing fades, waits to start or is restrained, and every way of starting such work
// wakes it at once, with the first tick counted from the wake. Passes are counted
// through the timer's observer.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/window/region_sounds.h"
#include "script/key_wait_fixture.h"
#include "sound/region_sound_player.h"
#include "sound/session_pause.h"
#include "sound/sound_lock.h"
#include "sound/sound_timer_thread.h"
#include "sound_fixture.h"
#include "support/sound_files.h"

namespace mirt {
namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

class SoundTimerTest : public test::SoundFixture {
protected:
    void SetUp() override {
        test::SoundFixture::SetUp();
        game_.Write("tone.wav", test::WaveFile(44100, 1, test::Tone(44100, 1, 440, 4410)));
        timer_ = std::make_unique<SoundTimerThread>(true, [this](uint32_t elapsed) { passes_.push_back(elapsed); });
        ASSERT_EQ(SoundTimerThread::Global(), timer_.get());
        timer_->Register(manager_.get(), true);
    }
    void TearDown() override {
        timer_.reset();
        SetRegionSoundPlayer(nullptr);
        test::SoundFixture::TearDown();
    }

    size_t Passes() {
        Guard guard(SoundLock());
        return passes_.size();
    }
    uint32_t ElapsedOfPass(size_t index) {
        Guard guard(SoundLock());
        return index < passes_.size() ? passes_[index] : UINT32_MAX;
    }
    // Waits until the thread sleeps without a time limit and has done no pass for a
    // while; the number of passes so far.
    size_t Asleep() {
        size_t seen = SIZE_MAX;
        EXPECT_TRUE(test::WaitUntil([&] {
            if (!timer_->SleepingUntilWoken()) return false;
            const size_t before = Passes();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            seen = Passes();
            return timer_->SleepingUntilWoken() && seen == before;
        }));
        return seen;
    }
    static int32_t VolumeOf(const SoundVoice& v) {
        Guard guard(SoundLock());
        return v.volume;
    }
    // A looped voice playing at full volume (the mixer is not driven: it never ends).
    SoundVoice* PlayingVoice(int32_t number) {
        SoundVoice* v = manager_->Create(number);
        EXPECT_TRUE(v->Load("tone.wav"));
        EXPECT_TRUE(v->Play(true));
        return v;
    }

    std::unique_ptr<SoundTimerThread> timer_;
    std::vector<uint32_t> passes_;  // the elapsed time of each pass, under SoundLock
};

TEST_F(SoundTimerTest, SleepsWhileNothingIsDueAndWakesAtOnceForEachWayOfStartingAFade) {
    manager_->SetGroupRange(3, 1, 9);
    struct Case {
        const char* what;
        // Starts the work on the voice (a blocking start returns when it has ended).
        std::function<void(SoundManager&, SoundVoice&)> start;
        std::function<bool(SoundManager&, SoundVoice&)> done;  // under SoundLock
        int32_t volume_after;
    };
    const std::vector<Case> cases = {
        {"a voice fade",
         [](SoundManager&, SoundVoice& v) { v.StartFadeOut(60, true, false); },
         [](SoundManager&, SoundVoice& v) { return !v.FadeRunning(); }, 0},
        {"a group fade",
         [](SoundManager& m, SoundVoice&) { m.FadeGroupVolume(3, 400, 60); },
         [](SoundManager& m, SoundVoice&) { return m.group(3)->fade_rate == 0.0 && m.GetGroupVolume(3) == 400; },
         1000},
        {"a fade back in from silence",
         [](SoundManager& m, SoundVoice&) {
             m.SetGroupSilent(3, 1);
             m.FadeGroupSilent(3, 0, 60);
         },
         [](SoundManager& m, SoundVoice&) { return m.group(3)->fade_rate == 0.0 && m.GetGroupVolume(3) == 400; },
         1000},
        // Ended by the tick, the voice is at 0; ended by the wait's limit it would still
        // be at full volume.
        {"a blocking fade-out", [](SoundManager&, SoundVoice& v) { v.FadeOut(60); },
         [](SoundManager&, SoundVoice&) { return true; }, 0},
        {"the session's pause", [](SoundManager& m, SoundVoice&) { PauseVoicesForSession(m); },
         [](SoundManager&, SoundVoice&) { return true; }, 0},
        {"a hover area's start at the next tick",
         [](SoundManager&, SoundVoice& v) {
             v.Stop();
             InstallRegionSoundPlayer();
             TheRegionSoundPlayer()->PlayPending(&v);
         },
         [](SoundManager&, SoundVoice& v) { return v.play_pending == 0 && v.GetStatus() == kVoicePlaying; }, 1000},
    };

    const size_t idle = Asleep();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Passes(), idle) << "no tick while nothing is due";

    int32_t number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundVoice* v = PlayingVoice(number++);
        const size_t before = Asleep();
        c.start(*manager_, *v);
        EXPECT_TRUE(test::WaitUntil([&] {
            Guard guard(SoundLock());
            return c.done(*manager_, *v);
        }));
        EXPECT_GT(Passes(), before);
        EXPECT_EQ(ElapsedOfPass(before), 0u) << "the first tick counts from the wake";
        EXPECT_EQ(VolumeOf(*v), c.volume_after);
        const size_t after = Asleep();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(Passes(), after) << "asleep again once the work is done";
        manager_->Delete(v->number);
    }
}

// The end of a speaking voice is only seen by the tick: the timer ticks for as long as
// a history voice speaks under a restrain, then raises the group again and sleeps.
TEST_F(SoundTimerTest, TicksWhileARestrainWatchesASpeakingVoice) {
    manager_->SetGroupRange(1, 100, 199);
    manager_->SetGroupRange(2, 200, 299);
    const int32_t history[] = {1};
    manager_->SetHistoryGroups(history, 1);
    manager_->SetRestrainTarget(300, 2, kNoRestrainGroup);
    PlayingVoice(200);
    const size_t before = Asleep();

    SoundVoice* voice = manager_->Create(100);
    ASSERT_TRUE(voice->Load("tone.wav"));
    ASSERT_TRUE(voice->Play(false));
    ASSERT_TRUE(test::WaitUntil([&] {
        Guard guard(SoundLock());
        return manager_->GetGroupVolume(2) == 300 && manager_->group(2)->fade_rate == 0.0;
    }));
    EXPECT_EQ(ElapsedOfPass(before), 0u);
    const size_t lowered = Passes();
    EXPECT_TRUE(test::WaitUntil([&] { return Passes() > lowered + 3; })) << "still ticking while the voice speaks";
    EXPECT_FALSE(timer_->SleepingUntilWoken());

    voice->Stop();
    EXPECT_TRUE(test::WaitUntil([&] { return manager_->GetGroupVolume(2) == 1000; }));
    Asleep();
}

}  // namespace
}  // namespace mirt
