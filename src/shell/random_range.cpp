#include "shell/random_range.h"

#include "platform/crt.h"

namespace mirt {

namespace {
// Two draws give r in [0, 0x7FFF7FFF]: the first one is the high half.
constexpr int64_t kDrawLimit = 0x7FFF7FFF;

int64_t DrawWide() {
    const int64_t high = platform::Rand();
    return high * 65536 + platform::Rand();
}
}  // namespace

int32_t RandomRange(int32_t low, int32_t high) {
    if (high <= low) return high;
    const int64_t n = static_cast<int64_t>(high) - low + 1;
    int64_t r = DrawWide();
    // Rejecting the uneven top keeps the result uniform; for a range at least as wide as
    // the draws no value could be accepted, so one draw is taken as it is.
    if (n < kDrawLimit) {
        while (r >= kDrawLimit - n) r = DrawWide();
    }
    return static_cast<int32_t>(low + r % n);
}

}  // namespace mirt
