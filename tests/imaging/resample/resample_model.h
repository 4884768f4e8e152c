// Plain-loop models of filtered resampling and decimation, written straight
// from their formulas (one target sample at a time, no tables, no lists kept
// between samples), that the optimized workers are checked against bit for bit.
#ifndef PX_TESTS_IMAGING_RESAMPLE_RESAMPLE_MODEL_H
#define PX_TESTS_IMAGING_RESAMPLE_RESAMPLE_MODEL_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace model {

// The fourteen kernels: support, and the weight at distance x.
inline double FilterSupport(int code) {
    static const double s[] = {0.5, 1, 1, 1.25, 1.5, 2, 1, 2, 3, 2, 4, 1, 1, 2};
    return s[code];
}

inline double FilterWeight(int code, double x) {
    const double pi = 3.141592653589793;
    const double a = x < 0 ? -x : x;
    auto sinc = [&](double v) { return v == 0 ? 1.0 : std::sin(v * pi) / (v * pi); };
    switch (code) {
    case 0: return (x > -0.5 && x <= 0.5) ? 1 : 0;
    case 1: return a < 1 ? 1 - a : 0;
    case 2: return 0.54 + 0.46 * std::cos(pi * x);
    case 3: return std::exp(-2.0 * x * x) * std::sqrt(2 / pi);
    case 4: return a < 0.5 ? 0.75 - x * x : a < 1.5 ? 0.5 * (a - 1.5) * (a - 1.5) : 0;
    case 5:
    case 7: return a < 1 ? 0.5 * a * a * a - x * x + 2.0 / 3.0 : a < 2 ? (2 - a) * (2 - a) * (2 - a) / 6 : 0;
    case 6:
    case 11: return a < 1 ? 2.0 * a * a * a - 3.0 * x * x + 1 : 0;
    case 8: return x == 0 ? 1 : a < 3 ? sinc(x) * sinc(x / 3) : 0;
    case 9:
        return a < 1   ? (7.0 * a * a * a - 12.0 * x * x + 16.0 / 3.0) / 6
               : a < 2 ? (-(7.0 / 3.0) * a * a * a + 12.0 * x * x - 20.0 * a + 32.0 / 3.0) / 6
                       : 0;
    case 10: return sinc(x);
    case 12: return 0.5 * (std::cos(pi * x) + 1);
    default: return a < 1 ? 1.5 * a * a * a - 2.5 * x * x + 1 : a < 2 ? -0.5 * a * a * a + 2.5 * x * x - 4.0 * a + 2 : 0;
    }
}

struct Weight {
    int64_t pixel;
    double w;
};

// The contributors of target position i on an axis of `size` source pixels.
inline std::vector<Weight> FilterWeights(int code, uint32_t size, uint32_t newSize, uint32_t i) {
    const double scale = static_cast<double>(newSize) / size, support = FilterSupport(code);
    const double width = scale < 1 ? support / scale : support, centre = i / scale;
    std::vector<Weight> out;
    for (int64_t j = static_cast<int64_t>(std::ceil(centre - width)); j <= static_cast<int64_t>(std::floor(centre + width));
         ++j) {
        int64_t p = j < 0 ? -j : j >= size ? 2 * int64_t(size) - j - 1 : j;
        p = std::min<int64_t>(std::max<int64_t>(p, 0), size - 1);
        out.push_back({p, scale < 1 ? scale * FilterWeight(code, (centre - j) * scale) : FilterWeight(code, centre - j)});
    }
    return out;
}

inline uint8_t FilterSample(const std::vector<Weight> &list, const std::function<int(int64_t)> &value) {
    bool same = true;
    for (const Weight &c : list) same = same && value(c.pixel) == value(list[0].pixel);
    if (same) return static_cast<uint8_t>(value(list[0].pixel));
    double sum = 0;
    for (const Weight &c : list) sum += c.w * value(c.pixel);
    const double r = std::trunc(sum > 0 ? sum + 0.5 : sum - 0.5);
    return static_cast<uint8_t>(std::min(255.0, std::max(0.0, r)));
}

// Filtered resampling: `value(x, y, k)` reads channel k of source pixel
// (x, y); the result is newWidth x newHeight x channels, packed.
inline std::vector<uint8_t> FilterResample(int code, uint32_t w, uint32_t h, uint32_t nw, uint32_t nh, int channels,
                                           const std::function<int(int64_t, int64_t, int)> &value) {
    std::vector<uint8_t> column(size_t(h) * channels), out(size_t(nw) * nh * channels);
    for (uint32_t x = 0; x < nw; ++x) {
        const auto hl = FilterWeights(code, w, nw, x);
        for (uint32_t y = 0; y < h; ++y)
            for (int k = 0; k < channels; ++k)
                column[size_t(y) * channels + k] = FilterSample(hl, [&](int64_t p) { return value(p, y, k); });
        for (uint32_t y = 0; y < nh; ++y)
            for (int k = 0; k < channels; ++k)
                out[(size_t(y) * nw + x) * channels + k] = FilterSample(
                    FilterWeights(code, h, nh, y), [&](int64_t p) { return column[size_t(p) * channels + k]; });
    }
    return out;
}


// The area span of target i (ratio r): the pixels i r .. i r + r, the edge
// ones weighing their covered fraction; a fraction of the end below 1e-11
// counts as 0, and the end stays inside the source.
struct Span {
    int64_t start, end;
    double first, last, total;
};
inline Span AreaSpan(uint32_t i, double r, uint32_t size) {
    const double a = i * r, b = a + r;
    Span s;
    s.start = static_cast<int64_t>(a);
    s.first = 1 - (a - s.start);
    const double f = b - std::trunc(b);
    s.end = static_cast<int64_t>(b) + (f < 1e-11 ? 0 : 1);
    s.last = f < 1e-11 ? 1 : f;
    if (s.end > size) s.end = size, s.last = 1;
    s.total = s.first + s.last + (s.end - s.start - 2);
    return s;
}

inline double SpanWeight(const Span &s, int64_t p) { return p == s.start ? s.first : p == s.end - 1 ? s.last : 1; }

// Area-weighted decimation: sums[k] and the normaliser of target (j, i).
inline double AreaMean(uint32_t w, uint32_t h, uint32_t nw, uint32_t nh, uint32_t j, uint32_t i,
                       const std::function<double(int64_t, int64_t)> &value, bool divide = false) {
    const Span cs = AreaSpan(j, double(w) / nw, w), rs = AreaSpan(i, double(h) / nh, h);
    double rowTotal = 0, sum = 0;
    for (int64_t y = rs.start; y < rs.end; ++y) rowTotal += SpanWeight(rs, y);
    for (int64_t y = rs.start; y < rs.end; ++y)
        for (int64_t x = cs.start; x < cs.end; ++x) sum += (SpanWeight(cs, x) * SpanWeight(rs, y)) * value(x, y);
    const double n = cs.total * rowTotal;
    return divide ? sum / n : sum * (1 / n);
}

// Box decimation: the l x l block at the accumulated positions.
template <class T>
std::vector<T> Box(const std::vector<T> &src, uint32_t w, uint32_t h, uint32_t ss, uint32_t nw, uint32_t nh,
                   uint32_t ch) {
    const double rx = double(w) / nw, ry = double(h) / nh;
    const uint32_t l = std::min(uint32_t(rx), uint32_t(ry));
    std::vector<T> out(size_t(nw) * nh * ch);
    double y = 0;
    for (uint32_t i = 0; i < nh; ++i, y += ry) {
        double x = 0;
        for (uint32_t j = 0; j < nw; ++j, x += rx)
            for (uint32_t k = 0; k < ch; ++k) {
                uint32_t sum = 0;
                for (uint32_t by = 0; by < l; ++by)
                    for (uint32_t bx = 0; bx < l; ++bx)
                        sum += src[(uint32_t(y) + by) * size_t(ss) + (uint32_t(x) + bx) * ch + k];
                out[(size_t(i) * nw + j) * ch + k] = T(sum / (l * l));
            }
    }
    return out;
}

}  // namespace model

#endif
