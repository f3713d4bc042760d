/*
 * Plays one CD track at a time from decoded track files, on a worker thread of the lowest
 * priority. Callers store the wanted track, repeat mode or silence under request_lock_, raise a
 * sequence number and set an event; Play and Stop then wait, for a bounded time, until the thread
 * has finished a pass that covers their number. Each pass takes the latest request, starts, fades
 * or stops the device and updates the clocks GetElapsed reads. The thread then sleeps until a new
 * request, a retry or the end of a repeating track. Without Start no pass ever ends, and after
 * Shutdown requests are ignored.
 */
#include "media/cd_player.h"

#include <cmath>
#include <cstdio>

#include "media/cd_track.h"
#include "platform/audio_mixer.h"
#include "platform/cd_audio.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace mirt {

namespace {

constexpr uint32_t kCallerWaitMs = 1000;
constexpr uint32_t kRetryMs = 5000;
constexpr uint32_t kShutdownWaitMs = 1000;
// The fade runs from 1000 down to 0 in steps of 20, so 51 levels of 10 ms each, about half a
// second; that fits inside the second a caller waits.
constexpr int kFadeFrom = 1000;
constexpr int kFadeStep = 20;
constexpr uint32_t kFadeStepMs = 10;
// How often a waiting thread feeds the CD line while a track is being decoded.
constexpr uint32_t kPumpMs = 50;

std::atomic<CdPlayer*> g_cd_player{nullptr};

class SystemTiming : public CdPlayerTiming {
public:
    uint32_t Now() override { return platform::TickCount(); }
    void Sleep(uint32_t ms) override { platform::SleepMs(ms); }
    // Returns true on a request, false on timeout. While the pump reports that it is feeding, the
    // wait is cut into slices of at most 50 ms so the line gets fed; otherwise one wait covers the
    // whole remaining time. Elapsed time is an unsigned difference, so a wrap of the tick counter
    // does no harm.
    bool WaitForRequest(platform::Event& event, uint32_t timeout_ms, const std::function<bool()>& pump) override {
        const uint32_t start = platform::TickCount();
        for (;;) {
            const bool feeding = pump();
            uint32_t slice = timeout_ms;
            if (timeout_ms != platform::kWaitInfinite) {
                const uint32_t elapsed = platform::TickCount() - start;
                slice = elapsed >= timeout_ms ? 0 : timeout_ms - elapsed;
            }
            if (feeding && slice > kPumpMs) slice = kPumpMs;
            if (event.Wait(slice) == platform::kWaitSignalled) return true;
            if (timeout_ms != platform::kWaitInfinite && platform::TickCount() - start >= timeout_ms) return false;
        }
    }
};

class TrackFileDevice : public CdAudioDevice {
public:
    explicit TrackFileDevice(platform::AudioMixer& mixer) : output_(mixer) {}

    // Whatever was playing is stopped first, so a failed call leaves silence. The length is
    // rounded down: 183456 ms becomes 183000, and 999 ms becomes 0 and is refused.
    bool PlayTrack(int32_t track, uint32_t* length_ms) override {
        output_.Stop();
        std::unique_ptr<platform::AudioTrack> decoded = OpenCdTrack(track);
        if (!decoded) return false;
        // Whole seconds, as the disc's table of contents gives them; a track under a
        // second would repeat without a pause and counts as unplayable.
        const uint32_t length = static_cast<uint32_t>(decoded->DurationMs() / 1000 * 1000);
        if (length == 0) return false;
        if (length_ms != nullptr) *length_ms = length;
        return output_.Start(std::move(decoded), length);
    }
    bool StopDevice() override {
        output_.Stop();
        return true;
    }
    bool Pump() override { return output_.Pump(); }
    void Detach() override { output_.Detach(); }

private:
    platform::CdLineOutput output_;
};

}  // namespace

std::unique_ptr<CdAudioDevice> MakeTrackFileCdDevice(platform::AudioMixer& mixer) {
    return std::make_unique<TrackFileDevice>(mixer);
}

CdPlayerTiming& SystemCdPlayerTiming() {
    // Never deleted, so a player thread that is still running at process end can go on using it.
    static SystemTiming* timing = new SystemTiming();
    return *timing;
}

CdPlayer* TheCdPlayer() { return g_cd_player.load(); }
void SetTheCdPlayer(CdPlayer* player) { g_cd_player.store(player); }

CdPlayer::CdPlayer(std::unique_ptr<CdAudioDevice> device, platform::AudioMixer& mixer, CdPlayerTiming* timing)
    : device_(std::move(device)), mixer_(mixer), timing_(timing != nullptr ? timing : &SystemCdPlayerTiming()) {}

CdPlayer::~CdPlayer() {
    Shutdown();
    // A thread still running past its bound is left to end with the process; the
    // object must then outlive it (the process objects are never destroyed).
}

bool CdPlayer::Start() {
    return thread_.StartWith([this](ThreadObject&) { return ThreadProc(); });
}

// The caller must hold the lock; the wait releases it, which lets the thread take the request. A
// later pass counts too: if this request is number 5 and the thread takes number 6, passed_
// becomes 6 and both callers return true. False means the time ran out or the player shut down
// first.
bool CdPlayer::PostRequest(std::unique_lock<std::mutex>& lock) {
    const uint64_t mine = ++posted_;
    request_.Set();
    return pass_ended_.wait_for(lock, std::chrono::milliseconds(kCallerWaitMs),
                                [&] { return passed_ >= mine || shut_down_.load(); }) &&
           passed_ >= mine;
}

CdPlayer::Request CdPlayer::TakeRequest() {
    std::lock_guard<std::mutex> guard(request_lock_);
    // Reset with the request taken: a request posted later wakes the thread again, one
    // posted before is seen now and only now.
    request_.Reset();
    const Request taken{requested_.load(), silent_.load() != 0, restart_, posted_};
    // Cleared once taken, so a timed replay of the same track is not mistaken for a fresh start.
    restart_ = false;
    return taken;
}

void CdPlayer::RequestTrack(std::unique_lock<std::mutex>& lock, int32_t track, int32_t repeat_mode) {
    requested_.store(track);
    repeat_mode_.store(repeat_mode);
    restart_ = true;
    // When the pass is late, the clocks start from now for the time being; the pass sets them
    // again when it gets to the track.
    if (!PostRequest(lock) && !shut_down_.load()) {
        const uint32_t now = Now();
        current_start_.store(now);
        first_start_.store(now);
    }
}

bool CdPlayer::Play(int32_t track, int32_t repeat_mode) {
    std::unique_lock<std::mutex> lock(request_lock_);
    // A track already requested is left alone, and its repeat mode stays as it was. True says
    // nothing about whether the track could be played.
    if (shut_down_.load() || requested_.load() == track) return true;
    RequestTrack(lock, track, repeat_mode);
    return true;
}

void CdPlayer::Stop() {
    std::unique_lock<std::mutex> lock(request_lock_);
    if (shut_down_.load()) return;
    requested_.store(0);
    PostRequest(lock);
}

void CdPlayer::StopAndClear() {
    if (shut_down_.load()) return;
    track_length_.store(0);
    Stop();
}

uint32_t CdPlayer::GetElapsed(int32_t kind) {
    uint32_t start = 0;
    if (kind == kCdElapsedCurrent) start = current_start_.load();
    if (kind == kCdElapsedFirst) start = first_start_.load();
    // A start of 0 stands for no track, and an unknown kind gives 0 as well. The unsigned
    // difference survives a wrap: start 0xFFFFFF00 and now 0x100 give 512 ms.
    return start == 0 ? 0 : Now() - start;
}

void CdPlayer::SetSilent(bool silent) {
    std::unique_lock<std::mutex> lock(request_lock_);
    if (shut_down_.load()) return;
    silent_.store(silent ? 1 : 0);
    // Silencing does not wait for the pass. requested_ is kept, so that a repeating track can be
    // found again when the sound returns.
    if (silent) {
        ++posted_;
        request_.Set();
        return;
    }
    // A repeating track is requested again (a fresh start of it), anything else forgotten.
    const int32_t track = requested_.load();
    if (track != 0 && repeat_mode_.load() == 1) {
        RequestTrack(lock, track, 1);
    } else {
        requested_.store(0);
        PostRequest(lock);
    }
}

void CdPlayer::Shutdown() {
    {
        std::lock_guard<std::mutex> guard(request_lock_);
        if (shut_down_.load()) return;
        // The stop flag first: whoever sees the player shut down sees the flag set.
        thread_.RequestStop();
        shut_down_.store(true);
    }
    // Frees callers waiting in PostRequest, whose condition also tests shut_down_; the event then
    // wakes the thread so it can see its stop flag.
    pass_ended_.notify_all();
    request_.Set();
    if (thread_.Stop(kShutdownWaitMs) == platform::kWaitTimeout) {
        // The thread is stuck past its bound: its sound leaves the mix all the same.
        device_->Detach();
    }
}

// Runs on the player thread and blocks it for the whole ramp; only a stop request cuts it short,
// and the steps after the loop still run then.
void CdPlayer::FadeAndStop() {
    const uint32_t saved = mixer_.CdLineVolume();
    for (int v = kFadeFrom; v >= 0; v -= kFadeStep) {
        if (thread_.StopRequested()) break;
        // With a saved level of 200, v = 980 gives 196 and v = 500 gives 100.
        const auto level = static_cast<uint32_t>(std::trunc(saved * v * 0.001));
        mixer_.SetCdLineVolume(std::min(level, saved));
        timing_->Sleep(kFadeStepMs);
    }
    // Stopped at 0, so nothing of the track sounds at the old level; then the level back.
    mixer_.SetCdLineVolume(0);
    device_->StopDevice();
    mixer_.SetCdLineVolume(saved);
}

uint32_t CdPlayer::ThreadProc() {
    platform::SetCurrentThreadPriority(platform::ThreadPriority::kLowest);
    device_->StopDevice();
    bool played = true;
    bool new_track = true;  // the next play is a fresh start of a track
    const std::function<bool()> pump = [this] { return device_->Pump(); };
    while (!thread_.StopRequested()) {
        const Request request = TakeRequest();
        const int32_t requested = request.track;
        if (request.restart) new_track = true;
        if (request.silent) {
            if (playing_ != 0) FadeAndStop();
            playing_ = 0;
            if (requested != 0) {
                // The clocks run while silent as if the track were playing, so waits on elapsed
                // time still progress.
                const uint32_t now = Now();
                current_start_.store(now);
                if (new_track) first_start_.store(now);
                new_track = false;
            } else {
                track_length_.store(0);
                current_start_.store(0);
                first_start_.store(0);
                new_track = true;
            }
            played = false;
        } else if (requested != 0) {
            // Skipped when the same track comes round again for a repeat, retry or restart:
            // first_start_ then survives unless a restart was asked for. Five seconds into the
            // third round of a 60 s track, the current clock shows about 5 s and the first clock
            // about 125 s.
            if (requested != playing_) {
                // Only a track still within its length is faded; one that has run out is stopped
                // without the half-second ramp.
                if (Now() - current_start_.load() < track_length_.load()) {
                    FadeAndStop();
                } else {
                    device_->StopDevice();
                }
                track_length_.store(0);
                current_start_.store(0);
                first_start_.store(0);
                new_track = true;
            }
            // Set even if the play fails, so the retry counts as the same track and not as a
            // change.
            playing_ = requested;
            uint32_t length = 0;
            ++play_attempts_;
            played = device_->PlayTrack(requested, &length);
            if (played) {
                track_length_.store(length);
                reported_ = 0;
            } else if (reported_ != requested) {
                // One line per request, not per retry.
                std::fprintf(stderr, "mirt: CD track %d cannot be played (no cd/track%02d.ogg, .flac or .wav)\n",
                             requested, requested);
                reported_ = requested;
            }
            const uint32_t now = Now();
            current_start_.store(now);
            if (new_track) first_start_.store(now);
            new_track = false;
        } else {
            if (playing_ != 0) FadeAndStop();
            playing_ = 0;
            track_length_.store(0);
            current_start_.store(0);
            first_start_.store(0);
            played = true;
            reported_ = 0;
        }
        {
            std::lock_guard<std::mutex> guard(request_lock_);
            // The number taken at the start of the pass, not the latest posted_: a request that
            // arrived meanwhile keeps its caller waiting for the next pass.
            passed_ = request.sequence;
        }
        pass_ended_.notify_all();

        // A timeout runs the loop again with the same request, which is how repeats and retries
        // happen: a repeating 60 s track wakes after 60000 ms, a failed one after 5000. Silence,
        // no track or a single play wait for a request only.
        uint32_t timeout = platform::kWaitInfinite;
        if (playing_ == 0 || request.silent) {
            timeout = platform::kWaitInfinite;
        } else if (!played) {
            timeout = kRetryMs;
        } else if (repeat_mode_.load() == 1) {
            timeout = track_length_.load();
        }
        // A request posted during the pass has left the event set, so this returns at once.
        timing_->WaitForRequest(request_, timeout, pump);
    }
    device_->StopDevice();
    return 0;
}

// Takes the first optical drive whose label starts with the name, ignoring case: "GAME" matches
// "Game_Disc1". Without a match the earlier drive root stays.
bool CdPlayer::FindDriveByVolumeName(const std::string& name_cp932, const std::vector<platform::Drive>& drives) {
    for (const platform::Drive& drive : drives) {
        if (drive.type != platform::DriveType::kOptical) continue;
        if (drive.label_cp932.size() < name_cp932.size()) continue;
        if (!platform::EqualsIgnoreCaseCp932(std::string_view(drive.label_cp932).substr(0, name_cp932.size()),
                                             name_cp932))
            continue;
        std::lock_guard<std::mutex> guard(drive_lock_);
        drive_root_ = drive.root;
        return true;
    }
    return false;
}

// Accepts the root only if it is exactly that of a listed optical drive; otherwise drive_root_ is
// unchanged.
bool CdPlayer::SetDrive(const std::string& root, const std::vector<platform::Drive>& drives) {
    for (const platform::Drive& drive : drives) {
        if (drive.type != platform::DriveType::kOptical || drive.root != root) continue;
        std::lock_guard<std::mutex> guard(drive_lock_);
        drive_root_ = root;
        return true;
    }
    return false;
}

std::string CdPlayer::drive_root() const {
    std::lock_guard<std::mutex> guard(drive_lock_);
    return drive_root_;
}

}  // namespace mirt
