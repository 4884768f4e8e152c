/*
 * Compares the ellipse drawing functions and TraceEllipse with known results. In the first test a
 * Python model draws the same ellipse and writes its image to a temporary file, which is compared
 * byte for byte with ours; the one-bit form is then held against the one-byte image. The later
 * tests check the step sequence itself, the byte order and blending of several pixel formats,
 * refusals with error 5 and cancelling with error 14.
 */
#include "imaging/call_outcome.h"
#include "imaging/draw/ellipse.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The two-region recurrences written out in Python integers (exact at any
// size): outline points and the filled table, drawn into one-byte images.
const char *kEllipseModel = R"(import sys
w, h, cx, cy, rx, ry, filled = map(int, sys.argv[2:9])
img = bytearray(w * h)
def trace():
    a2, b2 = rx * rx, ry * ry
    k, y = 0, ry
    I, G, H = (1 - 2 * ry) * a2, 2 * b2, (2 - 4 * ry) * a2
    F, D = 0.0, 2.0 * a2 * ry
    yield k, y
    if D == 0: return
    while F <= D:
        k += 1; I += G; G += 4 * b2; F += 2.0 * b2
        if I > 0: y -= 1; I += H; H += 4 * a2; D -= 2.0 * a2
        yield k, y
    if y <= 0: return
    J, K = (4 * k + 2) * b2, (2 - 4 * y) * a2
    while True:
        I += K; K += 4 * a2; y -= 1
        if I < 0: k += 1; I += J; J += 4 * b2
        yield k, y
        if y == 0: break
def put(x, y):
    if 0 <= x < w and 0 <= y < h: img[y * w + x] = 1
if filled:
    table = {}
    for k, y in trace(): table[y] = k
    n = len(table)
    for e in range(n):
        if e not in table: continue
        for row in {cy - e, cy + e}:
            for x in range(cx - table[e], cx + table[e] + 1): put(x, row)
else:
    for k, y in trace():
        for px, py in ((cx + k, cy + y), (cx + k, cy - y), (cx - k, cy + y), (cx - k, cy - y)): put(px, py)
open(sys.argv[1], 'wb').write(img)
)";

TEST(Ellipse, MatchesTheRecurrenceModel) {
    struct Case {
        int cx, cy, rx, ry;
    };
    // Covers radii of zero on one or both axes, an ellipse larger than the image and centres near
    // or outside its edge, so clipping is compared as well as shape.
    const Case cases[] = {{20, 15, 3, 2}, {20, 15, 5, 5}, {20, 15, 1, 1}, {20, 15, 0, 4},  {20, 15, 7, 0},
                          {20, 15, 0, 0}, {3, 28, 17, 9},  {35, 2, 11, 30}, {20, 15, 40, 40}, {-5, 15, 12, 6}};
    pxtest::TempDir dir;
    for (const Case &c : cases)
        for (const BOOL filled : {FALSE, TRUE}) {
            std::vector<BYTE> img(41 * 31, 0);
            const POINT centre{c.cx, c.cy};
            ASSERT_TRUE(_PX3DrawEllipseOnImage(img.data(), 41, 31, 1, 41, 1, &centre, c.rx, c.ry, filled, 0, nullptr,
                                               0, 0));
            ASSERT_EQ(pxtest::RunPython(kEllipseModel, {dir.File("m"), "41", "31", std::to_string(c.cx),
                                                        std::to_string(c.cy), std::to_string(c.rx),
                                                        std::to_string(c.ry), std::to_string(filled)}),
                      0);
            EXPECT_EQ(img, pxtest::ReadFileBytes(dir.File("m"))) << c.rx << "x" << c.ry << " filled " << filled;
            // The one-bit forms cover the same pixels.
            std::vector<BYTE> bits(8 * 31, 0);
            // The stride is 8 where 41 pixels need only 6 bytes, so rows have to be placed by
            // stride. Pixel 10 of a row is bit 5 of byte 1, as the leftmost pixel takes the top
            // bit.
            ASSERT_TRUE(_PX3DrawEllipseOn1Bit(bits.data(), 41, 31, 8, 1, &centre, c.rx, c.ry, filled, 0));
            for (int y = 0; y < 31; ++y)
                for (int x = 0; x < 41; ++x)
                    ASSERT_EQ((bits[y * 8 + x / 8] >> (7 - x % 8)) & 1, img[y * 41 + x]) << x << "," << y;
        }
}

TEST(Ellipse, OffsetsAndNoGapsAtLargeRadii) {
    std::vector<std::pair<int64_t, int64_t>> steps;
    TraceEllipse(3, 2, [&](int64_t k, int64_t y) { steps.emplace_back(k, y); });
    const std::vector<std::pair<int64_t, int64_t>> expected = {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}};
    EXPECT_EQ(steps, expected);
    // Products of these radii outgrow 32 bits, 100000 squared being 10000000000. kMaxEllipseRadius
    // is the upper end of the accepted range: one more is refused in the error list below.
    for (const int r : {3000, 100000, kMaxEllipseRadius}) {
        int64_t k = 0, y = r, maxK = 0;
        bool first = true, connected = true;
        TraceEllipse(r, r, [&](int64_t nk, int64_t ny) {
            // Neighbouring steps may differ by at most 1 on each axis, otherwise the outline has a
            // gap. The result is folded into one flag so that a long trace gives one failure, not
            // thousands.
            if (!first) connected = connected && std::llabs(nk - k) <= 1 && std::llabs(ny - y) <= 1;
            first = false;
            k = nk;
            y = ny;
            maxK = std::max(maxK, nk);
        });
        EXPECT_TRUE(connected) << r;
        EXPECT_EQ(y, 0) << r;
        EXPECT_GE(maxK, r) << r;
        EXPECT_LE(maxK, r + 1) << r;
    }
}

TEST(Ellipse, ColoursBlendsAndErrors) {
    const POINT c{4, 3};
    // Outline 3 bytes: R, G, B = colour bytes 0, 1, 2; flag 1 swaps.
    std::vector<BYTE> rgb(9 * 7 * 3, 0);
    ASSERT_TRUE(_PX3DrawEllipseOnImage(rgb.data(), 9, 7, 3, 27, 0x00332211, &c, 2, 2, FALSE, 0, nullptr, 0, 0));
    EXPECT_EQ(rgb[3 * (1 * 9 + 4)], 0x11);
    EXPECT_EQ(rgb[3 * (1 * 9 + 4) + 2], 0x33);
    ASSERT_TRUE(_PX3DrawEllipseOnImage(rgb.data(), 9, 7, 3, 27, 0x00332211, &c, 2, 2, FALSE, 0, nullptr, 0, 1));
    EXPECT_EQ(rgb[3 * (1 * 9 + 4)], 0x33);
    // Filled, 4 bytes: pixels get colour bytes 2, 1, 0, 3; flag 2 keeps the
    // fourth byte; flag 1 blends trunc(v / 2) + trunc(c / 2) on white.
    std::vector<BYTE> rgba(9 * 7 * 4, 255);
    ASSERT_TRUE(_PX3DrawEllipseOnImage(rgba.data(), 9, 7, 4, 36, 0x44332211, &c, 2, 2, TRUE, 0, nullptr, 0, 0));
    const BYTE *p = &rgba[4 * (3 * 9 + 4)];
    EXPECT_EQ(std::vector<BYTE>(p, p + 4), (std::vector<BYTE>{0x33, 0x22, 0x11, 0x44}));
    std::fill(rgba.begin(), rgba.end(), 255);
    // Flag 3 is flags 1 and 2 together. 0x33 is 51, which halves to 25 or 0x19, and 255 halves to
    // 127, giving 152. The pointer p stays valid because std::fill writes in place.
    ASSERT_TRUE(_PX3DrawEllipseOnImage(rgba.data(), 9, 7, 4, 36, 0x44332211, &c, 2, 2, TRUE, 0.5, nullptr, 0, 3));
    EXPECT_EQ(std::vector<BYTE>(p, p + 4), (std::vector<BYTE>{127 + 0x19, 127 + 0x11, 127 + 0x08, 255}));
    EXPECT_EQ(rgba[0], 255);  // outside the ellipse
    // 1 byte with a palette: the pixel's colour blended, the nearest index.
    const RGBQUAD pal[3] = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 200, 0}};
    std::vector<BYTE> idx(9 * 7, 1);
    // The blend is about red 255, green 25, blue 25. Its squared distance is roughly 4275 to the
    // red entry, 66275 to black and 105800 to white, so index 2 wins.
    ASSERT_TRUE(_PX3DrawEllipseOnImage(idx.data(), 9, 7, 1, 9, 0x00FF0000, &c, 1, 1, TRUE, 0.9, pal, 3, 0));
    EXPECT_EQ(idx[3 * 9 + 4], 2);  // red 255 x 0.9 over white: nearest the red entry
    EXPECT_EQ(idx[0], 1);

    BYTE img[16] = {};
    struct Bad {
        CallOutcome o;
    };
    // Outcome has to keep the error together with each result, because the next call in the list
    // can replace the last error.
    const CallOutcome bad[] = {
        Outcome(_PX3DrawEllipseOnImage(nullptr, 4, 4, 1, 4, 1, &c, 1, 1, FALSE, 0, nullptr, 0, 0)),
        Outcome(_PX3DrawEllipseOnImage(img, 4, 4, 5, 20, 1, &c, 1, 1, FALSE, 0, nullptr, 0, 0)),
        Outcome(_PX3DrawEllipseOnImage(img, 4, 4, 1, 4, 1, nullptr, 1, 1, FALSE, 0, nullptr, 0, 0)),
        Outcome(_PX3DrawEllipseOnImage(img, 4, 4, 1, 4, 1, &c, -1, 1, TRUE, 0, nullptr, 0, 0)),
        Outcome(_PX3DrawEllipseOn1Bit(img, 4, 4, 1, 1, &c, 1, kMaxEllipseRadius + 1, FALSE, 0)),
    };
    for (const CallOutcome &o : bad) {
        EXPECT_FALSE(o.result);
        EXPECT_EQ(o.error, 5);
    }
    ProgressProbe probe(2);
    std::vector<BYTE> big(30 * 30);
    const POINT mid{15, 15};
    EXPECT_FALSE(_PX3DrawEllipseOnImage(big.data(), 30, 30, 1, 30, 1, &mid, 9, 9, TRUE, 0, nullptr, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 14);
    // The total of 10 matches the row offsets 0 to 9 of an ellipse with radius 9, not the 30 rows
    // of the image.
    EXPECT_EQ(probe.calls.front(), std::make_pair(0, 10));
}

}  // namespace
