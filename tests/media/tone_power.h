#pragma once
// The power of one frequency in a stretch of 16-bit samples at 44100 Hz (Goertzel), for
// telling which tone sounds where.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirt::test {

// Over `count` samples from `first`, taking every `stride`-th (2 reads the left channel
// of interleaved stereo).
inline double TonePower(const std::vector<int16_t>& samples, size_t first, size_t count, size_t stride, double hz) {
    const double k = 2.0 * std::cos(2.0 * M_PI * hz / 44100.0);
    double s1 = 0.0;
    double s2 = 0.0;
    for (size_t i = 0; i < count && (first + i) * stride < samples.size(); ++i) {
        const double s = samples[(first + i) * stride] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

}  // namespace mirt::test
