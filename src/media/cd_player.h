#pragma once
// The CD player: one process-wide object whose thread (lowest priority) carries out the
// play, stop and silence requests that other threads post, with an endless repeat of a
// track in repeat mode 1. Before a playing track stops, the CD line fades from its level
// to 0 in 51 steps of 10 ms; the device is stopped at 0 and the line set back.
//
// Only the player's thread touches the track: it plays it, feeds the CD line while it
// waits for the next request and stops it. Callers write the requested track, the
// silent flag and the repeat mode, wake the thread and wait at most 1000 ms for the pass
// that takes their request. A request is written and the thread woken under one lock
// under which the thread also takes what was requested, so a pass sees each request
// once: never half written, never again in a second pass (which would start the playing
// track over). After Shutdown every request returns at once.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/thread.h"
#include "shell/thread_object.h"

namespace mirt {

namespace platform {
class AudioMixer;
}

// The CD-audio device the player drives.
class CdAudioDevice {
public:
    virtual ~CdAudioDevice() = default;
    // Opens the track and plays it from its start to its length (whole seconds) without
    // waiting, ending what played before; the length in ms goes to *length_ms. False when
    // the track cannot be played.
    virtual bool PlayTrack(int32_t track, uint32_t* length_ms) = 0;
    // Stops and closes what plays.
    virtual bool StopDevice() = 0;
    // Feeds the playing track; false when nothing is left to feed.
    virtual bool Pump() = 0;
    // Takes the device's sound out of the mix for good (from any thread).
    virtual void Detach() = 0;
};

// The device over the game's track files, on the mixer's CD line.
std::unique_ptr<CdAudioDevice> MakeTrackFileCdDevice(platform::AudioMixer& mixer);

// The clock and waits of the player's thread (tests replace them to run unslept).
class CdPlayerTiming {
public:
    virtual ~CdPlayerTiming() = default;
    virtual uint32_t Now() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // Waits up to timeout_ms (platform::kWaitInfinite: no limit) for the event, calling
    // `pump` often enough to keep the playing track fed while it returns true; true when
    // the event was set.
    virtual bool WaitForRequest(platform::Event& event, uint32_t timeout_ms, const std::function<bool()>& pump) = 0;
};

// The real clock: the millisecond tick and real sleeps.
CdPlayerTiming& SystemCdPlayerTiming();

inline constexpr int32_t kCdElapsedCurrent = 1;  // GetElapsed kinds
inline constexpr int32_t kCdElapsedFirst = 2;

class CdPlayer {
public:
    // `timing` null: the real clock. The thread starts with Start.
    CdPlayer(std::unique_ptr<CdAudioDevice> device, platform::AudioMixer& mixer, CdPlayerTiming* timing = nullptr);
    ~CdPlayer();
    CdPlayer(const CdPlayer&) = delete;
    CdPlayer& operator=(const CdPlayer&) = delete;

    bool Start();

    // Requests the track with the repeat mode; nothing when it is already requested.
    // Always true.
    bool Play(int32_t track, int32_t repeat_mode);
    void Stop();
    // Stop after forgetting the track length.
    void StopAndClear();
    int32_t GetPlayMode() const { return repeat_mode_.load(std::memory_order_relaxed); }
    void SetPlayMode(int32_t mode) { repeat_mode_.store(mode, std::memory_order_relaxed); }
    // Milliseconds since the current play began (kind 1) or since the track was first
    // started (kind 2); 0 for a start time of 0 or another kind.
    uint32_t GetElapsed(int32_t kind);
    void SetSilent(bool silent);
    bool silent() const { return silent_.load(std::memory_order_relaxed) != 0; }
    int32_t requested_track() const { return requested_.load(std::memory_order_relaxed); }
    uint32_t track_length() const { return track_length_.load(std::memory_order_relaxed); }

    // At program end: the thread ends (its fade cut short) within 1000 ms, or the CD line
    // leaves the mix; later requests do nothing.
    void Shutdown();
    // True from the start of Shutdown (the thread's stop flag is set by then).
    bool shut_down() const { return shut_down_.load(); }

    // The drive: by the volume label (compared over the name's length, ignoring case)
    // among the optical drives, in the order listed; or by its root. True when chosen.
    bool FindDriveByVolumeName(const std::string& name_cp932, const std::vector<platform::Drive>& drives);
    bool SetDrive(const std::string& root, const std::vector<platform::Drive>& drives);
    std::string drive_root() const;

    // The number of PlayTrack calls so far (for tests).
    uint32_t play_attempts() const { return play_attempts_.load(); }

private:
    // What a pass of the thread acts on, taken at once under the request lock.
    struct Request {
        int32_t track;
        bool silent;
        bool restart;  // a Play since the last pass: the next play is a fresh start
        uint64_t sequence;  // the requests posted up to it
    };

    uint32_t ThreadProc();
    Request TakeRequest();
    // With the request written under `lock`: wakes the thread and waits at most 1000 ms
    // for the pass that takes it; false when that wait ran out.
    bool PostRequest(std::unique_lock<std::mutex>& lock);
    // With the lock held: requests the track as a fresh start and waits as above.
    void RequestTrack(std::unique_lock<std::mutex>& lock, int32_t track, int32_t repeat_mode);
    // The fade to 0, the device stopped at 0, the line's level back.
    void FadeAndStop();
    uint32_t Now() { return timing_->Now(); }

    std::unique_ptr<CdAudioDevice> device_;
    platform::AudioMixer& mixer_;
    CdPlayerTiming* timing_;
    platform::Event request_{true, false};

    // The request: written by callers and taken by the thread under request_lock_ (the
    // atomics are also read without it).
    std::mutex request_lock_;
    std::condition_variable pass_ended_;  // passed_ moved, or the player shut down
    std::atomic<int32_t> requested_{0};
    std::atomic<uint8_t> silent_{0};
    std::atomic<int32_t> repeat_mode_{0};
    bool restart_ = true;  // the first play is a fresh start
    uint64_t posted_ = 0;  // requests posted so far
    uint64_t passed_ = 0;  // requests taken by a pass that has ended
    std::atomic<bool> shut_down_{false};

    std::atomic<uint32_t> track_length_{0};
    std::atomic<uint32_t> current_start_{0};
    std::atomic<uint32_t> first_start_{0};
    std::atomic<uint32_t> play_attempts_{0};
    int32_t playing_ = 0;   // thread only
    int32_t reported_ = 0;  // the last request whose failure was reported (thread only)

    mutable std::mutex drive_lock_;
    std::string drive_root_;
    // Last, so that it goes first: the thread has ended before the rest is destroyed.
    ThreadObject thread_;
};

// The process-wide CD player the commands and the host window use (null: none).
CdPlayer* TheCdPlayer();
void SetTheCdPlayer(CdPlayer* player);

}  // namespace mirt
