#pragma once
// An independent model of the runtime's generator, to pin the values drawn from it: state
// * 214013 + 2531011, each draw bits 16 to 30 of the new state.
#include <cstdint>

namespace mirt::test {

struct ReferenceRand {
    uint32_t state;
    int Next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    }
};

}  // namespace mirt::test
