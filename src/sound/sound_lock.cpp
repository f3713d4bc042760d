#include "sound/sound_lock.h"

namespace mirt {

platform::RecursiveLock& SoundLock() {
    // Never destroyed: a sound thread may still take it while the process ends.
    static platform::RecursiveLock* lock = new platform::RecursiveLock();
    return *lock;
}

}  // namespace mirt
