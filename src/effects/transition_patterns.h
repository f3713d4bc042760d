#pragma once
// The patterns of the 32 transition types, each made for one run from the job (the
// clipped rectangle, the time and the settings). A factory returns null when the
// pattern cannot get the memory it needs; the routine then only presents the window.
#include <cstdint>
#include <memory>
#include <utility>

#include "effects/transition_pacer.h"

namespace mirt::effects {

using PatternFactory = std::unique_ptr<TransitionPattern> (*)(const TransitionJob& job, int32_t type);

struct TransitionType {
    int32_t default_ms;  // the time a negative time stands for
    PatternFactory make;
};

// The pattern once it has prepared what it needs (a copy of the old picture, a table);
// null when that cannot be had.
template <typename Pattern, typename... Args>
std::unique_ptr<TransitionPattern> Prepared(std::unique_ptr<Pattern> pattern, Args&&... args) {
    if (!pattern->Prepare(std::forward<Args>(args)...)) return nullptr;
    return pattern;
}

// The entry of a type 1 to 32, else null.
const TransitionType* FindTransitionType(int32_t type);

// Type 1: ordered dissolve in 4 x 4 cells.
std::unique_ptr<TransitionPattern> MakeDissolve(const TransitionJob& job, int32_t type);
// Type 2: cross-fade.
std::unique_ptr<TransitionPattern> MakeCrossFade(const TransitionJob& job, int32_t type);
// Types 3 to 6: hard wipes.
std::unique_ptr<TransitionPattern> MakeHardWipe(const TransitionJob& job, int32_t type);
// The hard wipes' band (8 pixels, finer in quality mode with per-step pacing) and the
// step time that goes with it.
struct WipeBand {
    int64_t band;
    uint32_t step_ms;
};
WipeBand HardWipeBand(const TransitionJob& job);
// Types 7 to 10: blinds.
std::unique_ptr<TransitionPattern> MakeBlinds(const TransitionJob& job, int32_t type);
// Types 11 to 14: feathered wipes.
std::unique_ptr<TransitionPattern> MakeFeatheredWipe(const TransitionJob& job, int32_t type);
// Types 15 to 18: soft diagonal wipes.
std::unique_ptr<TransitionPattern> MakeSoftDiagonal(const TransitionJob& job, int32_t type);
// Types 19 and 20: squares in random order.
std::unique_ptr<TransitionPattern> MakeSquares(const TransitionJob& job, int32_t type);
// Types 21 and 22: the old picture's quarters move out.
std::unique_ptr<TransitionPattern> MakeQuarterSplit(const TransitionJob& job, int32_t type);
// Types 23 to 28: half and centre wipes.
std::unique_ptr<TransitionPattern> MakeBandWipe(const TransitionJob& job, int32_t type);
// Types 29 to 32: the old picture slides out.
std::unique_ptr<TransitionPattern> MakeSlide(const TransitionJob& job, int32_t type);

// The rule-image wipes: type 1 hard, 2 soft; `rule` has pixels.
std::unique_ptr<TransitionPattern> MakeRuleWipe(const TransitionJob& job, int32_t type, const Surface& rule);

}  // namespace mirt::effects
