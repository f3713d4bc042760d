// Every transition type drawn into the window Surface step by step on a rectangle whose
// sides are no multiples of 4, 16 or 64, against pictures computed here from each
// pattern's own formulas: the first, a middle and the last step, the number of steps,
// nothing outside the rectangle, and the new picture after the final redraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "effects/transition.h"
#include "platform/crt.h"
#include "transition_fixture.h"

namespace mirt::test {
namespace {

constexpr Rect R = TransitionFixture::kRect;  // 193 x 143
constexpr int64_t L = R.left, T = R.top, Rt = R.right, B = R.bottom;
constexpr int64_t W = Rt - L, H = B - T;

// a + floor((b - a) * w / 2^shift) in each channel.
uint32_t Mix(uint32_t a, uint32_t b, int64_t w, int shift) {
    uint32_t out = 0;
    for (int c = 0; c < 24; c += 8) {
        const int64_t ac = (a >> c) & 0xFF, bc = (b >> c) & 0xFF;
        out |= static_cast<uint32_t>(ac + (((bc - ac) * w) >> shift)) << c;
    }
    return out;
}

int64_t Mod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

// The expected pixel of a step: (step, x, y) inside the rectangle.
using Model = std::function<uint32_t(int64_t, int64_t, int64_t)>;

// New once the pixel's own step has come.
Model ChangesAt(std::function<int64_t(int64_t, int64_t)> step_of) {
    return [step_of](int64_t k, int64_t x, int64_t y) {
        const int32_t xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
        return step_of(x, y) <= k ? NewPixel(xi, yi) : OldPixel(xi, yi);
    };
}

constexpr std::array<std::array<int64_t, 2>, 16> kCellOrder = {{
    {0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}, {3, 3}, {1, 3}, {3, 1},
    {1, 0}, {1, 2}, {3, 0}, {3, 2}, {0, 1}, {2, 3}, {2, 1}, {0, 3},
}};

int64_t DissolveStep(int64_t x, int64_t y) {
    for (int64_t k = 0; k < 16; ++k)
        if (kCellOrder[static_cast<size_t>(k)][0] == (x - L) % 4 && kCellOrder[static_cast<size_t>(k)][1] == (y - T) % 4)
            return k;
    return 99;
}

// Feathered wipes: line d from the starting edge is copied at the step k with
// d = 16k - 17i for one i of 0..15.
int64_t FeatherStep(int64_t d) {
    const int64_t i = Mod(-d, 16);
    return (d + 17 * i) / 16;
}

// Soft diagonal wipes with the 8-pixel band (TransitionMode 1).
Model SoftDiagonal(int type) {
    return [type](int64_t k, int64_t x, int64_t y) {
        const int32_t xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
        const uint32_t o = OldPixel(xi, yi), n = NewPixel(xi, yi);
        const int64_t j = (type == 15 || type == 16) ? y - T : B - 1 - y;
        if (type == 15 || type == 17) {
            const int64_t xs = L - 255 + 8 * k - 8 - j;
            if (x < xs + 8) return n;
            if (x < xs + 8 + 255) return Mix(o, n, 8 + 255 - (x - xs), 8);
            return o;
        }
        const int64_t xs = Rt - 8 * k + j;
        if (x < xs) return o;
        if (x < xs + 255) return Mix(n, o, 255 - (x - xs), 8);
        return n;
    };
}

// The square order of types 19 and 20 from the engine's generator after Srand(seed).
std::vector<int64_t> SquareOrder(int64_t n, uint32_t seed) {
    uint32_t state = seed;
    std::vector<int64_t> order(static_cast<size_t>(n));
    for (int64_t q = 0; q < n; ++q) order[static_cast<size_t>(q)] = q;
    for (int64_t i = 0; i < n; ++i) {
        state = state * 214013u + 2531011u;
        const int64_t j = static_cast<int64_t>((state >> 16) & 0x7FFF) % n;
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
    }
    return order;
}

constexpr uint32_t kSeed = 12345;

Model Squares(int64_t side) {
    const int64_t columns = (W + side - 1) / side;
    const int64_t rows = (H + side - 1) / side;
    std::vector<int64_t> step_of_square(static_cast<size_t>(columns * rows));
    const std::vector<int64_t> order = SquareOrder(columns * rows, kSeed);
    for (size_t i = 0; i < order.size(); ++i) step_of_square[static_cast<size_t>(order[i])] = static_cast<int64_t>(i);
    return ChangesAt([=](int64_t x, int64_t y) {
        return step_of_square[static_cast<size_t>((y - T) / side * columns + (x - L) / side)];
    });
}

// Quarter splits with 32-pixel steps (TransitionMode 1, 5 ms: no halving; the halves
// 96 x 71 balance to sx = sy = 32).
Model QuarterSplit(int type) {
    return [type](int64_t k, int64_t x, int64_t y) {
        const int64_t cx = L + W / 2, cy = T + H / 2;
        const int q = (x >= cx ? 1 : 0) + (y >= cy ? 2 : 0);
        enum { kUp, kDown, kLeft, kRight };
        static constexpr int k21[4] = {kUp, kRight, kLeft, kDown};
        static constexpr int k22[4] = {kLeft, kUp, kDown, kRight};
        const int away = type == 21 ? k21[q] : k22[q];
        const int lagging = type == 21 ? 2 : 3;
        const int64_t strip = (q == lagging ? k : k + 1) * 32;
        const int64_t d = k * 32;
        const int32_t xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
        switch (away) {
            case kUp: return y >= cy - strip ? NewPixel(xi, yi) : OldPixel(xi, static_cast<int32_t>(y + d));
            case kDown: return y < cy + strip ? NewPixel(xi, yi) : OldPixel(xi, static_cast<int32_t>(y - d));
            case kLeft: return x >= cx - strip ? NewPixel(xi, yi) : OldPixel(static_cast<int32_t>(x + d), yi);
            default: return x < cx + strip ? NewPixel(xi, yi) : OldPixel(static_cast<int32_t>(x - d), yi);
        }
    };
}

// Half and centre wipes with 64-pixel bands: the step whose band holds the pixel.
int64_t BandStep(int type, int64_t x, int64_t y) {
    const int64_t b = 64;
    const int64_t cx = L + W / 2, cy = T + H / 2;
    int64_t step = 0;
    switch (type) {
        case 23: step = y < cy ? (x - L) / b : (Rt - 1 - x) / b; break;
        case 24: step = y < cy ? (Rt - 1 - x) / b : (x - L) / b; break;
        case 25: step = x < cx ? (y - T) / b : (B - 1 - y) / b; break;
        case 26: step = x < cx ? (B - 1 - y) / b : (y - T) / b; break;
        case 27: step = x < cx ? (cx - 1 - x) / b : (x - cx) / b; break;
        default: step = y < cy ? (cy - 1 - y) / b : (y - cy) / b; break;
    }
    return step;
}

struct Case {
    int type;
    int64_t steps;
    Model model;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    cases.push_back({1, 16, ChangesAt(DissolveStep)});
    // TransitionMode 1 with 5 ms: four levels of a quarter each.
    cases.push_back({2, 4, [](int64_t k, int64_t x, int64_t y) {
                         const int32_t xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
                         return Mix(OldPixel(xi, yi), NewPixel(xi, yi), k + 1, 2);
                     }});
    cases.push_back({3, (W + 7) / 8, ChangesAt([](int64_t x, int64_t) { return (x - L) / 8; })});
    cases.push_back({4, (W + 7) / 8, ChangesAt([](int64_t x, int64_t) { return (Rt - 1 - x) / 8; })});
    cases.push_back({5, (H + 7) / 8, ChangesAt([](int64_t, int64_t y) { return (y - T) / 8; })});
    cases.push_back({6, (H + 7) / 8, ChangesAt([](int64_t, int64_t y) { return (B - 1 - y) / 8; })});
    cases.push_back({7, 16, ChangesAt([](int64_t x, int64_t) { return Mod(x - L, 16); })});
    cases.push_back({8, 16, ChangesAt([](int64_t x, int64_t) { return Mod(L - x, 16); })});
    cases.push_back({9, 16, ChangesAt([](int64_t, int64_t y) { return Mod(y - T, 16); })});
    cases.push_back({10, 16, ChangesAt([](int64_t, int64_t y) { return Mod(T - y, 16); })});
    cases.push_back({11, (W + 256 + 15) / 16, ChangesAt([](int64_t x, int64_t) { return FeatherStep(x - L); })});
    cases.push_back({12, (W + 255) / 16 + 1, ChangesAt([](int64_t x, int64_t) { return FeatherStep(Rt - 1 - x); })});
    cases.push_back({13, (H + 256 + 15) / 16, ChangesAt([](int64_t, int64_t y) { return FeatherStep(y - T); })});
    cases.push_back({14, (H + 255) / 16 + 1, ChangesAt([](int64_t, int64_t y) { return FeatherStep(B - 1 - y); })});
    // The front runs from left - 255 while below right + bottom, or from right while at
    // or above left - bottom - 256.
    for (int type : {15, 17}) cases.push_back({type, (Rt + B - (L - 255) + 7) / 8, SoftDiagonal(type)});
    for (int type : {16, 18}) cases.push_back({type, (Rt - (L - B - 256)) / 8 + 1, SoftDiagonal(type)});
    cases.push_back({19, ((W + 63) / 64) * ((H + 63) / 64), Squares(64)});
    cases.push_back({20, ((W + 31) / 32) * ((H + 31) / 32), Squares(32)});
    for (int type : {21, 22}) cases.push_back({type, std::max(W / 2 / 32, H / 2 / 32), QuarterSplit(type)});
    for (int type : {23, 24})
        cases.push_back({type, W / 64, ChangesAt([type](int64_t x, int64_t y) { return BandStep(type, x, y); })});
    for (int type : {25, 26})
        cases.push_back({type, H / 64, ChangesAt([type](int64_t x, int64_t y) { return BandStep(type, x, y); })});
    cases.push_back({27, W / 2 / 64, ChangesAt([](int64_t x, int64_t y) { return BandStep(27, x, y); })});
    cases.push_back({28, H / 2 / 64, ChangesAt([](int64_t x, int64_t y) { return BandStep(28, x, y); })});
    return cases;
}

class TransitionGolden : public TransitionFixture, public ::testing::WithParamInterface<int> {};

TEST_P(TransitionGolden, StepsMatchTheFormulas) {
    const Case c = Cases()[static_cast<size_t>(GetParam())];
    SCOPED_TRACE("type " + std::to_string(c.type));
    // TransitionMode 1 halves the 10 ms: 5 ms a step, one sleep after each step.
    platform::Srand(kSeed);
    CaptureSteps();
    EXPECT_TRUE(TransitionRun(*window, c.type, 10, &kRect));
    ASSERT_EQ(static_cast<int64_t>(captures.size()), c.steps);
    for (int64_t k : {int64_t{0}, c.steps / 2, c.steps - 1}) {
        const Picture& p = captures[static_cast<size_t>(k)];
        int mismatches = 0;
        for (int64_t y = T; y < B && mismatches < 3; ++y)
            for (int64_t x = L; x < Rt && mismatches < 3; ++x) {
                const uint32_t want = c.model(k, x, y);
                const uint32_t got = p.at(static_cast<int32_t>(x), static_cast<int32_t>(y));
                if (want != got) {
                    ++mismatches;
                    ADD_FAILURE() << "step " << k << " (" << x << ", " << y << "): " << std::hex << got
                                  << " instead of " << want;
                }
            }
    }
    ExpectOutsideUnchanged(kRect);
    ExpectNewPicture();
    EXPECT_EQ(window->effect_running.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllCopyAndBlendTypes, TransitionGolden,
                         ::testing::Range(0, static_cast<int>(Cases().size())));

}  // namespace
}  // namespace mirt::test
