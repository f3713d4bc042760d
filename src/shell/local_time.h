#pragma once
// The local date and time as the date commands read it.
namespace mirt {

// Year (e.g. 2026), month 1-12, day, hour 0-23, minute, second, millisecond and weekday
// (0 Sunday to 6). Each output may be null. False when the local time cannot be converted.
bool GetLocalDateTime(int* year, int* month, int* day, int* hour, int* minute, int* second,
                      int* millisecond, int* weekday);

}  // namespace mirt
