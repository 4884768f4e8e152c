/*
 * Checks the library's skew finder for 1-bit pages against a line vote written in numpy. Pages are
 * drawn in memory with sloped runs and passed to Python as raw bytes in a temporary file, and the
 * angle printed there must equal the library's exactly. The second test needs no Python: it covers
 * blank and level pages, the end of the range, refused arguments and a cancelled run.
 */
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The vote rule over the same glibc sin and cos (Python's math module), in
// numpy doubles; the first strongest cell in row-major order wins.
const char *kVoteModel = R"(import sys, math, numpy as np
path, w, h, stride, steps, mx = sys.argv[1], *map(int, sys.argv[2:7])
rows = np.unpackbits(np.fromfile(path, np.uint8).reshape(h, stride), axis=1)[:, :w]
ys, xs = np.nonzero(rows)
dx = (xs - w // 2).astype(np.float64); dy = (ys - h // 2).astype(np.float64)
half = int(math.sqrt(w * w + h * h) * 0.5)
n = 2 * mx * steps
pi = math.acos(-1)
acc = np.zeros((2 * half + 1, n), np.int64)
for k in range(n):
    rad = (float(90 - mx) + k / steps) * pi * 0.005555555555555556
    r = np.clip(np.trunc(math.cos(rad) * dx + dy * math.sin(rad)), -half, half).astype(np.int64)
    np.add.at(acc[:, k], r + half, 1)
a = np.arange(n) / steps - mx
acc[:, ~(np.abs(a) < mx)] = 0
best = acc.max()
k = np.unravel_index(np.argmax(acc), acc.shape)[1]
print(repr(float(a[k])) if best > 0 else '0.0')
)";

// A 1-bit page with rows padded to 4 bytes and the leftmost pixel in the top bit, the order
// np.unpackbits reads. A width of 161 gives (161 + 31) / 32 * 4 = 24 bytes. stride must stay
// declared before bits, because bits is sized from it during initialisation.
struct Page {
    UINT32 w, h, stride;
    std::vector<BYTE> bits;
    Page(UINT32 width, UINT32 height) : w(width), h(height), stride((width + 31) / 32 * 4), bits(stride * height) {}
    void Set(int x, int y) {
        if (x >= 0 && y >= 0 && x < static_cast<int>(w) && y < static_cast<int>(h))
            bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    }
    // Text-like lines: runs along a slope of `degrees` (y grows with x for
    // positive angles), with gaps.
    void Lines(double degrees) {
        const double slope = std::tan(degrees * std::acos(-1.0) / 180);
        for (int y0 = 20; y0 < static_cast<int>(h) - 20; y0 += 17)
            for (int x = 8; x < static_cast<int>(w) - 8; ++x)
                if (x % 23 < 19) Set(x, y0 + static_cast<int>(std::floor(x * slope + 0.5)));
    }
};

TEST(Deskew, LinesAtKnownAnglesMatchTheVoteModel) {
    if (!pxtest::PythonHas({"numpy"})) GTEST_SKIP() << "no numpy";
    struct Case {
        double degrees;
        UINT32 steps, max;
    };
    // Steps 2 and max 8 give the model 2 * 8 * 2 = 32 columns, from -8 to 7.5, with 3.0 in column
    // 22. 6.3 falls between grid angles. The library gets 120 as it stands, while the model is
    // given 90 for it.
    const Case cases[] = {{3.0, 2, 8}, {-2.5, 2, 8}, {0.0, 1, 5}, {6.3, 4, 10}, {-7.0, 1, 120}};
    pxtest::TempDir dir;
    for (const Case &c : cases) {
        Page page(161, 120);
        page.Lines(c.degrees);
        pxtest::WriteFileBytes(dir.File("page"), page.bits);
        std::string out;
        ASSERT_EQ(pxtest::RunPython(kVoteModel,
                                    {dir.File("page"), std::to_string(page.w), std::to_string(page.h),
                                     std::to_string(page.stride), std::to_string(c.steps),
                                     std::to_string(c.max > 89 ? 90 : c.max)},
                                    &out),
                  0);
        double angle = 99;
        ASSERT_TRUE(_PX3FindDeskewAngleOneBit(page.bits.data(), page.w, page.h, page.stride, &angle, c.steps, c.max, 7));
        // repr prints enough digits for stod to restore the same double, so exact equality is
        // fair. The next check allows one grid step.
        EXPECT_EQ(angle, std::stod(out)) << c.degrees;
        EXPECT_NEAR(angle, c.degrees, 1.0 / c.steps) << c.degrees;
    }
}

TEST(Deskew, EdgesAndErrors) {
    Page blank(64, 40);
    double angle = 5;
    ASSERT_TRUE(_PX3FindDeskewAngleOneBit(blank.bits.data(), 64, 40, blank.stride, &angle, 1, 10, 0));
    EXPECT_EQ(angle, 0);
    // One horizontal line through the centre: angle 0; with max 5, steps 1 a
    // tilted page reports at most 4 (column 0, -5, is never chosen).
    // (Long enough that a tilt of one step moves its ends off the row.)
    Page line(200, 40);
    // Row 20 is h / 2, so at angle 0 all 200 pixels vote for one cell. One degree off, the
    // distance is about 0.01745 * dx, which truncates to 0 only within 57 pixels of the centre.
    for (int x = 0; x < 200; ++x) line.Set(x, 20);
    ASSERT_TRUE(_PX3FindDeskewAngleOneBit(line.bits.data(), 200, 40, line.stride, &angle, 1, 20, 0));
    EXPECT_EQ(angle, 0);
    Page steep(200, 120);
    steep.Lines(-9);
    ASSERT_TRUE(_PX3FindDeskewAngleOneBit(steep.bits.data(), 200, 120, steep.stride, &angle, 1, 5, 0));
    EXPECT_GE(angle, -4);
    EXPECT_LE(angle, 4);
    struct Bad {
        CallOutcome o;
        int error;
    };
    angle = 3;
    const Bad bad[] = {
        {Outcome(_PX3FindDeskewAngleOneBit(nullptr, 64, 40, 8, &angle, 1, 10, 0)), 5},
        {Outcome(_PX3FindDeskewAngleOneBit(line.bits.data(), 200, 40, 28, &angle, 0, 10, 0)), 1},
        {Outcome(_PX3FindDeskewAngleOneBit(line.bits.data(), 200, 40, 28, &angle, 1, 0, 0)), 1},
        // A huge grid is refused before anything is allocated.
        {Outcome(_PX3FindDeskewAngleOneBit(line.bits.data(), 200, 40, 28, &angle, 0x40000000, 10, 0)), 1},
    };
    for (const Bad &b : bad) {
        EXPECT_FALSE(b.o.result);
        EXPECT_EQ(b.o.error, b.error);
    }
    // The 3 stored before the refused calls must be gone: a refusal still writes the angle.
    EXPECT_EQ(angle, 0);
    // Rows count from 0, so the third call reports row 2 of 40; cancelling there gives error 14.
    ProgressProbe probe(3);
    EXPECT_FALSE(_PX3FindDeskewAngleOneBit(line.bits.data(), 200, 40, line.stride, &angle, 1, 10, 0));
    EXPECT_EQ(_PX3GetLastError(), 14);
    EXPECT_EQ(probe.calls.back(), std::make_pair(2, 40));
}

}  // namespace
