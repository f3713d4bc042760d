#pragma once
// A clock for the thread that runs a timed routine: it stands still until the routine
// sleeps, then moves by exactly the time asked for. Hooks see every sleep (after the
// clock has moved) and every read, so a test can capture the picture after each step,
// press a key at step k or make a step "take" longer.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"

namespace mirt::test {

class FakeClock : public platform::ThreadClock {
public:
    // Starts just below the wrap of the 32-bit tick, so schedules cross it.
    static constexpr uint32_t kStart = 0xFFFFFF00u;

    explicit FakeClock(uint32_t start = kStart) : start_(start), now_(start) {}

    uint32_t Now() override {
        if (on_read) on_read(*this);
        return now_;
    }
    void Sleep(uint32_t ms) override {
        sleeps.push_back(ms);
        sleep_starts.push_back(now_ - start_);
        now_ += ms;
        if (on_sleep) on_sleep(*this, ms);
    }

    void Advance(uint32_t ms) { now_ += ms; }
    // Milliseconds since the clock started (unsigned difference across the wrap).
    uint32_t Elapsed() const { return now_ - start_; }
    uint32_t start() const { return start_; }

    std::vector<uint32_t> sleeps;        // every sleep asked for, in order
    std::vector<uint32_t> sleep_starts;  // when each began, since the start
    std::function<void(FakeClock&, uint32_t)> on_sleep;
    std::function<void(FakeClock&)> on_read;

private:
    uint32_t start_;
    uint32_t now_;
};

// Installs a clock on the calling thread for the lifetime of the object.
class ScopedThreadClock {
public:
    explicit ScopedThreadClock(platform::ThreadClock* clock) : previous_(platform::SetThreadClock(clock)) {}
    ~ScopedThreadClock() { platform::SetThreadClock(previous_); }
    ScopedThreadClock(const ScopedThreadClock&) = delete;
    ScopedThreadClock& operator=(const ScopedThreadClock&) = delete;

private:
    platform::ThreadClock* previous_;
};

}  // namespace mirt::test
