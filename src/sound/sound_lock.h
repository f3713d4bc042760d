#pragma once
// SoundLock: the one recursive lock of the sound system. It guards the creation and
// deletion of voices, every walk of a manager's voice list, the group state, the fades
// and the sound timer's tick, the building of voice buffers and the stop of a voice, and
// the one-shot ring. Lock order: SoundLock, then the sound stream thread's lock, then the
// mixer's; DrawLock is never held together with it.
#include "platform/thread.h"

namespace mirt {

platform::RecursiveLock& SoundLock();

}  // namespace mirt
