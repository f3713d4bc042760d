#pragma once
// How a click-region wait sounds its regions' voices. The voices belong to the sound
// system, which lies above the windows: it installs the one player at start-up (the
// waits stay silent without one). The wait calls it on the window thread, never while
// it holds DrawLock.
namespace mirt {

class SoundVoice;
struct SystemConfig;

class RegionSoundPlayer {
public:
    virtual ~RegionSoundPlayer() = default;
    // True when the voice's number is in the configuration's SilentSoundList.
    virtual bool IsMuted(const SoundVoice* voice, const SystemConfig* config) = 0;
    // Plays the voice's file once on the one-shot ring.
    virtual void PlayOneShot(SoundVoice* voice) = 0;
    // Has the voice itself start once at the sound timer's next tick.
    virtual void PlayPending(SoundVoice* voice) = 0;
};

void SetRegionSoundPlayer(RegionSoundPlayer* player);
RegionSoundPlayer* TheRegionSoundPlayer();

}  // namespace mirt
