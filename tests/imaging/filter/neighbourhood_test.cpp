// The 3 x 3 filters, the matrix and the convolution against plain-loop models
// of their formulas, bit for bit, on random images of 1-8 channels, masks,
// padded and bottom-up rows and both depths; then the errors, progress,
// cancels, and the median and dyadic kernels against OpenCV, Pillow and scipy.
#include "../call_outcome.h"
#include "../progress_probe.h"
#include "filter_fixture.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using pxtest::Plane;

namespace {

// Turns a model's double into a sample: NaN and negatives give 0, values above max give max, the
// rest lose their fraction, so 254.9 becomes 254 and is not rounded. The range tests come before
// the cast because converting NaN or an out-of-range double to an integer is undefined.
template <class S>
S ClampTrunc(double v, double max) {
    if (std::isnan(v) || v < 0) return 0;
    if (v > max) return S(max);
    return S(static_cast<int64_t>(v));
}

// Selects the formula inside Model3x3. The median branch ignores the level.
enum class Kind { kSharpen, kBlur, kMedian };

// out(x, y, c) for the selected channels of a model filter.
template <class S>
using SampleModel = std::function<S(const Plane<S> &, int64_t x, int64_t y, int64_t c)>;

// The destination a filter must produce: the old destination with every
// selected sample replaced by the model's value.
template <class S>
Plane<S> Expected(const Plane<S> &src, Plane<S> dst, unsigned mask, const SampleModel<S> &model) {
    // dst is a by-value copy, so the caller's plane stays as it was, and whatever the loop skips
    // keeps its old value. Bit c of the mask selects channel c: mask 5 replaces channels 0 and 2.
    for (int64_t y = 0; y < src.height; ++y)
        for (int64_t x = 0; x < src.width; ++x)
            for (int64_t c = 0; c < src.channels; ++c)
                if (mask & (1u << c)) dst.At(x, y, c) = model(src, x, y, c);
    return dst;
}

// Builds the reference for one filter at one level. The lambda captures by value, so the returned
// model stays valid after this call ends.
template <class S>
SampleModel<S> Model3x3(Kind kind, int level, double max) {
    return [=](const Plane<S> &p, int64_t x, int64_t y, int64_t c) -> S {
        // Collects the eight neighbours without the centre, since sharpen and blur weigh the
        // centre separately. Clamped repeats border pixels, so n holds eight values even in a 1 x
        // 1 image.
        std::vector<int> n;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) n.push_back(p.Clamped(x + dx, y + dy, c));
        const int centre = p.Clamped(x, y, c);
        int sum = 0;
        for (int v : n) sum += v;
        // Levels outside 0-100 act as the nearest end: 150 counts as 100 and -4 as 0.
        const int l = std::clamp(level, 0, 100);
        // Pushes the centre away from its neighbours. With centre 100, eight neighbours of 90 and
        // level 100, sum - 8 * centre is -80 and the result is 100 + 0.5 * 80 = 140. Results are
        // compared bit for bit, so regrouping the double arithmetic can change a truncated sample.
        if (kind == Kind::kSharpen) return ClampTrunc<S>(centre - (l * 0.005) * (sum - 8 * centre), max);
        // sum / 8 is an integer division done before the blend: a sum of 807 gives 100, not
        // 100.875. At level 50 with centre 20 that yields 0.5 * 100 + 0.5 * 20 = 60.
        if (kind == Kind::kBlur) return ClampTrunc<S>((l * 0.01) * (sum / 8) + (1 - l * 0.01) * centre, max);
        // The median does count the centre, which makes nine values; after sorting, index 4 has
        // four values on either side.
        n.push_back(centre);
        std::sort(n.begin(), n.end());
        return S(n[4]);
    };
}

// One image layout to test. bottomUp is the row order of the source; the destination gets the
// opposite one.
struct Shape {
    int64_t w, h, ch;
    unsigned mask;
    bool bottomUp;
};
// Includes a single pixel, single rows and columns, and partial masks such as 0xA5, which selects
// channels 0, 2, 5 and 7 of eight. The last shape has mask 0: the call must succeed and leave the
// destination unchanged.
const Shape kShapes[] = {{9, 7, 1, 1, false},   {6, 5, 3, 5, true},  {1, 1, 4, 15, false}, {2, 9, 8, 0xA5, false},
                         {13, 2, 2, 3, true},   {1, 6, 3, 7, false}, {5, 1, 1, 1, true},   {8, 8, 3, 0, false}};

// Gives the exported functions, whose parameter lists differ, one common form; the lambda behind
// it holds the level, matrix or kernel.
template <class S>
using Runner = std::function<BOOL(const Plane<S> &src, Plane<S> &dst, unsigned mask)>;

// Runs one filter over all the shapes and compares it with its model. Each shape uses two seeds,
// so the eight shapes use 16 from the given start; seed is a copy and the caller must advance its
// own.
template <class S>
void CheckAgainstModel(const Runner<S> &run, const SampleModel<S> &model, uint32_t seed) {
    for (const Shape &s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << "x" << s.ch << " mask " << s.mask
                                        << (s.bottomUp ? " bottom-up" : ""));
        // One of the two planes is always bottom-up and the other top-down, so a filter that
        // applies one row direction to both images fails here.
        Plane<S> src(s.w, s.h, s.ch, seed++, s.bottomUp), dst(s.w, s.h, s.ch, seed++, !s.bottomUp, 5);
        // Must be computed before the run, which overwrites dst.
        const Plane<S> expected = Expected(src, dst, s.mask, model);
        // A failed assertion leaves only this helper: the remaining shapes are skipped, but the
        // calling test goes on with its next case.
        ASSERT_TRUE(run(src, dst, s.mask)) << _PX3GetLastError();
        // Compares the whole buffer, so a write to an unselected channel or to padding between
        // rows fails as well as a wrong sample.
        EXPECT_EQ(dst.data, expected.data);
    }
}

using Level8 = BOOL(PX_STDCALL *)(const BYTE *, UINT32, UINT32, UINT32, INT32, BYTE *, INT32, INT32, UINT32);
using Level16 = BOOL(PX_STDCALL *)(const WORD *, UINT32, UINT32, UINT32, INT32, WORD *, INT32, INT32, UINT32);

TEST(NeighbourhoodFilters, ThreeByThreeMatchModelsAtBothDepths) {
    // Pairs the 8-bit and 16-bit entry points of one filter, so both depths are held to the same
    // formula.
    struct Filter {
        Kind kind;
        Level8 f8;
        Level16 f16;
    };
    const Filter filters[] = {{Kind::kSharpen, _PX3SharpenImage, _PX3SharpenImage16},
                              {Kind::kBlur, _PX3BlurImage, _PX3BlurImage16}};
    uint32_t seed = 100;
    for (const Filter &f : filters)
        for (int level : {0, 37, 100, 150, -4}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(f.kind) << " level " << level);
            // The lambda holds f and level by reference, which is sound because CheckAgainstModel
            // makes all its calls before it returns.
            CheckAgainstModel<BYTE>(
                [&](const Plane<BYTE> &s, Plane<BYTE> &d, unsigned m) {
                    return f.f8(s.Base(), UINT32(s.width), UINT32(s.height), UINT32(s.channels), s.stride, d.Base(),
                                d.stride, level, m);
                },
                Model3x3<BYTE>(f.kind, level, 255), seed += 20);
            // At 16 bits only the sample type and the upper clamp, 65535, change. The stride
            // counts samples, not bytes, as Packed also uses it.
            CheckAgainstModel<WORD>(
                [&](const Plane<WORD> &s, Plane<WORD> &d, unsigned m) {
                    return f.f16(s.Base(), UINT32(s.width), UINT32(s.height), UINT32(s.channels), s.stride,
                                 d.Base(), d.stride, level, m);
                },
                Model3x3<WORD>(f.kind, level, 65535), seed += 20);
        }
    CheckAgainstModel<BYTE>(
        [&](const Plane<BYTE> &s, Plane<BYTE> &d, unsigned m) {
            return _PX3MedianFilterImage(s.Base(), UINT32(s.width), UINT32(s.height), UINT32(s.channels), s.stride,
                                         d.Base(), d.stride, m);
        },
        Model3x3<BYTE>(Kind::kMedian, 0, 255), 500);
    // Despite its name, this function is held to the same 3 x 3 median model as
    // _PX3MedianFilterImage.
    CheckAgainstModel<BYTE>(
        [&](const Plane<BYTE> &s, Plane<BYTE> &d, unsigned m) {
            return _PX3MedianCutImage(s.Base(), UINT32(s.width), UINT32(s.height), UINT32(s.channels), s.stride,
                                      d.Base(), d.stride, m);
        },
        Model3x3<BYTE>(Kind::kMedian, 0, 255), 550);
    CheckAgainstModel<WORD>(
        [&](const Plane<WORD> &s, Plane<WORD> &d, unsigned m) {
            return _PX3MedianFilterImage16(s.Base(), UINT32(s.width), UINT32(s.height), UINT32(s.channels),
                                           s.stride, d.Base(), d.stride, m);
        },
        Model3x3<WORD>(Kind::kMedian, 0, 65535), 600);
}

TEST(NeighbourhoodFilters, MatrixMatchesModelWithAndWithoutBlend) {
    // The weights of the first matrix sum to 1, those of the second to 16, which factor 0.0625
    // brings back to 1, and those of the last to 0, so flat areas turn black. The third has
    // fractions with no exact double, so the order of the additions can show in the result.
    const double matrices[][9] = {{0, -1, 0, -1, 5, -1, 0, -1, 0},
                                  {1, 2, 1, 2, 4, 2, 1, 2, 1},
                                  {0.3, -2.5, 1.25, 7, 0.1, -0.7, 3, 0, -1},
                                  {-1, -1, -1, -1, 8, -1, -1, -1, -1}};
    uint32_t seed = 700;
    for (const auto &m : matrices)
        for (double factor : {1.0, 0.0625, 0.7, -0.4})
            for (BOOL blend : {FALSE, TRUE}) {
                SCOPED_TRACE(testing::Message() << "factor " << factor << " blend " << blend << " m0 " << m[0]);
                CheckAgainstModel<BYTE>(
                    [&](const Plane<BYTE> &s, Plane<BYTE> &d, unsigned mask) {
                        return _PX3ApplyMatrixToImage(s.Base(), UINT32(s.width), UINT32(s.height),
                                                      UINT32(s.channels), s.stride, d.Base(), d.stride, blend,
                                                      factor, m, mask);
                    },
                    [&](const Plane<BYTE> &p, int64_t x, int64_t y, int64_t c) -> BYTE {
                        // Adds the nine products row by row from the top left, in the order of m.
                        // Floating-point addition is not associative, so another order could
                        // differ in the last bits and, after truncation, by a whole level.
                        double sum = 0;
                        int i = 0;
                        for (int dy = -1; dy <= 1; ++dy)
                            for (int dx = -1; dx <= 1; ++dx) sum += p.Clamped(x + dx, y + dy, c) * m[i++];
                        // Blending mixes the scaled sum with the source pixel. With sum 1600,
                        // factor 0.0625 and centre 20 it gives 100 + 0.9375 * 20 = 118.75, stored
                        // as 118; without blend the result is 100.
                        const double v = blend ? factor * sum + (1 - factor) * p.Clamped(x, y, c) : factor * sum;
                        return ClampTrunc<BYTE>(v, 255);
                    },
                    seed += 20);
            }
}

// Models the general convolution. The lambda copies the kernel vector, so the model does not
// depend on the caller's.
template <class S>
SampleModel<S> ModelConvolution(const std::vector<double> &kernel, int64_t kw, int64_t kh, double scale, bool plain,
                                double max) {
    return [=](const Plane<S> &p, int64_t x, int64_t y, int64_t c) -> S {
        double sum = 0;
        // The kernel is stored row by row and applied without mirroring, so this is a correlation.
        // Its middle tap lies on the pixel: for kw 5, l runs from 0 to 4 and reads x - 2 to x + 2.
        for (int64_t k = 0; k < kh; ++k)
            for (int64_t l = 0; l < kw; ++l)
                sum += kernel[size_t(k * kw + l)] * p.Clamped(x - kw / 2 + l, y - kh / 2 + k, c);
        // With centre 100, scale 0.125 and sum 160, the plain form gives 20 and the other form 100
        // - 20 = 80.
        return ClampTrunc<S>(plain ? scale * sum : p.Clamped(x, y, c) - scale * sum, max);
    };
}

TEST(NeighbourhoodFilters, ConvolutionMatchesModelForKernelShapes) {
    struct KernelCase {
        int64_t kw, kh;
        double scale;
        bool plain;
    };
    // Kernels wider or taller than the images too: every tap then clamps.
    const KernelCase cases[] = {{1, 1, 1, true}, {3, 3, 0.125, false}, {5, 3, 1.0 / 7, true},
                                {1, 7, -0.3, false}, {15, 1, 0.05, true}, {3, 11, 0.02, false}};
    uint32_t seed = 900;
    for (const KernelCase &kc : cases) {
        SCOPED_TRACE(testing::Message() << "kernel " << kc.kw << "x" << kc.kh << " plain " << kc.plain);
        auto raw = pxtest::PseudoRandomBytes(size_t(kc.kw * kc.kh), seed++);
        std::vector<double> kernel;
        // Maps bytes 0-255 to weights from -6.25 to 9.6875 in steps of 1/16. Both signs occur, so
        // sums can reach either clamp.
        for (uint8_t b : raw) kernel.push_back((int(b) - 100) / 16.0);
        // The mask argument also carries the mode: bits 0-7 select channels, and bit 0x100 asks
        // for the plain scaled sum instead of source minus scaled sum.
        const unsigned plainBit = kc.plain ? 0x100u : 0u;
        CheckAgainstModel<BYTE>(
            [&](const Plane<BYTE> &s, Plane<BYTE> &d, unsigned m) {
                return _PX3ApplyConvolutionFilterToImage(s.Base(), INT32(s.width), INT32(s.height),
                                                         UINT32(s.channels), s.stride, d.Base(), d.stride,
                                                         UINT32(kc.kw), UINT32(kc.kh), kernel.data(), kc.scale,
                                                         m | plainBit);
            },
            ModelConvolution<BYTE>(kernel, kc.kw, kc.kh, kc.scale, kc.plain, 255), seed += 10);
        CheckAgainstModel<WORD>(
            [&](const Plane<WORD> &s, Plane<WORD> &d, unsigned m) {
                return _PX3ApplyConvolutionFilterToImage16(s.Base(), INT32(s.width), INT32(s.height),
                                                           UINT32(s.channels), s.stride, d.Base(), d.stride,
                                                           UINT32(kc.kw), UINT32(kc.kh), kernel.data(), kc.scale,
                                                           m | plainBit);
            },
            ModelConvolution<WORD>(kernel, kc.kw, kc.kh, kc.scale, kc.plain, 65535), seed += 10);
    }
}

TEST(NeighbourhoodFilters, EdgeCasesOfLevelsAndOneByOneKernel) {
    Plane<BYTE> src(7, 5, 3, 1), dst(7, 5, 3, 2);
    // Each run filters into a fresh copy of dst, so results of different levels can be compared as
    // whole buffers.
    auto run = [&](auto fn, int level) {
        Plane<BYTE> d = dst;
        EXPECT_TRUE(fn(src.Base(), 7, 5, 3, src.stride, d.Base(), d.stride, level, 7));
        return d;
    };
    // Starts from dst rather than src, so that any bytes outside the samples match what a filter
    // leaves in place.
    Plane<BYTE> copy = dst;
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t x = 0; x < 7; ++x)
            for (int c = 0; c < 3; ++c) copy.At(x, y, c) = src.At(x, y, c);
    // Level 0 is strength 0: a copy; levels past 100 act as 100.
    EXPECT_EQ(run(_PX3SharpenImage, 0).data, copy.data);
    EXPECT_EQ(run(_PX3BlurImage, 0).data, copy.data);
    EXPECT_EQ(run(_PX3SharpenImage, 150).data, run(_PX3SharpenImage, 100).data);
    EXPECT_EQ(run(_PX3BlurImage, 1000).data, run(_PX3BlurImage, 100).data);

    // A 1 x 1 kernel {1}, scale 1: the plain sum copies, P - sum gives 0.
    const double one = 1;
    Plane<BYTE> d = dst;
    ASSERT_TRUE(_PX3ApplyConvolutionFilterToImage(src.Base(), 7, 5, 3, src.stride, d.Base(), d.stride, 1, 1, &one,
                                                  1, 0x107));
    EXPECT_EQ(d.data, copy.data);
    // d still holds the copy made by the previous call, so zeros here prove that this call wrote
    // every sample. Without bit 0x100 the result is P - 1 * P.
    ASSERT_TRUE(
        _PX3ApplyConvolutionFilterToImage(src.Base(), 7, 5, 3, src.stride, d.Base(), d.stride, 1, 1, &one, 1, 7));
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t x = 0; x < 7; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(d.At(x, y, c), 0);
}

TEST(NeighbourhoodFilters, RefusalsWriteNothing) {
    Plane<BYTE> src(4, 4, 3, 1), dst(4, 4, 3, 2);
    const std::vector<BYTE> before = dst.data;
    const double k9[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    BYTE *s = src.Base(), *d = dst.Base();
    const int ss = src.stride, ds = dst.stride;
    // The whole array is built before the first check, so each outcome has to carry its own error
    // code: a later call replaces the last error.
    struct Case {
        const char *what;
        CallOutcome outcome;
        int error;
    };
    // A row needs 4 * 3 = 12 samples, so strides of 11 and -11 are one short. The 9-channel case
    // uses width 1, so its row of 9 samples still fits the stride and the channel count alone is
    // at fault. An even kernel width has no middle tap. Sigmas that are too large report error 1,
    // the other refusals error 5.
    const Case cases[] = {
        {"sharpen null src", Outcome(_PX3SharpenImage(nullptr, 4, 4, 3, ss, d, ds, 50, 7)), 5},
        {"sharpen null dst", Outcome(_PX3SharpenImage(s, 4, 4, 3, ss, nullptr, ds, 50, 7)), 5},
        {"blur in place", Outcome(_PX3BlurImage(s, 4, 4, 3, ss, s, ss, 50, 7)), 5},
        {"median 9 channels", Outcome(_PX3MedianFilterImage(s, 1, 4, 9, ss, d, ds, 7)), 5},
        {"median short stride", Outcome(_PX3MedianFilterImage(s, 4, 4, 3, 11, d, ds, 7)), 5},
        {"median short negative stride", Outcome(_PX3MedianFilterImage(s, 4, 4, 3, ss, d, -11, 7)), 5},
        {"matrix null matrix", Outcome(_PX3ApplyMatrixToImage(s, 4, 4, 3, ss, d, ds, FALSE, 1, nullptr, 7)), 5},
        {"matrix in place", Outcome(_PX3ApplyMatrixToImage(s, 4, 4, 3, ss, s, ss, FALSE, 1, k9, 7)), 5},
        {"conv even width", Outcome(_PX3ApplyConvolutionFilterToImage(s, 4, 4, 3, ss, d, ds, 2, 3, k9, 1, 7)), 5},
        {"conv zero height", Outcome(_PX3ApplyConvolutionFilterToImage(s, 4, 4, 3, ss, d, ds, 3, 0, k9, 1, 7)), 5},
        {"conv null kernel", Outcome(_PX3ApplyConvolutionFilterToImage(s, 4, 4, 3, ss, d, ds, 3, 3, nullptr, 1, 7)),
         5},
        {"conv null src", Outcome(_PX3ApplyConvolutionFilterToImage(nullptr, 4, 4, 3, ss, d, ds, 3, 3, k9, 1, 7)),
         5},
        {"conv negative width", Outcome(_PX3ApplyConvolutionFilterToImage(s, -4, 4, 3, ss, d, ds, 3, 3, k9, 1, 7)),
         5},
        {"conv in place", Outcome(_PX3ApplyConvolutionFilterToImage(s, 4, 4, 3, ss, s, ss, 3, 3, k9, 1, 7)), 5},
        {"gauss null dst", Outcome(_PX3GaussianBlurImage(s, 4, 4, 3, ss, nullptr, ds, 1, 7)), 5},
        {"gauss in place", Outcome(_PX3GaussianBlurImage(s, 4, 4, 3, ss, s, ss, 1, 7)), 5},
        {"gauss huge sigma", Outcome(_PX3GaussianBlurImage(s, 4, 4, 3, ss, d, ds, 1e12, 7)), 1},
        {"gauss infinite sigma", Outcome(_PX3GaussianBlurImage(s, 4, 4, 3, ss, d, ds, INFINITY, 7)), 1},
        {"unsharp null src", Outcome(_PX3UnsharpMaskImage(nullptr, 4, 4, 3, ss, d, ds, 0, 1, 1, 7)), 5},
        {"unsharp in place", Outcome(_PX3UnsharpMaskImage(s, 4, 4, 3, ss, s, ss, 0, 1, 1, 7)), 5},
        {"unsharp huge sigma", Outcome(_PX3UnsharpMaskImage(s, 4, 4, 3, ss, d, ds, 0, 1, 1e12, 7)), 1},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(c.outcome.result) << c.what;
        EXPECT_EQ(c.outcome.error, c.error) << c.what;
    }
    // One comparison after all the calls is enough, since none of them may change the destination.
    EXPECT_EQ(dst.data, before);
    // Nothing to do is success.
    EXPECT_TRUE(_PX3SharpenImage(s, 0, 0, 3, ss, d, ds, 50, 7));
    // An empty dimension passes when the other arguments are valid; above, a zero kernel height is
    // refused.
    EXPECT_TRUE(_PX3ApplyConvolutionFilterToImage(s, 4, 0, 3, ss, d, ds, 3, 3, k9, 1, 7));
    EXPECT_TRUE(_PX3GaussianBlurImage(s, 4, 4, 0, ss, d, ds, 1, 7));
    // Success resets the last error, which the refusals above had set.
    EXPECT_EQ(_PX3GetLastError(), 0);
}

TEST(NeighbourhoodFilters, ProgressPerRowAndCancel) {
    Plane<BYTE> src(5, 6, 2, 1), dst(5, 6, 2, 2);
    const double k9[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    {
        // The braces end the probe's life before the uncancelled reference run below.
        ProgressProbe probe;
        ASSERT_TRUE(_PX3MedianFilterImage(src.Base(), 5, 6, 2, src.stride, dst.Base(), dst.stride, 3));
        // One report per row, with a zero-based row and the total: (0, 6) up to (5, 6).
        ASSERT_EQ(probe.calls.size(), 6u);
        for (int y = 0; y < 6; ++y) EXPECT_EQ(probe.calls[size_t(y)], std::make_pair(y, 6));
    }
    // A cancel after row 2: rows 0-2 filtered, rows 3-5 untouched.
    Plane<BYTE> full = dst;
    // The complete result, made from the same old destination as the cancelled run so that the two
    // can be compared row by row.
    ASSERT_TRUE(_PX3ApplyConvolutionFilterToImage(src.Base(), 5, 6, 2, src.stride, full.Base(), full.stride, 3, 3,
                                                  k9, 0.1, 0x103));
    Plane<BYTE> cut = dst;
    {
        // The third report, for row 2, cancels. That row is already written by then, so three rows
        // are done.
        ProgressProbe probe(3);
        EXPECT_FALSE(_PX3ApplyConvolutionFilterToImage(src.Base(), 5, 6, 2, src.stride, cut.Base(), cut.stride, 3,
                                                       3, k9, 0.1, 0x103));
        EXPECT_EQ(_PX3GetLastError(), 14);
    }
    // Index of the first sample of row 3. It splits the buffer correctly because these rows are
    // stored top-down.
    const size_t split = size_t(3 * dst.stride);
    EXPECT_TRUE(std::equal(cut.data.begin(), cut.data.begin() + long(split), full.data.begin()));
    EXPECT_TRUE(std::equal(cut.data.begin() + long(split), cut.data.end(), dst.data.begin() + long(split)));
}

// ---- independent implementations ----

// Runs a numpy script over a packed h x w x ch image of uint8 (or uint16) and
// returns its output bytes; the script sees `img` and writes `out`.
template <class S>
std::vector<S> Packed(const Plane<S> &p) {
    // Copies rows from top to bottom without padding. The signed row offset lets a negative stride
    // step backwards from Base.
    std::vector<S> out;
    for (int64_t y = 0; y < p.height; ++y)
        for (int64_t x = 0; x < p.width * p.channels; ++x) out.push_back(p.Base()[ptrdiff_t(y) * p.stride + x]);
    return out;
}

// Writes the image to a temporary file, runs the body between a fixed prologue and epilogue, and
// reads the result back. A failed script gives an empty vector, which cannot equal a non-empty
// result.
template <class S>
std::vector<S> NumpyFilter(const std::string &body, const Plane<S> &p, const std::vector<std::string> &modules) {
    std::vector<uint8_t> packed;
    // Stores the low byte first, so 0x1234 becomes 0x34, 0x12, the order in which numpy reads
    // uint16 on a little-endian machine.
    for (const S v : Packed(p))
        for (size_t b = 0; b < sizeof(S); ++b) packed.push_back(uint8_t(v >> (8 * b)));
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("in.raw"), packed);
    std::string script = "import sys\nimport numpy as np\n";
    for (const std::string &m : modules) script += "import " + m + "\n";
    // The epilogue casts out back to the image's type without clamping, so a body that computes in
    // doubles must truncate and clip its values itself.
    script += "img = np.frombuffer(open(sys.argv[1], 'rb').read(), dtype=np." +
              std::string(sizeof(S) == 1 ? "uint8" : "uint16") + ").reshape(" + std::to_string(p.height) + ", " +
              std::to_string(p.width) + ", " + std::to_string(p.channels) + ")\n" + body +
              "\nopen(sys.argv[2], 'wb').write(np.ascontiguousarray(out).astype(img.dtype).tobytes())\n";
    if (pxtest::RunPython(script, {dir.File("in.raw"), dir.File("out.raw")}) != 0) return {};
    auto bytes = pxtest::ReadFileBytes(dir.File("out.raw"));
    std::vector<S> out(bytes.size() / sizeof(S));
    // Rebuilds samples from low and high bytes, the reverse of the packing above.
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t v = bytes[i * sizeof(S)];
        if (sizeof(S) == 2) v |= uint32_t(bytes[i * 2 + 1]) << 8;
        out[i] = S(v);
    }
    return out;
}

TEST(NeighbourhoodFilters, MedianAgreesWithOpenCVAndPillow) {
    if (!pxtest::PythonHas({"numpy", "cv2", "PIL"})) GTEST_SKIP() << "no OpenCV or Pillow";
    for (int64_t ch : {1, 3}) {
        Plane<BYTE> src(37, 23, ch, 77 + uint32_t(ch)), dst(37, 23, ch, 5);
        // Mask 0xFF names more channels than the image has; the surplus bits have no effect.
        ASSERT_TRUE(_PX3MedianFilterImage(src.Base(), 37, 23, UINT32(ch), src.stride, dst.Base(), dst.stride, 0xFF));
        const std::vector<BYTE> ours = Packed(dst);
        // OpenCV's 3 x 3 median replicates the border as we do.
        EXPECT_EQ(NumpyFilter<BYTE>("out = cv2.medianBlur(np.ascontiguousarray(img), 3)", src, {"cv2"}), ours)
            << ch;
        // Pillow leaves a one-pixel frame out: compare the inside.
        auto pil = NumpyFilter<BYTE>(
            "from PIL import Image, ImageFilter\n"
            "im = Image.fromarray(img[:, :, 0] if img.shape[2] == 1 else img)\n"
            "out = np.asarray(im.filter(ImageFilter.MedianFilter(3))).reshape(img.shape)",
            src, {});
        // Must precede the indexing below, because a failed script returns an empty vector.
        ASSERT_EQ(pil.size(), ours.size());
        // Rows 1 to 21 and columns 1 to 35 are compared. For three channels i runs from 3 to 107
        // in a row of 111 samples.
        for (int64_t y = 1; y + 1 < 23; ++y)
            for (int64_t i = ch; i < (37 - 1) * ch; ++i)
                ASSERT_EQ(pil[size_t(y * 37 * ch + i)], ours[size_t(y * 37 * ch + i)]) << y << " " << i;
    }
}

TEST(NeighbourhoodFilters, DyadicKernelsAgreeWithScipyCorrelate) {
    if (!pxtest::PythonHas({"numpy", "scipy"})) GTEST_SKIP() << "no scipy";
    // Dyadic weights and scales keep every double sum exact, so the
    // correlation in any order gives the same numbers.
    const std::vector<double> kernel = {0.25, -0.5, 0.125, 1, 2, -1, 0.5, 0.75, -0.25, 0, 1, 0.5, -2, 0.25, 1};
    for (bool plain : {false, true}) {
        Plane<WORD> src(19, 14, 3, 11), dst(19, 14, 3, 12);
        Quantize(src, 4096);
        // The kernel is 5 wide and 3 high, which numpy writes as shape (3, 5, 1); the last 1 keeps
        // the channels apart.
        ASSERT_TRUE(_PX3ApplyConvolutionFilterToImage16(src.Base(), 19, 14, 3, src.stride, dst.Base(), dst.stride,
                                                        5, 3, kernel.data(), 0.5, 7 | (plain ? 0x100 : 0)));
        const std::string expr = plain ? "0.5 * s" : "img.astype(np.float64) - 0.5 * s";
        // The kernel is spelled out again in the script, so a change to the vector above must be
        // made here too. Mode 'nearest' repeats the border pixels, and trunc followed by clip
        // gives what ClampTrunc gives for finite values.
        auto peer = NumpyFilter<WORD>("import scipy.ndimage as nd\n"
                                      "k = np.array([0.25, -0.5, 0.125, 1, 2, -1, 0.5, 0.75, -0.25, 0, 1, 0.5, -2, "
                                      "0.25, 1]).reshape(3, 5, 1)\n"
                                      "s = nd.correlate(img.astype(np.float64), k, mode='nearest')\n"
                                      "out = np.clip(np.trunc(" + expr + "), 0, 65535)",
                                      src, {});
        EXPECT_EQ(peer, Packed(dst)) << plain;
    }
}

}  // namespace
