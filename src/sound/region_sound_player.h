#pragma once
// The sound system's player of click-region sounds (graphics/window/region_sounds.h).
namespace mirt {

// Installs the player for every click-region wait of the process.
void InstallRegionSoundPlayer();

}  // namespace mirt
