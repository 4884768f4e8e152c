// Plain-loop models of the bilinear and nearest-neighbour rules, written
// straight from their formulas, that the optimized resizers are checked
// against.
#ifndef PX_TESTS_IMAGING_RESIZE_MODEL_H
#define PX_TESTS_IMAGING_RESIZE_MODEL_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace model {

struct Tap {
    uint32_t i0, i1;
    double f;
};

inline Tap BilinearTap(uint32_t s, uint32_t t, uint32_t i) {
    double ratio = static_cast<double>(s) / t;
    if (s < t) ratio = (s - static_cast<double>(s) / t) / t;
    const double p = i * ratio;
    const int64_t base = static_cast<int64_t>(p);
    return {static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(base, 0), s - 1)),
            static_cast<uint32_t>(std::min<int64_t>(base + 1, s - 1)), p - base};
}

// The weighted sum of the four neighbours of target (x, y), where
// value(sx, sy) gives a source value.
inline double BilinearSum(uint32_t sw, uint32_t sh, uint32_t tw, uint32_t th, uint32_t x, uint32_t y,
                          const std::function<double(uint32_t, uint32_t)> &value) {
    const Tap cx = BilinearTap(sw, tw, x), cy = BilinearTap(sh, th, y);
    const double fx = cx.f, fy = cy.f;
    return (1 - fx) * (1 - fy) * value(cx.i0, cy.i0) + fx * (1 - fy) * value(cx.i1, cy.i0) +
           (1 - fx) * fy * value(cx.i0, cy.i1) + fx * fy * value(cx.i1, cy.i1);
}

// Interleaved channels of T; strides in values.
template <class T>
std::vector<T> Bilinear(const std::vector<T> &src, uint32_t sw, uint32_t sh, uint32_t ss, uint32_t tw, uint32_t th,
                        uint32_t ts, uint32_t ch, std::vector<T> target) {
    for (uint32_t y = 0; y < th; ++y)
        for (uint32_t x = 0; x < tw; ++x)
            for (uint32_t k = 0; k < ch; ++k)
                target[y * ts + x * ch + k] = static_cast<T>(static_cast<int>(BilinearSum(
                    sw, sh, tw, th, x, y, [&](uint32_t sx, uint32_t sy) { return src[sy * ss + sx * ch + k]; })));
    return target;
}

template <class T>
std::vector<T> Nearest(const std::vector<T> &src, uint32_t sw, uint32_t sh, uint32_t ss, uint32_t tw, uint32_t th,
                       uint32_t ts, uint32_t ch, std::vector<T> target) {
    for (uint32_t y = 0; y < th; ++y)
        for (uint32_t x = 0; x < tw; ++x)
            for (uint32_t k = 0; k < ch; ++k)
                target[y * ts + x * ch + k] = src[(y * sh / th) * ss + (x * sw / tw) * ch + k];
    return target;
}

inline int Bit(const std::vector<uint8_t> &img, uint32_t stride, uint32_t x, uint32_t y) {
    return (img[y * stride + x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace model

#endif
