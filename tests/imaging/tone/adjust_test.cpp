// Tone and colour adjustments: the curve's levels, plain-loop models on
// random images for every application mode, gamma against Python's
// math.pow, saturation, automatic brightness, red-eye, emboss, the crossover
// matrix, errors and progress.
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "imaging/tone/hsv_hsl.h"
#include "imaging/tone/tone_fixture.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using tonetest::Image;
using tonetest::RandomImage;

namespace {

// The table an operation applies, read back from a 256-pixel ramp.
template <class Op>
std::vector<BYTE> TableOf(Op op) {
    std::vector<BYTE> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[i] = static_cast<BYTE>(i);
    // The operation works in place, so the ramp itself becomes the table. ASSERT_TRUE cannot be
    // used here because it returns nothing, and this function must return a value.
    EXPECT_TRUE(op(ramp.data()));
    return ramp;
}

std::vector<BYTE> CurveOf(double brightness, double contrast, UINT flags) {
    return TableOf([&](BYTE *ramp) {
        return _PX3AdjustBrightnessContrast(ramp, 256, 1, 1, 256, brightness, contrast, flags);
    });
}

// The curve written out from its description.
std::vector<BYTE> ModelCurve(double b, double c, UINT flags) {
    b = std::clamp(b, -1.0, 1.0);
    // The limit keeps the last segment from having zero width: at contrast 1 the high end would be
    // x = 255 - 127 = 128, the same as the middle point, and dy / dx below would divide by zero.
    c = std::clamp(c, -0.99, 0.99);
    // The curve has 3, 5 or 7 points. Bit 2 is tested first, so it wins over bit 4 when both are
    // set.
    int n = flags & 2 ? 3 : flags & 4 ? 7 : 5;
    double x[7], y[7];
    // Negative contrast pulls the end levels together, positive contrast moves the end points
    // inward. At -0.5 the ends are (0, 63.5) and (255, 191.5); at 0.5 they are (63.5, 0) and
    // (191.5, 255).
    if (c < 0) {
        x[0] = 0, y[0] = -127 * c, x[n - 1] = 255, y[n - 1] = 255 + 127 * c;
    } else {
        x[0] = 127 * c, y[0] = 0, x[n - 1] = 255 - 127 * c, y[n - 1] = 255;
    }
    x[n / 2] = 128, y[n / 2] = 128;
    // The share of the straight-line rise that an in-between point gets. The smaller it is, the
    // flatter the curve near the ends and the steeper it is around 128.
    double t = 1 - std::fabs(c);
    auto up = [&](int k, int from, int to) {  // toward the middle from the low end
        // At contrast 0.5, point 1 lies halfway between 63.5 and 128, at x = 95.75, but rises only
        // to 0.5 * 128 / 2 = 32 instead of 64.
        x[k] = (x[to] + x[from]) / 2, y[k] = y[from] + t * (y[to] - y[from]) / 2;
    };
    // The mirror image of up: it starts from the high end and drops toward the middle, so at
    // contrast 0.5 point 3 is (159.75, 223.25).
    auto down = [&](int k, int from, int to) {
        x[k] = (x[to] + x[from]) / 2, y[k] = y[from] - t * (y[from] - y[to]) / 2;
    };
    if (n == 5) up(1, 0, 2), down(3, 4, 2);
    // Points 2 and 4 must come first, since points 1 and 5 are placed halfway between them and the
    // ends.
    if (n == 7) up(2, 0, 3), down(4, 6, 3), up(1, 0, 2), down(5, 6, 4);
    double curve[256];
    // Levels below the first point are not reached by any segment and keep this 0: at contrast 0.5
    // the first segment starts at level 63.
    for (int i = 0; i < 256; ++i) curve[i] = i < 129 ? 0 : 255;
    for (int k = 0; k + 1 < n; ++k) {
        // A segment starts at the whole part of its x but takes y[k] there unadjusted. At contrast
        // 0.5, level 100 is step 5 of the segment from 95: 32 + 5 * 96 / 32.25 = 46.9, stored as
        // 46.
        int s = static_cast<int>(x[k]);
        double dx = x[k + 1] - x[k], dy = y[k + 1] - y[k];
        // The last segment runs on to 255 past its end point, and the clamp holds the extended
        // line at 255. Where two segments meet, the later one overwrites the shared level.
        int e = k == n - 2 ? 255 : std::min(255, s + static_cast<int>(dx));
        for (int j = 0; j <= e - s; ++j) curve[s + j] = std::clamp(y[k] + (j * dy) / dx, 0.0, 255.0);
    }
    std::vector<BYTE> table(256);
    // Brightness is added to the unrounded curve, and the fraction is cut only once, at the end:
    // level 0 at brightness 0.1 is 25.5, stored as 25.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(std::clamp(curve[i] + 255 * b, 0.0, 255.0));
    return table;
}

// Looks up the mean of the three channels and moves them all by the same amount, so their
// differences survive unless one is clamped. With a mean of 100 and t[100] = 120, the pixel 90,
// 100, 110 becomes 110, 120, 130. A fourth channel is left alone.
void ModelShift(Image<BYTE> &img, const std::vector<BYTE> &t) {
    for (UINT y = 0; y < img.height; ++y)
        for (UINT x = 0; x < img.width; ++x) {
            BYTE *p = img.Row(y) + x * img.channels;
            int m = (p[0] + p[1] + p[2]) / 3, shift = m - t[m];
            for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>(std::clamp(p[c] - shift, 0, 255));
        }
}

}  // namespace

TEST(ToneAdjust, CurveLevels) {
    std::vector<BYTE> identity(256);
    for (int i = 0; i < 256; ++i) identity[i] = static_cast<BYTE>(i);
    // With no brightness or contrast the points all lie on the diagonal, so the point count makes
    // no difference.
    for (UINT flags : {0u, 2u, 4u, 6u}) EXPECT_EQ(CurveOf(0, 0, flags), identity) << flags;
    struct Case {
        double brightness, contrast;
        std::vector<std::pair<int, int>> levels;
    } cases[] = {
        {0, 0.99, {{0, 0}, {126, 0}, {127, 112}, {128, 254}, {129, 255}, {255, 255}}},
        {0, 0.5, {{0, 0}, {100, 46}, {128, 128}, {160, 224}}},
        {0, -0.5, {{0, 63}, {128, 128}, {255, 191}}},
        {0.1, 0, {{0, 25}, {250, 255}}},
        {1, 0.3, {{0, 255}, {128, 255}}},
        {-7, 0, {{255, 0}, {128, 0}}},
    };
    // Out-of-range brightness is limited before use: -7 acts as -1 and turns every level to 0. The
    // contrast of 3.0 further down acts as 0.99 in the same way.
    for (const auto &c : cases) {
        auto t = CurveOf(c.brightness, c.contrast, 0);
        for (auto [from, to] : c.levels) EXPECT_EQ(t[from], to) << c.brightness << " " << c.contrast << " @" << from;
    }
    // Every point count, both signs, against the curve written out.
    for (UINT flags : {0u, 2u, 4u})
        for (double contrast : {-0.99, -0.7, -0.2, 0.15, 0.6, 0.99, 3.0})
            for (double brightness : {-0.3, 0.0, 0.45})
                EXPECT_EQ(CurveOf(brightness, contrast, flags), ModelCurve(brightness, contrast, flags))
                    << flags << " " << contrast << " " << brightness;
    // NaN is taken as no change.
    EXPECT_EQ(CurveOf(std::nan(""), std::nan(""), 0), identity);
}

TEST(ToneAdjust, BrightnessContrastModesMatchTheModel) {
    const double brightness = 0.12, contrast = 0.37;
    for (UINT ch = 1; ch <= 4; ++ch) {
        // The flags cover each branch below. Bit 0x100 wins over 0x200 when both are set, as in
        // 0x301, and both are ignored for one or two channels, which go straight through the
        // table. In that plain mode bit 1 keeps the fourth channel unchanged.
        for (UINT flags : {0u, 1u, 0x100u, 0x200u, 0x301u, 4u}) {
            auto img = RandomImage<BYTE>(11, 5, ch, ch * 31 + flags);
            auto model = img;
            const auto t = ModelCurve(brightness, contrast, flags);
            const bool colour = ch == 3 || ch == 4;
            if (colour && (flags & 0x100)) {
                ModelShift(model, t);
            } else if (colour && (flags & 0x200)) {
                for (UINT y = 0; y < model.height; ++y)
                    for (UINT x = 0; x < model.width; ++x) {
                        BYTE *p = model.Row(y) + x * ch;
                        double H, L, S;
                        RgbToHslPixel(p[0], p[1], p[2], H, L, S);
                        // Only the lightness goes through the table, its fraction cut off to make
                        // an index; hue and saturation are passed back as they were.
                        HslToRgbPixel(H, t[static_cast<int>(L)], S, p);
                    }
            } else {
                for (UINT y = 0; y < model.height; ++y)
                    for (UINT x = 0; x < model.width; ++x)
                        for (UINT c = 0; c < ch; ++c)
                            if (!(ch == 4 && c == 3 && (flags & 1))) model.At(x, y, c) = t[model.At(x, y, c)];
            }
            ProgressProbe probe;
            ASSERT_TRUE(_PX3AdjustBrightnessContrast(img.data.data(), 11, 5, ch, img.stride, brightness, contrast,
                                                     flags));
            EXPECT_EQ(img.data, model.data) << ch << " channels, flags " << flags;
            // The lightness mode makes no progress calls; the other modes make one for each of the
            // 5 rows.
            const bool hsl = colour && (flags & 0x200) && !(flags & 0x100);
            EXPECT_EQ(probe.calls.size(), hsl ? 0u : 5u) << ch << " channels, flags " << flags;
        }
    }
}

TEST(ToneAdjust, GammaLevelsAndChannels) {
    // A level x becomes pow(x / 256, 1 / gamma) * 256 with the fraction cut off: for 64 at gamma
    // 2.2 that is 0.5325 * 256 = 136.3, so 136.
    auto t = TableOf([](BYTE *r) { return _PX3AdjustGamma(r, 256, 1, 1, 256, 2.2, 0); });
    EXPECT_EQ(t[1], 20);
    EXPECT_EQ(t[64], 136);
    EXPECT_EQ(t[128], 186);
    EXPECT_EQ(t[255], 255);
    std::vector<BYTE> identity(256);
    for (int i = 0; i < 256; ++i) identity[i] = static_cast<BYTE>(i);
    // A gamma of 0 is accepted and changes nothing, whereas a negative one or NaN is an error, as
    // ErrorsChangeNothing checks.
    EXPECT_EQ(TableOf([](BYTE *r) { return _PX3AdjustGamma(r, 256, 1, 1, 256, 0, 0); }), identity);
    // A huge gamma gives pow(x, ~0) x 256 = 256 for every level: 255, not 0.
    auto flat = TableOf([](BYTE *r) { return _PX3AdjustGamma(r, 256, 1, 1, 256, 1e300, 0); });
    EXPECT_EQ(flat[1], 255);
    EXPECT_EQ(flat[255], 255);
    // The fourth of 4 channels only with flag bit 0.
    for (UINT flags : {0u, 1u}) {
        // The flag has the opposite sense to the brightness call: here bit 0 includes the fourth
        // channel, there it leaves it out.
        BYTE px[4] = {128, 128, 128, 128};
        ASSERT_TRUE(_PX3AdjustGamma(px, 1, 1, 4, 4, 2.2, flags));
        EXPECT_EQ(px[2], 186);
        EXPECT_EQ(px[3], flags ? 186 : 128);
    }
}

TEST(ToneCrossCheck, GammaAgainstPythonPow) {
    if (!pxtest::PythonHas({"math"})) GTEST_SKIP() << "python3 missing";
    const double gammas[] = {0.3, 0.45, 1.0, 1.8, 2.2, 3.7};
    const char script[] = R"(
import sys, math
for g in sys.argv[1:]:
    e = 1 / float(g)
    print(' '.join(str(min(255, int(math.pow(i / 256, e) * 256))) for i in range(256)))
)";
    std::vector<std::string> args;
    for (double g : gammas) {
        std::ostringstream s;
        // Seventeen significant digits carry a double through text unchanged, so Python computes
        // with exactly the same gamma.
        s.precision(17);
        s << g;
        args.push_back(s.str());
    }
    std::string out;
    ASSERT_EQ(pxtest::RunPython(script, args, &out), 0);
    std::istringstream lines(out);
    // The script prints 256 numbers per gamma in argument order, and reading skips the line
    // breaks, so this loop must go through the gammas in the same order.
    for (double g : gammas) {
        auto t = TableOf([&](BYTE *r) { return _PX3AdjustGamma(r, 256, 1, 1, 256, g, 0); });
        for (int i = 0; i < 256; ++i) {
            int expected = -1;
            ASSERT_TRUE(static_cast<bool>(lines >> expected));
            EXPECT_EQ(t[i], expected) << "gamma " << g << " level " << i;
        }
    }
}

TEST(ToneAdjust, SaturationMatchesTheModel) {
    for (UINT bpp : {3u, 4u})
        for (double s : {-0.5, 0.0, 0.3, 1.0, 2.5}) {
            auto img = RandomImage<BYTE>(9, 4, bpp, 7 + bpp);
            auto model = img;
            // The three grey weights add up to 1, so the factors for each output channel do too
            // and a grey pixel keeps its level, give or take the cut fraction. At s = 0 all
            // channels get the same sum: 100, 200, 50 gives 156.84, stored as 156 three times.
            const double rw = (1 - s) * 0.3086, gw = (1 - s) * 0.6094, bw = (1 - s) * 0.0820;
            for (UINT y = 0; y < 4; ++y)
                for (UINT x = 0; x < 9; ++x) {
                    BYTE *p = model.Row(y) + x * bpp;
                    // All three inputs are read before any is overwritten, because each output
                    // needs all of them. A fourth byte is not touched.
                    double R = p[0], G = p[1], B = p[2];
                    double out[3] = {(rw + s) * R + gw * G + bw * B, rw * R + (gw + s) * G + bw * B,
                                     rw * R + gw * G + (bw + s) * B};
                    for (int k = 0; k < 3; ++k) p[k] = static_cast<BYTE>(std::clamp(out[k], 0.0, 255.0));
                }
            ASSERT_TRUE(_PX3ModifyImageSaturation(img.data.data(), 9, 4, bpp, img.stride, s));
            EXPECT_EQ(img.data, model.data) << bpp << " " << s;
            if (s == 1.0) {
                // At s = 1 the grey weights vanish and the image must come back unchanged. The
                // same seed and sizes rebuild the original, since img was modified in place.
                EXPECT_EQ(img.data, RandomImage<BYTE>(9, 4, bpp, 7 + bpp).data);
            }
            if (s == 0.0) {
                EXPECT_EQ(img.At(3, 2, 0), img.At(3, 2, 1));
                EXPECT_EQ(img.At(3, 2, 1), img.At(3, 2, 2));
            }
        }
}

TEST(ToneAdjust, AutoBrightnessComposesGreyEqualizeOrStretch) {
    for (UINT mode : {0u, 1u}) {
        // The second pair goes beyond the byte range on purpose: with high = 400 the stretch
        // branch below passes a negative percentage, (255 - 400) * 100 / 255, or about -57.
        for (auto [low, high] : {std::pair{20u, 230u}, std::pair{0u, 400u}}) {
            auto img = RandomImage<BYTE>(13, 6, 3, 50 + mode + low);
            // The model from the exports it is built of.
            std::vector<BYTE> grey(13 * 6);
            ASSERT_TRUE(_PX3ImageToGrayScale8Bit(img.data.data(), 13, 6, 3, img.stride, grey.data(), 13, 0));
            // Mode 1 equalizes between the two limits as levels. Mode 0 stretches and takes
            // percentages instead, the upper one measured down from 255: 20 and 230 become about
            // 7.8 and 9.8.
            if (mode == 1)
                ASSERT_TRUE(_PX3HistogramEqualizeImage(grey.data(), 13, 6, 1, 13, low, high, 1));
            else
                ASSERT_TRUE(_PX3HistogramStretchImage(grey.data(), 13, 6, 1, 13, low * (100.0 / 255),
                                                      (255.0 - high) * (100.0 / 255), 1));
            auto model = img;
            for (UINT y = 0; y < 6; ++y)
                for (UINT x = 0; x < 13; ++x) {
                    BYTE *p = model.Row(y) + 3 * x;
                    // The order of the additions matters: floating-point sums can differ in the
                    // last bit, and cutting the fraction could turn that into a whole level.
                    int Y = static_cast<int>((0.587 * p[1] + 0.299 * p[0]) + 0.114 * p[2]);
                    // The drop in grey level is taken from all three channels: if 100 became 130,
                    // v is -30 and each channel gains 30, up to the limit of 255.
                    int v = Y - grey[y * 13 + x];
                    for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>(std::clamp(p[c] - v, 0, 255));
                }
            ProgressProbe probe;
            ASSERT_TRUE(_PX3AutoBrightnessRGB(img.data.data(), 13, 6, img.stride, low, high, mode));
            EXPECT_EQ(img.data, model.data) << mode << " " << low << ".." << high;
            EXPECT_EQ(probe.calls.size(), 6u) << "the nested steps stay silent";
        }
    }
    BYTE px[3] = {1, 2, 3};
    // An empty image gives error 1, while a null pointer gives error 5.
    EXPECT_FALSE(_PX3AutoBrightnessRGB(px, 0, 1, 3, 0, 255, 0));
    EXPECT_EQ(_PX3GetLastError(), 1);
    EXPECT_FALSE(_PX3AutoBrightnessRGB(nullptr, 1, 1, 3, 0, 255, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

TEST(ToneAdjust, RedEyeHuesAndTheClippedRectangle) {
    // Hue 350 (above 300) and hue 5 (below 10), both fully saturated.
    auto pixels = [] { return std::vector<BYTE>{255, 0, 43, 255, 21, 0, 100, 100, 100, 200, 60, 60}; };
    const RECT all = {0, 0, 4, 1};
    // The filter changes its input, so each run starts from a fresh set of pixels.
    auto a = pixels();
    ASSERT_TRUE(_PX3ApplyRedEyeFilter(a.data(), 4, 1, &all, 50, 50));
    EXPECT_EQ(a[0], 21);   // (0 + 43) >> 1
    EXPECT_EQ(a[3], 255);  // hue 5 stays with tolerance 50
    EXPECT_EQ(a[9], 200);  // hue 0, saturation 0.7: not below g = 0
    auto b = pixels();
    // Raising only the last argument to 80 widens the accepted hues, so the pixels with hue 5 and
    // hue 0 now change too. The grey one has no saturation and stays.
    ASSERT_TRUE(_PX3ApplyRedEyeFilter(b.data(), 4, 1, &all, 50, 80));
    EXPECT_EQ(b[0], 21);
    EXPECT_EQ(b[3], 10);  // (21 + 0) >> 1
    EXPECT_EQ(b[9], 60);
    EXPECT_EQ(b[6], 100);  // grey
    // A rectangle reaching outside the image is clipped to it.
    auto img = RandomImage<BYTE>(6, 5, 3, 12, 0, 0);
    auto model = img;
    // The rectangle starts at column 3, row 2 and is cut at the image edge, which leaves columns 3
    // to 5 of rows 2 to 4.
    for (UINT y = 2; y < 5; ++y)
        for (UINT x = 3; x < 6; ++x) {
            BYTE *p = model.Row(y) + 3 * x;
            const HueSatValue c = RgbToHsvPixel(p[0], p[1], p[2]);
            // Only the first channel is replaced, by the mean of the other two. With the arguments
            // 20 and 80 a pixel qualifies at a saturation above 0.2 and a hue below 10 or between
            // 310 and 360.
            if (c.s > 0.2 && (c.h < 10 || (310 < c.h && c.h < 360))) p[0] = static_cast<BYTE>((p[1] + p[2]) >> 1);
        }
    std::vector<BYTE> guarded(img.data);
    const RECT wide = {3, 2, 1000, 1 << 30};
    ASSERT_TRUE(_PX3ApplyRedEyeFilter(guarded.data(), 6, 5, &wide, 20, 80));
    EXPECT_EQ(guarded, model.data);
    const RECT negative = {-50, -50, 2, 1}, inverted = {4, 4, 1, 1};
    auto c = img.data;
    // A rectangle whose right and bottom lie before its left and top covers no pixels, yet the
    // call succeeds. The buffer is still the original for the next call.
    ASSERT_TRUE(_PX3ApplyRedEyeFilter(c.data(), 6, 5, &inverted, 0, 80));
    EXPECT_EQ(c, img.data);
    ASSERT_TRUE(_PX3ApplyRedEyeFilter(c.data(), 6, 5, &negative, 0, 80));
    EXPECT_TRUE(std::equal(c.begin() + 6, c.end(), img.data.begin() + 6)) << "only (0, 0) and (1, 0) visited";
}

namespace {

// Emboss written out from its description.
std::vector<BYTE> ModelEmboss(const Image<BYTE> &g, double az, double el, UINT depth, const Image<BYTE> *colour,
                              const Image<BYTE> *mask, UINT flags, std::vector<BYTE> out, int outStride) {
    // The light direction as whole numbers. The factor 255.9 lets a component reach 255 after the
    // fraction is cut without ever reaching 256. A large depth makes nz zero, as 1530 / 2000 does,
    // and depth 0 is not allowed because it would divide by zero.
    int lx = static_cast<int>(std::cos(el) * std::cos(az) * 255.9), ly = static_cast<int>(std::cos(el) * std::sin(az) * 255.9);
    int lz = static_cast<int>(std::sin(el) * 255.9), nz = static_cast<int>(1530u / depth);
    // Border pixels lack some neighbours and are skipped. Writing y + 1 < height rather than y <
    // height - 1 avoids unsigned wrap-around at height 0.
    for (UINT y = 1; y + 1 < g.height; ++y)
        for (UINT x = 1; x + 1 < g.width; ++x) {
            auto G = [&](UINT xx, UINT yy) { return static_cast<int>(g.At(xx, yy, 0)); };
            // The left column minus the right, so nx is positive where the left is brighter; ny is
            // the row below minus the row above.
            int nx = G(x - 1, y - 1) + G(x - 1, y) + G(x - 1, y + 1) - G(x + 1, y - 1) - G(x + 1, y) - G(x + 1, y + 1);
            int ny = G(x - 1, y + 1) + G(x, y + 1) + G(x + 1, y + 1) - G(x - 1, y - 1) - G(x, y - 1) - G(x + 1, y - 1);
            int shade;
            // A flat spot takes the light's height directly. This also avoids 0 / 0 when nz is
            // zero, since the length of the normal would then be 0.
            if (nx == 0 && ny == 0) {
                shade = lz & 255;
            } else {
                int dot = nx * lx + ny * ly + nz * lz;
                // A surface facing away from the light is black; otherwise the dot product is
                // divided by the length of the normal.
                shade = dot < 0 ? 0 : static_cast<int>(dot / std::sqrt(static_cast<double>(nx * nx + ny * ny + nz * nz))) & 255;
            }
            BYTE *o = &out[y * outStride + 3 * x];
            for (int k = 0; k < 3; ++k) {
                if (!colour) {
                    o[k] = static_cast<BYTE>(shade);
                    continue;
                }
                int c = colour->At(x, y, k);
                // A zero in the mask keeps the source colour. Elsewhere the colour is scaled by
                // the shade, and bit 0 doubles the result up to 255: colour 100 with shade 128
                // gives 50 without it and 100 with it.
                if (mask && mask->At(x, y, 0) == 0)
                    o[k] = static_cast<BYTE>(c);
                else
                    o[k] = static_cast<BYTE>(flags & 1 ? std::min((c * shade) >> 7, 255) : (c * shade) >> 8);
            }
        }
    return out;
}

}  // namespace

TEST(ToneAdjust, EmbossMatchesTheModel) {
    const UINT w = 14, h = 9;
    auto grey = RandomImage<BYTE>(w, h, 1, 70, 0, 2);
    for (UINT i = 0; i < 30; ++i) grey.data[i] = 90;  // a flat patch
    auto colour = RandomImage<BYTE>(w, h, 3, 71, 0, 1);
    auto mask = RandomImage<BYTE>(w, h, 1, 72, 2, 0);
    // Two spare bytes end each output row. They and the border pixels start out random and must
    // come through unchanged, which is why the model also begins from start.
    const int outStride = 3 * w + 2;
    const std::vector<BYTE> start = pxtest::PseudoRandomBytes(outStride * h, 73);
    struct Case {
        double az, el;
        UINT depth;
        bool withColour, withMask;
        UINT flags;
    } cases[] = {{0.7, 0.6, 3, false, false, 0}, {2.1, 1.2, 1, true, false, 0}, {-1.3, 0.35, 7, true, true, 1},
                 {4.0, 0.9, 2000, true, true, 0}};
    for (const auto &c : cases) {
        auto out = start;
        ProgressProbe probe;
        ASSERT_TRUE(_PX3EmbossRGBEx(grey.data.data(), w, h, grey.stride, c.az, c.el, c.depth,
                                    c.withColour ? colour.data.data() : nullptr, colour.stride, out.data(),
                                    outStride, c.withMask ? mask.data.data() : nullptr, mask.stride, c.flags));
        EXPECT_EQ(out, ModelEmboss(grey, c.az, c.el, c.depth, c.withColour ? &colour : nullptr,
                                   c.withMask ? &mask : nullptr, c.flags, start, outStride))
            << c.az;
        // One call for each inner row, but the total reported is the full height.
        ASSERT_EQ(probe.calls.size(), h - 2);
        EXPECT_EQ(probe.calls.front(), std::make_pair(0, static_cast<int>(h)));
    }
}

TEST(ToneAdjust, EmbossLightAndSizes) {
    std::vector<BYTE> flat(5 * 5, 77), out(5 * 5 * 3, 1);
    // With the light straight overhead lz is 255, so a flat image turns white inside while the
    // border keeps its 1.
    ASSERT_TRUE(_PX3EmbossRGB(flat.data(), 5, 5, 5, 0, 1.5707963267948966, 4, nullptr, 0, out.data(), 15));
    for (UINT y = 0; y < 5; ++y)
        for (UINT x = 0; x < 5; ++x) {
            const bool interior = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            EXPECT_EQ(out[y * 15 + 3 * x], interior ? 255 : 1) << x << "," << y;
        }
    // Light from the side: flat turns black, brighter on the left turns light.
    BYTE edge[9] = {200, 200, 10, 200, 200, 10, 200, 200, 10};
    BYTE one[27] = {};
    ASSERT_TRUE(_PX3EmbossRGB(flat.data(), 3, 3, 5, 0, 0, 4, nullptr, 0, one, 9));
    // Byte 12 is the centre pixel: row 1 * 9 + column 1 * 3.
    EXPECT_EQ(one[12], 0);
    ASSERT_TRUE(_PX3EmbossRGB(edge, 3, 3, 3, 0, 0, 4, nullptr, 0, one, 9));
    // Here nx = 600 - 30 = 570, ny = 0 and nz = 1530 / 4 = 382. The dot product 570 * 255 over the
    // length 686.2 gives 211.
    EXPECT_GT(one[12], 200);
    for (int i = 0; i < 27; ++i)
        if (i < 12 || i > 14) {
            EXPECT_EQ(one[i], 0) << "3 x 3 writes one pixel";
        }
    BYTE two[18] = {};
    // An image two pixels wide has no inner pixels: the call succeeds and writes nothing.
    EXPECT_TRUE(_PX3EmbossRGB(flat.data(), 2, 3, 5, 0, 1, 4, nullptr, 0, two, 6));
    EXPECT_EQ(std::count(two, two + 18, 0), 18);
}

TEST(ToneAdjust, CrossoverMatrix) {
    auto img = RandomImage<BYTE>(8, 3, 3, 80);
    auto luts = pxtest::PseudoRandomBytes(768, 81);
    const double m[12] = {0.9, 0.2, -0.1, 3.5, -0.3, 1.1, 0.4, -20, 0.25, 0.25, 0.6, 0.5};
    for (bool withTables : {false, true}) {
        auto work = img, model = img;
        for (UINT y = 0; y < 3; ++y)
            for (UINT x = 0; x < 8; ++x) {
                BYTE *p = model.Row(y) + 3 * x;
                // The three 256-byte tables lie one after another, for channels 0, 1 and 2. The
                // values are copied out first because p is overwritten channel by channel below.
                double r = withTables ? luts[p[0]] : p[0], g = withTables ? luts[256 + p[1]] : p[1],
                       b = withTables ? luts[512 + p[2]] : p[2];
                // Each output uses four matrix entries, three weights and an offset. Without
                // tables, 100, 50, 20 gives 90 + 10 - 2 + 3.5 = 101.5 for the first channel,
                // stored as 101.
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<BYTE>(std::clamp(m[4 * k] * r + m[4 * k + 1] * g + m[4 * k + 2] * b + m[4 * k + 3], 0.0, 255.0));
            }
        ASSERT_TRUE(_PX3ApplyLUTAndCrossoverMatrixToRGB(work.data.data(), 8, 3, work.stride,
                                                        withTables ? luts.data() : nullptr, m));
        EXPECT_EQ(work.data, model.data) << withTables;
    }
}

TEST(ToneAdjust, ErrorsChangeNothing) {
    BYTE img[48];
    for (int i = 0; i < 48; ++i) img[i] = static_cast<BYTE>(i * 5);
    const double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const RECT r = {0, 0, 2, 2};
    // Besides null pointers, the entries cover bad channel counts and strides one byte short of a
    // row: 5 where 2 pixels of 3 bytes need 6, 8 where 3 pixels need 9, and a mask stride of 2 for
    // 3 pixels. Each outcome keeps its own error code, so the loop below can name the entry that
    // failed.
    const CallOutcome bad[] = {
        Outcome(_PX3AdjustBrightnessContrast(nullptr, 2, 2, 3, 6, 0.1, 0.1, 0)),
        Outcome(_PX3AdjustBrightnessContrast(img, 2, 2, 0, 6, 0.1, 0.1, 0)),
        Outcome(_PX3AdjustBrightnessContrast(img, 2, 2, 5, 10, 0.1, 0.1, 0)),
        Outcome(_PX3AdjustBrightnessContrast(img, 2, 2, 3, 5, 0.1, 0.1, 0)),
        Outcome(_PX3AdjustGamma(img, 2, 2, 3, 6, -0.1, 0)),
        Outcome(_PX3AdjustGamma(img, 2, 2, 3, 6, std::nan(""), 0)),
        Outcome(_PX3AdjustGamma(nullptr, 2, 2, 3, 6, 2.2, 0)),
        Outcome(_PX3ModifyImageSaturation(img, 2, 2, 2, 6, 0.5)),
        Outcome(_PX3ModifyImageSaturation(nullptr, 2, 2, 3, 6, 0.5)),
        Outcome(_PX3AutoBrightnessRGB(img, 2, 2, -5, 0, 255, 1)),
        Outcome(_PX3ApplyRedEyeFilter(nullptr, 2, 2, &r, 10, 80)),
        Outcome(_PX3ApplyRedEyeFilter(img, 2, 2, nullptr, 10, 80)),
        Outcome(_PX3ApplyRedEyeFilter(img, 0, 2, &r, 10, 80)),
        Outcome(_PX3ApplyRedEyeFilter(img, 2, 0, &r, 10, 80)),
        Outcome(_PX3EmbossRGB(nullptr, 3, 3, 3, 0, 1, 1, nullptr, 0, img, 9)),
        Outcome(_PX3EmbossRGB(img, 3, 3, 3, 0, 1, 1, nullptr, 0, nullptr, 9)),
        Outcome(_PX3EmbossRGB(img, 3, 3, 3, 0, 1, 0, nullptr, 0, img, 9)),
        Outcome(_PX3EmbossRGB(img, 0, 3, 3, 0, 1, 1, nullptr, 0, img, 9)),
        Outcome(_PX3EmbossRGB(img, 3, 3, 3, 0, 1, 1, nullptr, 0, img, 8)),
        Outcome(_PX3EmbossRGBEx(img, 3, 3, 3, 0, 1, 1, img, 9, img, 9, img, 2, 0)),
        Outcome(_PX3ApplyLUTAndCrossoverMatrixToRGB(nullptr, 2, 2, 6, nullptr, m)),
        Outcome(_PX3ApplyLUTAndCrossoverMatrixToRGB(img, 2, 2, 6, nullptr, nullptr)),
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_FALSE(bad[i].result) << i;
        EXPECT_EQ(bad[i].error, 5) << i;
    }
    // The largest value is 47 * 5 = 235, so the pattern fits in a byte and compares directly.
    for (int i = 0; i < 48; ++i) EXPECT_EQ(img[i], i * 5);
}

TEST(ToneAdjust, CancelStopsAfterWholeRows) {
    auto img = RandomImage<BYTE>(5, 4, 3, 90);
    const auto before = img;
    ProgressProbe probe(2);
    EXPECT_FALSE(_PX3ModifyImageSaturation(img.data.data(), 5, 4, 3, img.stride, 0.2));
    EXPECT_EQ(_PX3GetLastError(), 14);
    // Cancelling does not undo finished work: row 1 has already changed, while rows 2 and 3 must
    // still be the original. Row(4) serves only as the end of the range.
    EXPECT_NE(std::vector<BYTE>(img.Row(1), img.Row(2)), std::vector<BYTE>(before.Row(1), before.Row(2)));
    EXPECT_EQ(std::vector<BYTE>(img.Row(2), img.Row(4)), std::vector<BYTE>(before.Row(2), before.Row(4)));
}
