#pragma once
// The date text of a save slot: a script's printf-style format printed with integer values.
// Our own formatter, so that no format a script gives can read past the values or write
// past the text: the conversions d, i, u, x, X, o and c take the next value (0 when the
// values have run out), with the flags "-+ #0", a width and a precision (either may be "*",
// which takes a value too) and any length letters (h, l, L, q, j, z, t), which are read and
// ignored; "%%" prints a percent sign; every other conversion is copied as it stands. The
// text is at most 255 bytes.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace mirt {

inline constexpr size_t kDateTextMax = 255;

std::string FormatDateText(std::string_view format, std::span<const int32_t> values);

// The value of a date item code for a local time: 1 year, 2 year mod 100, 3 month, 4 day,
// 11 hour mod 12, 12 hour, 13 minute, 14 second; every other code 0.
int32_t DateItemValue(int32_t code, const platform::LocalDateTime& time);

}  // namespace mirt
