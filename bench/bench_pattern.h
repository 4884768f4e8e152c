// Deterministic pseudo-random image bytes (xorshift) for the benchmarks.
#ifndef PX_BENCH_BENCH_PATTERN_H
#define PX_BENCH_BENCH_PATTERN_H

#include "pexilar_win.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<BYTE> Pattern(size_t n) {
    std::vector<BYTE> v(n);
    uint32_t x = 2463534242u;
    for (auto &b : v) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = BYTE(x);
    }
    return v;
}

#endif
