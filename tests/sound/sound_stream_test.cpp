// Streamed voices in the mix: the refill rules of the two-block ring, an unlooped file
// that runs out, a looped list with its loop-back field, a looped file that rewinds, and
// a run-out stream stopping while the sound timer runs a group fade.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sound/ogg_vorbis.h"
#include "sound/sound_lock.h"
#include "sound/sound_stream_thread.h"
#include "sound/sound_timer_thread.h"
#include "support/sound_files.h"
#include "sound_fixture.h"

namespace mirt {
namespace {

using test::Tone;

constexpr uint32_t kRate = 44100;
constexpr size_t kChunk = 1024;

class SoundStreamTest : public test::SoundFixture {
protected:
    // An Ogg file of a stereo tone, and what the decoder makes of it.
    std::vector<int16_t> WriteOgg(const std::string& name, double frequency, uint32_t frames) {
        const std::vector<uint8_t> ogg = test::OggFile(kRate, 2, Tone(kRate, 2, frequency, frames));
        game_.Write(name, ogg);
        PcmFormat format;
        std::vector<uint8_t> pcm;
        EXPECT_TRUE(OggStream::LoadAllPcm(ogg.data(), ogg.size(), &format, &pcm));
        return test::SamplesOf(pcm);
    }
    // Mixes `frames` in chunks, with a pass of the stream thread after each chunk.
    std::vector<int16_t> Play(size_t frames) {
        std::vector<int16_t> out;
        for (size_t done = 0; done < frames; done += kChunk) {
            const std::vector<int16_t> part = MixFrames(std::min(kChunk, frames - done));
            out.insert(out.end(), part.begin(), part.end());
            stream_.RunPass();
        }
        return out;
    }

    SoundStreamThread stream_;  // not started: the test runs its passes
};

TEST_F(SoundStreamTest, AnUnloopedFileShorterThanABlockPlaysUntilTheSecondSilentBlock) {
    const std::vector<int16_t> sound = WriteOgg("short.ogg", 440, 22050);
    SoundVoice* v = manager_->Create(10);
    ASSERT_TRUE(v->LoadStream("short.ogg", 0));
    ASSERT_TRUE(v->Play(false));
    EXPECT_EQ(stream_.RegisteredCount(), 1u);
    EXPECT_EQ(v->GetStatus(), kVoicePlaying);  // 1 although its ring loops

    // Block 0 holds the file and silence; block 1, written once playback is in block 0,
    // is silent.
    const std::vector<int16_t> first = Play(2048);
    EXPECT_EQ(std::vector<int16_t>(first.begin(), first.end()), std::vector<int16_t>(sound.begin(), sound.begin() + 4096));
    auto* mixed = dynamic_cast<DirectSoundVoice*>(v);
    EXPECT_EQ(mixed->silent_blocks, 1);
    const std::vector<int16_t> rest = Play(80000 - 2048 - 512);
    EXPECT_EQ(v->GetStatus(), kVoicePlaying);
    EXPECT_EQ(std::vector<int16_t>(rest.begin(), rest.begin() + (sound.size() - 4096)),
              std::vector<int16_t>(sound.begin() + 4096, sound.end()));
    for (size_t i = sound.size() - 4096; i < rest.size(); ++i) ASSERT_EQ(rest[i], 0) << i;

    // Into block 1: the next silent block stops the voice and it leaves the table.
    Play(2048);
    EXPECT_EQ(v->GetStatus(), kVoiceStopped);
    EXPECT_EQ(v->playing.load(), 0);
    EXPECT_EQ(stream_.RegisteredCount(), 0u);
    EXPECT_EQ(BufferOf(v)->Volume(), -10000);
}

TEST_F(SoundStreamTest, ALoopedListGoesBackToItsLoopBackFieldWithoutAGap) {
    const std::vector<int16_t> a = WriteOgg("a.ogg", 300, 30000);
    const std::vector<int16_t> b = WriteOgg("b.ogg", 500, 20000);
    const std::vector<int16_t> c = WriteOgg("c.ogg", 700, 25000);
    SoundVoice* v = manager_->Create(20);
    ASSERT_TRUE(v->LoadStream("a.ogg\tb.ogg\tc.ogg", 1));
    ASSERT_TRUE(v->Play(true));
    EXPECT_EQ(v->GetStatus(), kVoiceLooping);
    std::vector<int16_t> expected(a);
    while (expected.size() < 2 * 300000) {
        expected.insert(expected.end(), b.begin(), b.end());
        expected.insert(expected.end(), c.begin(), c.end());
    }
    const std::vector<int16_t> out = Play(300000);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "sample " << i;
}

TEST_F(SoundStreamTest, ALoopedFileRewindsItsStreamWithoutReadingTheFileAgain) {
    const std::vector<int16_t> sound = WriteOgg("loop.ogg", 350, 50000);
    SoundVoice* v = manager_->Create(21);
    ASSERT_TRUE(v->LoadStream("loop.ogg", 0));
    ASSERT_TRUE(v->Play(true));
    ASSERT_TRUE(platform::DeleteFile((game_ / "loop.ogg").string()));
    const std::vector<int16_t> out = Play(260000);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], sound[i % sound.size()]) << "sample " << i;
    EXPECT_EQ(v->GetStatus(), kVoiceLooping);
    v->Stop();
    EXPECT_EQ(stream_.RegisteredCount(), 0u);
}

TEST_F(SoundStreamTest, AFieldThatDoesNotOpenIsPassedOver) {
    const std::vector<int16_t> a = WriteOgg("a.ogg", 300, 30000);
    game_.Write("bad.ogg", std::string("OggS not really"));
    SoundVoice* v = manager_->Create(22);
    ASSERT_TRUE(v->LoadStream("a.ogg\tbad.ogg\tmissing.ogg", 0));
    ASSERT_TRUE(v->Play(true));
    const std::vector<int16_t> out = Play(100000);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], a[i % a.size()]) << "sample " << i;

    SoundVoice* w = manager_->Create(23);
    EXPECT_FALSE(w->LoadStream("bad.ogg\ta.ogg", 0));  // the first field must open
}

// The stream thread stops run-out streams while the sound timer ticks a group fade over
// them and the script thread deletes voices: neither thread waits for the other's lock.
TEST_F(SoundStreamTest, RunOutStreamsStopDuringGroupFadesWithoutHanging) {
    WriteOgg("blip.ogg", 800, 2000);
    SoundStreamThread* thread = &stream_;
    ASSERT_TRUE(thread->StartThread());
    SoundTimerThread timer(true);
    timer.Register(manager_.get(), true);
    manager_->SetGroupRange(0, 1, 100);

    std::atomic<bool> done{false};
    std::thread device([&] {
        // A device far faster than real time.
        std::vector<int16_t> out(2 * 4 * kChunk);
        while (!done.load()) {
            SoundMixer().Mix(out.data(), 4 * kChunk);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    int finished = 0;
    for (int i = 0; i < 1000; ++i) {
        SoundVoice* v = nullptr;
        {
            std::lock_guard<platform::RecursiveLock> guard(SoundLock());
            manager_->Delete(1);
            v = manager_->Create(1);
        }
        ASSERT_TRUE(v->LoadStream("blip.ogg", 0));
        ASSERT_TRUE(v->Play(false));
        manager_->FadeGroupVolume(0, i % 2 == 0 ? 400 : 1000, 20);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (v->GetStatus() != kVoiceStopped && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (v->GetStatus() == kVoiceStopped) ++finished;

    }
    EXPECT_EQ(finished, 1000);
    manager_->Delete(1);
    done = true;
    device.join();
    timer.Unregister(manager_.get());
    thread->StopThread(1000);
}

}  // namespace
}  // namespace mirt
