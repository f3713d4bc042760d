// The voices of both modes: voice number 0, the one-sound player of mode 1, whole sounds
// in the mix (stop and continue, joined lists), the one-shot ring and the mode choice.
#include <gtest/gtest.h>

#include <chrono>

#include "sound/play_sound_voice.h"
#include "sound/sound_lock.h"
#include "support/sound_files.h"
#include "sound_fixture.h"

namespace mirt {
namespace {

using test::Tone;

class SoundVoiceTest : public test::SoundFixture {};

// Voice 0 reports success for Load, Play and SetVolume although it never gets a buffer, so a true
// result here does not mean that anything sounds.
TEST_F(SoundVoiceTest, VoiceZeroIsASilentSuccessInTheMixerMode) {
    game_.Write("a.wav", test::WaveFile(44100, 1, Tone(44100, 1, 440, 4410)));
    SoundVoice* v = manager_->Create(0);
    EXPECT_NE(dynamic_cast<DirectSoundVoice*>(v), nullptr);
    EXPECT_TRUE(v->Load("a.wav"));
    EXPECT_TRUE(v->Play(false));
    EXPECT_TRUE(v->SetVolume(500));
    EXPECT_EQ(BufferOf(v), nullptr);
    EXPECT_EQ(v->GetStatus(), kVoiceStopped);
    EXPECT_FALSE(SystemSoundPlaying());
    EXPECT_TRUE(v->Stop());
}

TEST_F(SoundVoiceTest, InThePlaySoundModeOnlyVoiceZeroSounds) {
    // The mode is set before any voice is created, since Create picks the class by it: number 0
    // gives a DirectSoundVoice in the mixer mode, number 5 a PlaySoundVoice here.
    SetSoundModeForTesting(kSoundModePlaySound, false);
    game_.Write("a.wav", test::WaveFile(44100, 1, Tone(44100, 1, 440, 4410)));
    game_.Write("b.ogg", test::OggFile(22050, 2, Tone(22050, 2, 440, 2205)));
    SoundVoice* five = manager_->Create(5);
    EXPECT_NE(dynamic_cast<PlaySoundVoice*>(five), nullptr);
    EXPECT_FALSE(five->Load("a.wav"));
    // A refused Load must leave no sound data behind.
    EXPECT_TRUE(five->sound_data.empty());
    EXPECT_FALSE(five->Play(false));
    EXPECT_FALSE(SystemSoundPlaying());

    SoundVoice* zero = manager_->Create(0);
    EXPECT_TRUE(zero->Load("a.wav"));
    EXPECT_TRUE(zero->Play(false));
    EXPECT_TRUE(SystemSoundPlaying());
    EXPECT_EQ(zero->GetStatus(), kVoiceStopped);  // the one-sound player tells nothing
    EXPECT_TRUE(zero->Load("b.ogg"));  // an Ogg file becomes a WAVE image
    EXPECT_EQ(std::string(zero->sound_data.begin(), zero->sound_data.begin() + 4), "RIFF");
    EXPECT_TRUE(zero->Play(true));
    EXPECT_TRUE(SystemSoundPlaying());
    EXPECT_TRUE(zero->Load("missing.wav"));  // no file is no failure here
    EXPECT_TRUE(zero->Play(false));          // and plays nothing, stopping what played
    EXPECT_FALSE(SystemSoundPlaying());

    // Its status is always 0, so a voice marked to go when finished goes at the next
    // creation.
    zero->delete_when_finished = 1;
    // `zero` is not used past this call: creating voice 9 takes number 0 out of the manager, so
    // the check looks it up by number.
    manager_->Create(9);
    EXPECT_EQ(manager_->Find(0), nullptr);
}

TEST_F(SoundVoiceTest, AWholeSoundContinuesWhereItStopped) {
    const std::vector<int16_t> tone = Tone(44100, 2, 300, 20000);
    game_.Write("t.wav", test::WaveFile(44100, 2, tone));
    SoundVoice* v = manager_->Create(3);
    ASSERT_TRUE(v->Load("t.wav"));
    ASSERT_TRUE(v->Play(false));
    EXPECT_EQ(v->GetStatus(), kVoicePlaying);
    const std::vector<int16_t> first = MixFrames(1000);
    // 1000 stereo frames are 2000 samples. They match the file exactly because it already has the
    // mixer's rate and channels and nothing else is playing.
    EXPECT_EQ(first, std::vector<int16_t>(tone.begin(), tone.begin() + 2000));
    v->Stop();
    EXPECT_EQ(v->GetStatus(), kVoiceStopped);
    // Mixing goes on while the voice is stopped, and these 500 frames must not move its position:
    // the next Play goes on at sample 2000, not 3000.
    MixFrames(500);
    v->Play(false);
    EXPECT_EQ(MixFrames(1000), std::vector<int16_t>(tone.begin() + 2000, tone.begin() + 4000));
    v->Play(true);
    EXPECT_EQ(v->GetStatus(), kVoiceLooping);
    v->Halt();
    EXPECT_EQ(v->GetStatus(), kVoiceStopped);
    EXPECT_EQ(v->playing.load(), 0);
}

TEST_F(SoundVoiceTest, AJoinedListLeavesOutFilesOfAnotherFormat) {
    const std::vector<int16_t> a = Tone(44100, 1, 300, 1001);
    const std::vector<int16_t> b = Tone(22050, 1, 300, 500);  // another rate: left out
    const std::vector<int16_t> c = Tone(44100, 1, 600, 700);
    game_.Write("a.wav", test::WaveFile(44100, 1, a));
    game_.Write("b.wav", test::WaveFile(22050, 1, b));
    game_.Write("c.ogg", test::OggFile(44100, 1, c));
    SoundVoice* v = manager_->Create(3);
    // Tabs separate the names of a joined list. Files that are missing or of another format are
    // skipped without failing the Load, as long as one file can be used.
    ASSERT_TRUE(v->Load("a.wav\tb.wav\tmissing.wav\tc.ogg"));
    platform::AudioBuffer* buffer = BufferOf(v);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->format().samples_per_second, 44100u);
    // Two bytes for each 16-bit mono sample: 2 * 1701 = 3402 bytes. The 500 samples of b.wav would
    // make it 4402.
    EXPECT_EQ(buffer->size(), 2u * (1001 + 700));
    v->Play(false);
    const std::vector<int16_t> mixed = MixFrames(1001);
    // The mix is stereo and the file mono, so sample i of a.wav is found at 2 * i, the left side
    // of frame i. ASSERT ends the test at the first difference instead of reporting up to 1001 of
    // them.
    for (size_t i = 0; i < 1001; ++i) ASSERT_EQ(mixed[2 * i], a[i]) << i;

    SoundVoice* none = manager_->Create(4);
    EXPECT_FALSE(none->Load("missing.wav"));
    EXPECT_TRUE(none->Play(false));  // no buffer: plays nothing
    // Without a buffer Play succeeds but SetVolume fails, unlike voice 0 in the mixer mode, where
    // both succeed.
    EXPECT_FALSE(none->SetVolume(500));
}

TEST_F(SoundVoiceTest, TheEleventhOneShotReusesTheFirstRingVoice) {
    game_.Write("click.wav", test::WaveFile(44100, 1, Tone(44100, 1, 2000, 441)));
    SoundVoice* click = manager_->Create(30);
    // Only the name is set and nothing is loaded into `click`: the ring voice loads the file by
    // that name.
    click->SetName("click.wav");
    for (int i = 0; i < 10; ++i) SoundPlayOneShot(click);
    // Ten plays fill slots 0 to 9 and the index wraps round to 0, so the eleventh play lands on
    // slot 0 again.
    EXPECT_EQ(OneShotRingIndex(), 0);
    SoundVoice* first = OneShotRingVoice(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->number, 30);
    EXPECT_EQ(first->owner, manager_.get());
    // The longer file makes the reload visible: the reused voice must then hold 882 * 2 = 1764
    // bytes instead of 441 * 2 = 882.
    game_.Write("click.wav", test::WaveFile(44100, 1, Tone(44100, 1, 2000, 882)));
    SoundPlayOneShot(click);
    EXPECT_EQ(OneShotRingVoice(0), first);  // the same voice, loaded again
    EXPECT_EQ(BufferOf(first)->size(), 882u * 2);
    EXPECT_EQ(first->GetStatus(), kVoicePlaying);
    EXPECT_EQ(OneShotRingIndex(), 1);
    // Deleting the manager's voices also empties the ring slots it owns, so `first` must not be
    // used after this.
    manager_->DeleteAll();
    EXPECT_EQ(OneShotRingVoice(0), nullptr);
}

TEST_F(SoundVoiceTest, ABlockingFadeOutWithoutTimerTicksEndsAfterItsBound) {
    game_.Write("t.wav", test::WaveFile(44100, 1, Tone(44100, 1, 300, 44100)));
    SoundVoice* v = manager_->Create(3);
    ASSERT_TRUE(v->Load("t.wav"));
    // Looped, so the end of the one-second sound cannot stop the voice; the stop seen below comes
    // from FadeOut.
    v->Play(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(v->FadeOut(100));  // nothing ticks the manager: the wait gives up
    const auto took = std::chrono::steady_clock::now() - start;
    // The fade asks for 100 ms, but the wait lasts at least a second before it gives up. The upper
    // limit is wide, to allow for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(1000));
    EXPECT_LT(took, std::chrono::milliseconds(10000));
    // Giving up must still finish the job: the voice is stopped, the fade rate cleared and the
    // playing mark taken away, as if the fade had run to its end.
    EXPECT_EQ(v->GetStatus(), kVoiceStopped);
    EXPECT_EQ(v->fade_rate, 0.0);
    EXPECT_EQ(v->playing.load(), 0);
}

TEST_F(SoundVoiceTest, ModesThatCannotRunFail) {
    EXPECT_FALSE(SoundSystemStart(platform::kNoWindow, 4));
    // A failed start leaves the play-sound mode in force, not the mode that was asked for.
    EXPECT_EQ(SoundMode(), kSoundModePlaySound);
    EXPECT_FALSE(SoundSystemStart(platform::kNoWindow, kSoundModeThird));
    EXPECT_EQ(SoundMode(), kSoundModePlaySound);
    EXPECT_FALSE(SoundSystemStart(platform::kNoWindow, -1));
}

}  // namespace
}  // namespace mirt
