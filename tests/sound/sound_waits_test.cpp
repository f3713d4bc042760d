// The sounds of the waits: click-region hover, decide and refusal sounds, hover areas
// that start their own voice, the key wait's auto mode waiting for a voice, the voices a
// key wait stops or fades, and the pause of a locked session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "graphics/window/click_region_wait.h"
#include "graphics/window/click_region_wait_test_util.h"
#include "graphics/window/region_sounds.h"
#include "graphics/window/window_base.h"
#include "platform/clock.h"
#include "script/key_wait_fixture.h"
#include "shell/system_config.h"
#include "sound/region_sound_player.h"
#include "sound/session_pause.h"
#include "sound/sound_lock.h"
#include "sound/sound_system.h"
#include "sound/sound_timer_thread.h"
#include "support/sound_files.h"

namespace mirt {
namespace {

using test::Tone;

// Mixes in real time, as the audio device would, while it lives.
class MixingDevice {
public:
    MixingDevice()
        : thread_([this] {
              std::vector<int16_t> out(2 * 441);
              while (!done_.load()) {
                  SoundMixer().Mix(out.data(), 441);
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          }) {}
    ~MixingDevice() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class SoundWaitsTest : public test::KeyWaitFixture {
protected:
    void SetUp() override {
        KeyWaitFixture::SetUp();
        SetSoundModeForTesting(kSoundModeMixer, true);
        InstallRegionSoundPlayer();
        game_.Write("long.wav", test::WaveFile(44100, 1, Tone(44100, 1, 440, 44100 * 3)));
        game_.Write("click.wav", test::WaveFile(44100, 1, Tone(44100, 1, 2000, 4410)));
    }
    void TearDown() override {
        engine->sound.DeleteAll();
        SetRegionSoundPlayer(nullptr);
        SetSoundModeForTesting(kSoundModePlaySound, false);
        KeyWaitFixture::TearDown();
    }
    SoundVoice* Voice(int32_t n, const char* file, bool play, bool looped = false) {
        SoundVoice* v = engine->sound.Create(n);
        v->Load(file);
        if (play) v->Play(looped);
        return v;
    }
};

TEST_F(SoundWaitsTest, RegionsPlayTheirHoverDecideAndRefusalSoundsOnTheRing) {
    using namespace click_wait_test;
    SoundVoice* hover = Voice(40, "click.wav", false);
    SoundVoice* decide = Voice(41, "click.wav", false);
    SoundVoice* refusal = Voice(42, "click.wav", false);
    ClickRegionWait wait(window);
    ClickRegion* open = wait.AddRegion(1);
    open->SetRect(0, 0, 49, 49);
    open->hover_sound = hover;
    open->decide_sound = decide;
    ClickRegion* closed = wait.AddRegion(2);
    closed->SetRect(100, 0, 149, 49);
    closed->disabled = 1;
    closed->refusal_sound = refusal;

    // The ring goes on from wherever earlier sounds left it.
    const int first = OneShotRingIndex();
    auto ring = [first](int k) { return OneShotRingVoice((first + k) % kOneShotRingSize); };
    Deliver(wait, MouseMove(10, 10));  // focus: the hover sound
    ASSERT_NE(ring(0), nullptr);
    EXPECT_EQ(ring(0)->number, 40);
    Deliver(wait, LeftDown(120, 10));  // a disabled region refuses
    ASSERT_NE(ring(1), nullptr);
    EXPECT_EQ(ring(1)->number, 42);
    EXPECT_EQ(ring(1)->GetStatus(), kVoicePlaying);
    EXPECT_EQ(wait.triggered(), nullptr);  // and does not end the wait
    Deliver(wait, LeftDown(10, 10));  // the decide sound
    ASSERT_NE(ring(2), nullptr);
    EXPECT_EQ(ring(2)->number, 41);

    config->silent_sound_list.Set(42, true);  // a muted sound is not played
    Deliver(wait, LeftDown(120, 10));
    EXPECT_EQ(OneShotRingIndex(), (first + 3) % kOneShotRingSize);
}

TEST_F(SoundWaitsTest, AHoverAreaStartsItsOwnVoiceAtTheNextTick) {
    using namespace click_wait_test;
    SoundVoice* voice = Voice(43, "click.wav", false);
    ClickRegionWait wait(window);
    ClickRegion* area = wait.AddRegion(0);
    area->SetRect(0, 0, 49, 49);
    area->kind = kRegionHover;
    area->hover_sound = voice;
    Deliver(wait, MouseMove(10, 10));
    EXPECT_EQ(voice->play_pending, 1);
    EXPECT_EQ(voice->GetStatus(), kVoiceStopped);  // not started twice: only by the tick
    EXPECT_EQ(OneShotRingVoice(0), nullptr);
    engine->sound.Tick(10);
    EXPECT_EQ(voice->play_pending, 0);
    EXPECT_EQ(voice->GetStatus(), kVoicePlaying);
    Deliver(wait, MouseMove(12, 12));  // still lit: nothing again
    EXPECT_EQ(voice->play_pending, 0);
}

TEST_F(SoundWaitsTest, AutoModeWaitsForAnAutomodeSkipVoiceThenEndsSoonAfter) {
    SoundTimerThread timer(true);
    MixingDevice device;
    game_.Write("short.wav", test::WaveFile(44100, 1, Tone(44100, 1, 440, 44100 * 6 / 10)));
    engine->sound.SetGroupRange(0, 100, 199);
    engine->sound.SetGroupAutomodeSkip(0, 1);
    SoundVoice* voice = Voice(100, "short.wav", true);
    config->auto_mode = 1;
    config->auto_speed = 50;
    uint32_t stopped_at = 0;
    std::thread watch([&] {
        while (voice->GetStatus() == kVoicePlaying) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stopped_at = platform::TickCount();
    });
    const uint32_t start = platform::TickCount();
    test::Watchdog dog(*config);
    engine->KeyWaitLoop();
    const uint32_t ended = platform::TickCount();
    watch.join();
    EXPECT_FALSE(dog.Stop());
    EXPECT_GE(ended - start, 450u);  // not the 50 ms of the auto wait
    EXPECT_GE(ended, stopped_at);
    EXPECT_LT(ended - stopped_at, 1000u);  // about 100 ms after the voice
}

TEST_F(SoundWaitsTest, AKeyWaitFadesOutOrStopsTheVoicesOfAutomodeSkipGroups) {
    engine->sound.SetGroupRange(0, 100, 199);
    engine->sound.SetGroupAutomodeSkip(0, 1);
    SoundVoice* once = Voice(100, "long.wav", true);
    SoundVoice* looped = Voice(101, "long.wav", true, true);
    SoundVoice* other = Voice(5, "long.wav", true);
    std::thread player([this] {
        if (test::WaitUntil([this] { return HookInstalled(); })) Click();
    });
    engine->KeyWaitLoop();
    player.join();
    EXPECT_NEAR(once->fade_rate, -10.0, 1e-9);  // 100 ms, nothing waits for it
    EXPECT_EQ(once->stop_at_fade_end, 1);
    EXPECT_EQ(looped->fade_rate, 0.0);
    EXPECT_EQ(other->fade_rate, 0.0);

    // While skipping, the wait returns at once and stops them.
    once->Play(false);
    once->fade_rate = 0.0;
    config->skip_mode = 1;
    engine->PushFrame()->skip_mode = 1;
    engine->KeyWaitLoop();
    EXPECT_EQ(once->GetStatus(), kVoiceStopped);
    EXPECT_EQ(looped->GetStatus(), kVoiceLooping);
    EXPECT_EQ(other->GetStatus(), kVoicePlaying);
}

TEST_F(SoundWaitsTest, ALockedSessionPausesVoicesAndTheUnlockResumesTheLoopedOnes) {
    SoundTimerThread timer(true);
    SoundVoice* looped = Voice(1, "long.wav", true, true);
    looped->SetVolume(700);
    SoundVoice* listed = Voice(2, "long.wav", true, true);
    SoundVoice* plain = Voice(3, "long.wav", true);
    Voice(4, "long.wav", true);
    config->silent_sound_list.Set(2, true);

    // A deletion while the pause waits only unlinks the voice.
    std::thread script([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        engine->sound.Delete(4);
    });
    const uint32_t start = platform::TickCount();
    PauseVoicesForSession(engine->sound);
    const uint32_t took = platform::TickCount() - start;
    script.join();
    EXPECT_GE(took, 900u);
    EXPECT_LT(took, 2600u);  // one wait for every voice, not a second each
    EXPECT_EQ(engine->sound.Find(4), nullptr);
    for (SoundVoice* v : {looped, listed, plain}) EXPECT_EQ(v->GetStatus(), kVoiceStopped);
    EXPECT_EQ(looped->playing.load(), 1);
    EXPECT_EQ(listed->playing.load(), 1);
    EXPECT_EQ(plain->playing.load(), 0);
    EXPECT_EQ(looped->saved_volume, 700);

    ResumeVoicesAfterSession(engine->sound, config->silent_sound_list);
    EXPECT_EQ(looped->GetStatus(), kVoiceLooping);
    EXPECT_EQ(looped->volume, 700);
    EXPECT_EQ(listed->GetStatus(), kVoiceStopped);  // muted: stays stopped, still marked
    EXPECT_EQ(listed->playing.load(), 1);
    EXPECT_EQ(plain->playing.load(), 0);
}

}  // namespace
}  // namespace mirt
