#pragma once
// The CD player over the real mixer and the real track files of a temporary game folder,
// with a clock the test moves: the player's timed waits end only when the test advances
// the clock past them, its fade steps pass at once (each recorded with the CD line's
// level), and the test asks the thread to feed the CD line when it wants more sound.
// The test waits for the thread by what it does, never by how long it takes: the bounds
// below only end a test that would otherwise hang.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/cd_player.h"
#include "platform/audio_mixer.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/temp_game.h"

namespace mirt::test {

// How long a test waits at most for the player's thread before it fails.
inline constexpr std::chrono::seconds kCdPatience{60};

class ManualCdTiming : public CdPlayerTiming {
public:
    explicit ManualCdTiming(platform::AudioMixer& mixer) : mixer_(mixer) {}

    uint32_t Now() override {
        std::lock_guard<std::mutex> guard(mutex_);
        return now_;
    }
    void Sleep(uint32_t ms) override {
        if (on_sleep) on_sleep();
        std::lock_guard<std::mutex> guard(mutex_);
        sleep_levels_.push_back(mixer_.CdLineVolume());
        now_ += ms;
    }
    bool WaitForRequest(platform::Event& event, uint32_t timeout_ms, const std::function<bool()>& pump) override {
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t deadline = timeout_ms == platform::kWaitInfinite ? UINT64_MAX : uint64_t{now_} + timeout_ms;
        ++waits_;
        waiting_for_ = &event;
        deadline_ = deadline;
        bool first = true;
        for (;;) {
            if (event.IsSet()) break;
            if (now_ >= deadline) {
                --waits_;
                waiting_for_ = nullptr;
                changed_.notify_all();
                return false;
            }
            if (first || pump_requests_ > pumps_done_) {
                const uint64_t asked = pump_requests_;
                lock.unlock();
                pump();
                lock.lock();
                pumps_done_ = std::max(pumps_done_, first ? pumps_done_ : asked);
                first = false;
                changed_.notify_all();
            }
            changed_.wait_for(lock, std::chrono::milliseconds(2));
        }
        --waits_;
        waiting_for_ = nullptr;
        changed_.notify_all();
        return true;
    }

    // Moves the clock on; a timed wait that it passes ends.
    void Advance(uint32_t ms) {
        std::lock_guard<std::mutex> guard(mutex_);
        now_ += ms;
        changed_.notify_all();
    }
    // Waits until the thread is idle (true): it waits for a request, none is pending and
    // the clock has not passed its wait's time-out. So every request posted and every
    // time-out passed before the call has been acted on.
    bool WaitUntilWaiting() {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto give_up = std::chrono::steady_clock::now() + kCdPatience;
        // The event is set without a word to this clock: look again every few ms.
        while (!(waits_ > 0 && !waiting_for_->IsSet() && now_ < deadline_)) {
            if (std::chrono::steady_clock::now() >= give_up) return false;
            changed_.wait_for(lock, std::chrono::milliseconds(2));
        }
        return true;
    }
    // Has the waiting thread feed the CD line once and waits for it.
    bool PumpOnce() {
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t target = ++pump_requests_;
        return changed_.wait_for(lock, kCdPatience, [&] { return pumps_done_ >= target; });
    }
    std::vector<uint32_t> sleep_levels() {
        std::lock_guard<std::mutex> guard(mutex_);
        return sleep_levels_;
    }
    void ClearSleeps() {
        std::lock_guard<std::mutex> guard(mutex_);
        sleep_levels_.clear();
    }

    std::function<void()> on_sleep;  // runs on the player's thread before each fade step

private:
    platform::AudioMixer& mixer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint32_t now_ = 1000;
    int waits_ = 0;
    platform::Event* waiting_for_ = nullptr;  // while waits_ > 0
    uint64_t deadline_ = 0;
    uint64_t pump_requests_ = 0;
    uint64_t pumps_done_ = 0;
    std::vector<uint32_t> sleep_levels_;
};

class CdPlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previous_dir_ = platform::CurrentDirectory();
        ASSERT_TRUE(platform::SetCurrentDirectory(game_.path().string()));
        mixer_.SetDriven(true);
    }
    void TearDown() override {
        if (player_) player_->Shutdown();
        player_.reset();
        platform::SetCurrentDirectory(previous_dir_);
    }

    // A player over the track files with the manual clock (or a given device).
    CdPlayer& MakePlayer(std::unique_ptr<CdAudioDevice> device = nullptr) {
        if (!device) device = MakeTrackFileCdDevice(mixer_);
        player_ = std::make_unique<CdPlayer>(std::move(device), mixer_, &timing_);
        player_->Start();
        return *player_;
    }

    // Mixes `frames` frames of the output (interleaved stereo).
    std::vector<int16_t> Mix(size_t frames) {
        std::vector<int16_t> out(2 * frames);
        mixer_.Mix(out.data(), frames);
        return out;
    }
    // Feeds the line and mixes, in steps of at most a quarter second.
    std::vector<int16_t> PumpAndMix(size_t frames) {
        std::vector<int16_t> all;
        while (frames > 0) {
            timing_.PumpOnce();
            const size_t n = std::min<size_t>(frames, 11025);
            const std::vector<int16_t> part = Mix(n);
            all.insert(all.end(), part.begin(), part.end());
            frames -= n;
        }
        return all;
    }

    TempGame game_;
    platform::AudioMixer mixer_;
    ManualCdTiming timing_{mixer_};
    std::unique_ptr<CdPlayer> player_;

private:
    std::string previous_dir_;
};

}  // namespace mirt::test
