/*
 * sidedivisor.h - division by a cell's side, fixed over a walk of a page's objects, private to
 * the cleaning library: an integer division per object took a fifth of such a walk.
 */
#ifndef ZELRAST_TIDYKIT_SIDEDIVISOR_H
#define ZELRAST_TIDYKIT_SIDEDIVISOR_H

#include <cstdint>

/* n / d rounded toward zero for a divisor d > 0: for 0 <= n < 2^31 the quotient is
 * (n * m) >> s with s = 32 + ceil(log2 d) and m = 2^s / d + 1, exactly (m d exceeds 2^s by at
 * most d <= 2^(s - 32), so n's share of the excess stays under 1 / d), and n m stays under
 * 2^64. */
struct SideDivisor {
    int32_t d;
    uint32_t s;
    uint64_t m;
    explicit SideDivisor(int32_t divisor) : d(divisor), s(32), m(0) {
        while ((uint64_t{1} << (s - 32)) < uint64_t(d))
            s++;
        m = (uint64_t{1} << s) / uint64_t(d) + 1;
    }
    int32_t of(int32_t n) const { return n >= 0 ? ofNatural(n) : n / d; }
    /* n >= 0 */
    int32_t ofNatural(int32_t n) const { return int32_t((uint64_t(uint32_t(n)) * m) >> s); }
};

#endif
