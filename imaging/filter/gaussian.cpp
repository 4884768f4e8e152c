// Gaussian blur in two separable passes through a float temporary, and the
// unsharp mask built on it.
//
// Pass sums follow the plain loop exactly: for each output sample the terms
// w(k) x sample are added in double for k = -r .. r, skipping taps outside
// the image, and divided by the double sum of the taps used. The loops below
// add one tap at a time over a whole row, which keeps that order per sample
// and lets the compiler vectorize.
#include "core/checked_convert.h"
#include "imaging/colour/row_loop.h"
#include "imaging/filter/filter_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool BuildGaussianTaps(double sigma, std::vector<float> &taps) {
    taps.assign(1, 1.0f);
    if (!(sigma > 0)) return true;
    // Beyond a radius of 2^28 the taps alone pass the size limit.
    const double radius = std::ceil(2.5 * sigma);
    if (!(radius <= double(1 << 28))) return false;
    const int64_t r = static_cast<int64_t>(radius);
    const uint64_t n = uint64_t(2 * r + 1);
    auto size = CheckedSize({n, sizeof(float)});
    auto weights = AllocateFilterBlock<double>(n);
    if (!size || !weights) return false;
    const double norm = sigma * std::sqrt(6.2831853);
    const double twoSigma2 = 2 * (sigma * sigma);
    double sum = 0;
    for (int64_t x = -r; x <= r; ++x) {
        const double value = std::pow(2.71828, -double(x * x) / twoSigma2) / norm;
        weights[size_t(x + r)] = value;
        sum += value;
    }
    // A sigma whose square or normalizer leaves the double range (below about
    // 1e-162) makes 0 / 0 or infinite weights: such a Gaussian is a copy.
    if (!std::isfinite(sum) || !(sum > 0)) return true;
    try {
        taps.resize(size_t(n));
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) taps[i] = static_cast<float>(weights[i] / sum);
    return true;
}

namespace {

// For each position 0 .. length - 1: the double sum, in tap order, of the
// taps whose position lies inside 0 .. length - 1.
void TapSums(const double *w, int64_t r, size_t length, double *sums) {
    for (size_t i = 0; i < length; ++i) {
        double s = 0;
        const int64_t lo = std::max<int64_t>(-r, -int64_t(i));
        const int64_t hi = std::min<int64_t>(r, int64_t(length) - 1 - int64_t(i));
        for (int64_t k = lo; k <= hi; ++k) s += w[k + r];
        sums[i] = s;
    }
}

template <class S, int kMax>
BOOL GaussianT(ImageWorker &w, const S *src, UINT width, UINT height, UINT channels, int srcStride, S *dst,
               int dstStride, double sigma, UINT channelMask) {
    CallDepthGuard guard;
    w.error = kErrNone;
    if (!FilterArgsValid(src, srcStride, dst, dstStride, width, channels)) return BadArgument(w);
    if (channels == 0) return TRUE;
    const UINT mask = UsedMask(channelMask, channels);
    std::vector<float> taps;
    if (!BuildGaussianTaps(sigma, taps)) {
        w.error = kErrNoMemory;
        return FALSE;
    }
    const int64_t r = int64_t(taps.size() / 2);
    // Taps beyond the image's larger side never land inside it.
    const int64_t reach = std::min<int64_t>(r, int64_t(std::max(width, height)));
    const size_t n = size_t(2 * reach + 1);
    const float *centre = taps.data() + r;

    const uint64_t pixels = uint64_t(width) * height;
    const uint64_t line = std::max(width, height);
    std::unique_ptr<float[]> temp;
    std::unique_ptr<double[]> doubles;
    if (mask && pixels) {
        temp = AllocateFilterBlock<float>(pixels);
        doubles = AllocateFilterBlock<double>(n + uint64_t(width) + height + 2 * line);
        if (!temp || !doubles) {
            w.error = kErrNoMemory;
            return FALSE;
        }
    }
    double *wd = nullptr, *hsum = nullptr, *vsum = nullptr, *in = nullptr, *acc = nullptr;
    if (doubles) {
        wd = doubles.get();
        hsum = wd + n;
        vsum = hsum + width;
        in = vsum + height;
        acc = in + line;
        for (int64_t k = -reach; k <= reach; ++k) wd[k + reach] = centre[k];
        TapSums(wd, reach, width, hsum);
        TapSums(wd, reach, height, vsum);
    }
    const StepProgress progress;
    const int steps = int(2 * channels);
    for (UINT c = 0; c < channels; ++c) {
        if ((mask & (1u << c)) && pixels) {
            for (UINT y = 0; y < height; ++y) {
                const S *row = RowAt(src, y, srcStride) + c;
                for (size_t x = 0; x < width; ++x) in[x] = row[x * channels], acc[x] = 0;
                for (int64_t k = -reach; k <= reach; ++k) {
                    const double t = wd[k + reach];
                    const int64_t lo = std::max<int64_t>(0, -k);
                    const int64_t hi = std::min<int64_t>(width, int64_t(width) - k);
                    for (int64_t x = lo; x < hi; ++x) acc[x] += t * in[x + k];
                }
                float *out = temp.get() + size_t(y) * width;
                for (size_t x = 0; x < width; ++x)
                    out[x] = hsum[x] != 0 ? static_cast<float>(acc[x] / hsum[x]) : 0.0f;
            }
            if (!progress.Done(int(2 * c), steps)) {
                w.error = kErrCancelled;
                return FALSE;
            }
            for (UINT y = 0; y < height; ++y) {
                for (size_t x = 0; x < width; ++x) acc[x] = 0;
                const int64_t lo = std::max<int64_t>(-reach, -int64_t(y));
                const int64_t hi = std::min<int64_t>(reach, int64_t(height) - 1 - int64_t(y));
                for (int64_t k = lo; k <= hi; ++k) {
                    const double t = wd[k + reach];
                    const float *row = temp.get() + size_t(int64_t(y) + k) * width;
                    for (size_t x = 0; x < width; ++x) acc[x] += t * row[x];
                }
                const S *p = RowAt(src, y, srcStride) + c;
                S *out = RowAt(dst, y, dstStride) + c;
                for (size_t x = 0; x < width; ++x)
                    out[x * channels] = vsum[y] != 0
                                            ? static_cast<S>(TruncateClamped(acc[x] / vsum[y] + 0.5, 0, kMax))
                                            : p[x * channels];
            }
        }
        if (!progress.Done(int(2 * c + 1), steps)) {
            w.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

// |d| above the threshold moves o away from b by trunc(d x amount). A NaN
// amount (no defined result) leaves the sample; huge products saturate, and
// the clamp to the sample range follows.
template <int kMax>
inline int Sharpened(int o, int b, uint64_t threshold, double amount) {
    const int d = o - b;
    if (uint64_t(std::abs(d)) <= threshold || std::isnan(amount)) return o;
    const int64_t shift = TruncateClamped(d * amount, -2 * int64_t(kMax) - 2, 2 * int64_t(kMax) + 2);
    const int64_t v = o + shift;
    return int(v < 0 ? 0 : v > kMax ? kMax : v);
}

template <class S, int kMax>
BOOL UnsharpT(ImageWorker &w, const S *src, UINT width, UINT height, UINT channels, int srcStride, S *dst,
              int dstStride, UINT threshold, double amount, double sigma, UINT channelMask) {
    CallDepthGuard guard;  // the nested blur reports no progress of its own
    w.error = kErrNone;
    if (!FilterArgsValid(src, srcStride, dst, dstStride, width, channels)) return BadArgument(w);
    std::unique_ptr<BYTE[]> table;
    if constexpr (sizeof(S) == 1) {
        table = AllocateFilterBlock<BYTE>(256 * 256);
        if (!table) {
            w.error = kErrNoMemory;
            return FALSE;
        }
        for (int b = 0; b < 256; ++b)
            for (int o = 0; o < 256; ++o) table[size_t(b) * 256 + size_t(o)] = BYTE(Sharpened<255>(o, b, threshold, amount));
    }
    if (!GaussianT<S, kMax>(w, src, width, height, channels, srcStride, dst, dstStride, sigma, channelMask))
        return FALSE;
    const UINT mask = UsedMask(channelMask, channels);
    const StepProgress progress;
    const int count = height > UINT(INT_MAX) ? INT_MAX : int(height);
    uint64_t done = 0;
    for (UINT c = 0; c < channels; ++c) {
        if (!(mask & (1u << c))) continue;
        for (UINT y = 0; y < height; ++y) {
            const S *o = RowAt(src, y, srcStride) + c;
            S *b = RowAt(dst, y, dstStride) + c;
            for (size_t x = 0; x < width; ++x) {
                const size_t i = x * channels;
                if constexpr (sizeof(S) == 1)
                    b[i] = table[size_t(b[i]) * 256 + o[i]];
                else
                    b[i] = static_cast<S>(Sharpened<kMax>(o[i], b[i], threshold, amount));
            }
            if (++done % 3 == 0 && !progress.Done(int(done / channels), count)) {
                w.error = kErrCancelled;
                return FALSE;
            }
        }
    }
    return TRUE;
}

}  // namespace

BOOL GaussianBlurImage(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT channels, int srcStride,
                       BYTE *dst, int dstStride, double sigma, UINT channelMask) {
    return GaussianT<BYTE, 255>(w, src, width, height, channels, srcStride, dst, dstStride, sigma, channelMask);
}
BOOL GaussianBlurImage(ImageWorker &w, const WORD *src, UINT width, UINT height, UINT channels, int srcStride,
                       WORD *dst, int dstStride, double sigma, UINT channelMask) {
    return GaussianT<WORD, 65535>(w, src, width, height, channels, srcStride, dst, dstStride, sigma, channelMask);
}
BOOL UnsharpMaskImage(ImageWorker &w, const BYTE *src, UINT width, UINT height, UINT channels, int srcStride,
                      BYTE *dst, int dstStride, UINT threshold, double amount, double sigma, UINT channelMask) {
    return UnsharpT<BYTE, 255>(w, src, width, height, channels, srcStride, dst, dstStride, threshold, amount, sigma,
                               channelMask);
}
BOOL UnsharpMaskImage(ImageWorker &w, const WORD *src, UINT width, UINT height, UINT channels, int srcStride,
                      WORD *dst, int dstStride, UINT threshold, double amount, double sigma, UINT channelMask) {
    return UnsharpT<WORD, 65535>(w, src, width, height, channels, srcStride, dst, dstStride, threshold, amount,
                                 sigma, channelMask);
}
