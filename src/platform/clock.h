#pragma once
// Time services: the wrapping millisecond tick, sleeps and the local date and time.
#include <cstdint>

namespace mirt::platform {

// Time-out value meaning "wait without a time limit".
constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

// Milliseconds from the monotonic clock, truncated to 32 bits: wraps after about
// 49.7 days, so intervals are computed as unsigned differences (now - then).
uint32_t TickCount();

// Sleeps the calling thread for at least ms milliseconds (0 yields the processor).
void SleepMs(uint32_t ms);

// A stand-in for the tick and the sleeps of one thread: tests run a timed routine on a
// clock that moves only when the routine sleeps, so its schedule can be checked without
// depending on the machine's speed.
class ThreadClock {
public:
    virtual ~ThreadClock() = default;
    virtual uint32_t Now() = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

// Makes TickCount and SleepMs of the calling thread use `clock` (null: the real clock
// again); other threads keep theirs. Returns the clock that was installed before.
ThreadClock* SetThreadClock(ThreadClock* clock);

// Asks for a timer resolution of ms milliseconds. Linux sleeps are already precise to
// well below a millisecond, so this only records the request; always true.
bool SetTimerResolution(uint32_t ms);

// A broken-down local date and time.
struct LocalDateTime {
    int year = 0;         // e.g. 2026
    int month = 0;        // 1 to 12
    int day = 0;          // 1 to 31
    int hour = 0;         // 0 to 23
    int minute = 0;       // 0 to 59
    int second = 0;       // 0 to 60
    int millisecond = 0;  // 0 to 999
    int weekday = 0;      // 0 Sunday to 6 Saturday
};

// A point in time: seconds and nanoseconds since 1970-01-01 00:00 UTC.
struct TimeStamp {
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
};

// The current wall-clock time.
TimeStamp CurrentTime();

// Converts a time stamp to the local time zone; false when it cannot be converted.
bool ToLocalDateTime(TimeStamp t, LocalDateTime* out);

// The current local date and time; false when the local time cannot be converted.
bool CurrentLocalDateTime(LocalDateTime* out);

}  // namespace mirt::platform
