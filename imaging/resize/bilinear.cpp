// The bilinear coordinate rule and the row kernels.
#include "imaging/resize/bilinear.h"

#include <algorithm>

// Source columns per target column; t must be at least 1. When enlarging, the step is shortened so
// that the last positions stay closer to the last source column: 2 to 4 gives (2 - 0.5) / 4 =
// 0.375 and the positions 0, 0.375, 0.75 and 1.125.
BilinearRule::BilinearRule(uint32_t s, uint32_t t) : s_(s) {
    const double ds = s, dt = t;
    ratio_ = ds / dt;
    if (s < t) ratio_ = (ds - ds / dt) / dt;
}

BilinearRule::Tap BilinearRule::At(uint32_t i) const {
    const double p = static_cast<double>(i) * ratio_;
    // 0 <= p < s (ratio < s / i for every i < t), so the base fits.
    const int64_t base = static_cast<int64_t>(p);
    // At the far edge the second tap repeats the last source column, so the blend returns that
    // sample whatever the fraction: with s = 2, position 1.125 gives taps 1 and 1 and fraction
    // 0.125.
    return {static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(base, 0), s_ - 1)),
            static_cast<uint32_t>(std::min<int64_t>(base + 1, s_ - 1)), p - static_cast<double>(base)};
}

// The initialisers of offsets and fx use n, so n must be declared before them in the class. The
// tables depend on the widths and channels alone and serve every row of the image.
BilinearColumns::BilinearColumns(uint32_t sw, uint32_t tw, uint32_t channels, uint32_t sampleBytes,
                                 bool vectorPlan)
    : n(static_cast<size_t>(tw) * channels), offsets{std::vector<uint32_t>(n), std::vector<uint32_t>(n)}, fx(n) {
    const BilinearRule rule(sw, tw);
    for (uint32_t i = 0; i < tw; ++i) {
        const BilinearRule::Tap tap = rule.At(i);
        // Holds while every column so far lands exactly on a source column. The AVX2 row kernel
        // then skips the right neighbours altogether.
        whole = whole && tap.fraction == 0;
        for (uint32_t k = 0; k < channels; ++k) {
            const size_t e = static_cast<size_t>(i) * channels + k;
            // Offsets count samples, so the channel is part of them: source column 2 with 4
            // channels gives 11 for channel 3, and its right neighbour gives 15.
            offsets[0][e] = tap.first * channels + k;
            offsets[1][e] = tap.second * channels + k;
            fx[e] = tap.fraction;
        }
    }
    // Built from the finished offsets, with two taps per sample.
    if (vectorPlan) windows = ResizeWindows(offsets, 2, n, static_cast<size_t>(sw) * channels, sampleBytes);
}

namespace {

// Turns the finish into a compile-time choice, so the sample loops carry no test for it.
template <BilinearFinish F>
struct Finisher;
template <>
struct Finisher<BilinearFinish::kTrunc> {
    // Drops the fraction without rounding: 99.9 becomes 99.
    static int32_t Apply(double v) { return static_cast<int32_t>(v); }
};
template <>
struct Finisher<BilinearFinish::kThreshold> {
    // The result is a flag of 0 or 1, and a sum of exactly 0.5 gives 0.
    static int32_t Apply(double v) { return v > 0.5 ? 1 : 0; }
};

// Samples [from, n) one at a time. Weights lie in [0, 1] and sum to 1 within
// rounding, over values of at most 65535: every sum lies in [0, 65536).
template <class T, BilinearFinish F>
PX_ALWAYS_INLINE void ScalarSamples(const BilinearColumns &c, const T *top, const T *bottom, double gy0, double gy1,
                                    T *out, size_t from) {
    for (size_t e = from; e < c.n; ++e) {
        const double cx1 = c.fx[e], cx0 = 1 - cx1;
        // Column and row weights are multiplied first, then the four products are added from left
        // to right. With fx 0.25, gy0 and gy1 0.5, and 100 and 200 in both rows, the terms are
        // 37.5, 25, 37.5 and 25, which give 125.
        const double w1 = cx0 * gy0, w2 = cx1 * gy0, w3 = cx0 * gy1, w4 = cx1 * gy1;
        const uint32_t left = c.offsets[0][e], right = c.offsets[1][e];
        const double sum = w1 * top[left] + w2 * top[right] + w3 * bottom[left] + w4 * bottom[right];
        out[e] = static_cast<T>(Finisher<F>::Apply(sum));
    }
}

template <class T, BilinearFinish F>
void RowScalar(const BilinearColumns &c, const T *top, const T *bottom, double gy0, double gy1, T *out) {
    ScalarSamples<T, F>(c, top, bottom, gy0, gy1, out, 0);
}

template <class T>
PX_ALWAYS_INLINE void SpreadFrom(const BilinearColumns &c, const T *row, double *out, size_t from) {
    for (size_t e = from; e < c.n; ++e) {
        // out holds 2 * n doubles: left neighbours in the first half, right neighbours in the
        // second. The pair kernels depend on this layout.
        out[e] = row[c.offsets[0][e]];
        out[c.n + e] = row[c.offsets[1][e]];
    }
}

template <class T>
void SpreadScalar(const BilinearColumns &c, const T *row, double *out) {
    SpreadFrom(c, row, out, 0);
}

// The scalar loop over spread rows: the same values, the same operations.
template <class T, BilinearFinish F>
PX_ALWAYS_INLINE void PairSamplesFrom(const BilinearColumns &c, const double *top, const double *bottom,
                                      const double gy0[2], const double gy1[2], T *const out[2], size_t from) {
    const size_t n = c.n;
    // Both target rows read the same two spread rows but have their own row weights; from applies
    // to both, because the vector loop leaves off at the same sample in each.
    for (int r = 0; r < 2; ++r)
        for (size_t e = from; e < n; ++e) {
            const double cx1 = c.fx[e], cx0 = 1 - cx1;
            const double w1 = cx0 * gy0[r], w2 = cx1 * gy0[r], w3 = cx0 * gy1[r], w4 = cx1 * gy1[r];
            const double sum = w1 * top[e] + w2 * top[n + e] + w3 * bottom[e] + w4 * bottom[n + e];
            out[r][e] = static_cast<T>(Finisher<F>::Apply(sum));
        }
}

template <class T, BilinearFinish F>
void PairScalar(const BilinearColumns &c, const double *top, const double *bottom, const double gy0[2],
                const double gy1[2], T *const out[2]) {
    PairSamplesFrom<T, F>(c, top, bottom, gy0, gy1, out, 0);
}

}  // namespace

#if PX_RESIZE_AVX2
namespace {

template <BilinearFinish F>
PX_TARGET_AVX2 PX_ALWAYS_INLINE __m128i FinishVector(__m256d sum) {
    // The comparison yields all ones or all zeros, and masking 1.0 with it gives 1.0 or 0.0. It is
    // strict, so 0.5 gives 0 as in the scalar finish.
    if (F == BilinearFinish::kThreshold)
        sum = _mm256_and_pd(_mm256_cmp_pd(sum, _mm256_set1_pd(0.5), _CMP_GT_OQ), _mm256_set1_pd(1.0));
    // Truncates toward zero, as the scalar cast does.
    return _mm256_cvttpd_epi32(sum);
}

// The neighbours and column weights of group g (samples 4g .. 4g + 3).
struct GroupValues {
    // a and b are the left and right neighbours in the upper row, c and d those in the lower row.
    // cx0 weighs the left ones and cx1 the right ones.
    __m256d a, b, c, d, cx0, cx1;
};

// The plan's arrays as plain pointers: the kernels store bytes, which may
// alias anything, so pointers held in the vectors would be reloaded after
// every store.
struct Plan {
    // These point into the vectors of the BilinearColumns it was made from, which must outlive the
    // plan and keep their sizes.
    const ResizeWindows::Group *groups;
    const uint8_t *shuffles;
    const uint32_t *left, *right;
    const double *fx;
    explicit Plan(const BilinearColumns &c)
        : groups(c.windows.groups.data()), shuffles(c.windows.shuffles.data()), left(c.offsets[0].data()),
          right(c.offsets[1].data()), fx(c.fx.data()) {}
};

template <class T, bool kTopOnly, bool kWhole>
PX_TARGET_AVX2 PX_ALWAYS_INLINE GroupValues Neighbours(const Plan &c, size_t g, const T *top, const T *bottom) {
    const __m256d one = _mm256_set1_pd(1.0);
    const ResizeWindows::Group group = c.groups[g];
    const size_t e = 4 * g;
    // Members that the template flags rule out keep this filler value. Sum must be called with the
    // same flags, so that it does not read them.
    GroupValues v{one, one, one, one, one, one};
    if (group.shuffle != ResizeWindows::kNoWindow) {
        // A shuffle takes 64 bytes, the left neighbours first: shuffle 2 starts at byte 128 and
        // its right half at 160. Both rows share base and shuffle because their offsets are the
        // same.
        const uint8_t *toLeft = c.shuffles + 64 * static_cast<size_t>(group.shuffle), *toRight = toLeft + 32;
        const __m256i upper = LoadWindow(top, group.base);
        v.a = SpreadWindow(upper, toLeft);
        if (!kWhole) v.b = SpreadWindow(upper, toRight);
        if (!kTopOnly) {
            const __m256i lower = LoadWindow(bottom, group.base);
            v.c = SpreadWindow(lower, toLeft);
            if (!kWhole) v.d = SpreadWindow(lower, toRight);
        }
    } else {
        // The neighbours of this group do not share a window, so the samples are fetched one by
        // one through the offset tables.
        v.a = GatherSamples(top, &c.left[e]);
        if (!kWhole) v.b = GatherSamples(top, &c.right[e]);
        if (!kTopOnly) {
            v.c = GatherSamples(bottom, &c.left[e]);
            if (!kWhole) v.d = GatherSamples(bottom, &c.right[e]);
        }
    }
    if (!kWhole) {
        v.cx1 = _mm256_loadu_pd(&c.fx[e]);
        v.cx0 = _mm256_sub_pd(one, v.cx1);
    }
    return v;
}

// kTopOnly: fy = 0 (gy0 = 1, gy1 = 0): the sum is (1 - fx) a + fx b.
// kWhole: every fx = 0: the sum is gy0 a + gy1 c. Both: a.
template <bool kTopOnly, bool kWhole>
PX_TARGET_AVX2 PX_ALWAYS_INLINE __m256d Sum(const GroupValues &v, __m256d vgy0, __m256d vgy1) {
    if (kTopOnly && kWhole) return v.a;
    if (kWhole) return _mm256_add_pd(_mm256_mul_pd(vgy0, v.a), _mm256_mul_pd(vgy1, v.c));
    if (kTopOnly) return _mm256_add_pd(_mm256_mul_pd(v.cx0, v.a), _mm256_mul_pd(v.cx1, v.b));
    // The same products and the same order of additions as in the scalar loop. Blending across
    // first and then down would be equal on paper but could round differently, which shows once
    // the sum is truncated.
    const __m256d w1 = _mm256_mul_pd(v.cx0, vgy0), w2 = _mm256_mul_pd(v.cx1, vgy0);
    const __m256d w3 = _mm256_mul_pd(v.cx0, vgy1), w4 = _mm256_mul_pd(v.cx1, vgy1);
    __m256d sum = _mm256_add_pd(_mm256_mul_pd(w1, v.a), _mm256_mul_pd(w2, v.b));
    sum = _mm256_add_pd(sum, _mm256_mul_pd(w3, v.c));
    return _mm256_add_pd(sum, _mm256_mul_pd(w4, v.d));
}

template <class T, BilinearFinish F, bool kTopOnly, bool kWhole>
PX_TARGET_AVX2 PX_ALWAYS_INLINE __m128i GroupResult(const Plan &c, size_t g, const T *top, const T *bottom,
                                                    __m256d vgy0, __m256d vgy1) {
    return FinishVector<F>(Sum<kTopOnly, kWhole>(Neighbours<T, kTopOnly, kWhole>(c, g, top, bottom), vgy0, vgy1));
}

// Four groups (16 samples) a step, then single groups, then single samples.
template <class T, BilinearFinish F, bool kTopOnly, bool kWhole>
PX_TARGET_AVX2 void RowAvx2Body(const BilinearColumns &columns, const T *top, const T *bottom, double gy0,
                                double gy1, T *out) {
    const size_t groups = columns.windows.groups.size();
    const Plan c(columns);
    const __m256d vgy0 = _mm256_set1_pd(gy0), vgy1 = _mm256_set1_pd(gy1);
    size_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        const __m128i v0 = GroupResult<T, F, kTopOnly, kWhole>(c, g, top, bottom, vgy0, vgy1);
        const __m128i v1 = GroupResult<T, F, kTopOnly, kWhole>(c, g + 1, top, bottom, vgy0, vgy1);
        const __m128i v2 = GroupResult<T, F, kTopOnly, kWhole>(c, g + 2, top, bottom, vgy0, vgy1);
        const __m128i v3 = GroupResult<T, F, kTopOnly, kWhole>(c, g + 3, top, bottom, vgy0, vgy1);
        StoreSamples16(out + 4 * g, v0, v1, v2, v3);
    }
    for (; g < groups; ++g) StoreSamples4(out + 4 * g, GroupResult<T, F, kTopOnly, kWhole>(c, g, top, bottom, vgy0, vgy1));
    // Finishes the samples after the last group; with 6 groups it starts at sample 24. It reads
    // bottom even when gy1 is 0, so bottom has to be a readable row in that case too.
    ScalarSamples<T, F>(columns, top, bottom, gy0, gy1, out, 4 * groups);
}

template <class T>
PX_TARGET_AVX2 void SpreadAvx2(const BilinearColumns &columns, const T *row, double *out) {
    const size_t groups = columns.windows.groups.size();
    const Plan c(columns);
    for (size_t g = 0; g < groups; ++g) {
        // Only the upper row is wanted, so the second row argument is not read. kWhole stays false
        // even for whole columns, because the pair kernels read the right half in any case.
        const GroupValues u = Neighbours<T, true, false>(c, g, row, row);
        _mm256_storeu_pd(out + 4 * g, u.a);
        // The right half starts at n, not at the end of the groups, so that the vector and scalar
        // parts fill the same layout.
        _mm256_storeu_pd(out + columns.n + 4 * g, u.b);
    }
    SpreadFrom(columns, row, out, 4 * groups);
}

// Group values from spread rows, sample e onwards.
PX_TARGET_AVX2 PX_ALWAYS_INLINE GroupValues SpreadValues(const double *top, const double *bottom, size_t n,
                                                         const double *fx, size_t e) {
    // Plain loads are enough here: spreading has already put the neighbours of adjacent samples
    // side by side.
    GroupValues v;
    v.a = _mm256_loadu_pd(top + e);
    v.b = _mm256_loadu_pd(top + n + e);
    v.c = _mm256_loadu_pd(bottom + e);
    v.d = _mm256_loadu_pd(bottom + n + e);
    v.cx1 = _mm256_loadu_pd(fx + e);
    v.cx0 = _mm256_sub_pd(_mm256_set1_pd(1.0), v.cx1);
    return v;
}

// Two target rows over the same spread source rows (both with fy > 0).
template <class T, BilinearFinish F>
PX_TARGET_AVX2 void PairAvx2(const BilinearColumns &columns, const double *top, const double *bottom,
                             const double gy0[2], const double gy1[2], T *const out[2]) {
    const size_t groups = columns.windows.groups.size(), n = columns.n;
    const double *fx = columns.fx.data();
    // p0 and p1 are the upper and lower weights of the first target row, q0 and q1 those of the
    // second.
    const __m256d p0 = _mm256_set1_pd(gy0[0]), p1 = _mm256_set1_pd(gy1[0]);
    const __m256d q0 = _mm256_set1_pd(gy0[1]), q1 = _mm256_set1_pd(gy1[1]);
    T *const first = out[0], *const second = out[1];
    size_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        __m128i p[4], q[4];
        for (int k = 0; k < 4; ++k) {
            // Loaded once and used for both target rows, which is the gain over two separate row
            // calls.
            const GroupValues u = SpreadValues(top, bottom, n, fx, 4 * (g + k));
            // The general sum is used for whole columns as well; their cx1 of 0 simply cancels the
            // right-hand terms.
            p[k] = FinishVector<F>(Sum<false, false>(u, p0, p1));
            q[k] = FinishVector<F>(Sum<false, false>(u, q0, q1));
        }
        StoreSamples16(first + 4 * g, p[0], p[1], p[2], p[3]);
        StoreSamples16(second + 4 * g, q[0], q[1], q[2], q[3]);
    }
    for (; g < groups; ++g) {
        const GroupValues u = SpreadValues(top, bottom, n, fx, 4 * g);
        StoreSamples4(first + 4 * g, FinishVector<F>(Sum<false, false>(u, p0, p1)));
        StoreSamples4(second + 4 * g, FinishVector<F>(Sum<false, false>(u, q0, q1)));
    }
    PairSamplesFrom<T, F>(columns, top, bottom, gy0, gy1, out, 4 * groups);
}

template <class T, BilinearFinish F>
PX_TARGET_AVX2 void RowAvx2(const BilinearColumns &c, const T *top, const T *bottom, double gy0, double gy1, T *out) {
    // An exact comparison is right here: gy1 = 0 lets the groups skip the lower row, while the
    // slightest other weight needs it. Picking one of four bodies per row keeps these tests out of
    // the loops.
    if (gy1 == 0) {
        if (c.whole)
            RowAvx2Body<T, F, true, true>(c, top, bottom, gy0, gy1, out);
        else
            RowAvx2Body<T, F, true, false>(c, top, bottom, gy0, gy1, out);
    } else if (c.whole) {
        RowAvx2Body<T, F, false, true>(c, top, bottom, gy0, gy1, out);
    } else {
        RowAvx2Body<T, F, false, false>(c, top, bottom, gy0, gy1, out);
    }
}

}  // namespace
#endif

namespace {

template <class T, BilinearFinish F>
BilinearRowPick<T> Pick(bool allowVector) {
#if PX_RESIZE_AVX2
    // Row, spread and pair kernels are chosen as one set, with the flag that makes BilinearColumns
    // build the groups they walk. The scalar set needs no groups.
    if (allowVector && ResizeHasAvx2()) return {RowAvx2<T, F>, SpreadAvx2<T>, PairAvx2<T, F>, true};
#endif
    (void)allowVector;
    return {RowScalar<T, F>, SpreadScalar<T>, PairScalar<T, F>, false};
}

}  // namespace

BilinearRowPick<uint8_t> PickBilinearRow8(BilinearFinish finish, bool allowVector) {
    // Here the run-time choice of finish becomes a template argument, so a new finish needs a
    // Finisher, a case in FinishVector and a branch here.
    return finish == BilinearFinish::kThreshold ? Pick<uint8_t, BilinearFinish::kThreshold>(allowVector)
                                                : Pick<uint8_t, BilinearFinish::kTrunc>(allowVector);
}

// 16-bit rows offer no threshold finish; their sums are always truncated.
BilinearRowPick<uint16_t> PickBilinearRow16(bool allowVector) {
    return Pick<uint16_t, BilinearFinish::kTrunc>(allowVector);
}
