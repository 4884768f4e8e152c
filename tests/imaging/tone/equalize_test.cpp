// Equalization and stretching: plain-loop models on random images of both
// depths, 1-8 channels and masks; the levels the double arithmetic fixes;
// the mid-level bend; the colour forms; errors, progress and cancel.
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "imaging/tone/equalize.h"
#include "imaging/tone/hsv_hsl.h"
#include "imaging/tone/stretch_model.h"
#include "imaging/tone/tone_fixture.h"
#include "pexilar30.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using tonetest::Image;
using tonetest::ModelComposeMidLevel;
using tonetest::ModelStretchTable;
using tonetest::RandomImage;

namespace {

// Top level for the sample size: 255 for one byte, 65535 otherwise. The models size histograms and
// tables one larger, so a sample indexes them directly.
template <class T>
constexpr unsigned kMaxOf = sizeof(T) == 1 ? 255u : 65535u;

// Works channel by channel: counts the samples inside low..high, turns the running count into a
// table, then maps those same samples through it. A channel's count has to be complete before its
// first sample is rewritten, since the image is changed in place.
template <class T>
void ModelEqualize(Image<T> &img, UINT low, UINT high, UINT mask) {
    // Bounds given in reverse mean the same range. Round 2 of ChannelFormsMatchTheModel relies on
    // this: for 8 bits it passes 85 and 3, which becomes 3..85.
    if (high < low) std::swap(low, high);
    const unsigned maxLevel = kMaxOf<T>;
    for (UINT c = 0; c < img.channels; ++c) {
        if (!(mask >> c & 1)) continue;
        std::vector<uint64_t> hist(maxLevel + 1);
        uint64_t total = 0;
        for (UINT y = 0; y < img.height; ++y)
            for (UINT x = 0; x < img.width; ++x) {
                T v = img.At(x, y, c);
                // Samples outside the range add to neither the bins nor total, so the in-range
                // samples alone spread over the whole scale up to maxLevel.
                if (v >= low && v <= high) ++hist[v], ++total;
            }
        std::vector<unsigned> t(maxLevel + 1, 0);
        uint64_t cum = 0;
        for (unsigned j = 0; j <= maxLevel; ++j) {
            cum += hist[j];
            // The division comes first and the product is cut off, not rounded. With three samples
            // in range and maxLevel 255 the factor is 85, so running counts 1, 2, 3 give 85, 170,
            // 255. When no sample is in range the table stays 0 and is not read, because the next
            // loop applies the same range test.
            if (total) t[j] = static_cast<unsigned>(static_cast<double>(maxLevel) / total * cum);
        }
        for (UINT y = 0; y < img.height; ++y)
            for (UINT x = 0; x < img.width; ++x) {
                T &v = img.At(x, y, c);
                if (v >= low && v <= high) v = static_cast<T>(t[v]);
            }
    }
}

// Bits 0-7 of flags select channels and bit 8 turns on the mid-level bend. Unlike ModelEqualize,
// every sample of a selected channel is counted and mapped.
template <class T>
void ModelStretch(Image<T> &img, double lowP, double highP, UINT mid, UINT flags) {
    const unsigned maxLevel = kMaxOf<T>;
    for (UINT c = 0; c < img.channels; ++c) {
        if (!(flags >> c & 1)) continue;
        std::vector<uint64_t> hist(maxLevel + 1);
        for (UINT y = 0; y < img.height; ++y)
            for (UINT x = 0; x < img.width; ++x) ++hist[img.At(x, y, c)];
        auto t = ModelStretchTable(uint64_t{img.width} * img.height, lowP, highP, hist, maxLevel);
        if (flags & 0x100) ModelComposeMidLevel(t, mid & maxLevel);
        for (UINT y = 0; y < img.height; ++y)
            for (UINT x = 0; x < img.width; ++x) img.At(x, y, c) = static_cast<T>(t[img.At(x, y, c)]);
    }
}

// These overloads pick the 8-bit or 16-bit entry point from the sample pointer's type, so one
// typed test body can serve both depths.
BOOL Equalize(BYTE *p, UINT w, UINT h, UINT ch, int s, UINT lo, UINT hi, UINT mask) {
    return _PX3HistogramEqualizeImage(p, w, h, ch, s, lo, hi, mask);
}
BOOL Equalize(WORD *p, UINT w, UINT h, UINT ch, int s, UINT lo, UINT hi, UINT mask) {
    return _PX3HistogramEqualizeImage16(p, w, h, ch, s, lo, hi, mask);
}
BOOL StretchEx(BYTE *p, UINT w, UINT h, UINT ch, int s, double lo, double hi, UINT mid, UINT flags) {
    return _PX3HistogramStretchImageEx(p, w, h, ch, s, lo, hi, mid, flags);
}
BOOL StretchEx(WORD *p, UINT w, UINT h, UINT ch, int s, double lo, double hi, UINT mid, UINT flags) {
    return _PX3HistogramStretchImage16Ex(p, w, h, ch, s, lo, hi, mid, flags);
}

template <class T>
class ToneEqualizeDepths : public ::testing::Test {};
using SampleTypes = ::testing::Types<BYTE, WORD>;
TYPED_TEST_SUITE(ToneEqualizeDepths, SampleTypes);

// The colour forms' models, per pixel.
unsigned Mean(const BYTE *p) { return (p[0] + p[1] + p[2]) / 3u; }

// The table is looked up by the pixel's mean, and the resulting change is applied to all three
// components alike, each then clamped by itself. A mean of 125 sent to 255 gives a shift of -130:
// 120 becomes 250, while 130 would be 260 and stops at 255. A fourth component is left as it is.
void ModelShift(Image<BYTE> &img, const std::vector<unsigned> &t) {
    for (UINT y = 0; y < img.height; ++y)
        for (UINT x = 0; x < img.width; ++x) {
            BYTE *p = &img.At(x, y, 0);
            // Signed, because the shift is negative whenever the table brightens; computed before
            // the loop below alters the components that Mean reads.
            int shift = static_cast<int>(Mean(p)) - static_cast<int>(t[Mean(p)]);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>(std::clamp(p[c] - shift, 0, 255));
        }
}

// index receives a pointer to the pixel's first component and must return a level below 256, as
// the bins are used without a range test. Stepping by the channel count also serves four-component
// pixels.
template <class Index>
std::vector<uint64_t> ModelHistogram(const Image<BYTE> &img, Index index) {
    std::vector<uint64_t> h(256);
    for (UINT y = 0; y < img.height; ++y)
        for (UINT x = 0; x < img.width; ++x) ++h[index(img.Row(y) + x * img.channels)];
    return h;
}

}  // namespace

TYPED_TEST(ToneEqualizeDepths, ChannelFormsMatchTheModel) {
    using T = TypeParam;
    const unsigned maxLevel = kMaxOf<T>;
    uint32_t seed = 1;
    for (UINT ch = 1; ch <= 8; ++ch) {
        for (int round = 0; round < 3; ++round, ++seed) {
            const auto mask = static_cast<UINT>(pxtest::PseudoRandomBytes(1, seed)[0]);
            // Few levels on some rounds, so that the percentages fall on ties.
            auto img = RandomImage<T>(9 + ch, 6, ch, seed, round == 0 ? 12 : 0);
            const UINT low = round == 2 ? maxLevel / 3 : maxLevel / 5, high = round == 2 ? 3 : maxLevel - 40;
            auto model = img;
            ModelEqualize(model, low, high, mask);
            ASSERT_TRUE(Equalize(img.data.data(), img.width, img.height, ch, img.stride, low, high, mask));
            EXPECT_EQ(img.data, model.data) << ch << " channels, mask " << mask;

            const double lowP = round * 7.5, highP = 20 - round * 6.0;
            const UINT flags = mask | (round ? 0x100u : 0u), mid = round == 1 ? maxLevel / 4 : maxLevel - 9;
            ModelStretch(model, lowP, highP, mid, flags);
            ASSERT_TRUE(StretchEx(img.data.data(), img.width, img.height, ch, img.stride, lowP, highP, mid, flags));
            EXPECT_EQ(img.data, model.data) << ch << " channels, flags " << flags;
        }
    }
}

TYPED_TEST(ToneEqualizeDepths, ProgressPerSelectedChannelAndCancel) {
    using T = TypeParam;
    auto img = RandomImage<T>(6, 4, 4, 3);
    {
        ProgressProbe probe;
        // Mask 0x0A selects channels 1 and 3. Progress names the channel's index out of all four,
        // and the unselected channels 0 and 2 report nothing.
        ASSERT_TRUE(Equalize(img.data.data(), 6, 4, 4, img.stride, 0, kMaxOf<T>, 0x0A));
        EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{1, 4}, {3, 4}}));
    }
    const auto before = img;
    // Cancelling at the first report ends the call with FALSE and error 14. That report follows
    // channel 0's mapping, which is why the model uses mask 0x01 although the call asked for 0x0F.
    ProgressProbe probe(1);
    EXPECT_FALSE(StretchEx(img.data.data(), 6, 4, 4, img.stride, 10, 10, 0, 0x0F));
    EXPECT_EQ(_PX3GetLastError(), 14);
    auto model = before;
    ModelStretch(model, 10, 10, 0, 0x01);
    EXPECT_EQ(img.data, model.data) << "channel 0 is stretched whole, the rest stay";
    EXPECT_EQ(probe.calls.size(), 1u);
}

TEST(ToneEqualize, LevelsTheDoubleArithmeticFixes) {
    // Equalization: 255 / 25 x 25 lands below 255, 255 / 3 x 3 does not.
    for (auto [count, top] : {std::pair{25u, 254}, std::pair{3u, 255}}) {
        std::vector<BYTE> img(count);
        // Of 25 samples 13 are 10 and 12 are 90. Level 90 is the highest one used, so its running
        // count equals the total and it takes the level under test.
        for (UINT i = 0; i < count; ++i) img[i] = static_cast<BYTE>(i % 2 ? 90 : 10);
        ASSERT_TRUE(_PX3HistogramEqualizeImage(img.data(), count, 1, 1, count, 0, 255, 1));
        EXPECT_EQ(*std::max_element(img.begin(), img.end()), top) << count;
    }
    // The range 50..100, given as 100..50: samples outside it stay.
    BYTE mixed[6] = {10, 50, 75, 100, 101, 250};
    ASSERT_TRUE(_PX3HistogramEqualizeImage(mixed, 6, 1, 1, 6, 100, 50, 1));
    EXPECT_EQ(std::vector<BYTE>(mixed, mixed + 6), (std::vector<BYTE>{10, 85, 170, 255, 101, 250}));
    // Stretching flat images with no clipping.
    struct Flat {
        BYTE level, becomes;
    } flats[] = {{100, 254}, {17, 255}, {0, 0}};
    for (const auto &f : flats) {
        std::vector<BYTE> img(12, f.level);
        ASSERT_TRUE(_PX3HistogramStretchImage(img.data(), 4, 3, 1, 4, 0, 0, 1));
        EXPECT_EQ(img, std::vector<BYTE>(12, f.becomes)) << int(f.level);
    }
    // 50 % at each end: lo = hi, everything 0; out-of-range percentages clamp.
    auto img = RandomImage<BYTE>(8, 8, 1, 4, 0, 0);
    // The stride passed below is 8 and the result is compared with exactly 64 bytes, so img must
    // be built without row padding.
    auto zero = img;
    ASSERT_TRUE(_PX3HistogramStretchImage(zero.data.data(), 8, 8, 1, 8, 50, 50, 1));
    EXPECT_EQ(zero.data, std::vector<BYTE>(64, 0));
    auto clamped = img, limits = img;
    ASSERT_TRUE(_PX3HistogramStretchImage(clamped.data.data(), 8, 8, 1, 8, -5, 250, 1));
    ASSERT_TRUE(_PX3HistogramStretchImage(limits.data.data(), 8, 8, 1, 8, 0, 100, 1));
    EXPECT_EQ(clamped.data, limits.data);
}

TEST(ToneEqualize, MidLevelBend) {
    struct Case {
        unsigned m;
        std::vector<std::pair<unsigned, unsigned>> sends;
    } cases[] = {
        {64, {{0, 0}, {64, 127}, {255, 255}}},
        {0, {{0, 127}, {255, 255}}},
        {255, {{255, 127}, {0, 0}}},
    };
    for (const auto &c : cases) {
        std::vector<BYTE> table(256);
        // An identity table makes each entry afterwards show the bend alone: with m = 64, level 64
        // goes to 127, half of 255 cut off, while 0 and 255 keep their places.
        for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(i);
        ComposeMidLevelTable<Depth8>(table.data(), c.m);
        for (auto [from, to] : c.sends) EXPECT_EQ(table[from], to) << "m " << c.m << " level " << from;
        // With the bend at the top level there are no levels above it, so the whole table has to
        // fit in the lower half, 0..127.
        if (c.m == 255) {
            EXPECT_LE(*std::max_element(table.begin(), table.end()), 127);
        }
    }
    std::vector<WORD> wide(65536);
    for (int i = 0; i < 65536; ++i) wide[i] = static_cast<WORD>(i);
    ComposeMidLevelTable<Depth16>(wide.data(), 1000);
    EXPECT_EQ(wide[1000], 32767);
    EXPECT_EQ(wide[65535], 65535);
    // The form without Ex passes bit 8 of its mask on: midLevel 0 then.
    BYTE a[4] = {0, 40, 80, 200}, b[4] = {0, 40, 80, 200};
    ASSERT_TRUE(_PX3HistogramStretchImage(a, 4, 1, 1, 4, 0, 0, 0x101));
    ASSERT_TRUE(_PX3HistogramStretchImageEx(b, 4, 1, 1, 4, 0, 0, 0, 0x101));
    EXPECT_EQ(std::vector<BYTE>(a, a + 4), std::vector<BYTE>(b, b + 4));
    // 127 is what the m = 0 case above gives for level 0, so this shows that the bend ran in both
    // calls and wasn't merely ignored by both.
    EXPECT_EQ(a[0], 127);
}

TEST(ToneEqualize, ColourFormsMatchTheModel) {
    for (UINT bpp : {3u, 4u}) {
        for (int round = 0; round < 3; ++round) {
            const uint32_t seed = 90 + bpp * 5 + round;
            const auto img = RandomImage<BYTE>(15, 7, bpp, seed);
            const UINT padBefore = static_cast<UINT>(tonetest::Padding(img).size());
            const double lowP = 3 + round * 10, highP = 12 - round * 4;
            const UINT mid = 60 + round * 50, flags = round ? 0x100 : 0;

            // Brightness equalization, range round-dependent and reversed.
            auto eq = img, eqModel = img;
            const UINT lo = 40 + round * 30, hi = 200 - round * 20;
            std::vector<uint64_t> counted(256);
            uint64_t total = 0;
            for (UINT y = 0; y < img.height; ++y)
                for (UINT x = 0; x < img.width; ++x) {
                    unsigned m = Mean(img.Row(y) + x * img.channels);
                    if (m >= lo && m <= hi) ++counted[m], ++total;
                }
            std::vector<unsigned> t(256);
            uint64_t cum = 0;
            // Integer arithmetic, multiplying first, unlike the double in ModelEqualize. Levels
            // below lo have a count of 0 and map to 0, levels above hi map to 255, so pixels
            // outside the range are moved as well. total must not be 0 here: at least one mean has
            // to lie in the range.
            for (int i = 0; i < 256; ++i) cum += counted[i], t[i] = static_cast<unsigned>(cum * 255 / total);
            ModelShift(eqModel, t);
            ASSERT_TRUE(_PX3BrightnessHistogramEqualizeImage(eq.data.data(), 15, 7, bpp, eq.stride, hi, lo));
            EXPECT_EQ(eq.data, eqModel.data) << bpp << " round " << round;

            // Brightness stretch.
            auto br = img, brModel = img;
            auto bt = ModelStretchTable(105, lowP, highP, ModelHistogram(img, Mean), 255);
            if (flags) ModelComposeMidLevel(bt, mid);
            ModelShift(brModel, bt);
            ASSERT_TRUE(_PX3BrightnessHistogramStretchImageEx(br.data.data(), 15, 7, bpp, br.stride, lowP, highP,
                                                              mid, flags));
            EXPECT_EQ(br.data, brModel.data) << bpp << " round " << round;

            // Lightness stretch through the HSL pixel functions.
            auto li = img, liModel = img;
            auto lt = ModelStretchTable(105, lowP, highP, ModelHistogram(img, [](const BYTE *p) {
                                            // The integer division drops the half, as the cast of
                                            // L in the loop below does, so a pixel is counted and
                                            // looked up at the same level: 0, 5, 15 has lightness
                                            // 7.5 and uses level 7 both times.
                                            return (std::max({p[0], p[1], p[2]}) + std::min({p[0], p[1], p[2]})) / 2u;
                                        }), 255);
            if (flags) ModelComposeMidLevel(lt, mid);
            for (UINT y = 0; y < img.height; ++y)
                for (UINT x = 0; x < img.width; ++x) {
                    BYTE *p = &liModel.At(x, y, 0);
                    double H, L, S;
                    RgbToHslPixel(p[0], p[1], p[2], H, L, S);
                    // Only the lightness is replaced; hue and saturation go back as they came out.
                    // The argument order is H, L, S, unlike the H, S, L of the array functions.
                    HslToRgbPixel(H, lt[static_cast<unsigned>(L)], S, p);
                }
            ASSERT_TRUE(_PX3BrightnessHistogramStretchImageInHSLEx(li.data.data(), 15, 7, bpp, li.stride, lowP,
                                                                   highP, mid, flags));
            EXPECT_EQ(li.data, liModel.data) << bpp << " round " << round;

            // Saturation stretch with the HSV formulas written out.
            auto sa = img, saModel = img;
            auto st = ModelStretchTable(105, lowP, highP, ModelHistogram(img, [](const BYTE *p) {
                                            double M = std::max({p[0], p[1], p[2]}), m = std::min({p[0], p[1], p[2]});
                                            // Black is tested first to avoid dividing by M. This
                                            // form and the S * 255 used for the lookup below round
                                            // differently: M = 25 and m = 0 give 10.2 x 25, just
                                            // under 255, so bin 254 is counted while entry 255 is
                                            // read. Merging the two would change the model for
                                            // such pixels.
                                            return M == 0 ? 0u : static_cast<unsigned>((M - m) * (255.0 / M)) & 255u;
                                        }), 255);
            if (flags) ModelComposeMidLevel(st, mid);
            for (UINT y = 0; y < img.height; ++y)
                for (UINT x = 0; x < img.width; ++x) {
                    BYTE *p = &saModel.At(x, y, 0);
                    double R = p[0], G = p[1], B = p[2];
                    double M = std::max({R, G, B}), m = std::min({R, G, B}), d = M - m;
                    double S = M == 0 ? 0 : d / M, H = 0;
                    if (d > 0) {
                        // Ties go to red first, then green. The quotient lies between -1 and 1 and
                        // is placed on a circle of six units; red 200, green 100, blue 150 gives
                        // -0.5, then -30, then 330 degrees.
                        H = M == R ? (G - B) / d : M == G ? (B - R) / d + 2 : (R - G) / d + 4;
                        H *= 60;
                        if (H < 0) H += 360;
                    }
                    double S2 = st[static_cast<unsigned>(S * 255)] * (1.0 / 255);
                    if (S2 == 0) {
                        p[0] = p[1] = p[2] = static_cast<BYTE>(M);
                        continue;
                    }
                    double h = H / 60;
                    int i = static_cast<int>(h);
                    double f = h - i, P = M * (1 - S2), Q = M * (1 - S2 * f), Tt = M * (1 - S2 * (1 - f));
                    double out[3] = {M, P, Q};
                    if (i == 0) out[0] = M, out[1] = Tt, out[2] = P;
                    if (i == 1) out[0] = Q, out[1] = M, out[2] = P;
                    if (i == 2) out[0] = P, out[1] = M, out[2] = Tt;
                    if (i == 3) out[0] = P, out[1] = Q, out[2] = M;
                    if (i == 4) out[0] = Tt, out[1] = P, out[2] = M;
                    for (int k = 0; k < 3; ++k) p[k] = static_cast<BYTE>(std::clamp(static_cast<int>(out[k]), 0, 255));
                }
            ASSERT_TRUE(_PX3SaturationHistogramStretchImageEx(sa.data.data(), 15, 7, bpp, sa.stride, lowP, highP,
                                                              mid, flags));
            EXPECT_EQ(sa.data, saModel.data) << bpp << " round " << round;
            EXPECT_EQ(tonetest::Padding(sa).size(), padBefore);
        }
    }
}

TEST(ToneEqualize, BrightnessEqualizationOfARange) {
    // Means below 100 go to 0, above 150 to 255, shifting every component.
    BYTE px[] = {90, 90, 90, 120, 125, 130, 200, 190, 210};
    ASSERT_TRUE(_PX3BrightnessHistogramEqualizeImage(px, 3, 1, 3, 9, 100, 150));
    EXPECT_EQ(std::vector<BYTE>(px, px + 9), (std::vector<BYTE>{0, 0, 0, 250, 255, 255, 255, 245, 255}));
}

// cum x 255 overflows a signed 32-bit product above 8,421,504 pixels.
TEST(ToneEqualize, BrightnessEqualizationOfManyPixels) {
    // 255 x 8,421,504 is 2,147,483,520 and still fits; one pixel more does not. The extra 1000
    // pixels put the running count clearly beyond that edge.
    const UINT width = 8421505 + 1000;
    std::vector<BYTE> img(static_cast<size_t>(width) * 3, 100);
    img[0] = img[1] = img[2] = 20;
    ASSERT_TRUE(_PX3BrightnessHistogramEqualizeImage(img.data(), width, 1, 3, width * 3, 0, 255));
    EXPECT_EQ(img[3], 255);
    EXPECT_EQ(img.back(), 255);
    EXPECT_EQ(img[0], 0);  // 1 x 255 / N
}

TEST(ToneEqualize, ErrorsChangeNothingAndEmptyStretchesSucceed) {
    BYTE img[24];
    WORD img16[24];
    for (int i = 0; i < 24; ++i) img[i] = static_cast<BYTE>(i * 9), img16[i] = static_cast<WORD>(i * 999);
    // Each call breaks one rule: a null image, more than 8 channels, a stride whose magnitude is
    // below width x channels, or, for the colour forms, a component count other than 3 or 4.
    const CallOutcome bad[] = {
        Outcome(_PX3HistogramEqualizeImage(nullptr, 2, 2, 3, 6, 0, 255, 7)),
        Outcome(_PX3HistogramEqualizeImage(img, 1, 1, 9, 9, 0, 255, 7)),
        Outcome(_PX3HistogramEqualizeImage16(img16, 2, 2, 3, 5, 0, 255, 7)),
        Outcome(_PX3HistogramStretchImage(img, 1, 1, 9, 9, 0, 0, 1)),
        Outcome(_PX3HistogramStretchImage16(nullptr, 2, 2, 3, 6, 0, 0, 1)),
        Outcome(_PX3HistogramStretchImageEx(img, 2, 2, 3, -5, 0, 0, 0, 1)),
        Outcome(_PX3HistogramStretchImage16Ex(img16, 1, 1, 12, 12, 0, 0, 0, 1)),
        Outcome(_PX3BrightnessHistogramEqualizeImage(img, 2, 2, 2, 6, 0, 255)),
        Outcome(_PX3BrightnessHistogramEqualizeImage(nullptr, 2, 2, 3, 6, 0, 255)),
        Outcome(_PX3BrightnessHistogramStretchImage(img, 2, 2, 5, 12, 0, 0)),
        Outcome(_PX3BrightnessHistogramStretchImageEx(img, 2, 2, 4, 7, 0, 0, 0, 0)),
        Outcome(_PX3BrightnessHistogramStretchImageInHSL(nullptr, 2, 2, 3, 6, 0, 0, 0)),
        Outcome(_PX3BrightnessHistogramStretchImageInHSLEx(img, 2, 2, 1, 6, 0, 0, 0, 0)),
        Outcome(_PX3SaturationHistogramStretchImage(img, 2, 2, 3, 5, 0, 0, 0)),
        Outcome(_PX3SaturationHistogramStretchImageEx(img, 2, 2, 0, 6, 0, 0, 0, 0)),
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_FALSE(bad[i].result) << i;
        EXPECT_EQ(bad[i].error, 5) << i;
    }
    for (int i = 0; i < 24; ++i) EXPECT_EQ(img[i], i * 9);
    // A width or height of 0 is success, not an error, even with a stride of 0, and the last error
    // reads 0 afterwards.
    EXPECT_TRUE(_PX3HistogramStretchImage(img, 0, 5, 3, 0, 10, 10, 7));
    EXPECT_TRUE(_PX3SaturationHistogramStretchImage(img, 5, 0, 3, 15, 10, 10, 0));
    EXPECT_EQ(_PX3GetLastError(), 0);
}

TEST(ToneEqualize, ColourStretchProgressAndCancel) {
    auto img = RandomImage<BYTE>(5, 6, 3, 8);
    {
        ProgressProbe probe;
        // The equalization makes no progress reports at all; the stretch reports once per row with
        // a zero-based index, hence 5 of 6 at the end.
        ASSERT_TRUE(_PX3BrightnessHistogramEqualizeImage(img.data.data(), 5, 6, 3, img.stride, 0, 255));
        EXPECT_TRUE(probe.calls.empty());
        ASSERT_TRUE(_PX3BrightnessHistogramStretchImage(img.data.data(), 5, 6, 3, img.stride, 5, 5));
        EXPECT_EQ(probe.calls.size(), 6u);
        EXPECT_EQ(probe.calls.back(), std::make_pair(5, 6));
    }
    const auto before = img;
    ProgressProbe probe(2);
    // The cancel comes at the second report, so rows 0 and 1 may have changed and only rows 2-5
    // are compared.
    EXPECT_FALSE(_PX3SaturationHistogramStretchImage(img.data.data(), 5, 6, 3, img.stride, 20, 20, 0));
    EXPECT_EQ(_PX3GetLastError(), 14);
    // Row(6) is one past the last row and serves only as the end of the compared span.
    EXPECT_TRUE(std::equal(img.Row(2), img.Row(6), before.Row(2))) << "rows after the cancel stay";
}
