#include "sound/session_pause.h"

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "shell/silent_sound_list.h"
#include "sound/direct_sound_voice.h"
#include "sound/sound_lock.h"
#include "sound/sound_manager.h"
#include "sound/sound_timer_thread.h"

namespace mirt {

namespace {

using Guard = std::lock_guard<platform::RecursiveLock>;

struct HeldVoice {
    SoundVoice* voice;
    bool looped;
};

// Starts the fade of a voice without waiting for it: what FadeOut and Suspend do before
// they block. A voice that cannot fade is stopped at once.
void BeginSessionFade(SoundVoice& voice, bool looped) {
    if (looped) voice.saved_volume = voice.volume;
    auto* mixed = dynamic_cast<DirectSoundVoice*>(&voice);
    if (mixed == nullptr || voice.number == 0 || mixed->buffer() == nullptr) {
        // The one-sound player's voices have nothing to fade: a plain voice stops, a
        // looped one is left as Suspend leaves it.
        if (!looped) voice.FadeOut(kSessionFadeMs);
        return;
    }
    voice.stop_at_fade_end = 1;
    voice.fade_target = 0;
    voice.fade_rate -= static_cast<double>(voice.volume) / kSessionFadeMs;
    voice.fade_position = voice.volume;
    if (voice.fade_rate == 0.0) voice.Stop();
}

}  // namespace

void PauseVoicesForSession(SoundManager& manager) {
    std::vector<HeldVoice> held;
    {
        Guard guard(SoundLock());
        for (SoundVoice* v = manager.first(); v != nullptr; v = v->next) {
            if (v->playing.load() == 0) continue;
            ++v->pin_count;
            held.push_back(HeldVoice{v, v->loop.load() != 0});
        }
        for (const HeldVoice& h : held) BeginSessionFade(*h.voice, h.looped);
    }
    WakeSoundTimer();
    // One wait for all of them, without the lock the timer's tick needs.
    const uint32_t start = platform::TickCount();
    for (;;) {
        bool running = false;
        {
            Guard guard(SoundLock());
            for (const HeldVoice& h : held) running = running || h.voice->fade_rate != 0.0;
        }
        if (!running || platform::TickCount() - start >= FadeWaitLimitMs(kSessionFadeMs)) break;
        platform::SleepMs(kFadeWaitStepMs);
    }
    Guard guard(SoundLock());
    for (const HeldVoice& h : held) {
        h.voice->Stop();
        // A suspended voice stays marked as playing, to be resumed.
        if (h.looped) h.voice->playing = 1;
        if (--h.voice->pin_count == 0 && h.voice->destroy_when_unpinned) SoundManager::DestroyVoice(h.voice);
    }
}

void ResumeVoicesAfterSession(SoundManager& manager, const SilentSoundList& silent) {
    Guard guard(SoundLock());
    for (SoundVoice* v = manager.first(); v != nullptr; v = v->next) {
        if (v->loop.load() != 0 && v->playing.load() != 0) {
            v->volume = v->saved_volume;
            if (!silent.Contains(v->number)) v->Play(true);
        } else {
            v->playing = 0;
        }
    }
}

}  // namespace mirt
