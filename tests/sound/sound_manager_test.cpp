// The sound manager ticked by hand: group volumes and ranges, group and voice fades,
// silencing fades, restraining, purging, the voice list's order, and the volume a voice
// gives the mixer.
#include <gtest/gtest.h>

#include "sound/sound_lock.h"
#include "support/sound_files.h"
#include "sound_fixture.h"

namespace mirt {
namespace {

// No timer thread runs here: fades move only when a test calls Tick with the elapsed milliseconds,
// so volumes can be worked out exactly. The tests don't drive the mixer either, so a voice doesn't
// run out by itself.
class SoundManagerTest : public test::SoundFixture {
protected:
    // A voice with a loaded one-second tone, playing once (or looped).
    SoundVoice* PlayingVoice(int32_t number, bool looped = false) {
        // The file is written once per test; further voices of the same test load the same tone.
        if (!game_.Exists("tone.wav")) game_.Write("tone.wav", test::WaveFile(44100, 1, test::Tone(44100, 1, 440, 44100)));
        SoundVoice* v = manager_->Create(number);
        EXPECT_TRUE(v->Load("tone.wav"));
        EXPECT_TRUE(v->Play(looped));
        return v;
    }
    // What the mixer was given: 0 is full volume and -10000 is silence. The voice must be a
    // DirectSoundVoice with a buffer, since the pointer is used unchecked.
    int32_t BufferVolume(SoundVoice* v) { return BufferOf(v)->Volume(); }
};

TEST_F(SoundManagerTest, GroupVolumesScaleTheVoicesInTheirRanges) {
    manager_->SetGroupRange(0, 10, 20);
    manager_->SetGroupRange(1, 15, 30);
    manager_->SetGroupVolume(0, 500);
    manager_->SetGroupVolume(1, 500);
    // Voice 16 lies in both ranges, so the volumes multiply as thousandths: 1000 * 500 / 1000 *
    // 500 / 1000 = 250. Voice 12 is only in group 0, and 40 is in neither.
    EXPECT_EQ(manager_->GroupVolumeProduct(16), 250);
    EXPECT_EQ(manager_->GroupVolumeProduct(12), 500);
    EXPECT_EQ(manager_->GroupVolumeProduct(40), 1000);

    manager_->SetGroupRange(2, 30, 10);  // stored in ascending order
    EXPECT_EQ(manager_->group(2)->low, 10);
    EXPECT_EQ(manager_->group(2)->high, 30);
    EXPECT_TRUE(manager_->IsInGroup(10, 2));
    EXPECT_TRUE(manager_->IsInGroup(30, 2));
    EXPECT_FALSE(manager_->IsInGroup(31, 2));
    EXPECT_FALSE(manager_->IsInGroup(0, 3));  // (0, 0) is no range, not even for 0

    SoundVoice* v = manager_->Create(16);
    // Group 2 holds voice 16 as well now, but its volume is still 1000 and changes nothing.
    EXPECT_EQ(v->EffectiveVolume(1000), 250);
    // One silent group is enough to mute a voice, whatever the volumes of its other groups.
    manager_->SetGroupSilent(2, 1);
    EXPECT_TRUE(manager_->IsSilenced(16));
    EXPECT_EQ(v->EffectiveVolume(1000), 0);

    // Bad group indexes: getters give the defaults, setters change nothing.
    EXPECT_EQ(manager_->SetGroupVolume(34, 5), 1000);
    EXPECT_EQ(manager_->GetGroupVolume(-1), 1000);
    EXPECT_EQ(manager_->GetGroupSilent(99), 0);
    EXPECT_FALSE(manager_->SetGroupRange(34, 1, 2));
}

TEST_F(SoundManagerTest, VolumesBecomeAttenuationsOnEitherScale) {
    SoundVoice* v = PlayingVoice(5);
    v->SetVolume(1000);
    EXPECT_EQ(BufferVolume(v), 0);
    v->SetVolume(500);
    // The linear scale takes 10 off for each unit below 1000: (500 - 1000) * 10 = -5000.
    EXPECT_EQ(BufferVolume(v), -5000);
    config_->voice_volume_log_scale = 1;
    // The same volume is set again so that it is converted anew, this time on the logarithmic
    // scale.
    v->SetVolume(500);
    EXPECT_EQ(BufferVolume(v), -1003);
    v->SetVolume(1000);
    EXPECT_EQ(BufferVolume(v), 0);
    v->SetVolume(0);
    EXPECT_EQ(BufferVolume(v), -10000);
    // Volumes outside 0..1000 (an unchecked script value, a group that overshoots its
    // fade) stay stored but reach the mixer clamped.
    v->SetVolume(2500);
    EXPECT_EQ(v->volume, 2500);
    EXPECT_EQ(BufferVolume(v), 0);
    v->SetVolume(-40);
    EXPECT_EQ(BufferVolume(v), -10000);
    EXPECT_EQ(AttenuationOf(250, false), -7500);
}

TEST_F(SoundManagerTest, GroupFadeMayPassItsTargetForOneTick) {
    manager_->SetGroupRange(0, 1, 9);
    manager_->SetGroupVolume(0, 900);
    EXPECT_EQ(manager_->FadeGroupVolume(0, 1000, 100), 1000);  // 1 per ms
    // 200 ms at 1 per ms carries 900 to 1100, past the target; the next tick sees this, sets 1000
    // and clears the rate.
    manager_->Tick(200);
    EXPECT_EQ(manager_->GetGroupVolume(0), 1100);
    manager_->Tick(10);
    EXPECT_EQ(manager_->GetGroupVolume(0), 1000);
    EXPECT_EQ(manager_->group(0)->fade_rate, 0.0);
}

TEST_F(SoundManagerTest, VoiceFadeEndsAtTheTickAfterItReachesItsTarget) {
    SoundVoice* v = PlayingVoice(3);
    // At -2 per ms the volume needs 500 ms to fall from 1000 to 0. The 700 ms tick would
    // overshoot, but a voice, unlike a group, is held at its target. The third argument asks for a
    // stop at the end.
    v->StartFade(0, -2.0, true, false);
    manager_->Tick(700);
    EXPECT_EQ(v->volume, 0);
    EXPECT_NE(v->fade_rate, 0.0);
    EXPECT_EQ(v->GetStatus(), kVoicePlaying);
    manager_->Tick(10);
    EXPECT_EQ(v->fade_rate, 0.0);
    EXPECT_EQ(v->GetStatus(), kVoiceStopped);
    EXPECT_EQ(v->playing.load(), 0);
}

TEST_F(SoundManagerTest, SlowFadesMoveAndLongFadesLastTheirTime) {
    SoundVoice* v = PlayingVoice(3);
    v->SetVolume(500);
    v->StartFade(600, 100.0 / 2000.0, false, false);  // 0.05 per ms
    // Each tick moves only half a unit, so the fraction must be carried from tick to tick or the
    // fade would never advance correctly.
    for (int i = 0; i < 100; ++i) manager_->Tick(10);  // one second
    EXPECT_EQ(v->volume, 550);
    // 100 ticks cover the remaining 50 units, and one more ends the fade.
    for (int i = 0; i < 101; ++i) manager_->Tick(10);
    EXPECT_EQ(v->volume, 600);
    EXPECT_EQ(v->fade_rate, 0.0);

    v->SetVolume(1000);
    v->StartFadeOut(3000, true, false);  // a third of a unit per ms
    int ticks = 0;
    // The limit of 1000 ticks keeps a fade that never ends from hanging the test.
    while (v->fade_rate != 0.0 && ticks < 1000) {
        manager_->Tick(10);
        ++ticks;
    }
    EXPECT_NEAR(ticks, 300, 2);
    EXPECT_EQ(v->GetStatus(), kVoiceStopped);
}

TEST_F(SoundManagerTest, AFadeFromVolumeZeroEndsAtOnce) {
    SoundVoice* v = PlayingVoice(4);
    v->SetVolume(0);
    // There is no distance to fade, so the call itself ends the fade and stops the voice without a
    // tick.
    v->StartFadeOut(1000, true, false);
    EXPECT_EQ(v->fade_rate, 0.0);
    EXPECT_EQ(v->GetStatus(), kVoiceStopped);

    SoundVoice* w = PlayingVoice(5);
    w->SetVolume(0);
    w->StartFadeOut(1000, false, true);  // deleted at its (immediate) end
    EXPECT_EQ(w->GetStatus(), kVoiceStopped);
    manager_->Create(6);  // the next creation purges it
    EXPECT_EQ(manager_->Find(5), nullptr);
    // Voice 4 was stopped without the delete mark, so the purge leaves it in the list.
    EXPECT_NE(manager_->Find(4), nullptr);
}

TEST_F(SoundManagerTest, AVoiceDeletedAtItsFadeEndIsPurgedByTheNextCreation) {
    SoundVoice* v = PlayingVoice(7);
    v->StartFadeOut(100, false, true);
    // The fade loses 10 per ms: 400 is left after this tick, the second reaches 0, and the third
    // ends the fade.
    manager_->Tick(60);
    EXPECT_NE(manager_->Find(7), nullptr);
    manager_->Tick(60);
    manager_->Tick(10);
    EXPECT_EQ(v->GetStatus(), kVoiceStopped);
    EXPECT_EQ(v->delete_at_fade_end, 1);  // the fade's stop keeps the mark
    // A group fade's volume pass stops stopped voices again and keeps the mark too.
    manager_->SetGroupRange(0, 1, 100);
    manager_->FadeGroupVolume(0, 500, 100);
    manager_->Tick(10);
    EXPECT_EQ(v->delete_at_fade_end, 1);
    // The purge happens inside Create, so v must not be used from here on.
    manager_->Create(8);
    EXPECT_EQ(manager_->Find(7), nullptr);
}

TEST_F(SoundManagerTest, FadeToSilenceKeepsTheVolumeToFadeBackTo) {
    manager_->SetGroupRange(4, 1, 9);
    manager_->SetGroupVolume(4, 800);
    // Falling from 800 to 0 in 1000 ms is 0.8 per ms. The group counts as silent only when the
    // fade ends.
    EXPECT_EQ(manager_->FadeGroupSilent(4, 1, 1000), 1);
    int ms = 0;
    while (manager_->GetGroupSilent(4) == 0 && ms < 2000) {
        manager_->Tick(10);
        ms += 10;
        if (manager_->GetGroupSilent(4) == 0) {
            // The bound follows the ideal line with one tick of slack: at 100 ms it is 800 - 80 +
            // 8 = 728.
            EXPECT_LE(manager_->GetGroupVolume(4), 800 - ms * 8 / 10 + 8);
        }
    }
    // 100 ticks reach 0 and one more sets the silence, hence about 1010 ms.
    EXPECT_NEAR(ms, 1010, 20);
    EXPECT_EQ(manager_->GetGroupVolume(4), 800);
    // Silence is lifted at once and the volume restarts from 0, so the climb back to the kept 800
    // is heard.
    EXPECT_EQ(manager_->FadeGroupSilent(4, 0, 1000), 0);
    EXPECT_EQ(manager_->GetGroupSilent(4), 0);
    EXPECT_EQ(manager_->GetGroupVolume(4), 0);
    for (int i = 0; i < 50; ++i) manager_->Tick(10);
    EXPECT_NEAR(manager_->GetGroupVolume(4), 400, 10);
    for (int i = 0; i < 60; ++i) manager_->Tick(10);
    EXPECT_EQ(manager_->GetGroupVolume(4), 800);
    EXPECT_EQ(manager_->group(4)->fade_rate, 0.0);
}

TEST_F(SoundManagerTest, SettersFinishARunningGroupFadeFirst) {
    manager_->SetGroupRange(5, 1, 9);
    manager_->FadeGroupSilent(5, 1, 1000);
    manager_->Tick(100);
    EXPECT_EQ(manager_->SetGroupVolume(5, 300), 300);
    EXPECT_EQ(manager_->GetGroupSilent(5), 1);  // the fade ended as it would have
    EXPECT_EQ(manager_->group(5)->fade_rate, 0.0);
    // A silent group takes a volume fade's target at once.
    EXPECT_EQ(manager_->FadeGroupVolume(5, 700, 1000), 700);
    EXPECT_EQ(manager_->GetGroupVolume(5), 700);
}

TEST_F(SoundManagerTest, AHistoryVoiceRestrainsTheTargetGroup) {
    manager_->SetGroupRange(1, 100, 199);  // voices of the history
    manager_->SetGroupRange(2, 200, 299);  // music, lowered while a voice speaks
    const int32_t history[] = {1};
    manager_->SetHistoryGroups(history, 1);
    manager_->SetRestrainTarget(300, 2, kNoRestrainGroup);
    SoundVoice* music = PlayingVoice(200, true);
    // Music is not in a history group, so it doesn't restrain itself.
    manager_->Tick(10);
    EXPECT_EQ(manager_->GetGroupVolume(2), 1000);

    SoundVoice* voice = PlayingVoice(100);
    manager_->Tick(10);  // the fade starts
    EXPECT_NEAR(manager_->group(2)->fade_rate, -3.5, 1e-9);  // 700 over 200 ms
    // 200 ms reach the target; the other ticks leave room for the one that ends the fade.
    for (int i = 0; i < 25; ++i) manager_->Tick(10);
    EXPECT_EQ(manager_->GetGroupVolume(2), 300);
    EXPECT_EQ(BufferVolume(music), AttenuationOf(300, false));

    voice->Stop();
    // The end of the speaking voice is noticed by a tick, not by Stop, and the way back up takes
    // 500 ms.
    manager_->Tick(10);
    EXPECT_NEAR(manager_->group(2)->fade_rate, 700.0 / 500.0, 1e-9);
    for (int i = 0; i < 55; ++i) manager_->Tick(10);
    EXPECT_EQ(manager_->GetGroupVolume(2), 1000);
}

TEST_F(SoundManagerTest, VoicesKeepTheirNumberOrderAndEqualNumbersTheirAge) {
    SoundVoice* a = manager_->Create(5);
    SoundVoice* b = manager_->Create(2);
    SoundVoice* c = manager_->Create(5);
    SoundVoice* d = manager_->Create(9);
    EXPECT_EQ(manager_->first(), b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->next, d);
    EXPECT_EQ(manager_->last(), d);
    EXPECT_EQ(manager_->Find(5), a);
    // Only the first match goes: a is deleted, and the younger c becomes the voice found under 5.
    EXPECT_TRUE(manager_->Delete(5));
    EXPECT_EQ(manager_->Find(5), c);
    // Deleting a number that no voice has still counts as success.
    EXPECT_TRUE(manager_->Delete(77));
}

TEST_F(SoundManagerTest, HistoryGroupsAreCutAtThirtyFour) {
    // Repeated groups are not merged: 40 entries of group 3 fill the list up to its limit. A
    // negative count empties it.
    std::vector<int32_t> many(40, 3);
    manager_->SetHistoryGroups(many.data(), 40);
    EXPECT_EQ(manager_->history_group_count(), 34);
    manager_->SetHistoryGroups(many.data(), -2);
    EXPECT_EQ(manager_->history_group_count(), 0);
}

}  // namespace
}  // namespace mirt
