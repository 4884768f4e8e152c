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

// Random resize shapes for the optimized paths: widths whose rows end inside
// a vector, one-pixel sides, whole-number shrink factors (every fraction 0),
// enlargements, one axis unchanged, and a few rows long enough for many
// vector steps. `levels` asks for few distinct values, so that neighbours are
// often equal (where the order of the weighted sum decides the truncation).
struct RandomShape {
    uint32_t sw, sh, tw, th, ch, pad;
    bool levels;
};

inline std::vector<RandomShape> RandomShapes(uint32_t seed, int count) {
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&](uint32_t lo, uint32_t hi) {  // in [lo, hi]
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        return lo + x % (hi - lo + 1);
    };
    std::vector<RandomShape> shapes;
    for (int n = 0; n < count; ++n) {
        RandomShape s{};
        s.ch = next(1, 4);
        s.pad = next(0, 1) ? next(1, 5) : 0;
        s.levels = next(0, 2) == 0;
        s.sh = next(1, 7);
        s.th = next(1, 7);
        switch (n % 6) {
        case 0:  // anything small
            s.sw = next(1, 40), s.tw = next(1, 40);
            break;
        case 1:  // whole-number shrink
            s.tw = next(1, 40), s.sw = s.tw * next(2, 5), s.th = next(1, 4), s.sh = s.th * next(1, 4);
            break;
        case 2:  // enlarge
            s.sw = next(1, 30), s.tw = s.sw * next(1, 3) + next(0, 5);
            break;
        case 3:  // one axis unchanged
            s.sw = next(1, 50);
            s.tw = next(0, 1) ? s.sw : next(1, 50);
            s.th = s.tw == s.sw ? s.sh + next(1, 4) : s.sh;
            break;
        case 4:  // long rows
            s.sw = next(60, 700), s.tw = next(60, 700), s.sh = next(1, 3), s.th = next(1, 3);
            break;
        default:  // one pixel on some side
            s.sw = next(0, 1) ? 1 : next(1, 20);
            s.tw = next(0, 1) ? 1 : next(1, 20);
            if (next(0, 1)) s.sh = 1;
            if (next(0, 1)) s.th = 1;
            break;
        }
        shapes.push_back(s);
    }
    return shapes;
}

// Source values for a random shape: pseudo-random over the full range of T,
// or over a few levels.
template <class T>
std::vector<T> RandomValues(size_t n, uint32_t seed, bool levels) {
    std::vector<T> v(n);
    uint32_t x = seed * 2246822519u + 7;
    for (auto &e : v) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        const T full = static_cast<T>(x >> 8);
        e = levels ? static_cast<T>((x >> 8) % 3 == 0 ? full : static_cast<T>(~T(0)) / 3 * ((x >> 4) % 4)) : full;
    }
    return v;
}

inline int Bit(const std::vector<uint8_t> &img, uint32_t stride, uint32_t x, uint32_t y) {
    return (img[y * stride + x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace model

#endif
