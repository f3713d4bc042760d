/*
 * Lets click regions sound through the sound system, either at once as a one-shot or by marking a
 * voice that the sound timer then plays.
 */
#include "sound/region_sound_player.h"

#include <mutex>

#include "graphics/window/region_sounds.h"
#include "shell/system_config.h"
#include "sound/sound_lock.h"
#include "sound/sound_system.h"
#include "sound/sound_timer_thread.h"
#include "sound/sound_voice.h"

namespace mirt {

namespace {

class SoundSystemRegionPlayer : public RegionSoundPlayer {
public:
    bool IsMuted(const SoundVoice* voice, const SystemConfig* config) override {
        // A managed voice's number is fixed from its creation on.
        return voice != nullptr && config != nullptr && config->silent_sound_list.Contains(voice->number);
    }
    void PlayOneShot(SoundVoice* voice) override { SoundPlayOneShot(voice); }
    // Only sets a mark under SoundLock; the manager's next tick clears it and plays the voice. The
    // wake is needed because the timer may be idle.
    void PlayPending(SoundVoice* voice) override {
        if (voice == nullptr) return;
        std::lock_guard<platform::RecursiveLock> guard(SoundLock());
        voice->play_pending = 1;
        WakeSoundTimer();
    }
};

}  // namespace

void InstallRegionSoundPlayer() {
    // Created once and never deleted; a repeated call installs the same object.
    static SoundSystemRegionPlayer* player = new SoundSystemRegionPlayer();
    SetRegionSoundPlayer(player);
}

}  // namespace mirt
