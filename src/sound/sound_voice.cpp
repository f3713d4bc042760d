#include "sound/sound_voice.h"

#include <cmath>
#include <mutex>

#include "sound/sound_lock.h"
#include "sound/sound_manager.h"
#include "sound/sound_timer_thread.h"

namespace mirt {

namespace {

// The scale factor of group and voice volumes, in single precision as the volume code
// has always used it.
constexpr double kVolumeScale = static_cast<double>(0.001f);

}  // namespace

int32_t SoundVoice::EffectiveVolume(int32_t v) const {
    if (owner == nullptr) return v;
    if (owner->IsSilenced(number)) return 0;
    const double product = owner->GroupVolumeProduct(number);
    return static_cast<int32_t>(std::trunc(product * static_cast<double>(v) * kVolumeScale));
}

void SoundVoice::StartFade(int32_t target, double rate, bool stop_at_end, bool delete_at_end) {
    std::lock_guard<platform::RecursiveLock> guard(SoundLock());
    if (rate == 0.0 || !std::isfinite(rate)) {
        // Nothing would move: the fade ends now, with what its end does.
        fade_rate = 0.0;
        fade_target = target;
        SetVolume(target);
        if (stop_at_end || delete_at_end) Stop();
        if (delete_at_end) delete_at_fade_end = 1;
        return;
    }
    fade_target = target;
    fade_rate = rate;
    fade_position = volume;
    if (stop_at_end) stop_at_fade_end = 1;
    if (delete_at_end) delete_at_fade_end = 1;
    WakeSoundTimer();
}

void SoundVoice::StartFadeOut(int32_t ms, bool stop_at_end, bool delete_at_end) {
    std::lock_guard<platform::RecursiveLock> guard(SoundLock());
    const double rate = ms > 0 ? -static_cast<double>(volume) / ms : 0.0;
    StartFade(0, rate, stop_at_end, delete_at_end);
}

bool SoundVoice::FadeRunning() const {
    std::lock_guard<platform::RecursiveLock> guard(SoundLock());
    return fade_rate != 0.0;
}

uint32_t FadeWaitLimitMs(int32_t ms) { return static_cast<uint32_t>(ms > 0 ? ms : 0) + 1000u; }

}  // namespace mirt
