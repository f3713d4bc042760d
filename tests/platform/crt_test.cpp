/*
 * Pins the exact numbers Rand gives after a seed, and the value and stopping point Strtol gives
 * for a table of texts. The first test uses a second thread to show that the generator's state is
 * not shared; the second also tries a writable text and a null end pointer.
 */
#include "platform/crt.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/thread.h"

namespace mirt::platform {
namespace {

TEST(RandTest, SequenceFromSeedOneAndPerThreadState) {
    Srand(1);
    EXPECT_EQ(Rand(), 41);
    EXPECT_EQ(Rand(), 18467);
    EXPECT_EQ(Rand(), 6334);
    EXPECT_EQ(Rand(), 26500);

    // Another thread starts with its own generator at seed 1, whatever this one did.
    Srand(12345);
    std::vector<int> other;
    Thread thread;
    ASSERT_TRUE(thread.Start([&] {
        for (int i = 0; i < 2; ++i) other.push_back(Rand());
        return 0u;
    }));
    // `other` is filled by the thread without a lock, so it may be read only once the join has
    // succeeded.
    ASSERT_EQ(thread.Join(10000), kWaitSignalled);
    EXPECT_EQ(other, (std::vector<int>{41, 18467}));

    Srand(12345);
    const int a = Rand();
    Srand(12345);
    EXPECT_EQ(Rand(), a);
    for (int i = 0; i < 1000; ++i) {
        const int r = Rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, kRandMax);
    }
}

TEST(StrtolTest, Table) {
    struct Case {
        const char* text;
        int base;
        int32_t value;
        size_t used;  // bytes consumed; 0 = no number
    };
    // Base 0 takes the base from the prefix: 0x for hex, a leading 0 for octal, otherwise decimal.
    // A number out of range clamps to the 32-bit limit, yet its digits are still consumed, as the
    // 20-digit row shows.
    const Case cases[] = {
        {"123", 0, 123, 3},
        {"  \t-42xyz", 0, -42, 6},
        {"+7", 0, 7, 2},
        {"0x1F", 0, 31, 4},
        {"0X1f", 16, 31, 4},
        {"1f", 16, 31, 2},
        {"010", 0, 8, 3},
        {"010", 10, 10, 3},
        {"09", 0, 0, 1},  // octal stops at 9
        {"0x", 0, 0, 1},  // no hex digit: the "0" alone
        {"0", 0, 0, 1},
        {"2147483647", 0, INT32_MAX, 10},
        {"2147483648", 0, INT32_MAX, 10},
        {"-2147483648", 0, INT32_MIN, 11},
        {"-2147483649", 0, INT32_MIN, 11},
        {"99999999999999999999", 0, INT32_MAX, 20},
        {"0xFFFFFFFF", 0, INT32_MAX, 10},
        {"-0x80000000", 0, INT32_MIN, 11},
        {"", 0, 0, 0},
        {"-", 0, 0, 0},
        {"  abc", 0, 0, 0},
        {"z", 36, 35, 1},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(Strtol(c.text, &end, c.base), c.value) << '"' << c.text << '"';
        // With no number, `end` must come back as the start of the text, past no blanks or sign,
        // which makes the difference 0.
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.used) << '"' << c.text << '"';
    }
    char* end = nullptr;
    char text[] = "12 rest";
    EXPECT_EQ(Strtol(text, &end, 0), 12);
    EXPECT_STREQ(end, " rest");
    EXPECT_EQ(Strtol("5", static_cast<const char**>(nullptr), 0), 5);
}

}  // namespace
}  // namespace mirt::platform
