/*
 * Supplies ticks, sleeps and calendar time from the system's clocks. A thread may install its own
 * ThreadClock, which then answers its TickCount and SleepMs calls; CurrentTime still reads the
 * real-time clock.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <cerrno>

namespace mirt::platform {

namespace {
// Borrowed, not owned: an installed clock must live until it is replaced.
thread_local ThreadClock* t_clock = nullptr;
}

ThreadClock* SetThreadClock(ThreadClock* clock) {
    ThreadClock* previous = t_clock;
    t_clock = clock;
    return previous;
}

uint32_t TickCount() {
    if (t_clock != nullptr) return t_clock->Now();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void SleepMs(uint32_t ms) {
    if (t_clock != nullptr) {
        t_clock->Sleep(ms);
        return;
    }
    if (ms == 0) {
        sched_yield();
        return;
    }
    // Splits the wait into seconds and nanoseconds: 1500 ms becomes 1 s and 500,000,000 ns.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal can cut nanosleep short; it then stores the remaining time in left, so the retry
    // waits only for the rest.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

namespace {
std::atomic<uint32_t> g_timer_resolution{1};
}

bool SetTimerResolution(uint32_t ms) {
    g_timer_resolution.store(ms, std::memory_order_relaxed);
    return true;
}

TimeStamp CurrentTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return TimeStamp{static_cast<int64_t>(ts.tv_sec), static_cast<uint32_t>(ts.tv_nsec)};
}

bool ToLocalDateTime(TimeStamp t, LocalDateTime* out) {
    if (out == nullptr) return false;
    const time_t seconds = static_cast<time_t>(t.seconds);
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return false;
    // tm counts years from 1900 and months from 0.
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
    out->millisecond = static_cast<int>(t.nanoseconds / 1000000u);
    out->weekday = local.tm_wday;
    return true;
}

bool CurrentLocalDateTime(LocalDateTime* out) { return ToLocalDateTime(CurrentTime(), out); }

}  // namespace mirt::platform
