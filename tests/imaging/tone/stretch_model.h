// Plain-loop models of the table builders of equalization and stretching,
// written from the formulas, for the tone tests.
#ifndef PX_TESTS_IMAGING_TONE_STRETCH_MODEL_H
#define PX_TESTS_IMAGING_TONE_STRETCH_MODEL_H

#include <cstdint>
#include <vector>

namespace tonetest {

// Builds level lookup tables by plain arithmetic: cumulative histogram counts give two cut levels
// whose span is spread over the full range, and a two-piece curve can then be applied to a
// finished table's outputs.
inline std::vector<unsigned> ModelStretchTable(uint64_t pixels, double lowPct, double highPct,
                                               const std::vector<uint64_t> &hist, unsigned maxLevel) {
    if (lowPct < 0) lowPct = 0;
    if (lowPct > 100) lowPct = 100;
    if (highPct < 0) highPct = 0;
    if (highPct > 100) highPct = 100;
    const uint64_t lowCount = static_cast<uint64_t>(static_cast<double>(pixels) * (lowPct * 0.01));
    const uint64_t highCount = static_cast<uint64_t>(static_cast<double>(pixels) * (1 - highPct * 0.01));
    unsigned lo = 0, hi = 0;
    bool loSet = false;
    uint64_t sum = 0;
    for (unsigned n = 0; n <= maxLevel; ++n) {
        sum += hist[n];
        if (!loSet && sum >= lowCount) lo = n, loSet = true;
        // Stops even if lo is still unset: with both percentages at 80, highCount is the smaller,
        // so lo can stay 0.
        if (sum >= highCount) {
            hi = n;
            break;
        }
    }
    if (lo >= hi) lo = hi;
    std::vector<unsigned> t(maxLevel + 1, 0);
    if (hi == lo) return t;
    for (unsigned i = 0; i <= maxLevel; ++i) {
        // With lo 10, hi 61 and maxLevel 255 the slope is 5, so level 20 gives 50.
        double v = maxLevel / static_cast<double>(hi - lo) * (static_cast<double>(i) - lo);
        t[i] = v < 0 ? 0 : v > maxLevel ? maxLevel : static_cast<unsigned>(v);
    }
    return t;
}

inline void ModelComposeMidLevel(std::vector<unsigned> &table, unsigned m) {
    const unsigned n = static_cast<unsigned>(table.size());
    const double half = (n - 1) * 0.5;
    std::vector<unsigned> t(n);
    for (unsigned i = 0; i < n; ++i) {
        // m of 0 skips this branch and m of n - 1 never leaves it, so neither divides by zero.
        if (m != 0 && i <= m)
            t[i] = static_cast<unsigned>(half / m * i);
        else
            t[i] = static_cast<unsigned>(half + half / (n - m - 1) * (static_cast<double>(i) - m));
    }
    // Composes in place; each entry indexes t, so it must be below n.
    for (auto &v : table) v = t[v];
}

}  // namespace tonetest

#endif
