// The bilinear coordinate rule and the row kernels.
#include "imaging/resize/bilinear.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

BilinearRule::BilinearRule(uint32_t s, uint32_t t) : s_(s) {
    const double ds = s, dt = t;
    ratio_ = ds / dt;
    if (s < t) ratio_ = (ds - ds / dt) / dt;
}

BilinearRule::Tap BilinearRule::At(uint32_t i) const {
    const double p = static_cast<double>(i) * ratio_;
    // 0 <= p < s (ratio < s / i for every i < t), so the base fits.
    const int64_t base = static_cast<int64_t>(p);
    return {static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(base, 0), s_ - 1)),
            static_cast<uint32_t>(std::min<int64_t>(base + 1, s_ - 1)), p - static_cast<double>(base)};
}

BilinearColumns::BilinearColumns(uint32_t sw, uint32_t tw, uint32_t channels, uint32_t sampleBytes,
                                 bool vectorPlan)
    : n(static_cast<size_t>(tw) * channels), left(n), right(n), fx(n) {
    const BilinearRule rule(sw, tw);
    for (uint32_t i = 0; i < tw; ++i) {
        const BilinearRule::Tap tap = rule.At(i);
        whole = whole && tap.fraction == 0;
        for (uint32_t k = 0; k < channels; ++k) {
            const size_t e = static_cast<size_t>(i) * channels + k;
            left[e] = tap.first * channels + k;
            right[e] = tap.second * channels + k;
            fx[e] = tap.fraction;
        }
    }
    if (!vectorPlan) return;
    // A window is 16 bytes of one source row, never past its end.
    const size_t windowSamples = 16 / sampleBytes;
    const size_t rowSamples = static_cast<size_t>(sw) * channels;
    groups.resize(n / 4);
    std::unordered_map<uint32_t, uint32_t> known;  // 8 window indices, 4 bits each -> shuffle
    for (size_t g = 0; g < groups.size(); ++g) {
        const size_t e = 4 * g;
        const uint32_t lo = *std::min_element(&left[e], &left[e] + 4);
        const uint32_t hi = *std::max_element(&right[e], &right[e] + 4);
        if (rowSamples < windowSamples || hi - lo >= windowSamples) {
            groups[g] = {0, kNoWindow};
            continue;
        }
        const uint32_t base = static_cast<uint32_t>(std::min<size_t>(lo, rowSamples - windowSamples));
        uint32_t key = 0;
        for (int q = 0; q < 4; ++q) key |= (left[e + q] - base) << (4 * q) | (right[e + q] - base) << (16 + 4 * q);
        auto found = known.find(key);
        if (found == known.end()) {
            found = known.emplace(key, static_cast<uint32_t>(known.size())).first;
            // Lane q of the left (then right) half: the neighbour's bytes, low
            // first, then zeros (0x80 selects a zero byte).
            uint8_t shuffle[64];
            std::fill(shuffle, shuffle + 64, uint8_t(0x80));
            for (int side = 0; side < 2; ++side)
                for (int q = 0; q < 4; ++q) {
                    const uint32_t index = ((side ? right : left)[e + q] - base) * sampleBytes;
                    for (uint32_t t = 0; t < sampleBytes; ++t)
                        shuffle[32 * side + 8 * q + t] = static_cast<uint8_t>(index + t);
                }
            shuffles.insert(shuffles.end(), shuffle, shuffle + 64);
        }
        groups[g] = {base, found->second};
    }
}

#if defined(_MSC_VER)
#define PX_ALWAYS_INLINE __forceinline
#else
#define PX_ALWAYS_INLINE inline __attribute__((always_inline))
#endif

namespace {

template <BilinearFinish F>
struct Finisher;
template <>
struct Finisher<BilinearFinish::kTrunc> {
    static int32_t Apply(double v) { return static_cast<int32_t>(v); }
};
template <>
struct Finisher<BilinearFinish::kThreshold> {
    static int32_t Apply(double v) { return v > 0.5 ? 1 : 0; }
};

// Samples [from, n) one at a time. Weights lie in [0, 1] and sum to 1 within
// rounding, over values of at most 65535: every sum lies in [0, 65536).
template <class T, BilinearFinish F>
PX_ALWAYS_INLINE void ScalarSamples(const BilinearColumns &c, const T *top, const T *bottom, double gy0, double gy1,
                                    T *out, size_t from) {
    for (size_t e = from; e < c.n; ++e) {
        const double cx1 = c.fx[e], cx0 = 1 - cx1;
        const double w1 = cx0 * gy0, w2 = cx1 * gy0, w3 = cx0 * gy1, w4 = cx1 * gy1;
        const double sum = w1 * top[c.left[e]] + w2 * top[c.right[e]] + w3 * bottom[c.left[e]] +
                           w4 * bottom[c.right[e]];
        out[e] = static_cast<T>(Finisher<F>::Apply(sum));
    }
}

template <class T, BilinearFinish F>
void RowScalar(const BilinearColumns &c, const T *top, const T *bottom, double gy0, double gy1, T *out) {
    ScalarSamples<T, F>(c, top, bottom, gy0, gy1, out, 0);
}

template <class T, BilinearFinish F>
void PairScalar(const BilinearColumns &c, const T *top, const T *bottom, const double gy0[2], const double gy1[2],
                T *const out[2]) {
    for (int r = 0; r < 2; ++r) ScalarSamples<T, F>(c, top, bottom, gy0[r], gy1[r], out[r], 0);
}

}  // namespace

// The vector kernels: four samples at a time in AVX2 doubles, the same
// operations in the same order as the scalar loop (no fused multiply-add: fma
// is a separate target and contraction is off). The variant is chosen once,
// at first use, through a function pointer rather than target_clones: an
// ifunc resolver runs during relocation, before a sanitizer runtime (and a PE
// loader) can serve it. Only intrinsics that 32-bit x86 has are used.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define PX_ROW_AVX2 1
#define PX_TARGET_AVX2 __attribute__((target("avx2")))
#include <immintrin.h>
#else
#define PX_ROW_AVX2 0
#endif

#if PX_ROW_AVX2
namespace {

// Bytes (or 16-bit samples) picked from a window into the low bits of four
// 64-bit lanes whose high bits hold the exponent of 2^52: as doubles these
// are 2^52 + v exactly, and subtracting 2^52 leaves v.
PX_TARGET_AVX2 PX_ALWAYS_INLINE __m256d Spread(__m256i window, __m256i shuffle) {
    const __m256d twoTo52 = _mm256_set1_pd(4503599627370496.0);  // bits 0x4330000000000000
    const __m256i bits = _mm256_or_si256(_mm256_shuffle_epi8(window, shuffle), _mm256_castpd_si256(twoTo52));
    return _mm256_sub_pd(_mm256_castsi256_pd(bits), twoTo52);
}

template <class T>
PX_TARGET_AVX2 PX_ALWAYS_INLINE __m256i Window(const T *row, uint32_t base) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + base)));
}

template <class T>
PX_TARGET_AVX2 PX_ALWAYS_INLINE __m256d Gather(const T *row, const uint32_t *at) {
    return _mm256_set_pd(row[at[3]], row[at[2]], row[at[1]], row[at[0]]);
}

template <BilinearFinish F>
PX_TARGET_AVX2 PX_ALWAYS_INLINE __m128i FinishVector(__m256d sum) {
    if (F == BilinearFinish::kThreshold)
        sum = _mm256_and_pd(_mm256_cmp_pd(sum, _mm256_set1_pd(0.5), _CMP_GT_OQ), _mm256_set1_pd(1.0));
    return _mm256_cvttpd_epi32(sum);
}

PX_TARGET_AVX2 PX_ALWAYS_INLINE void Store4(uint8_t *out, __m128i v) {
    const __m128i words = _mm_packus_epi32(v, v);
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out, &bytes, 4);
}
PX_TARGET_AVX2 PX_ALWAYS_INLINE void Store4(uint16_t *out, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi32(v, v));
}
PX_TARGET_AVX2 PX_ALWAYS_INLINE void Store16(uint8_t *out, __m128i v0, __m128i v1, __m128i v2, __m128i v3) {
    const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(v0, v1), _mm_packus_epi32(v2, v3));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
}
PX_TARGET_AVX2 PX_ALWAYS_INLINE void Store16(uint16_t *out, __m128i v0, __m128i v1, __m128i v2, __m128i v3) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi32(v0, v1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_packus_epi32(v2, v3));
}

// The neighbours and column weights of group g (samples 4g .. 4g + 3).
struct GroupValues {
    __m256d a, b, c, d, cx0, cx1;
};

// The plan's arrays as plain pointers: the kernels store bytes, which may
// alias anything, so pointers held in the vectors would be reloaded after
// every store.
struct Plan {
    const BilinearColumns::Group *groups;
    const uint8_t *shuffles;
    const uint32_t *left, *right;
    const double *fx;
    explicit Plan(const BilinearColumns &c)
        : groups(c.groups.data()), shuffles(c.shuffles.data()), left(c.left.data()), right(c.right.data()),
          fx(c.fx.data()) {}
};

template <class T, bool kTopOnly, bool kWhole>
PX_TARGET_AVX2 PX_ALWAYS_INLINE GroupValues Neighbours(const Plan &c, size_t g, const T *top, const T *bottom) {
    const __m256d one = _mm256_set1_pd(1.0);
    const BilinearColumns::Group group = c.groups[g];
    const size_t e = 4 * g;
    GroupValues v{one, one, one, one, one, one};
    if (group.shuffle != BilinearColumns::kNoWindow) {
        const uint8_t *shuffle = c.shuffles + 64 * static_cast<size_t>(group.shuffle);
        const __m256i toLeft = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(shuffle));
        const __m256i toRight = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(shuffle + 32));
        const __m256i upper = Window(top, group.base);
        v.a = Spread(upper, toLeft);
        if (!kWhole) v.b = Spread(upper, toRight);
        if (!kTopOnly) {
            const __m256i lower = Window(bottom, group.base);
            v.c = Spread(lower, toLeft);
            if (!kWhole) v.d = Spread(lower, toRight);
        }
    } else {
        v.a = Gather(top, &c.left[e]);
        if (!kWhole) v.b = Gather(top, &c.right[e]);
        if (!kTopOnly) {
            v.c = Gather(bottom, &c.left[e]);
            if (!kWhole) v.d = Gather(bottom, &c.right[e]);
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
    const size_t groups = columns.groups.size();
    const Plan c(columns);
    const __m256d vgy0 = _mm256_set1_pd(gy0), vgy1 = _mm256_set1_pd(gy1);
    size_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        const __m128i v0 = GroupResult<T, F, kTopOnly, kWhole>(c, g, top, bottom, vgy0, vgy1);
        const __m128i v1 = GroupResult<T, F, kTopOnly, kWhole>(c, g + 1, top, bottom, vgy0, vgy1);
        const __m128i v2 = GroupResult<T, F, kTopOnly, kWhole>(c, g + 2, top, bottom, vgy0, vgy1);
        const __m128i v3 = GroupResult<T, F, kTopOnly, kWhole>(c, g + 3, top, bottom, vgy0, vgy1);
        Store16(out + 4 * g, v0, v1, v2, v3);
    }
    for (; g < groups; ++g) Store4(out + 4 * g, GroupResult<T, F, kTopOnly, kWhole>(c, g, top, bottom, vgy0, vgy1));
    ScalarSamples<T, F>(columns, top, bottom, gy0, gy1, out, 4 * groups);
}

// Two target rows over the same two source rows (both with fy > 0): the
// neighbours are read and spread once for both.
template <class T, BilinearFinish F, bool kWhole>
PX_TARGET_AVX2 void PairAvx2Body(const BilinearColumns &columns, const T *top, const T *bottom, const double gy0[2],
                                 const double gy1[2], T *const out[2]) {
    const size_t groups = columns.groups.size();
    const Plan c(columns);
    const __m256d p0 = _mm256_set1_pd(gy0[0]), p1 = _mm256_set1_pd(gy1[0]);
    const __m256d q0 = _mm256_set1_pd(gy0[1]), q1 = _mm256_set1_pd(gy1[1]);
    T *const first = out[0], *const second = out[1];
    size_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        __m128i p[4], q[4];
        for (int k = 0; k < 4; ++k) {
            const GroupValues u = Neighbours<T, false, kWhole>(c, g + k, top, bottom);
            p[k] = FinishVector<F>(Sum<false, kWhole>(u, p0, p1));
            q[k] = FinishVector<F>(Sum<false, kWhole>(u, q0, q1));
        }
        Store16(first + 4 * g, p[0], p[1], p[2], p[3]);
        Store16(second + 4 * g, q[0], q[1], q[2], q[3]);
    }
    for (; g < groups; ++g) {
        const GroupValues u = Neighbours<T, false, kWhole>(c, g, top, bottom);
        Store4(first + 4 * g, FinishVector<F>(Sum<false, kWhole>(u, p0, p1)));
        Store4(second + 4 * g, FinishVector<F>(Sum<false, kWhole>(u, q0, q1)));
    }
    for (int r = 0; r < 2; ++r) ScalarSamples<T, F>(columns, top, bottom, gy0[r], gy1[r], out[r], 4 * groups);
}

template <class T, BilinearFinish F>
PX_TARGET_AVX2 void PairAvx2(const BilinearColumns &c, const T *top, const T *bottom, const double gy0[2],
                             const double gy1[2], T *const out[2]) {
    if (c.whole)
        PairAvx2Body<T, F, true>(c, top, bottom, gy0, gy1, out);
    else
        PairAvx2Body<T, F, false>(c, top, bottom, gy0, gy1, out);
}

template <class T, BilinearFinish F>
PX_TARGET_AVX2 void RowAvx2(const BilinearColumns &c, const T *top, const T *bottom, double gy0, double gy1, T *out) {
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

bool HasAvx2() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}

}  // namespace
#endif

namespace {

template <class T, BilinearFinish F>
BilinearRowPick<T> Pick(bool allowVector) {
#if PX_ROW_AVX2
    if (allowVector && HasAvx2()) return {RowAvx2<T, F>, PairAvx2<T, F>, true};
#endif
    (void)allowVector;
    return {RowScalar<T, F>, PairScalar<T, F>, false};
}

}  // namespace

BilinearRowPick<uint8_t> PickBilinearRow8(BilinearFinish finish, bool allowVector) {
    return finish == BilinearFinish::kThreshold ? Pick<uint8_t, BilinearFinish::kThreshold>(allowVector)
                                                : Pick<uint8_t, BilinearFinish::kTrunc>(allowVector);
}

BilinearRowPick<uint16_t> PickBilinearRow16(bool allowVector) {
    return Pick<uint16_t, BilinearFinish::kTrunc>(allowVector);
}
