// Gaussian taps, the separable blur and the unsharp mask against plain-loop
// models (double sums, float temporary), bit for bit at both depths; the
// degenerate sigmas, progress per pass and the unsharp mask's row count.
#include "../progress_probe.h"
#include "filter_fixture.h"
#include "imaging/filter/filters.h"
#include "pexilar30.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using pxtest::Plane;

namespace {

std::vector<float> ModelTaps(double sigma) {
    if (!(sigma > 0)) return {1.0f};
    const int r = int(std::ceil(2.5 * sigma));
    std::vector<double> w;
    double sum = 0;
    for (int x = -r; x <= r; ++x) {
        w.push_back(std::pow(2.71828, -double(x * x) / (2 * sigma * sigma)) / (sigma * std::sqrt(6.2831853)));
        sum += w.back();
    }
    std::vector<float> taps;
    for (double v : w) taps.push_back(float(v / sum));
    return taps;
}

// The blur as the plain loop over every output sample.
template <class S>
Plane<S> ModelBlur(const Plane<S> &src, Plane<S> dst, double sigma, unsigned mask, double max) {
    const std::vector<float> t = ModelTaps(sigma);
    const int64_t r = int64_t(t.size() / 2), w = src.width, h = src.height;
    std::vector<float> temp(size_t(w * h));
    for (int64_t c = 0; c < src.channels; ++c) {
        if (!(mask & (1u << c))) continue;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                double s = 0, ws = 0;
                for (int64_t k = -r; k <= r; ++k)
                    if (x + k >= 0 && x + k < w) {
                        s += double(t[size_t(k + r)]) * src.Clamped(x + k, y, c);
                        ws += t[size_t(k + r)];
                    }
                temp[size_t(y * w + x)] = ws != 0 ? float(s / ws) : 0.0f;
            }
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                double s = 0, ws = 0;
                for (int64_t k = -r; k <= r; ++k)
                    if (y + k >= 0 && y + k < h) {
                        s += double(t[size_t(k + r)]) * double(temp[size_t((y + k) * w + x)]);
                        ws += t[size_t(k + r)];
                    }
                const double v = std::trunc(s / ws + 0.5);
                dst.At(x, y, c) = S(v > max ? max : v);
            }
    }
    return dst;
}

template <class S>
Plane<S> ModelUnsharp(const Plane<S> &src, const Plane<S> &dst, unsigned threshold, double amount, double sigma,
                      unsigned mask, int max) {
    Plane<S> out = ModelBlur(src, dst, sigma, mask, max);
    for (int64_t c = 0; c < src.channels; ++c) {
        if (!(mask & (1u << c))) continue;
        for (int64_t y = 0; y < src.height; ++y)
            for (int64_t x = 0; x < src.width; ++x) {
                const int o = src.Clamped(x, y, c), b = out.At(x, y, c), d = o - b;
                double v = o;
                if (std::abs(d) > int64_t(threshold)) v = std::clamp(o + std::trunc(d * amount), 0.0, double(max));
                out.At(x, y, c) = S(v);
            }
    }
    return out;
}

TEST(GaussianTaps, SigmaOneHasSevenNormalizedTaps) {
    std::vector<float> taps;
    ASSERT_TRUE(BuildGaussianTaps(1, taps));
    const double published[7] = {0.004433, 0.054006, 0.242036, 0.39905, 0.242036, 0.054006, 0.004433};
    ASSERT_EQ(taps.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(taps[size_t(i)], published[i], 6e-7) << i;
    EXPECT_EQ(taps, ModelTaps(1));
    for (double sigma : {0.3, 2.0, 7.77}) {
        ASSERT_TRUE(BuildGaussianTaps(sigma, taps));
        EXPECT_EQ(taps, ModelTaps(sigma)) << sigma;
    }
    // Degenerate sigmas are a copy: one tap of weight 1.
    for (double sigma : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), 1e-200, 4.9e-324}) {
        ASSERT_TRUE(BuildGaussianTaps(sigma, taps)) << sigma;
        EXPECT_EQ(taps, std::vector<float>{1.0f}) << sigma;
    }
    EXPECT_FALSE(BuildGaussianTaps(1e9, taps));
}

struct BlurCase {
    int64_t w, h, ch;
    unsigned mask;
    bool bottomUp;
    double sigma;
};
const BlurCase kBlurCases[] = {{11, 9, 3, 7, false, 1},   {4, 13, 1, 1, true, 2.2},  {1, 1, 2, 3, false, 3},
                               {17, 3, 8, 0x5A, true, 0.6}, {6, 6, 4, 9, false, 9}, {5, 7, 3, 2, false, 0},
                               {9, 2, 2, 1, true, -1},     {3, 20, 1, 1, false, 0.01}};

TEST(GaussianBlur, MatchesModelAtBothDepths) {
    uint32_t seed = 40;
    for (const BlurCase &b : kBlurCases) {
        SCOPED_TRACE(testing::Message() << b.w << "x" << b.h << "x" << b.ch << " sigma " << b.sigma);
        Plane<BYTE> s8(b.w, b.h, b.ch, seed++, b.bottomUp), d8(b.w, b.h, b.ch, seed++);
        const Plane<BYTE> e8 = ModelBlur(s8, d8, b.sigma, b.mask, 255);
        ASSERT_TRUE(_PX3GaussianBlurImage(s8.Base(), UINT32(b.w), UINT32(b.h), UINT32(b.ch), s8.stride, d8.Base(),
                                          d8.stride, b.sigma, b.mask));
        EXPECT_EQ(d8.data, e8.data);
        Plane<WORD> s16(b.w, b.h, b.ch, seed++), d16(b.w, b.h, b.ch, seed++, b.bottomUp);
        const Plane<WORD> e16 = ModelBlur(s16, d16, b.sigma, b.mask, 65535);
        ASSERT_TRUE(_PX3GaussianBlurImage16(s16.Base(), UINT32(b.w), UINT32(b.h), UINT32(b.ch), s16.stride,
                                            d16.Base(), d16.stride, b.sigma, b.mask));
        EXPECT_EQ(d16.data, e16.data);
    }
}

TEST(GaussianBlur, UniformStaysUniformAndSigmaZeroCopies) {
    Plane<BYTE> src(8, 6, 3, 1), dst(8, 6, 3, 2);
    for (BYTE &v : src.data) v = 173;
    ASSERT_TRUE(_PX3GaussianBlurImage(src.Base(), 8, 6, 3, src.stride, dst.Base(), dst.stride, 1, 7));
    for (int64_t y = 0; y < 6; ++y)
        for (int64_t x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(dst.At(x, y, c), 173);
    Plane<WORD> s16(8, 6, 3, 3), d16(8, 6, 3, 4);
    ASSERT_TRUE(_PX3GaussianBlurImage16(s16.Base(), 8, 6, 3, s16.stride, d16.Base(), d16.stride,
                                        std::numeric_limits<double>::quiet_NaN(), 5));
    for (int64_t y = 0; y < 6; ++y)
        for (int64_t x = 0; x < 8; ++x) {
            EXPECT_EQ(d16.At(x, y, 0), s16.At(x, y, 0));
            EXPECT_EQ(d16.At(x, y, 2), s16.At(x, y, 2));
        }
}

TEST(GaussianBlur, ProgressPerPassAndCancelBetweenPasses) {
    Plane<BYTE> src(6, 5, 3, 1), dst(6, 5, 3, 2);
    {
        ProgressProbe probe;
        ASSERT_TRUE(_PX3GaussianBlurImage(src.Base(), 6, 5, 3, src.stride, dst.Base(), dst.stride, 1, 5));
        const std::vector<std::pair<int, int>> want = {{0, 6}, {1, 6}, {3, 6}, {4, 6}, {5, 6}};
        EXPECT_EQ(probe.calls, want);
    }
    // Cancelled after the horizontal pass of channel 0: nothing written.
    Plane<BYTE> d = dst;
    {
        ProgressProbe probe(1);
        EXPECT_FALSE(_PX3GaussianBlurImage(src.Base(), 6, 5, 3, src.stride, d.Base(), d.stride, 1, 5));
        EXPECT_EQ(_PX3GetLastError(), 14);
    }
    EXPECT_EQ(d.data, dst.data);
}

TEST(UnsharpMask, MatchesModelAtBothDepths) {
    struct Case {
        unsigned threshold;
        double amount;
    };
    const Case cases[] = {{0, 1.5}, {3, 0.7}, {10, -2.25}, {255, 4}, {0, 0}, {0, 1e300}};
    uint32_t seed = 90;
    for (const Case &u : cases)
        for (const BlurCase &b : kBlurCases) {
            SCOPED_TRACE(testing::Message() << b.w << "x" << b.h << "x" << b.ch << " sigma " << b.sigma << " t "
                                            << u.threshold << " a " << u.amount);
            Plane<BYTE> s8(b.w, b.h, b.ch, seed++, b.bottomUp), d8(b.w, b.h, b.ch, seed++);
            const Plane<BYTE> e8 = ModelUnsharp(s8, d8, u.threshold, u.amount, b.sigma, b.mask, 255);
            ASSERT_TRUE(_PX3UnsharpMaskImage(s8.Base(), UINT32(b.w), UINT32(b.h), UINT32(b.ch), s8.stride,
                                             d8.Base(), d8.stride, u.threshold, u.amount, b.sigma, b.mask));
            EXPECT_EQ(d8.data, e8.data);
            Plane<WORD> s16(b.w, b.h, b.ch, seed++), d16(b.w, b.h, b.ch, seed++, b.bottomUp);
            const Plane<WORD> e16 = ModelUnsharp(s16, d16, u.threshold, u.amount, b.sigma, b.mask, 65535);
            ASSERT_TRUE(_PX3UnsharpMaskImage16(s16.Base(), UINT32(b.w), UINT32(b.h), UINT32(b.ch), s16.stride,
                                               d16.Base(), d16.stride, u.threshold, u.amount, b.sigma, b.mask));
            EXPECT_EQ(d16.data, e16.data);
        }
}

TEST(UnsharpMask, HugeAmountSaturatesAndThresholdKeepsSource) {
    Plane<WORD> src(9, 4, 1, 5), dst(9, 4, 1, 6);
    ASSERT_TRUE(_PX3UnsharpMaskImage16(src.Base(), 9, 4, 1, src.stride, dst.Base(), dst.stride, 65535, 3, 2, 1));
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 9; ++x) EXPECT_EQ(dst.At(x, y, 0), src.At(x, y, 0));
    ASSERT_TRUE(_PX3UnsharpMaskImage16(src.Base(), 9, 4, 1, src.stride, dst.Base(), dst.stride, 0, 1e300, 2, 1));
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 9; ++x) {
            const WORD v = dst.At(x, y, 0);
            EXPECT_TRUE(v == 0 || v == 65535 || v == src.At(x, y, 0)) << v;
        }
}

TEST(UnsharpMask, ReportsEveryThirdRowAcrossChannelsAndNotTheBlur) {
    Plane<BYTE> src(4, 5, 3, 1), dst(4, 5, 3, 2);
    ProgressProbe probe;
    ASSERT_TRUE(_PX3UnsharpMaskImage(src.Base(), 4, 5, 3, src.stride, dst.Base(), dst.stride, 0, 1, 1, 5));
    // Two selected channels of 5 rows: counts 3, 6, 9 reported as count / 3.
    const std::vector<std::pair<int, int>> want = {{1, 5}, {2, 5}, {3, 5}};
    EXPECT_EQ(probe.calls, want);
}

}  // namespace
