#pragma once
// C-runtime behaviour the engine's results depend on, reproduced exactly.
#include <cstdint>

namespace mirt::platform {

// Largest value Rand() returns.
constexpr int kRandMax = 0x7FFF;

// The classic linear congruential generator, per thread:
// state = state * 214013 + 2531011; result = (state >> 16) & 0x7FFF.
// Each thread starts with seed 1.
int Rand();
// Sets the calling thread's generator state.
void Srand(uint32_t seed);

// strtol for 32-bit long: skips leading white space, takes an optional sign, with
// base 0 reads "0x"/"0X" as hex and a leading "0" as octal, otherwise decimal (bases
// 2 to 36 are also accepted; "0x" is allowed with base 16). Out-of-range values
// saturate to INT32_MIN / INT32_MAX. *end (when given) receives the first byte not
// used, or text itself when no digits were read.
int32_t Strtol(const char* text, const char** end, int base);
int32_t Strtol(const char* text, char** end, int base);

}  // namespace mirt::platform
