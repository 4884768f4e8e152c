/*
 * Checks the 8-bit and 16-bit bicubic resizers against a slow model that computes each target
 * pixel on its own. ModelResize takes four source positions per axis from ModelTaps and their
 * factors from ModelWeights, then rounds and clamps. Two tests send random images through both
 * library and model; the others use small images for edges, equal sizes, refused arguments,
 * cancelling and the 4 x 4 sampler. Results must be equal with no tolerance, so the model's order
 * of floating-point operations matters.
 */
#include "imaging/resize/bicubic.h"
#include "geometry_fixture.h"
#include "resize_model.h"

#include <gtest/gtest.h>

#include <cmath>

using pxtest::Img;

namespace {

// The resizer's formulas as plain loops, evaluated pixel by pixel.
void ModelWeights(double f, double w[4]) {
    // f is the distance past the base sample, 0 <= f < 1. The factors add up to 1, so flat areas
    // keep their value; the outer two are never positive, which is what causes overshoot. f = 0
    // gives 0, 1, 0, 0 and f = 0.5 gives -0.125, 0.625, 0.625, -0.125.
    w[0] = -f * ((1 - f) * (1 - f));
    w[1] = 1 - 2 * (f * f) + f * f * f;
    w[2] = f * (1 + f - f * f);
    w[3] = -(1 - f) * (f * f);
}

// Picks four source indices around position p on an axis of n samples, for 0 <= p < n. The
// fallback near the end starts one sample early: for n = 4, p = 2.5 gives 1, 2, 2, 2 although
// sample 3 exists, and p = 1.5 gives 0, 1, 2, 2.
void ModelTaps(double p, long n, long t[4]) {
    long b = long(p);
    t[0] = p < 1 ? 0 : b - 1;
    t[1] = p >= n - 1 ? n - 1 : b;
    // The order matters: t[2] may copy t[1] and t[3] may copy t[2]. With n = 1 all four become 0.
    t[2] = p >= n - 2 ? t[1] : b + 1;
    t[3] = p >= n - 3 ? t[2] : b + 2;
}

// stride counts samples and may include padding; the returned image is packed, nw * bpp samples
// per row.
template <class S>
std::vector<S> ModelResize(const S *src, long w, long h, long stride, long nw, long nh, long bpp, double max) {
    std::vector<S> out(size_t(nw * nh * bpp));
    double rx = double(w) / nw, ry = double(h) / nh;
    for (long j = 0; j < nh; ++j)
        for (long i = 0; i < nw; ++i) {
            // Only x is clamped to the last sample; y keeps its fraction past h - 1. Going from 2
            // to 4, index 3 gives x = 1 with fraction 0 but y = 1.5, so the last column repeats
            // while the last row is extrapolated.
            double x = std::min(i * rx, double(w - 1)), y = j * ry;
            long cx[4], cy[4];
            double wx[4], wy[4];
            ModelTaps(x, w, cx);
            ModelTaps(y, h, cy);
            ModelWeights(x - std::trunc(x), wx);
            ModelWeights(y - std::trunc(y), wy);
            for (long k = 0; k < bpp; ++k) {
                double r[4];
                for (int t = 0; t < 4; ++t) {
                    const S *row = src + cy[t] * stride;
                    // The brackets fix the order of the additions; regrouping could change the
                    // last bit of the sum and with it the truncated result.
                    r[t] = ((row[cx[0] * bpp + k] * wx[0] + row[cx[1] * bpp + k] * wx[1]) +
                            row[cx[2] * bpp + k] * wx[2]) + row[cx[3] * bpp + k] * wx[3];
                }
                double v = (((r[0] * wy[0] + r[1] * wy[1]) + r[2] * wy[2]) + r[3] * wy[3]) + 0.5;
                // The clamp has to come before the cast to S: 274 cast straight to a byte would
                // wrap to 18.
                long q = long(v);
                out[size_t((j * nw + i) * bpp + k)] = S(q < 0 ? 0 : q > max ? max : q);
            }
        }
    return out;
}

}  // namespace

TEST(Bicubic, MatchesModelOnRandomImagesAndSizes) {
    struct Case { uint32_t w, h, nw, nh, bpp; };
    // The sizes shrink and enlarge, and include a single pixel, sides shorter than the four taps,
    // a single target row and an unchanged shape.
    const Case cases[] = {{17, 11, 5, 4, 3}, {9, 7, 31, 22, 4}, {1, 1, 6, 3, 1}, {2, 5, 2, 9, 3},
                          {40, 3, 13, 1, 1}, {6, 6, 6, 6, 2}, {3, 2, 7, 5, 3}};
    uint32_t seed = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.nw << "x" << c.nh << " bpp " << c.bpp);
        Img src(c.w, c.h, c.bpp, 5, seed++);
        std::vector<uint8_t> out(size_t(c.nw) * c.nh * c.bpp, 0xEE);
        ASSERT_TRUE(_PX3ResizeImageBicubic(src.bytes.data(), c.w, c.h, src.stride, out.data(), c.nw, c.nh,
                                           c.nw * c.bpp, c.bpp));
        EXPECT_EQ(out, ModelResize<uint8_t>(src.bytes.data(), c.w, c.h, src.stride, c.nw, c.nh, c.bpp, 255));

        // The 16-bit twin: full-range samples, strides in samples.
        auto raw = pxtest::PseudoRandomBytes(size_t(src.stride) * c.h * 2, seed++);
        std::vector<WORD> src16(size_t(src.stride) * c.h);
        for (size_t k = 0; k < src16.size(); ++k) src16[k] = WORD(raw[2 * k] | raw[2 * k + 1] << 8);
        std::vector<WORD> out16(size_t(c.nw) * c.nh * c.bpp);
        ASSERT_TRUE(_PX3ResizeImageBicubic16(src16.data(), c.w, c.h, src.stride, out16.data(), c.nw, c.nh,
                                             c.nw * c.bpp, c.bpp));
        EXPECT_EQ(out16, ModelResize<WORD>(src16.data(), c.w, c.h, src.stride, c.nw, c.nh, c.bpp, 65535));
    }
}

// Random shapes (rows ending inside a vector, one-pixel sides, whole-number
// factors, long rows), padded strides on both sides: the target's padding
// stays as it was.
TEST(Bicubic, RandomShapesMatchModel) {
    uint32_t seed = 500;
    for (const model::RandomShape &c : model::RandomShapes(17, 150)) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.tw << "x" << c.th << " bpp " << c.ch
                                        << " pad " << c.pad << (c.levels ? " levels" : ""));
        const uint32_t ss = c.sw * c.ch + c.pad, ts = c.tw * c.ch + c.pad;
        // The sample argument only carries the type. A failed ASSERT leaves just this lambda, so
        // the other sample size is still tried.
        auto check = [&](auto sample, double max) {
            using S = decltype(sample);
            const auto src = model::RandomValues<S>(size_t(ss) * c.sh, seed++, c.levels);
            // The fill marks samples that were not written; for bytes it is cut to 0x5A. want
            // starts from the same fill, so the model rows laid over it leave the padding marked.
            std::vector<S> out(size_t(ts) * c.th, S(0x5A5A));
            auto want = out;
            const auto packed = ModelResize<S>(src.data(), c.sw, c.sh, ss, c.tw, c.th, c.ch, max);
            for (uint32_t y = 0; y < c.th; ++y)
                std::copy_n(packed.begin() + size_t(y) * c.tw * c.ch, c.tw * c.ch, want.begin() + size_t(y) * ts);
            // Both branches are compiled for either S, hence the casts; only the matching one
            // runs.
            const bool ok = sizeof(S) == 1
                                ? _PX3ResizeImageBicubic(reinterpret_cast<const BYTE *>(src.data()), c.sw, c.sh, ss,
                                                         reinterpret_cast<BYTE *>(out.data()), c.tw, c.th, ts, c.ch)
                                : _PX3ResizeImageBicubic16(reinterpret_cast<const WORD *>(src.data()), c.sw, c.sh,
                                                           ss, reinterpret_cast<WORD *>(out.data()), c.tw, c.th, ts,
                                                           c.ch);
            ASSERT_TRUE(ok);
            // The equal-shape copy takes the source's padding between rows.
            if (c.sw == c.tw && c.sh == c.th) std::copy_n(src.begin(), size_t(c.th - 1) * ts, want.begin());
            // Equal shapes also have equal strides here, because pad is common to both sides. The
            // last row's padding lies outside that copy and must still hold the fill.
            EXPECT_EQ(out, want);
            // The plain loops (processors without AVX2) give the same.
            std::vector<S> plain(out.size(), S(0x5A5A));
            PointWorker worker;
            ASSERT_TRUE(ResizeBicubicSamples(worker, src.data(), c.sw, c.sh, ss, plain.data(), c.tw, c.th, ts, c.ch,
                                             false));
            EXPECT_EQ(plain, want);
        };
        check(uint8_t(), 255);
        check(uint16_t(), 65535);
    }
}

TEST(Bicubic, EdgeRulesConstantsAndOvershoot) {
    // 2 x 2 -> 4 x 4: columns 0.5 and 1.5 collapse onto their base column, so
    // target columns come in equal pairs; row 3 (position 1.5) is
    // -0.125 x row 0 + 1.125 x row 1.
    const uint8_t src[4] = {100, 200, 20, 60};
    uint8_t out[16];
    ASSERT_TRUE(_PX3ResizeImageBicubic(src, 2, 2, 2, out, 4, 4, 4, 1));
    // Row 3, column 0 is -0.125 * 100 + 1.125 * 20 = 10; column 2 is -0.125 * 200 + 1.125 * 60 =
    // 42.5, rounded up to 43.
    const uint8_t expect[16] = {100, 100, 200, 200, 100, 100, 200, 200, 20, 20, 60, 60, 10, 10, 43, 43};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), std::vector<uint8_t>(expect, expect + 16));

    // A constant image stays constant; a hard edge overshoots and is clamped.
    std::vector<uint8_t> flat(12 * 5, 77), big(29 * 13);
    ASSERT_TRUE(_PX3ResizeImageBicubic(flat.data(), 12, 5, 12, big.data(), 29, 13, 29, 1));
    for (uint8_t v : big) ASSERT_EQ(v, 77);
    std::vector<uint8_t> edge(16), up(40);
    for (int x = 0; x < 16; ++x) edge[x] = x < 8 ? 250 : 5;
    // The step is 16 / 40 = 0.4. Position 6.4 gives 1.096 * 250 - 0.096 * 5, about 273.5; position
    // 8.4 gives 1.144 * 5 - 0.144 * 250, about -30.3.
    ASSERT_TRUE(_PX3ResizeImageBicubic(edge.data(), 16, 1, 16, up.data(), 40, 1, 40, 1));
    EXPECT_EQ(*std::max_element(up.begin(), up.end()), 255);
    EXPECT_EQ(*std::min_element(up.begin(), up.end()), 0);
}

TEST(Bicubic, EqualSizes) {
    // Equal strides: a copy that stops at the last row's pixels (the caller's
    // buffers need not hold the padding after it).
    Img src(5, 4, 3, 4, 3);
    std::vector<uint8_t> out(src.bytes.size(), 0xAB);
    ASSERT_TRUE(_PX3ResizeImageBicubic(src.bytes.data(), 5, 4, src.stride, out.data(), 5, 4, src.stride, 3));
    // Three whole rows with their padding, then the 5 * 3 = 15 samples of the last row.
    size_t used = size_t(3) * src.stride + 15;
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + used, src.bytes.begin()));
    for (size_t k = used; k < out.size(); ++k) EXPECT_EQ(out[k], 0xAB);
    // Different strides: recomputed, and still the source.
    std::vector<uint8_t> packed(60);
    // All positions are whole numbers here, so the factors are 0, 1, 0, 0.
    ASSERT_TRUE(_PX3ResizeImageBicubic(src.bytes.data(), 5, 4, src.stride, packed.data(), 5, 4, 15, 3));
    EXPECT_EQ(packed, src.Packed());
}

TEST(Bicubic, RefusesBadArgumentsAndCancels) {
    std::vector<uint8_t> a(64, 1), b(64);
    struct Bad { const uint8_t *s; uint8_t *t; uint32_t w, h, ss, nw, nh, ts, bpp; };
    // Each entry breaks one rule: null source, null target, one buffer for both, zero width, zero
    // target height, source stride 3 for 4 samples, target stride 5 for 6, and zero samples per
    // pixel.
    const Bad bad[] = {{nullptr, b.data(), 4, 4, 4, 2, 2, 2, 1}, {a.data(), nullptr, 4, 4, 4, 2, 2, 2, 1},
                       {a.data(), a.data(), 4, 4, 4, 2, 2, 2, 1}, {a.data(), b.data(), 0, 4, 4, 2, 2, 2, 1},
                       {a.data(), b.data(), 4, 4, 4, 2, 0, 2, 1}, {a.data(), b.data(), 4, 4, 3, 2, 2, 2, 1},
                       {a.data(), b.data(), 4, 4, 12, 2, 2, 5, 3}, {a.data(), b.data(), 4, 4, 4, 2, 2, 2, 0}};
    for (const Bad &c : bad) {
        EXPECT_FALSE(_PX3ResizeImageBicubic(c.s, c.w, c.h, c.ss, c.t, c.nw, c.nh, c.ts, c.bpp));
        EXPECT_EQ(_PX3GetLastError(), 5);
    }
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; }));

    pxtest::ProgressLog log;
    log.cancelAt = 2;
    std::vector<uint8_t> out(6 * 6, 0);
    EXPECT_FALSE(_PX3ResizeImageBicubic(a.data(), 8, 8, 8, out.data(), 6, 6, 6, 1));
    EXPECT_EQ(_PX3GetLastError(), 14);
    // A row is reported after it is written: the report for row 2 cancels, so row 2 is in the
    // target and row 3 is not.
    EXPECT_EQ(log.rows, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(log.total, 6);
    EXPECT_EQ(out[2 * 6], 1);  // rows written before the cancel stay
    EXPECT_EQ(out[3 * 6], 0);
}

TEST(Bicubic, Sampler) {
    uint8_t block[16];
    for (int k = 0; k < 16; ++k) block[k] = uint8_t(k * 13 + 7);
    // The block is stored row by row, so block[5] (row 1, column 1) is the base sample that zero
    // fractions return.
    EXPECT_EQ(SampleBicubic4x4(0, 0, block), block[5]);
    EXPECT_EQ(SampleBicubic4x4(7, -3, block), block[5]);  // only fractions count
    // Position (0.5, 0.25) against the formula: rows weighted by the
    // y-kernel, each row by the x-kernel; then + 0.5, truncated.
    double wx[4], wy[4];
    ModelWeights(0.5, wx);
    ModelWeights(0.25, wy);
    double sum = 0;
    for (int r = 0; r < 4; ++r) {
        double v = 0;
        for (int c = 0; c < 4; ++c) v += block[4 * r + c] * wx[c];
        sum += v * wy[r];
    }
    EXPECT_EQ(SampleBicubic4x4(2.5, 1.25, block), int(sum + 0.5));
    // Overshoot either way is clamped.
    const uint8_t spike[16] = {0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0};
    // At (0.5, 0.5) the middle 2 x 2 weighs 1.25 * 1.25 = 1.5625, so the spike gives about 398 and
    // the pit below about -143.
    EXPECT_EQ(SampleBicubic4x4(0.5, 0.5, spike), 255);
    const uint8_t pit[16] = {255, 255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    EXPECT_EQ(SampleBicubic4x4(0.5, 0.5, pit), 0);
}
