#pragma once
// The one timing loop of every transition. A pattern says how many steps it has, when
// each is due and how to draw it; the pacer runs the steps, presents them, sleeps and
// ends early on the quit request and the skip inputs. The drawing of a step is the
// pattern's: the software drawers here write the window Surface; a drawer that steps a
// layer of the display device instead runs through the very same pacer.
#include <array>
#include <cstdint>

#include "effects/transition_job.h"

namespace mirt::effects {

// How the steps of a pattern are spaced in time.
enum class Pacing {
    // Draw, present the step's area, sleep what is left of the step time.
    kPerStep,
    // Draw; ahead of the step's due time present the rectangle and sleep until it, late
    // neither present nor sleep.
    kScheduled,
    // A step whose due time has passed is not drawn; others are drawn and presented, then
    // the pacer sleeps until the due time (or yields when it has passed).
    kScheduledSkipLate,
    // Draw, present; sleep what is left of the step time, and when a step took longer,
    // leave out steps by the effect-quality setting (0: one for every whole step time the
    // step took, 1: one, 2: none). The last step is always drawn.
    kCatchUp,
    // The step number is a pixel offset that follows the clock over the whole time (the
    // slides); a slow frame lets the offset lag by the effect-quality setting.
    kFollowClock,
};

// The area a step changed: at most two rectangles.
struct StepArea {
    std::array<Rect, 2> parts{};
    int count = 0;
    StepArea() = default;
    explicit StepArea(const Rect& r) { Add(r); }
    StepArea& Add(const Rect& r) {
        if (count < 2 && !RectIsEmpty(r)) parts[static_cast<size_t>(count++)] = r;
        return *this;
    }
};

class TransitionPattern {
public:
    virtual ~TransitionPattern() = default;
    // Draws step k (0 to steps - 1; kFollowClock: the offset 1 to steps) and returns what
    // it changed.
    virtual StepArea Draw(int64_t k) = 0;
    // When step k is due, in milliseconds from the start (scheduled pacings).
    virtual uint64_t Due(int64_t /*k*/) const { return 0; }

    Pacing pacing = Pacing::kPerStep;
    int64_t steps = 0;
    // kPerStep and kCatchUp: the time of one step; kFollowClock: the whole time.
    uint32_t step_ms = 0;
    // TransitionMode, for kCatchUp and kFollowClock.
    int32_t mode = 2;
};

// The pacing of the patterns that follow TransitionWaitType: below 2 per step, from 2
// on by the schedule.
inline Pacing PacingOfWaitType(int32_t wait_type) {
    return wait_type < 2 ? Pacing::kPerStep : Pacing::kScheduled;
}

class TransitionPacer {
public:
    // `software`: the steps draw into the window Surface, so a routine also ends when the
    // effect-running flag has been cleared from elsewhere, and steps are presented.
    TransitionPacer(const TransitionJob& job, bool software);

    // Runs every step of the pattern, or until an early end; at the normal end the whole
    // window is presented. Always true.
    bool Run(TransitionPattern& pattern);

    // The early-end test after each pause: the quit request or the host window's end;
    // the skip inputs (when the window lets clicks skip); in software, the
    // effect-running flag cleared.
    bool ShouldEnd() const;

    // Milliseconds since the pacer was made (unsigned tick difference).
    uint32_t Elapsed() const;
    // Sleeps `ms` in slices of at most 10 ms, waking at once on the quit request or the
    // host window's end. 0 yields.
    void Pause(uint32_t ms) const;
    // Sleeps what is left of `step_ms` since `step_start`.
    void PauseRestOfStep(uint32_t step_start, uint32_t step_ms) const;

private:
    void Present(const StepArea& area) const;
    void PresentRect() const;
    void PresentWholeWindow() const;
    bool RunPerStep(TransitionPattern& pattern);
    bool RunScheduled(TransitionPattern& pattern);
    bool RunScheduledSkipLate(TransitionPattern& pattern);
    bool RunCatchUp(TransitionPattern& pattern);
    bool RunFollowClock(TransitionPattern& pattern);

    const TransitionJob& job_;
    bool software_;
    uint32_t start_;
};

}  // namespace mirt::effects
