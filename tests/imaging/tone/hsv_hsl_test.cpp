// HSV and HSL: the values the models fix, a plain-loop model on random
// images, the round trip's loss, odd caller values, and Python's colorsys.
#include "imaging/call_outcome.h"
#include "imaging/tone/hsv_hsl.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- plain-loop models of the formulas ----

void ModelRgbToHsv(double r, double g, double b, double out[3]) {
    double M = std::max(r, std::max(g, b)), m = std::min(r, std::min(g, b)), d = M - m;
    out[2] = M;
    // Black must be caught before the division by M. It alone gets hue -1; the other greys get hue
    // 0 below.
    if (M == 0) {
        out[0] = -1, out[1] = 0;
        return;
    }
    out[1] = d / M;
    if (out[1] == 0) {
        out[0] = 0;
        return;
    }
    // M != g picks the blue form, so ties go to red, then green. For 0, 5, 15: d = 15, (0 - 5) /
    // 15 + 4 = 3.667, times 60 is 220.
    double h = M == r ? (g - b) / d : M != g ? (r - g) / d + 4 : (b - r) / d + 2;
    h = 60 * h;
    out[0] = h < 0 ? h + 360 : h;
}

void ModelRgbToHsl(double r, double g, double b, double out[3]) {
    double M = std::max(r, std::max(g, b)), m = std::min(r, std::min(g, b)), d = M - m;
    out[2] = (M + m) * 0.5;
    if (M == m) {
        out[0] = -1, out[1] = 0;
        return;
    }
    // The threshold and the 2 belong to a 0-1 scale, but the input is 0-255, so the second divisor
    // is usually negative. For 255, 0, 0 S is 255 / -253, about -1.008, and ModelHslToRgb needs
    // that sign to get back. With max 2 and min 0 the divisor is 0; the random-image test treats
    // that pixel apart.
    out[1] = out[2] <= 0.5 ? d / (M + m) : d / (2 - M - m);
    double h = M == r ? (g - b) / d : M == g ? (b - r) / d + 2 : (r - g) / d + 4;
    h = 60 * h;
    out[0] = h < 0 ? h + 360 : h;
}

BYTE Clamp(double v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); }

void ModelHslToRgb(double H, double S, double L, BYTE out[3]) {
    if (H < 0) {
        out[0] = out[1] = out[2] = Clamp(L);
        return;
    }
    // With S from ModelRgbToHsl, m2 comes out as the maximum again and m1 as the minimum: red's S
    // of 255 / -253 and L of 127.5 give 255 and 0.
    double m2 = L <= 0.5 ? L * (1 + S) : L + S - L * S;
    // Besides giving black, this return keeps the division by m2 below from meeting 0.
    if (m2 <= 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    double m1 = 2 * L - m2, h = (H / 360) * 6;
    int i = static_cast<int>(h);
    double f = h - i, r = (m2 - m1) / m2, v = m2;
    // a climbs from the minimum and b falls from the maximum as f goes from 0 to 1. For 0, 5, 15
    // the hue 220 has f about 0.667; b comes to just under 5 and Clamp cuts it to 4.
    double a = m1 + (v * r) * f, b = v - (v * r) * f;
    double c[3];
    switch (i) {
    case 1: c[0] = b, c[1] = v, c[2] = m1; break;
    case 2: c[0] = m1, c[1] = v, c[2] = a; break;
    case 3: c[0] = m1, c[1] = b, c[2] = v; break;
    case 4: c[0] = a, c[1] = m1, c[2] = v; break;
    case 5: c[0] = v, c[1] = m1, c[2] = b; break;
    default: c[0] = v, c[1] = a, c[2] = m1; break;
    }
    for (int k = 0; k < 3; ++k) out[k] = Clamp(c[k]);
}

// H is a reference because the quotient by 60 is left in it, as the tested function leaves it in
// the caller's array. With S = 0 the return comes first and H is untouched.
void ModelHsvToRgb(double &H, double S, double V, BYTE out[3]) {
    if (S == 0) {
        // Goes through an integer and keeps the low byte, with no clamp: 300 becomes 44.
        out[0] = out[1] = out[2] = static_cast<BYTE>(static_cast<long long>(V));
        return;
    }
    H = H / 60;
    int i = static_cast<int>(H);
    double f = H - i, p = V * (1 - S), q = V * (1 - S * f), t = V * (1 - S * (1 - f));
    // These start values serve sector 5 and any value outside 0-4, so a hue of 360 (sector 6, f =
    // 0) gives V, p, q, with q = V.
    double c[3] = {V, p, q};
    if (i == 0) c[0] = V, c[1] = t, c[2] = p;
    if (i == 1) c[0] = q, c[1] = V, c[2] = p;
    if (i == 2) c[0] = p, c[1] = V, c[2] = t;
    if (i == 3) c[0] = p, c[1] = q, c[2] = V;
    if (i == 4) c[0] = t, c[1] = p, c[2] = V;
    for (int k = 0; k < 3; ++k) out[k] = Clamp(static_cast<double>(static_cast<long long>(c[k])));
}

std::vector<double> ToHsv(const std::vector<BYTE> &rgb, UINT w, UINT h, int stride) {
    std::vector<double> out(static_cast<size_t>(w) * h * 3, 7.0);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can't be used in a function that
    // returns a value. The stride applies to the bytes only; the doubles are packed.
    EXPECT_TRUE(_PX3RGBToHSV(rgb.data(), w, h, stride, out.data()));
    return out;
}

}  // namespace

TEST(ToneHsvHsl, ValuesTheModelsFix) {
    struct Case {
        BYTE rgb[3];
        double hsv[3], hsl[3];  // H, S, V and H, S, L
    } cases[] = {
        {{0, 0, 0}, {-1, 0, 0}, {-1, 0, 0}},
        {{128, 128, 128}, {0, 0, 128}, {-1, 0, 128}},
        {{255, 0, 0}, {0, 1, 255}, {0, 255.0 / (2 - 255.0), 127.5}},
        {{1, 0, 0}, {0, 1, 1}, {0, 1, 0.5}},
        {{0, 5, 15}, {220, 1, 15}, {220, 15.0 / (2 - 15.0), 7.5}},
    };
    for (const auto &c : cases) {
        double hsv[3], hsl[3];
        ASSERT_TRUE(_PX3RGBToHSV(c.rgb, 1, 1, 3, hsv));
        ASSERT_TRUE(_PX3RGBToHSL(c.rgb, 1, 1, 3, hsl));
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(hsv[k], c.hsv[k]) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
            EXPECT_DOUBLE_EQ(hsl[k], c.hsl[k]) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
        }
    }
    // Back again: red exactly, 0, 5, 15 one lower in its middle component.
    const double red[3] = {0, 255.0 / (2 - 255.0), 127.5}, blue[3] = {220, 15.0 / (2 - 15.0), 7.5};
    BYTE out[3];
    ASSERT_TRUE(_PX3HSLToRGB(red, 1, 1, 3, out));
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), (std::vector<BYTE>{255, 0, 0}));
    ASSERT_TRUE(_PX3HSLToRGB(blue, 1, 1, 3, out));
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), (std::vector<BYTE>{0, 4, 15}));
}

TEST(ToneHsvHsl, ReverseConversionsOfOddInput) {
    struct Case {
        double in[3];
        BYTE rgb[3];
        double hueAfter;  // HSV: what the hue entry holds afterwards
    } hsv[] = {
        {{120, 1, 255}, {0, 255, 0}, 2},
        {{360, 1, 255}, {255, 0, 255}, 6},  // sector 6 takes the last sector's form
        {{77, 0, 300}, {44, 44, 44}, 77},   // S = 0: the low byte of trunc(V), hue untouched
        {{0, 2, 100}, {100, 0, 0}, 0},      // p and t negative: clamped
        {{std::numeric_limits<double>::quiet_NaN(), 1, 255}, {255, 0, 0}, -2},
        {{1e300, 0.5, 1e300}, {255, 255, 0}, 1e300 / 60},
    };
    for (const auto &c : hsv) {
        // A copy, because the call writes the hue divided by 60 back into its input.
        double px[3] = {c.in[0], c.in[1], c.in[2]};
        BYTE out[3];
        ASSERT_TRUE(_PX3HSVToRGB(px, 1, 1, 3, out));
        EXPECT_EQ(std::vector<BYTE>(out, out + 3), std::vector<BYTE>(c.rgb, c.rgb + 3)) << c.in[0];
        // -2 marks the NaN hue, which would compare unequal even to itself.
        if (c.hueAfter != -2) {
            EXPECT_DOUBLE_EQ(px[0], c.hueAfter) << c.in[0];
        }
    }
    struct HslCase {
        double in[3];  // H, S, L
        BYTE rgb[3];
    } hsl[] = {
        {{-1, 0, 300}, {255, 255, 255}},
        {{-1, 0, -4}, {0, 0, 0}},
        {{30, -3, 0.25}, {0, 0, 0}},  // m2 <= 0
        {{std::numeric_limits<double>::quiet_NaN(), 1, 100}, {1, 0, 199}},  // the last sector, NaN parts 0
        {{100, std::numeric_limits<double>::infinity(), 100}, {0, 0, 0}},
    };
    for (const auto &c : hsl) {
        const double before[3] = {c.in[0], c.in[1], c.in[2]};
        BYTE out[3] = {9, 9, 9};
        ASSERT_TRUE(_PX3HSLToRGB(c.in, 1, 1, 3, out));
        EXPECT_EQ(std::vector<BYTE>(out, out + 3), std::vector<BYTE>(c.rgb, c.rgb + 3)) << c.in[0];
        // Compared as bytes so that an unchanged NaN counts as equal; unlike the HSV form, this
        // one must leave its input alone.
        EXPECT_EQ(std::memcmp(before, c.in, sizeof before), 0);
    }
    // max 2, min 0: the zero denominator gives S = 0, and the way back a grey.
    const BYTE two[3] = {2, 0, 1};
    double out[3];
    ASSERT_TRUE(_PX3RGBToHSL(two, 1, 1, 3, out));
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 1.0);
    BYTE back[3];
    // With S = 0 and L = 1, m2 and m1 are both 1, so each component is 1 whatever the hue.
    ASSERT_TRUE(_PX3HSLToRGB(out, 1, 1, 3, back));
    EXPECT_EQ(std::vector<BYTE>(back, back + 3), (std::vector<BYTE>{1, 1, 1}));
}

TEST(ToneHsvHsl, RandomImagesMatchTheModelAndRoundTrip) {
    const UINT w = 19, h = 7;
    const int stride = 3 * w + 5;
    auto rgb = pxtest::PseudoRandomBytes(static_cast<size_t>(stride) * h, 31);
    // Every level in a corner, some greys and dark pixels among the rest.
    for (UINT i = 0; i < 40; ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = static_cast<BYTE>(i % 4 * 85);
    for (UINT i = 40; i < 60; ++i) rgb[i * 3] = static_cast<BYTE>(i % 3), rgb[i * 3 + 1] = 0;
    std::vector<double> hsv = ToHsv(rgb, w, h, stride), hsl(hsv.size());
    ASSERT_TRUE(_PX3RGBToHSL(rgb.data(), w, h, stride, hsl.data()));
    std::vector<BYTE> hsvBack(rgb.size(), 0xAA), hslBack(rgb.size(), 0xAA);
    // The conversion back changes the hues, and the loop still needs the original ones for the
    // model.
    std::vector<double> hsvAfter = hsv;
    ASSERT_TRUE(_PX3HSVToRGB(hsvAfter.data(), w, h, stride, hsvBack.data()));
    ASSERT_TRUE(_PX3HSLToRGB(hsl.data(), w, h, stride, hslBack.data()));
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            const BYTE *p = &rgb[y * stride + 3 * x];
            const size_t o = (static_cast<size_t>(y) * w + x) * 3;
            double mv[3], ml[3];
            ModelRgbToHsv(p[0], p[1], p[2], mv);
            ModelRgbToHsl(p[0], p[1], p[2], ml);
            // Two different levels can add up to 2 only as 2 and 0, the single case where the HSL
            // divisor vanishes; the library and the plain formula part there.
            const bool zeroDenominator = std::max({p[0], p[1], p[2]}) == 2 && std::min({p[0], p[1], p[2]}) == 0;
            for (int k = 0; k < 3; ++k) {
                // Equality is exact, so the models have to keep their order of operations; a
                // rearranged formula could differ in the last bit.
                EXPECT_EQ(hsv[o + k], mv[k]) << x << "," << y;
                if (!zeroDenominator) {
                    EXPECT_EQ(hsl[o + k], ml[k]) << x << "," << y;
                }
            }
            double hue = hsv[o];
            BYTE mb[3], lb[3];
            // Replaces hue by its sixtieth unless S is 0; the comparison with hsvAfter below
            // depends on this call coming first.
            ModelHsvToRgb(hue, hsv[o + 1], hsv[o + 2], mb);
            ModelHslToRgb(hsl[o], hsl[o + 1], hsl[o + 2], lb);
            EXPECT_EQ(hsvAfter[o], hue);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(hsvBack[y * stride + 3 * x + k], mb[k]);
                EXPECT_EQ(hslBack[y * stride + 3 * x + k], lb[k]);
                // HSL and back loses at most one level to the truncation.
                const int diff = p[k] - hslBack[y * stride + 3 * x + k];
                if (!zeroDenominator) {
                    EXPECT_TRUE(diff == 0 || diff == 1) << x << "," << y << " " << diff;
                }
            }
        }
    // Padding after each row stays.
    for (UINT y = 0; y < h; ++y)
        for (int i = 3 * w; i < stride; ++i) EXPECT_EQ(hslBack[y * stride + i], 0xAA);
}

TEST(ToneHsvHsl, PerPixelFunctionsTakeLightnessBeforeSaturation) {
    double H, L, S;
    // The results arrive as H, L, S, whereas a pixel in the arrays is stored H, S, L; swapping
    // them would compile, since all are doubles.
    RgbToHslPixel(0, 5, 15, H, L, S);
    EXPECT_EQ(H, 220);
    EXPECT_EQ(L, 7.5);
    EXPECT_EQ(S, 15.0 / (2 - 15.0));
    BYTE rgb[3];
    HslToRgbPixel(H, L, S, rgb);
    EXPECT_EQ(std::vector<BYTE>(rgb, rgb + 3), (std::vector<BYTE>{0, 4, 15}));
}

TEST(ToneHsvHsl, ErrorsWriteNothing) {
    BYTE rgb[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    double arr[12] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    const CallOutcome bad[] = {
        Outcome(_PX3RGBToHSV(nullptr, 2, 2, 6, arr)),   Outcome(_PX3RGBToHSV(rgb, 2, 2, 6, nullptr)),
        Outcome(_PX3RGBToHSV(rgb, 2, 2, 5, arr)),       Outcome(_PX3HSVToRGB(nullptr, 2, 2, 6, rgb)),
        Outcome(_PX3HSVToRGB(arr, 2, 2, 6, nullptr)),   Outcome(_PX3HSVToRGB(arr, 2, 2, -5, rgb)),
        Outcome(_PX3RGBToHSL(nullptr, 2, 2, 6, arr)),   Outcome(_PX3RGBToHSL(rgb, 2, 2, 6, nullptr)),
        Outcome(_PX3HSLToRGB(nullptr, 2, 2, 6, rgb)),   Outcome(_PX3HSLToRGB(arr, 2, 2, 6, nullptr)),
        Outcome(_PX3HSLToRGB(arr, 2, 2, 4, rgb)),
    };
    for (size_t i = 0; i < std::size(bad); ++i) {
        EXPECT_FALSE(bad[i].result) << i;
        EXPECT_EQ(bad[i].error, 5) << i;
    }
    EXPECT_EQ(rgb[0], 1);
    EXPECT_EQ(arr[0], 5);
}

TEST(ToneCrossCheck, HsvAndHslHueAgainstColorsys) {
    if (!pxtest::PythonHas({"colorsys"})) GTEST_SKIP() << "python3 missing";
    const UINT w = 64, h = 4;
    auto rgb = pxtest::PseudoRandomBytes(w * h * 3, 32);
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("rgb.raw"), rgb);
    // colorsys works on 0-1, so hue, value and lightness are scaled back here. The HLS saturation
    // is dropped because the library computes its own from 0-255 levels and gets different
    // numbers. repr prints enough digits to restore each double.
    const char script[] = R"(
import sys, colorsys
d = sys.argv[1]
b = open(d + '/rgb.raw', 'rb').read()
for i in range(0, len(b), 3):
    r, g, bl = b[i] / 255, b[i + 1] / 255, b[i + 2] / 255
    h, s, v = colorsys.rgb_to_hsv(r, g, bl)
    hh, l, _ = colorsys.rgb_to_hls(r, g, bl)
    print(repr(h * 360), repr(s), repr(v * 255), repr(hh * 360), repr(l * 255))
)";
    std::string out;
    ASSERT_EQ(pxtest::RunPython(script, {dir.Path()}, &out), 0);
    std::vector<double> hsv = ToHsv(rgb, w, h, 3 * w), hsl(hsv.size());
    ASSERT_TRUE(_PX3RGBToHSL(rgb.data(), w, h, 3 * w, hsl.data()));
    std::istringstream lines(out);
    for (UINT i = 0; i < w * h; ++i) {
        double H, S, V, HH, L;
        ASSERT_TRUE(static_cast<bool>(lines >> H >> S >> V >> HH >> L));
        // The gap is measured round the circle, so 0 and nearly 360 count as close. Black would
        // not pass: its hue is -1 here and 0 in colorsys, so the random pixels must not contain
        // it.
        const double gap = std::fabs(hsv[3 * i] - H);
        EXPECT_LT(std::min(gap, 360 - gap), 1e-9) << i;
        EXPECT_NEAR(hsv[3 * i + 1], S, 1e-12) << i;
        EXPECT_NEAR(hsv[3 * i + 2], V, 1e-9) << i;
        // Greys have hue -1 in HSL, where colorsys gives 0, so their hue is not compared.
        if (hsl[3 * i] >= 0) {
            const double gapL = std::fabs(hsl[3 * i] - HH);
            EXPECT_LT(std::min(gapL, 360 - gapL), 1e-9) << i;
        }
        EXPECT_NEAR(hsl[3 * i + 2], L, 1e-9) << i;
    }
}
