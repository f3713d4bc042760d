/*
 * Takes one reading of the local clock and hands out its fields, so the values of one call belong
 * to the same moment.
 */
#include "shell/local_time.h"

#include "platform/clock.h"

namespace mirt {

bool GetLocalDateTime(int* year, int* month, int* day, int* hour, int* minute, int* second,
                      int* millisecond, int* weekday) {
    platform::LocalDateTime now;
    // On failure no output is written, and the caller's variables keep their old values.
    if (!platform::CurrentLocalDateTime(&now)) return false;
    if (year) *year = now.year;
    if (month) *month = now.month;
    if (day) *day = now.day;
    if (hour) *hour = now.hour;
    if (minute) *minute = now.minute;
    if (second) *second = now.second;
    if (millisecond) *millisecond = now.millisecond;
    if (weekday) *weekday = now.weekday;
    return true;
}

}  // namespace mirt
