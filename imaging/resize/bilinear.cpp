// The bilinear coordinate rule and the row kernels.
#include "imaging/resize/bilinear.h"

#include <algorithm>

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

#if defined(_MSC_VER)
#define PX_ALWAYS_INLINE __forceinline
#else
#define PX_ALWAYS_INLINE inline __attribute__((always_inline))
#endif

namespace {

// Weights in [0, 1] whose sum is 1 within rounding, over values of at most
// 65535: every sum lies in [0, 65536) and truncates safely.
template <class T, class Out, class Finish>
PX_ALWAYS_INLINE void RowBody(const T *a, const T *b, const T *c, const T *d, const double *cx0, const double *cx1,
                              double gy0, double gy1, Out *out, size_t n, Finish finish) {
    for (size_t e = 0; e < n; ++e) {
        const double w1 = cx0[e] * gy0, w2 = cx1[e] * gy0, w3 = cx0[e] * gy1, w4 = cx1[e] * gy1;
        const double sum = w1 * a[e] + w2 * b[e] + w3 * c[e] + w4 * d[e];
        out[e] = finish(sum);
    }
}

}  // namespace

// The same loop is compiled a second time for AVX2: the same double operations
// in the same order (no fused multiply-add: fma is a separate target and
// contraction is off), four at a time. The variant is chosen once, at first
// use, through a function pointer rather than target_clones: an ifunc resolver
// runs during relocation, before a sanitizer runtime (and a PE loader) can
// serve it.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define PX_ROW_AVX2 1
#define PX_TARGET_AVX2 __attribute__((target("avx2")))
#else
#define PX_ROW_AVX2 0
#endif

namespace {

template <class T>
void RowTrunc(const T *a, const T *b, const T *c, const T *d, const double *cx0, const double *cx1, double gy0,
              double gy1, T *out, size_t n) {
    RowBody(a, b, c, d, cx0, cx1, gy0, gy1, out, n, [](double v) { return static_cast<T>(static_cast<int32_t>(v)); });
}

#if PX_ROW_AVX2
template <class T>
PX_TARGET_AVX2 void RowTruncAvx2(const T *a, const T *b, const T *c, const T *d, const double *cx0, const double *cx1,
                                 double gy0, double gy1, T *out, size_t n) {
    RowBody(a, b, c, d, cx0, cx1, gy0, gy1, out, n, [](double v) { return static_cast<T>(static_cast<int32_t>(v)); });
}
#endif

template <class T>
using RowKernel = void (*)(const T *, const T *, const T *, const T *, const double *, const double *, double, double,
                           T *, size_t);

// A function-local static: initialised once, thread-safely, on first call.
template <class T>
RowKernel<T> PickRowTrunc() {
    static const RowKernel<T> kernel = [] {
#if PX_ROW_AVX2
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return static_cast<RowKernel<T>>(RowTruncAvx2<T>);
#endif
        return static_cast<RowKernel<T>>(RowTrunc<T>);
    }();
    return kernel;
}

}  // namespace

void BilinearRowTrunc8(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d, const double *cx0,
                       const double *cx1, double gy0, double gy1, uint8_t *out, size_t n) {
    PickRowTrunc<uint8_t>()(a, b, c, d, cx0, cx1, gy0, gy1, out, n);
}

void BilinearRowTrunc16(const uint16_t *a, const uint16_t *b, const uint16_t *c, const uint16_t *d,
                        const double *cx0, const double *cx1, double gy0, double gy1, uint16_t *out, size_t n) {
    PickRowTrunc<uint16_t>()(a, b, c, d, cx0, cx1, gy0, gy1, out, n);
}

void BilinearRowThreshold(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d, const double *cx0,
                          const double *cx1, double gy0, double gy1, uint8_t *out, size_t n) {
    RowBody(a, b, c, d, cx0, cx1, gy0, gy1, out, n, [](double v) { return static_cast<uint8_t>(v > 0.5 ? 1 : 0); });
}
