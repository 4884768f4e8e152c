// Images for the filter tests: interleaved channels, padded rows, top-down or
// bottom-up (negative stride), 8- or 16-bit samples, filled with
// pseudo-random values (padding too, so a test sees what a filter must leave
// alone), and the edge-clamped sample access the reference models use.
#ifndef PX_TESTS_IMAGING_FILTER_FILTER_FIXTURE_H
#define PX_TESTS_IMAGING_FILTER_FILTER_FIXTURE_H

#include "support/oracle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pxtest {

template <class S>
struct Plane {
    int64_t width = 0, height = 0, channels = 0;
    int stride = 0;  // in samples; negative for bottom-up rows
    std::vector<S> data;

    Plane() = default;
    Plane(int64_t w, int64_t h, int64_t ch, uint32_t seed, bool bottomUp = false, int pad = 2)
        : width(w), height(h), channels(ch), stride(int(w * ch + pad)) {
        data.resize(size_t(stride) * size_t(h > 0 ? h : 1));
        auto bytes = PseudoRandomBytes(data.size() * sizeof(S), seed);
        for (size_t i = 0; i < data.size(); ++i) {
            uint32_t v = bytes[i * sizeof(S)];
            if (sizeof(S) == 2) v |= uint32_t(bytes[i * 2 + 1]) << 8;
            data[i] = S(v);
        }
        if (bottomUp) stride = -stride;
    }
    // The address of row 0, what the filters are given.
    S *Base() { return data.data() + (stride < 0 ? size_t(-stride) * size_t(height - 1) : 0); }
    const S *Base() const { return const_cast<Plane *>(this)->Base(); }
    S &At(int64_t x, int64_t y, int64_t c) { return Base()[ptrdiff_t(y) * stride + x * channels + c]; }
    S Clamped(int64_t x, int64_t y, int64_t c) const {
        x = x < 0 ? 0 : x >= width ? width - 1 : x;
        y = y < 0 ? 0 : y >= height ? height - 1 : y;
        return const_cast<Plane *>(this)->At(x, y, c);
    }
};

// Samples with values 0..max only (a narrower range makes ties and flat runs
// likelier, which the median and the morphology need).
template <class S>
void Quantize(Plane<S> &p, unsigned levels) {
    for (S &v : p.data) v = S(v % levels);
}

}  // namespace pxtest

#endif
