// Dilation and erosion, despeckling, the normalized difference, arrays of
// doubles and deinterlacing against plain-loop models of their rules, with
// OpenCV, scipy and numpy as independent peers where they exist.
#include "../call_outcome.h"
#include "../progress_probe.h"
#include "filter_fixture.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

using pxtest::Plane;

namespace {

std::vector<BYTE> ModelMorphology(Plane<BYTE> &src, const std::vector<int> &e, int size, bool dilate) {
    std::vector<BYTE> out;
    const int half = size / 2;
    for (int64_t y = 0; y < src.height; ++y)
        for (int64_t x = 0; x < src.width; ++x) {
            int64_t best = dilate ? 0 : 255;
            for (int i = 0; i < size; ++i)
                for (int j = 0; j < size; ++j) {
                    const int64_t p = src.Clamped(x - half + j, y - half + i, 0);
                    const int64_t v = dilate ? p + e[size_t(i * size + j)] : p - e[size_t(i * size + j)];
                    best = dilate ? std::max(best, v) : std::min(best, v);
                }
            out.push_back(BYTE(std::clamp<int64_t>(best, 0, 255)));
        }
    return out;
}

std::vector<BYTE> Rows(Plane<BYTE> &p) {
    std::vector<BYTE> out;
    for (int64_t y = 0; y < p.height; ++y)
        for (int64_t x = 0; x < p.width * p.channels; ++x) out.push_back(p.Base()[ptrdiff_t(y) * p.stride + x]);
    return out;
}

TEST(Morphology, MatchesModelForElementsOfEverySign) {
    struct Case {
        int64_t w, h;
        int size;
        bool bottomUp;
    };
    const Case cases[] = {{9, 7, 1, false}, {6, 11, 3, true}, {1, 1, 5, false}, {13, 4, 7, true}, {3, 2, 9, false}};
    uint32_t seed = 1;
    for (const Case &c : cases)
        for (int range : {0, 40, 300, INT_MAX}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " size " << c.size << " range " << range);
            Plane<BYTE> src(c.w, c.h, 1, seed++, c.bottomUp), dst(c.w, c.h, 1, seed++, !c.bottomUp);
            auto raw = pxtest::PseudoRandomBytes(size_t(c.size * c.size) * 4, seed++);
            std::vector<int> e;
            for (size_t i = 0; i < raw.size(); i += 4) {
                const int64_t v = int64_t(raw[i] | raw[i + 1] << 8 | raw[i + 2] << 16 | uint32_t(raw[i + 3]) << 24);
                e.push_back(range == INT_MAX ? int(int32_t(uint32_t(v))) : range ? int(v % (2 * range + 1)) - range : 0);
            }
            if (range == INT_MAX) e[0] = INT_MAX, e.back() = INT_MIN;  // sums beyond 32 bits
            for (bool dilate : {true, false}) {
                Plane<BYTE> d = dst;
                const BOOL ok = dilate ? _PX3MorphoDilationGray(src.Base(), INT32(c.w), INT32(c.h), src.stride,
                                                                e.data(), c.size, d.Base(), d.stride)
                                       : _PX3MorphoErosionGray(src.Base(), INT32(c.w), INT32(c.h), src.stride,
                                                               e.data(), c.size, d.Base(), d.stride);
                ASSERT_TRUE(ok) << _PX3GetLastError();
                EXPECT_EQ(Rows(d), ModelMorphology(src, e, c.size, dilate)) << dilate;
                // The padding after each row stays.
                for (int64_t y = 0; y < c.h; ++y)
                    for (int pad = 0; pad < 2; ++pad) {
                        const int64_t x = c.w + pad;
                        EXPECT_EQ(d.Base()[ptrdiff_t(y) * d.stride + x], dst.Base()[ptrdiff_t(y) * dst.stride + x]);
                    }
            }
        }
}

TEST(Morphology, OneByOneElementsCopyAddAndSubtract) {
    Plane<BYTE> src(5, 4, 1, 3), dst(5, 4, 1, 4);
    for (int v : {0, 10}) {
        ASSERT_TRUE(_PX3MorphoDilationGray(src.Base(), 5, 4, src.stride, &v, 1, dst.Base(), dst.stride));
        for (int64_t y = 0; y < 4; ++y)
            for (int64_t x = 0; x < 5; ++x) EXPECT_EQ(dst.At(x, y, 0), std::min(255, src.At(x, y, 0) + v));
        ASSERT_TRUE(_PX3MorphoErosionGray(src.Base(), 5, 4, src.stride, &v, 1, dst.Base(), dst.stride));
        for (int64_t y = 0; y < 4; ++y)
            for (int64_t x = 0; x < 5; ++x) EXPECT_EQ(dst.At(x, y, 0), std::max(0, src.At(x, y, 0) - v));
    }
}

TEST(Morphology, RefusalsAndProgress) {
    Plane<BYTE> src(4, 4, 1, 1), dst(4, 4, 1, 2);
    const std::vector<BYTE> before = dst.data;
    const int e[9] = {};
    BYTE *s = src.Base(), *d = dst.Base();
    const int ss = src.stride, ds = dst.stride;
    const CallOutcome refused[] = {
        Outcome(_PX3MorphoDilationGray(nullptr, 4, 4, ss, e, 3, d, ds)),
        Outcome(_PX3MorphoDilationGray(s, 4, 4, ss, e, 3, nullptr, ds)),
        Outcome(_PX3MorphoDilationGray(s, 4, 4, ss, nullptr, 3, d, ds)),
        Outcome(_PX3MorphoErosionGray(s, 4, 4, ss, e, 0, d, ds)),
        Outcome(_PX3MorphoErosionGray(s, 4, 4, ss, e, -3, d, ds)),
        Outcome(_PX3MorphoErosionGray(s, 4, 4, ss, e, 2, d, ds)),
        Outcome(_PX3MorphoErosionGray(s, 4, 4, ss, e, 3, s, ss)),
        Outcome(_PX3MorphoErosionGray(s, -4, 4, ss, e, 3, d, ds)),
        Outcome(_PX3MorphoErosionGray(s, 4, 4, 3, e, 3, d, ds)),
    };
    for (const CallOutcome &o : refused) {
        EXPECT_FALSE(o.result);
        EXPECT_EQ(o.error, 5);
    }
    EXPECT_EQ(dst.data, before);
    ProgressProbe probe(2);
    EXPECT_FALSE(_PX3MorphoDilationGray(s, 4, 4, ss, e, 3, d, ds));
    EXPECT_EQ(_PX3GetLastError(), 14);
    const std::vector<std::pair<int, int>> want = {{0, 4}, {1, 4}};
    EXPECT_EQ(probe.calls, want);
}

// Runs numpy code over a packed grey image `img` (uint8, h x w); the script
// leaves its result in `out`.
std::vector<BYTE> NumpyGrey(const std::string &body, Plane<BYTE> &p) {
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("in.raw"), Rows(p));
    const std::string script = "import sys\nimport numpy as np\nimg = np.frombuffer(open(sys.argv[1], 'rb').read(), "
                               "dtype=np.uint8).reshape(" +
                               std::to_string(p.height) + ", " + std::to_string(p.width * p.channels) + ")\n" + body +
                               "\nopen(sys.argv[2], 'wb').write(np.ascontiguousarray(out).astype(np.uint8).tobytes())\n";
    if (pxtest::RunPython(script, {dir.File("in.raw"), dir.File("out.raw")}) != 0) return {};
    return pxtest::ReadFileBytes(dir.File("out.raw"));
}

TEST(Morphology, FlatElementsAgreeWithOpenCV) {
    if (!pxtest::PythonHas({"numpy", "cv2"})) GTEST_SKIP() << "no OpenCV";
    Plane<BYTE> src(41, 29, 1, 8), dst(41, 29, 1, 9);
    for (int size : {3, 5}) {
        const std::vector<int> zeros(size_t(size * size), 0);
        const std::string kernel = "np.ones((" + std::to_string(size) + ", " + std::to_string(size) + "), np.uint8)";
        ASSERT_TRUE(_PX3MorphoDilationGray(src.Base(), 41, 29, src.stride, zeros.data(), size, dst.Base(), dst.stride));
        EXPECT_EQ(NumpyGrey("import cv2\nout = cv2.dilate(np.ascontiguousarray(img), " + kernel + ")", src), Rows(dst));
        ASSERT_TRUE(_PX3MorphoErosionGray(src.Base(), 41, 29, src.stride, zeros.data(), size, dst.Base(), dst.stride));
        EXPECT_EQ(NumpyGrey("import cv2\nout = cv2.erode(np.ascontiguousarray(img), " + kernel + ")", src), Rows(dst));
    }
}

TEST(Morphology, SymmetricElementsAgreeWithScipy) {
    if (!pxtest::PythonHas({"numpy", "scipy"})) GTEST_SKIP() << "no scipy";
    Plane<BYTE> src(23, 17, 1, 10), dst(23, 17, 1, 11);
    const std::vector<int> e = {-30, 5, 12, 5, -30, 5, 40, 0, 40, 5, 12, 0, 90, 0, 12,
                                5, 40, 0, 40, 5, -30, 5, 12, 5, -30};
    const std::string s = "s = np.array([-30, 5, 12, 5, -30, 5, 40, 0, 40, 5, 12, 0, 90, 0, 12, 5, 40, 0, 40, 5, "
                          "-30, 5, 12, 5, -30], np.int32).reshape(5, 5)\nimport scipy.ndimage as nd\n";
    ASSERT_TRUE(_PX3MorphoDilationGray(src.Base(), 23, 17, src.stride, e.data(), 5, dst.Base(), dst.stride));
    EXPECT_EQ(NumpyGrey(s + "out = np.clip(nd.grey_dilation(img.astype(np.int32), structure=s, mode='nearest'), 0, "
                            "255)",
                        src),
              Rows(dst));
    ASSERT_TRUE(_PX3MorphoErosionGray(src.Base(), 23, 17, src.stride, e.data(), 5, dst.Base(), dst.stride));
    EXPECT_EQ(NumpyGrey(s + "out = np.clip(nd.grey_erosion(img.astype(np.int32), structure=s, mode='nearest'), 0, "
                            "255)",
                        src),
              Rows(dst));
}

// ---- despeckling ----

// The hulling rules on one channel, with explicit coordinates: samples
// outside the image read as 0.
std::vector<int> ModelDespeckle(std::vector<int> a, int w, int h) {
    std::vector<int> s(a.size());
    auto at = [&](const std::vector<int> &img, int x, int y) {
        return x < 0 || y < 0 || x >= w || y >= h ? 0 : img[size_t(y * w + x)];
    };
    const int dirs[4][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}};
    for (const auto &d : dirs)
        for (int pass = 0; pass < 4; ++pass) {
            const int sign = pass == 0 || pass == 3 ? 1 : -1;
            const bool raise = pass < 2;
            const int ox = d[0] * sign, oy = d[1] * sign;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int p = at(a, x, y), n = at(a, x + ox, y + oy);
                    s[size_t(y * w + x)] = raise ? (n > p ? p + 1 : p) : (p > n + 1 ? p - 1 : p);
                }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int v = at(s, x, y), b = at(s, x - ox, y - oy), f = at(s, x + ox, y + oy);
                    a[size_t(y * w + x)] = raise ? (v <= b && f > v ? v + 1 : v) : (v > b + 1 && f < v ? v - 1 : v);
                }
        }
    return a;
}

TEST(Despeckle, MatchesModelOnSelectedChannels) {
    struct Case {
        int64_t w, h, ch;
        unsigned mask;
        bool bottomUp;
    };
    const Case cases[] = {{12, 9, 1, 1, false}, {7, 7, 3, 5, true}, {1, 1, 2, 3, false}, {5, 13, 8, 0xC3, false},
                          {2, 3, 4, 0, true}};
    uint32_t seed = 30;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.ch << " mask " << c.mask);
        Plane<BYTE> img(c.w, c.h, c.ch, seed++, c.bottomUp);
        Plane<BYTE> expected = img;
        for (int64_t ch = 0; ch < c.ch; ++ch) {
            if (!(c.mask & (1u << ch))) continue;
            std::vector<int> plane;
            for (int64_t y = 0; y < c.h; ++y)
                for (int64_t x = 0; x < c.w; ++x) plane.push_back(img.At(x, y, ch));
            plane = ModelDespeckle(plane, int(c.w), int(c.h));
            for (int64_t y = 0; y < c.h; ++y)
                for (int64_t x = 0; x < c.w; ++x) expected.At(x, y, ch) = BYTE(plane[size_t(y * c.w + x)]);
        }
        ProgressProbe probe;
        ASSERT_TRUE(_PX3DespeckleImage(img.Base(), UINT32(c.w), UINT32(c.h), UINT32(c.ch), img.stride, c.mask));
        EXPECT_EQ(img.data, expected.data);
        ASSERT_EQ(probe.calls.size(), size_t(c.ch));
        for (int64_t ch = 0; ch < c.ch; ++ch) EXPECT_EQ(probe.calls[size_t(ch)], std::make_pair(int(ch), 3));
    }
}

TEST(Despeckle, SpeckleAndFlatSquares) {
    // A lone 200 on black: 184 left at the centre, 2 on the diagonals, 1
    // elsewhere.
    std::vector<BYTE> img(25, 0);
    img[12] = 200;
    ASSERT_TRUE(_PX3DespeckleImage(img.data(), 5, 5, 1, 5, 1));
    const std::vector<BYTE> speckle = {1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 184, 1, 1,
                                       1, 2, 1, 2, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(img, speckle);
    // A flat 100: the zero surround lowers it, except along the main
    // diagonal's inner pixels; the corners end at 94.
    std::vector<BYTE> flat(25, 100);
    ASSERT_TRUE(_PX3DespeckleImage(flat.data(), 5, 5, 1, 5, 1));
    EXPECT_EQ(flat[6], 100);
    EXPECT_EQ(flat[12], 100);
    EXPECT_EQ(flat[18], 100);
    EXPECT_EQ(flat[0], 94);
    EXPECT_EQ(flat[4], 94);
    EXPECT_EQ(flat[20], 94);
    EXPECT_EQ(flat[24], 94);
    for (size_t i = 0; i < 25; ++i)
        if (i != 6 && i != 12 && i != 18) {
            EXPECT_LT(flat[i], 100) << i;
        }

    std::vector<BYTE> one(4, 7);
    EXPECT_FALSE(_PX3DespeckleImage(nullptr, 2, 2, 1, 2, 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3DespeckleImage(one.data(), 2, 2, 1, 1, 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3DespeckleImage(one.data(), 1, 1, 9, 9, 1));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// ---- normalized difference, arrays of doubles ----

TEST(NormalizedDifference, MapsTheRatioOntoBytes) {
    struct Case {
        BYTE a, b;
        double low, high, minimumSum;
        BYTE out;
    };
    const Case cases[] = {
        {200, 100, -1, 1, 0, 170},  // trunc((1/3 + 1) x 127.5)
        {0, 0, -1, 1, 0, 127},      // sum 0: r = b - a = 0
        {100, 200, -1, 1, 0, 85},   // r = -1/3
        {255, 0, 1, -1, 0, 255},    // low and high exchanged
        {10, 20, -1, 1, 50, 122},   // sum below minimumSum: r = b - a = 10; 11 x 127.5 = 1402, low 8 bits
        {50, 50, -5, 1, 0, 127},    // low below -1 counts as -1
        {30, 10, 0, 2, 0, 127},     // top = min(high, 1); r = 0.5
        {9, 3, 0.5, 0.5000001, 0, 0},
    };
    for (const Case &c : cases) {
        BYTE out = 0x5A;
        ASSERT_TRUE(_PX3FindNormalizedDifference(&c.a, &c.b, &out, 1, 1, c.low, c.high, c.minimumSum));
        EXPECT_EQ(out, c.out) << int(c.a) << " " << int(c.b) << " " << c.low << " " << c.high;
    }
    BYTE a = 1, b = 2, out = 3;
    EXPECT_FALSE(_PX3FindNormalizedDifference(&a, &b, &out, 1, 1, 0.5, 0.5, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3FindNormalizedDifference(&a, nullptr, &out, 1, 1, -1, 1, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(out, 3);
}

TEST(NormalizedDifference, AgreesWithNumpyOnRandomImages) {
    if (!pxtest::PythonHas({"numpy"})) GTEST_SKIP() << "no numpy";
    const uint32_t w = 37, h = 11;
    auto a = pxtest::PseudoRandomBytes(w * h, 3), b = pxtest::PseudoRandomBytes(w * h, 4);
    a[0] = b[0] = 0;
    std::vector<BYTE> out(w * h);
    ProgressProbe probe;
    ASSERT_TRUE(_PX3FindNormalizedDifference(a.data(), b.data(), out.data(), w, h, -0.6, 0.8, 40));
    EXPECT_EQ(probe.calls.size(), size_t(h));
    std::vector<uint8_t> both(a);
    both.insert(both.end(), b.begin(), b.end());
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("in.raw"), both);
    const std::string script =
        "import sys\nimport numpy as np\nraw = np.frombuffer(open(sys.argv[1], 'rb').read(), np.uint8)\n"
        "a = raw[:" + std::to_string(w * h) + "].astype(np.int64); b = raw[" + std::to_string(w * h) +
        ":].astype(np.int64)\n"
        "s = a + b\nok = (s >= 40) & (s != 0)\n"
        "r = np.where(ok, (a - b) / np.where(s == 0, 1, s), (a - b) / -1.0)\n"
        "v = np.trunc((r - -0.6) * 255 * (1 / (0.8 - -0.6))).astype(np.int64)\n"
        "open(sys.argv[2], 'wb').write((v & 255).astype(np.uint8).tobytes())\n";
    ASSERT_EQ(pxtest::RunPython(script, {dir.File("in.raw"), dir.File("out.raw")}), 0);
    EXPECT_EQ(pxtest::ReadFileBytes(dir.File("out.raw")), out);
}

TEST(DoubleArrays, OffsetScaleAndClampPerChannel) {
    const uint32_t w = 5, h = 3, ch = 3;
    const int stride = -int(w * ch + 2);  // bottom-up, padded
    std::vector<double> block(size_t(-stride) * h);
    auto raw = pxtest::PseudoRandomBytes(block.size(), 6);
    for (size_t i = 0; i < block.size(); ++i) block[i] = raw[i] / 3.0 - 40;
    const std::vector<double> before = block;
    const double offset[3] = {1.5, -20, 0}, scale[3] = {2, 0.25, -1}, lo[3] = {-10, -5, -30}, hi[3] = {100, 5, 40};
    double *base = block.data() + size_t(-stride) * (h - 1);
    ProgressProbe probe;
    ASSERT_TRUE(_PX3DoubleArrayOffset(base, w, h, ch, stride, offset, scale, lo, hi));
    const std::vector<std::pair<int, int>> want = {{0, 3}, {1, 3}, {2, 3}};
    EXPECT_EQ(probe.calls, want);
    for (uint32_t y = 0; y < h; ++y) {
        const size_t start = size_t(ptrdiff_t(base - block.data()) + ptrdiff_t(y) * stride);
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < ch; ++c) {
                const size_t i = start + x * ch + c;
                double v = (before[i] + offset[c]) * scale[c];
                v = v <= lo[c] ? lo[c] : v;
                v = v >= hi[c] ? hi[c] : v;
                EXPECT_EQ(block[i], v);
            }
        EXPECT_EQ(block[start + w * ch], before[start + w * ch]);  // the padding stays
        EXPECT_EQ(block[start + w * ch + 1], before[start + w * ch + 1]);
    }
    EXPECT_FALSE(_PX3DoubleArrayOffset(base, w, h, ch, stride, offset, nullptr, lo, hi));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3DoubleArrayOffset(base, w, h, ch, 14, offset, scale, lo, hi));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// ---- deinterlacing ----

// Four rows of 3 pixels of 2 bytes, stride 8: row r holds bytes 10 r + i,
// padding 0xEE.
std::vector<BYTE> Interlaced(uint32_t rows = 4) {
    std::vector<BYTE> img(8 * rows, 0xEE);
    for (uint32_t r = 0; r < rows; ++r)
        for (int i = 0; i < 6; ++i) img[r * 8 + uint32_t(i)] = BYTE(40 * r + uint32_t(i) * 7);
    return img;
}
std::vector<BYTE> RowOf(const std::vector<BYTE> &img, uint32_t r) {
    return std::vector<BYTE>(img.begin() + r * 8, img.begin() + r * 8 + 6);
}
std::vector<BYTE> Mean(const std::vector<BYTE> &a, const std::vector<BYTE> &b) {
    std::vector<BYTE> m;
    for (size_t i = 0; i < a.size(); ++i) m.push_back(BYTE((a[i] + b[i]) >> 1));
    return m;
}

TEST(Deinterlace, ModesReplaceTheOtherField) {
    const auto src = Interlaced(8);
    auto run = [&](UINT flags) {
        auto img = src;
        EXPECT_TRUE(_PX3Deinterlace(img.data(), 3, 8, 2, 8, flags));
        for (uint32_t r = 0; r < 8; ++r) EXPECT_EQ(img[r * 8 + 6], 0xEE);  // padding untouched
        return img;
    };
    // Mode 0: R1, R1, R3, R3 ... and with flag 4 R0, R0, R2, R2 ...
    auto m0 = run(0), m0e = run(4);
    for (uint32_t r = 0; r < 8; ++r) {
        EXPECT_EQ(RowOf(m0, r), RowOf(src, r | 1));
        EXPECT_EQ(RowOf(m0e, r), RowOf(src, r & ~1u));
    }
    // Mode 1: rows 2k (k = 1 .. height / 2 - 2) become the mean of their
    // neighbours; rows 0 and height - 2 stay. With flag 4 rows 2k + 1.
    auto m1 = run(1), m1e = run(5);
    for (uint32_t r = 0; r < 8; ++r) {
        const bool odd = r % 2;
        EXPECT_EQ(RowOf(m1, r), !odd && r >= 2 && r <= 4 ? Mean(RowOf(src, r - 1), RowOf(src, r + 1)) : RowOf(src, r));
        EXPECT_EQ(RowOf(m1e, r), odd && r >= 3 && r <= 5 ? Mean(RowOf(src, r - 1), RowOf(src, r + 1)) : RowOf(src, r));
    }
    // Mode 3: both rows of a pair become their mean.
    auto m3 = run(3);
    for (uint32_t r = 0; r < 8; ++r) EXPECT_EQ(RowOf(m3, r), Mean(RowOf(src, r & ~1u), RowOf(src, r | 1)));
    // Height 2 in mode 1 changes nothing.
    auto two = Interlaced(2), copy = two;
    ASSERT_TRUE(_PX3Deinterlace(two.data(), 3, 2, 2, 8, 1));
    EXPECT_EQ(two, copy);
}

TEST(Deinterlace, Refusals) {
    auto img = Interlaced();
    const auto before = img;
    const CallOutcome cases[] = {
        Outcome(_PX3Deinterlace(nullptr, 3, 4, 2, 8, 0)),
        Outcome(_PX3Deinterlace(img.data(), 3, 3, 2, 8, 0)),
        Outcome(_PX3Deinterlace(img.data(), 3, 4, 2, 5, 0)),
        Outcome(_PXDeinterlaceCollapse(nullptr, 3, 4, 2, 8, img.data(), 0)),
        Outcome(_PXDeinterlaceCollapse(img.data(), 3, 4, 2, 8, nullptr, 0)),
        Outcome(_PXDeinterlaceCollapse(img.data(), 3, 5, 2, 8, img.data(), 0)),
    };
    for (const CallOutcome &c : cases) {
        EXPECT_FALSE(c.result);
        EXPECT_EQ(c.error, 5);
    }
    EXPECT_EQ(img, before);
}

TEST(Deinterlace, CollapseKeepsOneFieldPacked) {
    const auto src = Interlaced();
    for (UINT flags : {0u, 4u}) {
        std::vector<BYTE> out(12, 0x11);
        ASSERT_TRUE(_PXDeinterlaceCollapse(src.data(), 3, 4, 2, 8, out.data(), flags));
        auto want = RowOf(src, flags ? 1 : 0);
        const auto second = RowOf(src, flags ? 3 : 2);
        want.insert(want.end(), second.begin(), second.end());
        EXPECT_EQ(out, want) << flags;
    }
}


TEST(Deinterlace, ResamplingComposesOurResizersAndOverlay) {
    const uint32_t w = 7, h = 10, bpp = 3;
    const int stride = int(w * bpp + 4);
    for (UINT method : {0u, 4u, 8u, 12u, 16u, 28u}) {
        SCOPED_TRACE(method);
        auto img = pxtest::PseudoRandomBytes(size_t(stride) * h, 40 + method);
        const size_t row = w * bpp;
        std::vector<BYTE> even(row * h / 2), odd(row * h / 2), evenFull(row * h), oddFull(row * h);
        for (uint32_t k = 0; k < h / 2; ++k) {
            std::copy_n(img.begin() + long(2 * k * uint32_t(stride)), row, even.begin() + long(k * row));
            std::copy_n(img.begin() + long((2 * k + 1) * uint32_t(stride)), row, odd.begin() + long(k * row));
        }
        for (auto [field, full] : {std::pair{&even, &evenFull}, std::pair{&odd, &oddFull}}) {
            const UINT32 r = UINT32(row);
            if (method == 4)
                ASSERT_TRUE(_PX3ResizeImageBicubic(field->data(), w, h / 2, r, full->data(), w, h, r, bpp));
            else if (method == 8 || method == 12)
                ASSERT_TRUE(_PX3ResizeFilterImage(field->data(), w, h / 2, INT32(r), full->data(), w, h, INT32(r), bpp,
                                                  method == 8 ? 12 : 8));
            else
                ASSERT_TRUE(_PX3ResizeImage(field->data(), w, h / 2, r, full->data(), w, h, r, bpp));
        }
        ASSERT_TRUE(_PX3OverlayImage(oddFull.data(), w, h, bpp, UINT32(row), evenFull.data(), w, h, UINT32(row), 0, 0,
                                     0.5, 0));
        auto expected = img;
        for (uint32_t y = 0; y < h; ++y)
            std::copy_n(oddFull.begin() + long(y * row), row, expected.begin() + long(y * uint32_t(stride)));
        ASSERT_TRUE(_PX3Deinterlace(img.data(), w, h, bpp, stride, 2 | method));
        EXPECT_EQ(img, expected);
    }
}

TEST(Deinterlace, ResamplingEndsWithTheFailingStepsError) {
    // Lanczos3 reaches 3 pixels: a 2-pixel-wide image is below it.
    auto img = Interlaced();
    const auto before = img;
    EXPECT_FALSE(_PX3Deinterlace(img.data(), 2, 4, 2, 8, 2 | 12));
    EXPECT_EQ(_PX3GetLastError(), 68);
    EXPECT_EQ(img, before);
    // The steps report their own progress; a cancel in the first one is 14.
    {
        ProgressProbe probe(1);
        EXPECT_FALSE(_PX3Deinterlace(img.data(), 3, 4, 2, 8, 2));
        EXPECT_EQ(_PX3GetLastError(), 14);
    }
    EXPECT_EQ(img, before);
    ProgressProbe probe;
    ASSERT_TRUE(_PX3Deinterlace(img.data(), 3, 4, 2, 8, 2));
    EXPECT_FALSE(probe.calls.empty());
}

}  // namespace
