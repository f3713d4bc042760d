/*
 * Supplies a pseudo-random generator and a 32-bit text-to-number parser whose results do not vary
 * with the host's C library. The generator state is per thread, so a sequence repeats when the
 * seeding and the draws happen on the same thread and in the same order. The parser accumulates in
 * 64 bits and clamps at the end.
 */
#include "platform/crt.h"

#include <climits>

namespace mirt::platform {

namespace {
thread_local uint32_t t_rand_state = 1;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Larger than the highest base, 36, so the terminating zero ends the digit loop just as a
    // foreign character does.
    return 99;
}
}  // namespace

int Rand() {
    // Unsigned wrap-around modulo 2^32 is part of the sequence. From state 1 the new state is
    // 2745024, and the result is 41.
    t_rand_state = t_rand_state * 214013u + 2531011u;
    return static_cast<int>((t_rand_state >> 16) & 0x7FFFu);
}

void Srand(uint32_t seed) { t_rand_state = seed; }

int32_t Strtol(const char* text, const char** end, int base) {
    if (end != nullptr) *end = text;
    if (text == nullptr || base < 0 || base == 1 || base > 36) return 0;
    const char* p = text;
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    // "0x" counts as a prefix only when a hex digit follows; otherwise the "0" alone is
    // the number.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = (p[0] == '0') ? 8 : 10;
    }
    // The negative side reaches one further, 2147483648 against 2147483647, so "-2147483648" is
    // read without overflow.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t value = 0;
    bool overflow = false;
    const char* digits_start = p;
    for (int d; (d = DigitValue(*p)) < base; ++p) {
        // Digits after an overflow are still consumed, so *end lands behind the whole number,
        // while value stops growing and stays within int64_t.
        if (!overflow) {
            value = value * base + d;
            if (value > limit) overflow = true;
        }
    }
    if (p == digits_start) return 0;  // no digits: *end stays at text
    if (end != nullptr) *end = p;
    if (overflow) return negative ? INT32_MIN : INT32_MAX;
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t Strtol(const char* text, char** end, int base) {
    const char* e = nullptr;
    const int32_t v = Strtol(text, &e, base);
    if (end != nullptr) *end = const_cast<char*>(e);
    return v;
}

}  // namespace mirt::platform
