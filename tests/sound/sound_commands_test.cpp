// The Sound and SoundGroup commands run from scripts: muting, fades that end at once,
// the silent list, group commands and their values, the wait for a voice, and the voice
// names of a text page.
#include <gtest/gtest.h>

#include "script/text_output_fixture.h"
#include "shell/system_config.h"
#include "sound/sound_lock.h"
#include "sound/sound_system.h"
#include "support/sound_files.h"

namespace mirt {
namespace {

using test::Tone;

// Runs each script against the mixer with three one-second tones in the game folder. Tests read
// results in two ways: through the global flags the script filled in, and directly from the voices
// that are still in the engine afterwards.
class SoundCommandsTest : public test::TextOutputFixture {
protected:
    void SetUp() override {
        TextOutputFixture::SetUp();
        SetSoundModeForTesting(kSoundModeMixer, true);
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            game_.Write(name, test::WaveFile(44100, 1, Tone(44100, 1, 440, 44100)));
    }
    void TearDown() override {
        // Voices go first, while the mixer mode they were made under is still set and the engine
        // still exists.
        engine->sound.DeleteAll();
        SetSoundModeForTesting(kSoundModePlaySound, false);
        TextOutputFixture::TearDown();
    }
    int32_t Global(int i) const { return config->global_flag[static_cast<size_t>(i)]; }
    SoundVoice* Voice(int32_t n) const { return engine->sound.Find(n); }
};

// Muting is looked at when the play command runs: voice 5 is created and given its file name but
// not started. Lifting the mute afterwards does not start it late, so both checks give 0. Voice 6
// was never muted and shows that playing works, and number 77, which has no voice, also gives 0.
TEST_F(SoundCommandsTest, AMutedVoiceKnowsItsFileButNeverStarts) {
    RunStart(
        "SoundSilentSet(5, 1)\n"
        "SoundPlay(5, \"a.wav\")\n"
        "GlobalFlag[0] = SoundPlayCheck(5)\n"
        "SoundSilentSet(5, 0)\n"
        "GlobalFlag[1] = SoundPlayCheck(5)\n"
        "GlobalFlag[2] = SoundSilentGet(5)\n"
        "SoundPlayLoop(6, \"b.wav\")\n"
        "GlobalFlag[3] = SoundPlayCheck(6)\n"
        "GlobalFlag[4] = SoundLoopGet(6)\n"
        "GlobalFlag[5] = SoundPlayCheck(77)\n");
    ASSERT_NE(Voice(5), nullptr);
    EXPECT_EQ(Voice(5)->file_name, "a.wav");
    EXPECT_EQ(Global(0), 0);
    EXPECT_EQ(Global(1), 0);
    EXPECT_EQ(Global(2), 0);
    EXPECT_EQ(Global(3), kVoiceLooping);
    EXPECT_EQ(Global(4), 1);
    EXPECT_EQ(Global(5), 0);
}

TEST_F(SoundCommandsTest, FadesOfTimeZeroActAtOnce) {
    RunStart(
        "SoundPlay(1, \"a.wav\")\n"
        "SoundPlay(2, \"b.wav\")\n"
        "SoundStopToFade(1, 0)\n"
        "SoundDeleteToFade(2, 0)\n"
        "GlobalFlag[0] = SoundPlayCheck(1)\n"
        "GlobalFlag[1] = SoundPlayCheck(2)\n"
        "SoundPlay(3, \"c.wav\")\n"
        "SoundDeleteToFade(3)\n");
    EXPECT_EQ(Global(0), 0);
    EXPECT_EQ(Global(1), 0);
    EXPECT_NE(Voice(1), nullptr);
    EXPECT_NE(Voice(2), nullptr);  // stopped, not deleted
    ASSERT_NE(Voice(3), nullptr);
    // A fade with a length only marks the voice, which is still there when the script ends; its
    // deletion is left to the end of the fade.
    EXPECT_EQ(Voice(3)->delete_at_fade_end, 1);
    EXPECT_NEAR(Voice(3)->fade_rate, -1.0, 1e-12);  // 1000 over the default second
}

TEST_F(SoundCommandsTest, TheSilentListReusesFreedSlots) {
    RunStart(
        "SoundSilentSet(7, 1)\n"
        "SoundSilentSet(7, 1)\n"
        "SoundSilentSet(8, 1)\n"
        "SoundSilentSet(7, 0)\n"
        "SoundSilentSet(9, 1)\n");
    // 7 takes the first slot, and adding it again takes no second one. 8 goes into the next slot,
    // clearing 7 frees the first without moving 8, and 9 then fills the gap, giving 9, 8.
    EXPECT_EQ(config->silent_sound_list.Entries(), (std::vector<int32_t>{9, 8}));
}

TEST_F(SoundCommandsTest, GroupCommandsAndTheirValues) {
    RunStart(
        "SoundGroupSet(3, 50, 20)\n"
        "GlobalFlag[0] = SoundGroupVolumeSet(3, 600)\n"
        "GlobalFlag[1] = SoundGroupVolumeSet(3)\n"
        "GlobalFlag[2] = SoundGroupVolumeSet(40, 5)\n"
        "GlobalFlag[3] = 99\n"
        "GlobalFlag[3] = SoundGroupVolumeGet(3, 1)\n"
        "GlobalFlag[4] = SoundGroupSilentSet(3, 1)\n"
        "GlobalFlag[5] = SoundGroupSilentGet(3)\n"
        "GlobalFlag[6] = SoundGroupAutomodeSkipSet(3, 1)\n"
        "GlobalFlag[7] = SoundGroupAutomodeSkipGet(3)\n"
        "GlobalFlag[8] = SoundGroupSilentSet(3, 2)\n"
        "GlobalFlag[9] = SoundGroupVolumeSetToFade(3, 200, 500)\n"
        "SoundGroupRestrainTarget(300, 3)\n");
    const SoundManager::Group* g = engine->sound.group(3);
    // The bounds were passed as 50, 20 and are stored in ascending order.
    EXPECT_EQ(g->low, 20);
    EXPECT_EQ(g->high, 50);
    EXPECT_EQ(Global(0), 600);
    EXPECT_EQ(Global(1), 600);
    // The 5 asked for group 40 does not come back; the command gives 1000 instead.
    EXPECT_EQ(Global(2), 1000);
    // The script put 99 in this flag first, so 0 proves that the assignment took place.
    EXPECT_EQ(Global(3), 0);  // a count it does not take: an empty value, 0 for a number
    EXPECT_EQ(Global(4), 1);
    EXPECT_EQ(Global(5), 1);
    EXPECT_EQ(Global(6), 1);
    EXPECT_EQ(Global(7), 1);
    EXPECT_EQ(Global(8), 0);  // only 1 silences
    // The value is the target of the fade, not the volume of 600 it starts from.
    EXPECT_EQ(Global(9), 200);
    EXPECT_EQ(engine->sound.restrain_volume(), 300);
}

TEST_F(SoundCommandsTest, WaitingForALoopedVoiceReturnsAtOnce) {
    RunStart(
        "SoundPlayLoop(4, \"a.wav\")\n"
        "TimerStart(0)\n"
        "SoundPlayWait(4)\n"
        "GlobalFlag[0] = TimerGet(0)\n");
    // The tone lasts 1000 ms, so waiting for even one pass of the loop would go over this limit.
    EXPECT_LT(Global(0), 500);
    EXPECT_EQ(Voice(4)->GetStatus(), kVoiceLooping);
}

// Follows the voice names of a page from the play commands into the history. Voices 100 and 101
// belong to the history group and are collected in order, separated by a tab, while voice 5 lies
// outside 100 to 199 and is left out.
TEST_F(SoundCommandsTest, EachPageKeepsItsVoicesAndTheNextPageFadesThemOut) {
    RunStart(
        "SoundGroupSet(1, 100, 199)\n"
        "HistorySoundGroupSet(1)\n"
        "SoundPlay(100, \"a.wav\")\n"
        "SoundPlay(101, \"b.wav\")\n"
        "SoundPlay(5, \"c.wav\")\n");
    ASSERT_TRUE(engine->pending_voice_names.has_value());
    EXPECT_EQ(*engine->pending_voice_names, "a.wav\tb.wav");
    EXPECT_EQ(Voice(100)->fade_rate, 0.0);  // both voices of the page play
    EXPECT_EQ(Voice(101)->fade_rate, 0.0);

    Type(test::kA);
    const int32_t layers[] = {10};
    // Recording hands the pending names to the history slot and leaves none pending. That is what
    // makes the next voice of the group count as the first of a new page.
    RecordHistory(*out, layers);
    ASSERT_EQ(out->history.size(), 1);
    ASSERT_TRUE(out->history.slot(0).voice_names.has_value());
    EXPECT_EQ(*out->history.slot(0).voice_names, "a.wav\tb.wav");
    EXPECT_FALSE(engine->pending_voice_names.has_value());

    // The first voice of the next page fades out those still playing (not itself, not a
    // voice of another group).
    RunStart("SoundPlay(102, \"c.wav\")\n");
    // Rates are volume per millisecond, so -10 takes a voice from 1000 to 0 in 100 ms.
    EXPECT_NEAR(Voice(100)->fade_rate, -10.0, 1e-9);
    EXPECT_EQ(Voice(100)->stop_at_fade_end, 1);
    EXPECT_NEAR(Voice(101)->fade_rate, -10.0, 1e-9);
    EXPECT_EQ(Voice(102)->fade_rate, 0.0);
    EXPECT_EQ(Voice(5)->fade_rate, 0.0);
    EXPECT_EQ(*engine->pending_voice_names, "c.wav");
}

TEST_F(SoundCommandsTest, HistorySoundGroupsKeepThirtyTwo) {
    std::string list;
    // Builds the numbers 256 to 295. Each is 256 more than its index, so its low byte equals its
    // place in the list.
    for (int i = 0; i < 40; ++i) list += (i ? ", " : "") + std::to_string(256 + i);
    RunStart("HistorySoundGroupSet(" + list + ")\n");
    EXPECT_EQ(engine->history_sound_group_count, 32);
    // The last place kept was given 287, and 287 - 256 = 31.
    EXPECT_EQ(engine->history_sound_groups[31], 31);  // the low byte
    EXPECT_EQ(engine->sound.history_group_count(), 32);
}

TEST_F(SoundCommandsTest, ReturnToTitleFadesEveryVoiceOutAndDeletesThem) {
    RunStart("SoundPlayLoop(1, \"a.wav\")\nSoundPlay(2, \"b.wav\")\nSoundVolume(2, 0)\n");
    ASSERT_NE(Voice(1), nullptr);
    // The list is checked straight after the call, so the fade and the deletion must both be
    // finished when it returns. Voice 1 loops and would not end by itself, and voice 2 is already
    // at volume 0.
    engine->FadeOutAndDeleteVoices();
    EXPECT_EQ(engine->sound.first(), nullptr);
}

}  // namespace
}  // namespace mirt
