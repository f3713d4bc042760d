#pragma once
// Pausing the voices while the user session is locked or disconnected, and resuming them.
// Runs on the window thread while the script thread and the sound timer go on: the voices
// are held (a deletion meanwhile only unlinks them), every fade starts at once, the one
// wait for them runs without SoundLock, then they are stopped and let go.
#include <cstdint>

namespace mirt {

class SoundManager;
class SilentSoundList;

inline constexpr int32_t kSessionFadeMs = 1000;

// Every playing voice fades out over a second and stops; a looped one keeps its volume
// (to come back at) and its playing flag. Returns when every fade has ended, or at most
// two seconds after it began.
void PauseVoicesForSession(SoundManager& manager);
// Every looped voice that is still marked playing gets its volume back and plays looped
// again, unless its number is muted; every other voice is marked not playing.
void ResumeVoicesAfterSession(SoundManager& manager, const SilentSoundList& silent);

}  // namespace mirt
