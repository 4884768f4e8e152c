/*
 * Interpolates a source row at the target columns into doubles, then blends four such rows into
 * one row of clamped integer samples. The column tables are built once for an image, so the
 * horizontal kernels look up offsets and weights instead of deriving them, and nothing is rounded
 * until the vertical step. Both kernels come from a single pick, whose flag tells the column
 * constructor whether to build the window groups that the AVX2 horizontal kernel walks. The AVX2
 * kernels add in the same order as the scalar loops and hand them the samples that fill no group.
 */
#include "imaging/resize/bicubic_rows.h"

#include "imaging/resize/bicubic.h"

#include <cmath>
#include <limits>

// Expects pos >= 0. Below 1 the base and its left neighbour are both 0, so 0.6 in a long row gives
// 0, 0, 1, 2. Near the far end a tap copies the one before it, so they must be filled in this
// order; a size of 1 yields 0 for all four.
void CubicTaps(double pos, int64_t size, int64_t taps[4]) {
    const int64_t base = static_cast<int64_t>(pos);
    taps[0] = pos < 1 ? 0 : base - 1;
    taps[1] = pos >= static_cast<double>(size - 1) ? size - 1 : base;
    taps[2] = pos >= static_cast<double>(size - 2) ? taps[1] : base + 1;
    taps[3] = pos >= static_cast<double>(size - 3) ? taps[2] : base + 2;
}

CubicColumns::CubicColumns(uint32_t width, uint32_t newWidth, uint32_t channels, uint32_t sampleBytes,
                           bool vectorPlan)
    : n(static_cast<size_t>(newWidth) * channels) {
    for (int t = 0; t < 4; ++t) {
        offsets[t].resize(n);
        weights[t].resize(n);
    }
    const double rx = double(width) / double(newWidth);
    const double lastColumn = double(width - 1);
    for (uint32_t i = 0; i < newWidth; ++i) {
        double x = i * rx;
        // When enlarging, the last columns can fall beyond the last source column: 4 to 8 puts
        // column 7 at 3.5. Clamped to 3, it has fraction 0 and takes the last sample unchanged.
        if (x > lastColumn) x = lastColumn;
        int64_t taps[4];
        CubicTaps(x, width, taps);
        const double f = x - std::trunc(x);
        // A single fractional column clears the flag for good. It survives an unchanged width or a
        // reduction by a whole factor, such as 8 to 4.
        whole = whole && f == 0;
        double w[4];
        CubicWeights(f, w);
        for (uint32_t k = 0; k < channels; ++k) {
            const size_t e = static_cast<size_t>(i) * channels + k;
            for (int t = 0; t < 4; ++t) {
                // Offsets count samples, not pixels: tap 5 with 3 channels gives 16 for channel 1.
                // Channels of one column share its weights.
                offsets[t][e] = static_cast<uint32_t>(taps[t]) * channels + k;
                weights[t][e] = w[t];
            }
        }
    }
    // Comes last because the windows are worked out from the finished offsets.
    if (vectorPlan) windows = ResizeWindows(offsets, 4, n, static_cast<size_t>(width) * channels, sampleBytes);
}

namespace {

template <class Sample>
constexpr double kMaxSample = std::numeric_limits<Sample>::max();

// Samples [from, n) of the horizontal step.
template <class Sample>
PX_ALWAYS_INLINE void HorizontalFrom(const CubicColumns &c, const Sample *row, double *out, size_t from) {
    const uint32_t *o0 = c.offsets[0].data(), *o1 = c.offsets[1].data(), *o2 = c.offsets[2].data(),
                   *o3 = c.offsets[3].data();
    const double *w0 = c.weights[0].data(), *w1 = c.weights[1].data(), *w2 = c.weights[2].data(),
                 *w3 = c.weights[3].data();
    // Starting at from lets the AVX2 kernel reuse this loop for its leftover samples.
    for (size_t e = from; e < c.n; ++e)
        out[e] = row[o0[e]] * w0[e] + row[o1[e]] * w1[e] + row[o2[e]] * w2[e] + row[o3[e]] * w3[e];
}

// The kernel's negative lobes overshoot at sharp edges: clamped before the
// conversion so that it never sees an out-of-range value.
template <class Sample>
PX_ALWAYS_INLINE Sample Clamped(double v) {
    v = v < 0 ? 0 : v;
    v = v > kMaxSample<Sample> ? kMaxSample<Sample> : v;
    // With the 0.5 that callers add, truncation rounds to nearest: 99.4 becomes 99.9 and then 99,
    // 99.5 becomes 100.
    return static_cast<Sample>(static_cast<int>(v));
}

template <class Sample>
PX_ALWAYS_INLINE void VerticalFrom(const double *const h[4], const double wy[4], bool baseOnly, size_t n, Sample *out,
                                   size_t from) {
    // ResizeBicubicSamples leaves h[0], h[2] and h[3] null in this case, so this branch must come
    // before they are read.
    if (baseOnly) {
        for (size_t k = from; k < n; ++k) out[k] = Clamped<Sample>(h[1][k] + 0.5);
        return;
    }
    for (size_t k = from; k < n; ++k)
        out[k] = Clamped<Sample>(h[0][k] * wy[0] + h[1][k] * wy[1] + h[2][k] * wy[2] + h[3][k] * wy[3] + 0.5);
}

template <class Sample>
void HorizontalPlain(const CubicColumns &c, const Sample *row, double *out) {
    HorizontalFrom(c, row, out, 0);
}

template <class Sample>
void VerticalPlain(const double *const h[4], const double wy[4], bool baseOnly, size_t n, Sample *out) {
    VerticalFrom(h, wy, baseOnly, n, out, 0);
}

}  // namespace

#if PX_RESIZE_AVX2
namespace {

template <class Sample, bool kWhole>
PX_TARGET_AVX2 void HorizontalAvx2Body(const CubicColumns &c, const Sample *row, double *out) {
    const ResizeWindows::Group *groups = c.windows.groups.data();
    const uint8_t *shuffles = c.windows.shuffles.data();
    const size_t count = c.windows.groups.size();
    const uint32_t *o[4] = {c.offsets[0].data(), c.offsets[1].data(), c.offsets[2].data(), c.offsets[3].data()};
    const double *w[4] = {c.weights[0].data(), c.weights[1].data(), c.weights[2].data(), c.weights[3].data()};
    for (size_t g = 0; g < count; ++g) {
        const ResizeWindows::Group group = groups[g];
        const size_t e = 4 * g;
        __m256d s[4];
        // A group whose neighbours lie in one window is loaded once and spread by shuffles; the
        // others gather their samples by offset. A shuffle takes 128 bytes, 32 per tap, so tap 2
        // of shuffle 3 starts at byte 3 * 128 + 64 = 448.
        if (group.shuffle != ResizeWindows::kNoWindow) {
            const uint8_t *shuffle = shuffles + 128 * static_cast<size_t>(group.shuffle);
            const __m256i window = LoadWindow(row, group.base);
            for (int t = kWhole ? 1 : 0; t < (kWhole ? 2 : 4); ++t) s[t] = SpreadWindow(window, shuffle + 32 * t);
        } else {
            for (int t = kWhole ? 1 : 0; t < (kWhole ? 2 : 4); ++t) s[t] = GatherSamples(row, o[t] + e);
        }
        // With whole columns only the base tap was loaded, and it is already the result; the other
        // elements of s are unset.
        if (kWhole) {
            _mm256_storeu_pd(out + e, s[1]);
            continue;
        }
        // Separate multiplies and adds in the scalar order keep the rounding alike. A fused
        // multiply-add or another grouping could change the last bits.
        __m256d sum = _mm256_add_pd(_mm256_mul_pd(s[0], _mm256_loadu_pd(w[0] + e)),
                                    _mm256_mul_pd(s[1], _mm256_loadu_pd(w[1] + e)));
        sum = _mm256_add_pd(sum, _mm256_mul_pd(s[2], _mm256_loadu_pd(w[2] + e)));
        sum = _mm256_add_pd(sum, _mm256_mul_pd(s[3], _mm256_loadu_pd(w[3] + e)));
        _mm256_storeu_pd(out + e, sum);
    }
    HorizontalFrom(c, row, out, 4 * count);
}

template <class Sample>
PX_TARGET_AVX2 void HorizontalAvx2(const CubicColumns &c, const Sample *row, double *out) {
    if (c.whole)
        HorizontalAvx2Body<Sample, true>(c, row, out);
    else
        HorizontalAvx2Body<Sample, false>(c, row, out);
}

template <bool kBaseOnly>
PX_TARGET_AVX2 PX_ALWAYS_INLINE __m128i VerticalGroup(const double *const h[4], const __m256d wy[4], size_t k,
                                                      __m256d max) {
    const __m256d half = _mm256_set1_pd(0.5);
    __m256d v;
    // Reads h[1] alone, since the other row pointers may be null here.
    if (kBaseOnly) {
        v = _mm256_add_pd(_mm256_loadu_pd(h[1] + k), half);
    } else {
        v = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(h[0] + k), wy[0]),
                          _mm256_mul_pd(_mm256_loadu_pd(h[1] + k), wy[1]));
        v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_loadu_pd(h[2] + k), wy[2]));
        v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_loadu_pd(h[3] + k), wy[3]));
        v = _mm256_add_pd(v, half);
    }
    // max(v, 0) is 0 for v <= 0 (and for -0, which truncates to 0 alike);
    // then min(v, max).
    v = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), max);
    return _mm256_cvttpd_epi32(v);
}

template <class Sample, bool kBaseOnly>
PX_TARGET_AVX2 void VerticalAvx2Body(const double *const h[4], const double wy[4], size_t n, Sample *out) {
    const __m256d w[4] = {_mm256_set1_pd(wy[0]), _mm256_set1_pd(wy[1]), _mm256_set1_pd(wy[2]),
                          _mm256_set1_pd(wy[3])};
    const __m256d max = _mm256_set1_pd(kMaxSample<Sample>);
    size_t k = 0;
    // Steps of 16, then 4, then single samples: n = 39 takes two large steps to 32, one small step
    // to 36, and the scalar loop does 36 to 38.
    for (; k + 16 <= n; k += 16)
        StoreSamples16(out + k, VerticalGroup<kBaseOnly>(h, w, k, max), VerticalGroup<kBaseOnly>(h, w, k + 4, max),
                       VerticalGroup<kBaseOnly>(h, w, k + 8, max), VerticalGroup<kBaseOnly>(h, w, k + 12, max));
    for (; k + 4 <= n; k += 4) StoreSamples4(out + k, VerticalGroup<kBaseOnly>(h, w, k, max));
    VerticalFrom(h, wy, kBaseOnly, n, out, k);
}

template <class Sample>
PX_TARGET_AVX2 void VerticalAvx2(const double *const h[4], const double wy[4], bool baseOnly, size_t n, Sample *out) {
    // The test is made once per row, and the template argument keeps it out of the loops.
    if (baseOnly)
        VerticalAvx2Body<Sample, true>(h, wy, n, out);
    else
        VerticalAvx2Body<Sample, false>(h, wy, n, out);
}

}  // namespace
#endif

namespace {

template <class Sample>
CubicRowPick<Sample> Pick(bool allowVector) {
#if PX_RESIZE_AVX2
    // The flag travels with the kernels so that the window plan is built just when this horizontal
    // kernel will use it.
    if (allowVector && ResizeHasAvx2()) return {HorizontalAvx2<Sample>, VerticalAvx2<Sample>, true};
#endif
    (void)allowVector;
    return {HorizontalPlain<Sample>, VerticalPlain<Sample>, false};
}

}  // namespace

CubicRowPick<uint8_t> PickCubicRows8(bool allowVector) { return Pick<uint8_t>(allowVector); }
CubicRowPick<uint16_t> PickCubicRows16(bool allowVector) { return Pick<uint16_t>(allowVector); }
