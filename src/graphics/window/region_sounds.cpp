/*
 * Holds the one installed player in an atomic pointer, without owning it; null means none.
 */
#include "graphics/window/region_sounds.h"

#include <atomic>

namespace mirt {

namespace {

std::atomic<RegionSoundPlayer*> g_player{nullptr};

}  // namespace

void SetRegionSoundPlayer(RegionSoundPlayer* player) { g_player.store(player); }

RegionSoundPlayer* TheRegionSoundPlayer() { return g_player.load(); }

}  // namespace mirt
