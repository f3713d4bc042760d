/*
 * Runs a pattern's steps against the millisecond tick clock. Run picks one loop by the pattern's
 * pacing; each loop draws, presents, waits and then asks ShouldEnd whether to stop. The scheduled
 * and clock-following loops measure from the pacer's construction, the per-step and catch-up loops
 * from the start of each step. With `software` false the same loops run, but nothing is presented
 * from here.
 */
#include "effects/transition_pacer.h"

#include <algorithm>

#include "graphics/window/window_base.h"
#include "platform/clock.h"

namespace mirt::effects {

namespace {

// The longest single sleep: the quit request is seen within it.
constexpr uint32_t kSliceMs = 10;

}  // namespace

// The job is kept by reference and must outlive the pacer. Time spent between construction and Run
// already counts against the schedule.
TransitionPacer::TransitionPacer(const TransitionJob& job, bool software)
    : job_(job), software_(software), start_(platform::TickCount()) {}

// Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
uint32_t TransitionPacer::Elapsed() const { return platform::TickCount() - start_; }

void TransitionPacer::Pause(uint32_t ms) const {
    if (ms == 0) {
        platform::SleepMs(0);
        return;
    }
    const uint32_t begin = platform::TickCount();
    for (;;) {
        if (StopRequestedOf(job_.window)) return;
        const uint32_t passed = platform::TickCount() - begin;
        if (passed >= ms) return;
        // Time passed is measured anew each turn, so an overlong sleep shortens the next slice
        // instead of adding up.
        platform::SleepMs(std::min(kSliceMs, ms - passed));
    }
}

void TransitionPacer::PauseRestOfStep(uint32_t step_start, uint32_t step_ms) const {
    const uint32_t taken = platform::TickCount() - step_start;
    // Without the test a step of 50 ms that took 60 would wrap to a wait of about 49 days.
    if (taken < step_ms) Pause(step_ms - taken);
}

bool TransitionPacer::ShouldEnd() const {
    if (StopRequestedOf(job_.window)) return true;
    if (job_.window.IsSkipRequested()) return true;
    // The flag must be set before Run, or a software run ends after its first step.
    return software_ && job_.window.effect_running.load() == 0;
}

void TransitionPacer::Present(const StepArea& area) const {
    if (!software_) return;
    for (int i = 0; i < area.count; ++i) job_.window.Present(&area.parts[static_cast<size_t>(i)]);
}

void TransitionPacer::PresentRect() const {
    if (software_) job_.window.Present(&job_.rect);
}

void TransitionPacer::PresentWholeWindow() const {
    if (software_) job_.window.Present(nullptr);
}

bool TransitionPacer::Run(TransitionPattern& pattern) {
    if (RectIsEmpty(job_.rect)) return true;
    bool ended_early = false;
    switch (pattern.pacing) {
        case Pacing::kPerStep: ended_early = RunPerStep(pattern); break;
        case Pacing::kScheduled: ended_early = RunScheduled(pattern); break;
        case Pacing::kScheduledSkipLate: ended_early = RunScheduledSkipLate(pattern); break;
        case Pacing::kCatchUp: ended_early = RunCatchUp(pattern); break;
        case Pacing::kFollowClock: ended_early = RunFollowClock(pattern); break;
    }
    // RunScheduled may have drawn late steps without presenting them; this brings them to the
    // window.
    if (!ended_early) PresentWholeWindow();
    return true;
}

// Each Run* returns true when it ended early.

bool TransitionPacer::RunPerStep(TransitionPattern& pattern) {
    for (int64_t k = 0; k < pattern.steps; ++k) {
        const uint32_t step_start = platform::TickCount();
        Present(pattern.Draw(k));
        PauseRestOfStep(step_start, pattern.step_ms);
        if (ShouldEnd()) return true;
    }
    return false;
}

bool TransitionPacer::RunScheduled(TransitionPattern& pattern) {
    for (int64_t k = 0; k < pattern.steps; ++k) {
        pattern.Draw(k);
        const uint64_t due = pattern.Due(k);
        const uint32_t now = Elapsed();
        if (due > now) {
            PresentRect();
            Pause(static_cast<uint32_t>(std::min<uint64_t>(due - now, UINT32_MAX)));
        }
        if (ShouldEnd()) return true;
    }
    return false;
}

bool TransitionPacer::RunScheduledSkipLate(TransitionPattern& pattern) {
    for (int64_t k = 0; k < pattern.steps; ++k) {
        const uint64_t due = pattern.Due(k);
        if (due > Elapsed()) {
            pattern.Draw(k);
            PresentRect();
        }
        // The clock is read again because drawing used up part of the wait.
        const uint32_t now = Elapsed();
        Pause(due > now ? static_cast<uint32_t>(std::min<uint64_t>(due - now, UINT32_MAX)) : 0);
        if (ShouldEnd()) return true;
    }
    return false;
}

bool TransitionPacer::RunCatchUp(TransitionPattern& pattern) {
    const int64_t last = pattern.steps - 1;
    const uint32_t step_ms = pattern.step_ms;
    int64_t k = 0;
    while (k <= last) {
        const uint32_t step_start = platform::TickCount();
        Present(pattern.Draw(k));
        const uint32_t taken = platform::TickCount() - step_start;
        // Example with 50 ms steps, k = 4 and 120 ms taken: mode 0 adds 120 / 50 = 2 and goes to
        // 7, mode 1 goes to 6, other modes to 5.
        int64_t next = k + 1;
        if (taken < step_ms) {
            Pause(step_ms - taken);
        } else {
            // Late: leave steps out to catch up, but never the last one.
            if (pattern.mode == 0 && step_ms != 0) next += taken / step_ms;
            else if (pattern.mode == 1) next += 1;
            // The k < last test lets the loop finish: after the last step, `next` must stay beyond
            // it or that step would repeat forever.
            if (next > last && k < last) next = last;
            platform::SleepMs(0);
        }
        if (ShouldEnd()) return true;
        k = next;
    }
    return false;
}

bool TransitionPacer::RunFollowClock(TransitionPattern& pattern) {
    const uint64_t extent = static_cast<uint64_t>(std::max<int64_t>(pattern.steps, 0));
    const uint64_t total = pattern.step_ms;
    if (extent == 0 || total == 0) return false;
    // The pixels of 33 ms and of 16 ms; at least one, so that a slow slide still moves.
    const uint64_t a33 = std::max<uint64_t>(1, extent * 33 / total);
    // A slide of 800 pixels in 1000 ms gives a33 = 26 and a16 = 12.
    const uint64_t a16 = std::max<uint64_t>(1, extent * 16 / total);
    uint64_t i = 1;
    while (i <= extent) {
        Present(pattern.Draw(static_cast<int64_t>(i)));
        // Wait until the schedule has passed this offset, so no offset is drawn twice.
        uint64_t p = 0;
        for (;;) {
            const uint64_t now = Elapsed();
            p = now * extent / total;
            if (p > i || StopRequestedOf(job_.window)) break;
            const uint64_t reach = ((i + 1) * total + extent - 1) / extent;  // first ms with p > i
            // Here p <= i, so `reach` is later than `now` and the difference cannot wrap. With 800
            // pixels in 1000 ms and i = 10, reach is 14 ms, where p first becomes 11.
            Pause(static_cast<uint32_t>(std::min<uint64_t>(reach - now, UINT32_MAX)));
        }
        uint64_t next = p;
        // Mode 0 jumps straight to the clock; the others limit the jump when far behind. With i =
        // 100, p = 180, a33 = 26 and a16 = 12, mode 0 goes to 180, mode 1 to 152 and mode 2 to
        // 126.
        if (pattern.mode == 0) {
            next = p;
        } else {
            uint64_t from = i;
            if (pattern.mode == 1) from = std::min(i + a33, p);
            next = p >= from + a16 ? from + a33 : p;
        }
        if (ShouldEnd()) return true;
        // The offset grows by at least one each turn, so the loop must come to an end.
        i = std::max(next, i + 1);
    }
    return false;
}

}  // namespace mirt::effects
