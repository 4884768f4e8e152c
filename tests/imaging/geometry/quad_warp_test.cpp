/*
 * Tests the geometry calls that move pixels between quadrilaterals, judge convexity, build hulls
 * and shear images. The warp is checked in two stages: its matrix is compared with OpenCV's, then
 * that same matrix is fed to a numpy model whose pixels must equal the library's byte for byte.
 * Hulls are compared with OpenCV as sets of points, and shears with a plain Python model. Images
 * travel to Python through files in a temporary directory, matrices and points as text arguments.
 * The remaining tests use small hand-made inputs to fix the orientation rules, error codes and
 * what a failed call leaves in its outputs.
 */
#include "imaging/call_outcome.h"
#include "imaging/geometry/quad_map.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// 17 significant digits are enough for a double to survive the trip through text unchanged, which
// the byte-exact pixel comparison depends on.
std::string Join(const std::vector<double> &v) {
    std::ostringstream s;
    s.precision(17);
    for (double x : v) s << x << ' ';
    return s.str();
}

// Reading stops at the first token that is not a number, so unexpected output gives a short list;
// the matrix test checks the size before it indexes.
std::vector<double> Numbers(const std::string &text) {
    std::istringstream s(text);
    std::vector<double> v;
    for (double x; s >> x;) v.push_back(x);
    return v;
}

// Corner s[i] of the source image belongs to corner d[i] of the destination, so the order of the
// corners matters and not just their positions.
struct Quad {
    POINT s[4], d[4];
};

const Quad kQuads[] = {
    {{{2, 3}, {40, 5}, {37, 30}, {4, 28}}, {{0, 0}, {50, 2}, {45, 41}, {3, 36}}},
    {{{0, 0}, {31, 0}, {31, 20}, {0, 20}}, {{5, 1}, {28, 4}, {30, 22}, {1, 18}}},   // rectangle
    {{{0, 20}, {0, 0}, {31, 0}, {31, 20}}, {{5, 1}, {28, 4}, {30, 22}, {1, 18}}},   // rectangle from its 2nd corner
    {{{10, 10}, {30, 12}, {28, 30}, {8, 26}}, {{0, 0}, {20, 0}, {20, 20}, {0, 20}}},
    {{{0, 0}, {20, 0}, {25, 10}, {5, 10}}, {{1, 1}, {21, 1}, {26, 11}, {6, 11}}},   // parallelograms: affine
};

// The matrix runs backwards, from destination pixel to source position, so OpenCV is asked for d
// to s. Its result is transposed because the library multiplies row vectors, which puts the
// translation in the last row.
TEST(QuadWarp, MatrixMatchesOpenCV) {
    if (!pxtest::PythonHas({"cv2", "numpy"})) GTEST_SKIP() << "no OpenCV";
    std::vector<double> args;
    std::vector<Matrix3> ours;
    for (const Quad &q : kQuads) {
        Matrix3 m;
        ASSERT_TRUE(ComputeQuadToQuad(q.s, q.d, m));
        ours.push_back(m);
        for (int i = 0; i < 4; ++i) args.insert(args.end(), {double(q.s[i].x), double(q.s[i].y)});
        for (int i = 0; i < 4; ++i) args.insert(args.end(), {double(q.d[i].x), double(q.d[i].y)});
    }
    std::string out;
    ASSERT_EQ(pxtest::RunPython("import sys, numpy as np, cv2\nv = np.array(sys.argv[1].split(), float).reshape(-1, 2, 4, 2)\n"
                                "for s, d in v:\n"
                                "    m = cv2.getPerspectiveTransform(d.astype(np.float32), s.astype(np.float32), cv2.DECOMP_SVD).T\n"
                                "    print(' '.join(repr(x) for x in (m / m[2, 2]).ravel()))\n",
                                {Join(args)}, &out),
              0);
    const std::vector<double> cv = Numbers(out);
    ASSERT_EQ(cv.size(), 9 * std::size(kQuads));
    // A projective matrix is fixed only up to a common factor, so both sides are divided by their
    // last element before comparing.
    for (size_t k = 0; k < std::size(kQuads); ++k)
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(ours[k].m[i / 3][i % 3] / ours[k].m[2][2], cv[9 * k + i], 1e-9) << k << " " << i;
    // A parallelogram maps affinely: third column 0, 0, 1.
    Matrix3 m;
    // Opposite corners have equal sums, (0,0) + (5,3) = (4,1) + (1,2), which is what makes this a
    // parallelogram. The divisor is then 1 for every point, and the checks demand it exactly.
    const double parallelogram[4][2] = {{0, 0}, {4, 1}, {5, 3}, {1, 2}};
    ASSERT_TRUE(MapSquareToQuad(parallelogram, m));
    EXPECT_EQ(m.m[0][2], 0);
    EXPECT_EQ(m.m[1][2], 0);
    EXPECT_EQ(m.m[2][2], 1);
    // The unit square onto itself must give the exact identity; i % 4 == 0 picks the diagonal
    // elements 0, 4 and 8.
    const double square[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    ASSERT_TRUE(MapSquareToQuad(square, m));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i / 3][i % 3], i % 4 == 0 ? 1.0 : 0.0);
}

// The sampling rules in numpy, over our matrix (checked against OpenCV
// above): nearest and bilinear, 3-byte pixels, pixels mapped outside left.
const char *kSamplingModel = R"(import sys, numpy as np, math
d = sys.argv[1]
sw, sh, dw, dh, mode = map(int, sys.argv[2:7])
M = [float(x) for x in sys.argv[7].split()]
src = np.fromfile(d + '/src', np.uint8).reshape(sh, sw, 3).astype(np.int64)
dst = np.fromfile(d + '/dst', np.uint8).reshape(dh, dw, 3).copy()
for y in range(dh):
    for x in range(dw):
        X = x * M[0] + y * M[3] + M[6]; Y = x * M[1] + y * M[4] + M[7]; W = x * M[2] + y * M[5] + M[8]
        if W == 0: continue
        sx, sy = X / W, Y / W
        if mode == 0:
            if -1 < sx < sw and -1 < sy < sh: dst[y, x] = src[int(sy), int(sx)]
            continue
        fx, fy = math.floor(sx), math.floor(sy)
        if not (-1 <= fx <= sw and -1 <= fy <= sh): continue
        x1, y1 = int(sx + 1), int(sy + 1)
        wx0 = 1 - (sx - fx); wx1 = 1 - wx0; wy0 = 1 - (sy - fy); wy1 = 1 - wy0
        v = lambda a, b: src[b, a] if 0 <= a < sw and 0 <= b < sh else dst[y, x].astype(np.int64)
        p00, p10, p01, p11 = v(fx, fy), v(x1, fy), v(fx, y1), v(x1, y1)
        dst[y, x] = [int((wx1 * p11[k] + wx0 * p01[k]) * wy1 + (wx1 * p10[k] + wx0 * p00[k]) * wy0) for k in range(3)]
dst.tofile(d + '/out')
)";

TEST(QuadWarp, PixelsMatchANumpyModel) {
    if (!pxtest::PythonHas({"numpy"})) GTEST_SKIP() << "no numpy";
    const UINT32 sw = 41, sh = 31, dw = 52, dh = 44;
    const std::vector<uint8_t> src = pxtest::PseudoRandomBytes(sw * sh * 3, 11);
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("src"), src);
    for (const Quad &q : kQuads) {
        for (const UINT32 mode : {0u, 1u}) {
            // The constant 77 makes pixels the warp should leave alone visible. It is saved before
            // the call, because the warp works in place and the model needs the old background for
            // its edges.
            std::vector<uint8_t> dst(dw * dh * 3, 77);
            pxtest::WriteFileBytes(dir.File("dst"), dst);
            ASSERT_TRUE(_PX3PolygonWarpImage(src.data(), sw, sh, sw * 3, dst.data(), dw, dh, dw * 3, &q.s[0], &q.s[1],
                                             &q.s[2], &q.s[3], &q.d[0], &q.d[1], &q.d[2], &q.d[3], 24, nullptr, 0,
                                             mode));
            Matrix3 m;
            ASSERT_TRUE(ComputeQuadToQuad(q.s, q.d, m));
            ASSERT_EQ(pxtest::RunPython(kSamplingModel,
                                        {dir.Path(), std::to_string(sw), std::to_string(sh), std::to_string(dw),
                                         std::to_string(dh), std::to_string(mode),
                                         Join(std::vector<double>(&m.m[0][0], &m.m[0][0] + 9))}),
                      0);
            EXPECT_EQ(dst, pxtest::ReadFileBytes(dir.File("out"))) << "mode " << mode << " quad " << q.s[0].x;
        }
    }
}

// The corners are pixel positions, so an 8 x 6 image ends at (7, 5) and not (8, 6). With equal
// quads each sample lands on a whole pixel, so all three modes must reproduce the image, including
// the fourth byte and the last row and column.
TEST(QuadWarp, IdentityCopiesAndOtherForms) {
    const std::vector<uint8_t> src = pxtest::PseudoRandomBytes(8 * 6 * 4, 3);
    const POINT c[4] = {{0, 0}, {7, 0}, {7, 5}, {0, 5}};
    for (const UINT32 mode : {0u, 1u, 2u}) {
        std::vector<uint8_t> dst(8 * 6 * 4, 0);
        ASSERT_TRUE(_PX3PolygonWarpImage(src.data(), 8, 6, 32, dst.data(), 8, 6, 32, &c[0], &c[1], &c[2], &c[3], &c[0],
                                         &c[1], &c[2], &c[3], 32, nullptr, 0, mode));
        EXPECT_EQ(dst, src) << mode;
    }
    // 8-bit bilinear through the palette; mode 3 draws nothing but walks rows.
    const RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    // Only indices 0 and 1 occur, black and white in the palette. With no blending at whole
    // positions each colour must be matched back to its own index.
    std::vector<uint8_t> idx(8 * 6), out(8 * 6, 1);
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = i % 3 == 0;
    ASSERT_TRUE(_PX3PolygonWarpImage(idx.data(), 8, 6, 8, out.data(), 8, 6, 8, &c[0], &c[1], &c[2], &c[3], &c[0],
                                     &c[1], &c[2], &c[3], 8, palette, 2, 1));
    EXPECT_EQ(out, idx);
    // Installed only now, so that the calls counted are those of the mode 3 run: one for each of
    // the 6 rows. That run also shows that mode 3 accepts 8-bit pixels without a palette, which
    // mode 1 refuses.
    ProgressProbe probe;
    std::vector<uint8_t> untouched(8 * 6, 9);
    ASSERT_TRUE(_PX3PolygonWarpImage(idx.data(), 8, 6, 8, untouched.data(), 8, 6, 8, &c[0], &c[1], &c[2], &c[3],
                                     &c[0], &c[1], &c[2], &c[3], 8, nullptr, 0, 3));
    EXPECT_EQ(untouched, std::vector<uint8_t>(8 * 6, 9));
    EXPECT_EQ(probe.calls.size(), 6u);
}

TEST(QuadWarp, Refusals) {
    std::vector<uint8_t> src(8 * 6 * 3), dst(8 * 6 * 3, 5);
    // r is the same rectangle as c walked in the other direction, which is refused as a
    // destination with 61. The point out has x = 8, one past the last column of an 8-pixel row.
    // flat has all its corners on row 0, so it encloses no area, and as a source it gives 62.
    const POINT c[4] = {{0, 0}, {7, 0}, {7, 5}, {0, 5}}, r[4] = {{0, 0}, {0, 5}, {7, 5}, {7, 0}};
    const POINT out{8, 0}, flat[4] = {{0, 0}, {3, 0}, {7, 0}, {5, 0}};
    const RGBQUAD pal[1] = {};
    struct Case {
        CallOutcome o;
        int error;
    };
    // All calls run while this array is built, before the loop looks at any of them, so each entry
    // has to carry the error code of its own call.
    const Case cases[] = {
        {Outcome(_PX3PolygonWarpImage(nullptr, 8, 6, 24, dst.data(), 8, 6, 24, &c[0], &c[1], &c[2], &c[3], &c[0],
                                      &c[1], &c[2], &c[3], 24, nullptr, 0, 0)), 5},
        {Outcome(_PX3PolygonWarpImage(src.data(), 8, 6, 24, dst.data(), 8, 6, 24, &out, &c[1], &c[2], &c[3], &c[0],
                                      &c[1], &c[2], &c[3], 24, nullptr, 0, 0)), 5},
        {Outcome(_PX3PolygonWarpImage(src.data(), 8, 6, 24, dst.data(), 8, 6, 24, &c[0], &c[1], &c[2], &c[3], &c[0],
                                      &c[1], &c[2], &c[3], 16, nullptr, 0, 0)), 5},
        {Outcome(_PX3PolygonWarpImage(src.data(), 8, 6, 8, dst.data(), 8, 6, 8, &c[0], &c[1], &c[2], &c[3], &c[0],
                                      &c[1], &c[2], &c[3], 8, nullptr, 0, 1)), 5},
        {Outcome(_PX3PolygonWarpImage(src.data(), 8, 6, 8, dst.data(), 8, 6, 8, &c[0], &c[1], &c[2], &c[3], &c[0],
                                      &c[1], &c[2], &c[3], 8, pal, 1, 2)), 5},
        {Outcome(_PX3PolygonWarpImage(src.data(), 8, 6, 24, dst.data(), 8, 6, 24, &c[0], &c[1], &c[2], &c[3], &r[0],
                                      &r[1], &r[2], &r[3], 24, nullptr, 0, 0)), 61},
        {Outcome(_PX3PolygonWarpImage(src.data(), 8, 6, 24, dst.data(), 8, 6, 24, &flat[0], &flat[1], &flat[2],
                                      &flat[3], &c[0], &c[1], &c[2], &c[3], 24, nullptr, 0, 0)), 62},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(cases[i].o.result) << i;
        EXPECT_EQ(cases[i].o.error, cases[i].error) << i;
    }
    // None of the refused calls may have written a pixel.
    EXPECT_EQ(dst, std::vector<uint8_t>(8 * 6 * 3, 5));
}

// The two convexity checks want opposite orientations: the quadrilateral one accepts cw and the
// polygon one accepts ccw, and each answers 61 for the other. A list that passes one check
// therefore cannot be handed to the other without reversing it. An empty polygon counts as convex,
// while a null pointer with a count of 3 is error 5.
TEST(Convexity, QuadsPolygonsAndPseudoAngles) {
    const POINT cw[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, ccw[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    EXPECT_TRUE(_PX3QuadrilateralIsConvex(&cw[0], &cw[1], &cw[2], &cw[3]));
    EXPECT_FALSE(_PX3QuadrilateralIsConvex(&ccw[0], &ccw[1], &ccw[2], &ccw[3]));
    EXPECT_EQ(_PX3GetLastError(), 61);
    EXPECT_FALSE(_PX3PolygonIsConvex(cw, 4));
    EXPECT_EQ(_PX3GetLastError(), 61);
    EXPECT_TRUE(_PX3PolygonIsConvex(ccw, 4));
    EXPECT_TRUE(_PX3PolygonIsConvex(cw, 0));
    EXPECT_FALSE(_PX3PolygonIsConvex(nullptr, 3));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // A dent is not convex; coordinates at the INT32 extremes do not overflow.
    const POINT dent[5] = {{0, 0}, {4, 0}, {2, 1}, {4, 4}, {0, 4}};
    // The turn at (4,0) has cross product 4 and the turn at (2,1) has -8; the change of sign is
    // the dent.
    EXPECT_FALSE(_PX3QuadrilateralIsConvex(&dent[0], &dent[1], &dent[2], &dent[3]));
    // Each side is 4294967295 long, too much for an INT32, and the product of two sides, about
    // 1.8e19, is beyond even a signed 64-bit integer.
    const POINT big[4] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    EXPECT_TRUE(_PX3QuadrilateralIsConvex(&big[0], &big[1], &big[2], &big[3]));

    const POINT o{0, 0};
    const struct {
        POINT q;
        double angle;
    } angles[] = {{{1, 0}, 0}, {{0, 1}, 90}, {{-1, 0}, 180}, {{0, -1}, 270}, {{1, -1}, 315}, {{1, 1}, 45}, {{0, 0}, 0}};
    // Angles grow from +x toward +y and stay below 360, so (1,-1) is 315 and not -45. A point
    // equal to the origin gives 0.
    for (const auto &a : angles) EXPECT_EQ(PseudoAngle(o, a.q), a.angle) << a.q.x << "," << a.q.y;
}

TEST(ConvexHull, ExamplesAndRefusals) {
    const POINT square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The bogus pointer and the 99 make sure that both outputs are really written.
    POINT *hull = reinterpret_cast<POINT *>(1);
    UINT32 n = 99;
    ASSERT_TRUE(_PX3GetConvexHull(square, 4, &hull, &n));
    ASSERT_EQ(n, 4u);
    // The walk starts at (0,1) and goes round in the direction the polygon check accepts, so a
    // hull can be passed to it directly, as below.
    const POINT expected[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(hull[i].x == expected[i].x && hull[i].y == expected[i].y) << i;
    EXPECT_TRUE(_PX3PolygonIsConvex(hull, n));
    // The caller owns the hull and releases it with GlobalFree.
    GlobalFree(hull);

    // Three collinear points: the start point closes the wrap on its tie, so
    // the hull has 2 points (61).
    const POINT line[3] = {{0, 0}, {1, 0}, {2, 0}};
    // The old pointer has been freed, so a marker replaces it; a failed call must store null and a
    // count of 0, leaving the caller nothing to free.
    hull = reinterpret_cast<POINT *>(1);
    EXPECT_FALSE(_PX3GetConvexHull(line, 3, &hull, &n));
    EXPECT_EQ(_PX3GetLastError(), 61);
    EXPECT_EQ(hull, nullptr);
    EXPECT_EQ(n, 0u);
    // Fewer than three points is an argument error, 5, unlike three points that form no polygon,
    // which is 61.
    EXPECT_FALSE(_PX3GetConvexHull(line, 2, &hull, &n));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3GetConvexHull(nullptr, 3, &hull, &n));
    EXPECT_EQ(_PX3GetLastError(), 5);
}

// The hull of 100 scattered points holds the points cv2.convexHull gives.
TEST(ConvexHull, MatchesOpenCV) {
    if (!pxtest::PythonHas({"cv2", "numpy"})) GTEST_SKIP() << "no OpenCV";
    POINT *hull = nullptr;
    UINT32 n = 0;
    const std::vector<uint8_t> noise = pxtest::PseudoRandomBytes(400, 21);
    std::vector<POINT> pts;
    std::string arg;
    for (size_t i = 0; i + 3 < noise.size(); i += 4) {
        // Two bytes make a number from 0 to 65535, which is reduced to -500..499. Bytes 0x10 and
        // 0x27 give 10000, and 10000 % 1000 - 500 = -500. The same values go into the text for
        // Python, so both sides see identical points.
        pts.push_back({(noise[i] | noise[i + 1] << 8) % 1000 - 500, (noise[i + 2] | noise[i + 3] << 8) % 1000 - 500});
        arg += std::to_string(pts.back().x) + " " + std::to_string(pts.back().y) + " ";
    }
    std::string out;
    ASSERT_EQ(pxtest::RunPython("import sys, numpy as np, cv2\np = np.array(sys.argv[1].split(), np.int32).reshape(-1, 1, 2)\n"
                                "print(' '.join('%d %d' % tuple(q[0]) for q in cv2.convexHull(p)))\n",
                                {arg}, &out),
              0);
    const std::vector<double> cv = Numbers(out);
    ASSERT_TRUE(_PX3GetConvexHull(pts.data(), static_cast<UINT32>(pts.size()), &hull, &n));
    std::vector<std::pair<double, double>> a, b;
    for (UINT32 i = 0; i < n; ++i) a.emplace_back(hull[i].x, hull[i].y);
    for (size_t i = 0; i + 1 < cv.size(); i += 2) b.emplace_back(cv[i], cv[i + 1]);
    // Order is checked here, while the library's sequence is still intact; the sorted lists below
    // can no longer show it.
    EXPECT_TRUE(_PX3PolygonIsConvex(hull, n));
    GlobalFree(hull);
    // The two hulls may start at different points or run in opposite directions, so only their
    // contents are compared.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

// The two-tap shear written out in Python (doubles, the same order of
// operations): X over rows or Y over columns of a 3-byte image.
const char *kShearModel = R"(import sys, math
d = sys.argv[1]
w, h, shift, axis = map(int, sys.argv[2:6])
fill = [int(x) for x in sys.argv[6].split()]
src = open(d + '/src', 'rb').read()
lines, length = (h, w) if axis == 0 else (w, h)
wide = length + abs(shift)
dw, dh = (wide, h) if axis == 0 else (w, wide)
out = bytearray(bytes(fill) * (dw * dh))
t = shift / lines
def px(line, k):
    if k < 0 or k >= length: return fill
    i = 3 * (line * w + k) if axis == 0 else 3 * (k * w + line)
    return src[i:i + 3]
for i in range(lines):
    c = (lines - i) * t
    if shift < 0: c -= shift
    for j in range(wide):
        dd = j - c
        if not (-1 <= math.trunc(dd) <= length): continue
        x0 = math.floor(dd); x1 = math.trunc(dd + 1)
        w0 = 1 - (dd - x0); w1 = 1 - w0
        a, b = px(i, x0), px(i, x1)
        o = 3 * (i * dw + j) if axis == 0 else 3 * (j * dw + i)
        out[o:o + 3] = bytes(int(w1 * b[k] + w0 * a[k]) for k in range(3))
open(d + '/out', 'wb').write(out)
)";

// Line i moves by (lines - i) * shift / lines, plus |shift| when the shift is negative. With 7
// rows and shift 5, row 0 moves by 5 and row 6 by 5/7; with shift -4, row 0 stays and row 6 moves
// by about 3.43. The shift of 13 is larger than either side of the image.
TEST(Shear, InterpolatedMatchesAModel) {
    const UINT32 w = 9, h = 7;
    const std::vector<uint8_t> src = pxtest::PseudoRandomBytes(w * h * 3, 8);
    pxtest::TempDir dir;
    pxtest::WriteFileBytes(dir.File("src"), src);
    for (const int axis : {0, 1})
        for (const INT32 shift : {5, -4, 0, 13}) {
            // The sheared axis grows by |shift| and the other keeps its size: X with 5 gives 14 x
            // 7, Y with -4 gives 9 x 11.
            const UINT32 wide = (axis == 0 ? w : h) + static_cast<UINT32>(std::abs(shift));
            const UINT32 dw = axis == 0 ? wide : w, dh = axis == 0 ? h : wide;
            std::vector<uint8_t> dst(dw * dh * 3, 1);
            // The fill colour is stored low byte first, so 0x00302010 becomes the bytes 16 32 48
            // that the model is given.
            const BOOL ok = axis == 0 ? _PX3ShearImageX(src.data(), w, h, 3, w * 3, dst.data(), shift, dw * 3,
                                                        0x00302010, 0, nullptr, 0)
                                      : _PX3ShearImageY(src.data(), w, h, 3, w * 3, dst.data(), shift, dw * 3,
                                                        0x00302010, 0, nullptr, 0);
            ASSERT_TRUE(ok) << axis << " " << shift << " error " << _PX3GetLastError();
            ASSERT_EQ(pxtest::RunPython(kShearModel, {dir.Path(), std::to_string(w), std::to_string(h),
                                                      std::to_string(shift), std::to_string(axis), "16 32 48"}),
                      0);
            EXPECT_EQ(dst, pxtest::ReadFileBytes(dir.File("out"))) << axis << " " << shift;
        }
}

TEST(Shear, WholePixelsPalettesAndErrors) {
    // flags 1, shift 10 on height 10: row 0 at pixel 10, row 9 at pixel 1.
    std::vector<uint8_t> src(3 * 10, 200), dst(13 * 10, 0);
    // The destination row is 3 + 10 = 13 bytes. The checks look at both sides of the run, so in
    // the last row pixels 1 to 3 hold the image and pixels 0 and 4 the fill.
    ASSERT_TRUE(_PX3ShearImageX(src.data(), 3, 10, 1, 3, dst.data(), 10, 13, 7, 1, nullptr, 0));
    EXPECT_EQ(dst[10], 200);
    EXPECT_EQ(dst[9], 7);
    EXPECT_EQ(dst[9 * 13 + 1], 200);
    EXPECT_EQ(dst[9 * 13 + 0], 7);
    EXPECT_EQ(dst[9 * 13 + 4], 7);
    // Shift 0 copies.
    const std::vector<uint8_t> img = pxtest::PseudoRandomBytes(5 * 4 * 4, 2);
    std::vector<uint8_t> copy(img.size());
    ASSERT_TRUE(_PX3ShearImageY(img.data(), 5, 4, 4, 20, copy.data(), 0, 20, 0, 0, nullptr, 0));
    EXPECT_EQ(copy, img);
    // 1 byte interpolated: the palette colours are blended and matched.
    const RGBQUAD pal[3] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {128, 128, 128, 0}};
    std::vector<uint8_t> idx = {0, 1, 0, 1}, out(6, 9);
    // With a single row the offset is the whole shift, 2, so out[2] takes idx[0] unblended and
    // must come back as index 0.
    ASSERT_TRUE(_PX3ShearImageX(idx.data(), 4, 1, 1, 4, out.data(), 2, 6, 0, 0, pal, 3));
    EXPECT_EQ(out[2], 0);
    // Without a palette: error 5 after the fill.
    std::vector<uint8_t> filled(6, 9);
    EXPECT_FALSE(_PX3ShearImageX(idx.data(), 4, 1, 1, 4, filled.data(), 2, 6, 3, 0, nullptr, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // The buffer has changed although the call failed, so a caller cannot count on its old
    // contents after this error.
    EXPECT_EQ(filled, std::vector<uint8_t>(6, 3));
    // Bad depth, null buffers, a destination stride that cannot hold width +
    // |INT32_MIN| pixels.
    EXPECT_FALSE(_PX3ShearImageX(idx.data(), 4, 1, 2, 8, out.data(), 2, 12, 0, 1, nullptr, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3ShearImageY(nullptr, 4, 1, 1, 4, out.data(), 2, 6, 0, 1, nullptr, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    // The magnitude of INT32_MIN is 2147483648, one more than an INT32 can hold.
    EXPECT_FALSE(_PX3ShearImageX(idx.data(), 4, 1, 1, 4, out.data(), INT32_MIN, 6, 0, 1, nullptr, 0));
    EXPECT_EQ(_PX3GetLastError(), 5);
    ProgressProbe probe(2);
    // The same arguments succeeded at the top of this test, so the failure comes from the cancel
    // at the second progress call.
    EXPECT_FALSE(_PX3ShearImageX(src.data(), 3, 10, 1, 3, dst.data(), 10, 13, 7, 1, nullptr, 0));
    EXPECT_EQ(_PX3GetLastError(), 14);
}

}  // namespace
