/*
 * Runs the 8-bit and 16-bit overlay exports on small buffers and compares the bottom image, which
 * they change in place, with expected samples. For the two broad tests the sample pairs go to
 * disk, a Python script computes one result file per mode, and the C++ side reads those files
 * back, so samples must be written before the script runs. The remaining tests use hand-computed
 * values for rounding, limits, placement, errors, progress and cancelling. Strides are counted in
 * samples, which matters for the 16-bit calls.
 */
#include "core/workers.h"
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// numpy computes every mode over the given (a, b) samples; Pillow's ImageChops
// the modes it shares (8-bit only). Opacity 0.3 drives modes 0, 1 and 13, the
// threshold 100 (from 100.7) modes 9, 10, 15 and 16.
const char *kModel = R"(import sys
import numpy as np
d, bits = sys.argv[1], int(sys.argv[2])
dt = np.uint8 if bits == 8 else np.uint16
M = 255 if bits == 8 else 65535
a = np.fromfile(d + '/a', dtype=dt).astype(np.int64)
b = np.fromfile(d + '/b', dtype=dt).astype(np.int64)
o = 0.3
take = o * np.arange(M + 1, dtype=np.float64)
keep = (1 - o) * np.arange(M + 1, dtype=np.float64)
t = 100
op = {
  0: lambda: np.trunc(take[b]) + np.trunc(keep[a]),
  1: lambda: np.trunc(take[b] + keep[a]),
  2: lambda: a & b, 3: lambda: a | b, 4: lambda: a ^ b,
  5: lambda: np.maximum(a, b), 6: lambda: np.minimum(a, b),
  7: lambda: np.minimum(a + b, M), 8: lambda: np.maximum(a - b, 0),
  9: lambda: np.where(b > t, b, a), 10: lambda: np.where(b < t, b, a),
  11: lambda: np.abs(a - b), 12: lambda: a * b // M,
  13: lambda: np.clip(np.trunc(a / M * b * o), 0, M),
  14: lambda: M - (M - b) * (M - a) // M,
  15: lambda: np.clip(a + b - t, 0, M), 16: lambda: np.clip(a + t - b, 0, M),
  17: lambda: ~(a & b) & M, 18: lambda: ~(a | b) & M, 19: lambda: ~(a ^ b) & M}
for m, f in op.items():
    f().astype(dt).tofile(d + '/numpy%d' % m)
if bits == 8:
    from PIL import Image, ImageChops
    n = int(round(len(a) ** 0.5))
    A = Image.frombytes('L', (n, n), a.astype(np.uint8).tobytes())
    B = Image.frombytes('L', (n, n), b.astype(np.uint8).tobytes())
    pil = {5: ImageChops.lighter, 6: ImageChops.darker,
           7: lambda x, y: ImageChops.add(x, y, 1.0, 0), 8: lambda x, y: ImageChops.subtract(x, y, 1.0, 0),
           11: ImageChops.difference, 12: ImageChops.multiply, 14: ImageChops.screen}
    for m, f in pil.items():
        open(d + '/pil%d' % m, 'wb').write(f(A, B).tobytes())
)";

// These values must agree with `o` and `t` in kModel: 0.3 is `o`, and 100.7 with its fraction
// dropped is `t`. Changing one side alone makes the modes that use the value disagree with the
// script.
double ModeOpacity(UINT32 mode) { return (mode <= 1 || mode == 13) ? 0.3 : 100.7; }

// Integer division drops a trailing byte that does not fill a sample, and the copy is sized from
// the vector, so a file of odd length cannot overrun it.
template <class Sample>
std::vector<Sample> ReadSamples(const std::string &path) {
    const std::vector<uint8_t> bytes = pxtest::ReadFileBytes(path);
    std::vector<Sample> v(bytes.size() / sizeof(Sample));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(Sample));
    return v;
}

template <class Sample>
void WriteSamples(const std::string &path, const std::vector<Sample> &v) {
    std::vector<uint8_t> bytes(v.size() * sizeof(Sample));
    std::memcpy(bytes.data(), v.data(), bytes.size());
    pxtest::WriteFileBytes(path, bytes);
}

TEST(OverlayImage, EveryModeOverAllBytePairsMatchesNumpyAndPillow) {
    if (!pxtest::PythonHas({"numpy", "PIL"})) GTEST_SKIP() << "no numpy or Pillow";
    // Bottom sample = row, top sample = column: all 65,536 pairs.
    std::vector<BYTE> a(65536), b(65536);
    // The high byte of i is the row and the low byte the column: i = 0x1234 pairs bottom 0x12 with
    // top 0x34.
    for (int i = 0; i < 65536; ++i) {
        a[i] = static_cast<BYTE>(i >> 8);
        b[i] = static_cast<BYTE>(i);
    }
    pxtest::TempDir dir;
    WriteSamples(dir.File("a"), a);
    WriteSamples(dir.File("b"), b);
    // The script leaves its results in the same directory as numpy0 to numpy19 and, for 8-bit
    // input, one pil file for each mode Pillow shares. The loop below depends on those names.
    ASSERT_EQ(pxtest::RunPython(kModel, {dir.Path(), "8"}), 0);
    for (UINT32 mode = 0; mode <= 19; ++mode) {
        // The overlay writes into its bottom buffer, so each mode needs a fresh copy of a.
        std::vector<BYTE> out = a;
        ASSERT_TRUE(_PX3OverlayImage(out.data(), 256, 256, 1, 256, b.data(), 256, 256, 256, 0, 0,
                                     ModeOpacity(mode), mode));
        EXPECT_EQ(out, ReadSamples<BYTE>(dir.File("numpy" + std::to_string(mode)))) << "mode " << mode;
        const std::string pil = dir.File("pil" + std::to_string(mode));
        // Pillow covers seven of the twenty modes, and the presence of its result file decides
        // whether the second comparison runs.
        if (std::ifstream(pil).good()) {
            EXPECT_EQ(out, ReadSamples<BYTE>(pil)) << "Pillow, mode " << mode;
        }
    }
}

TEST(OverlayImage, EveryMode16BitMatchesNumpy) {
    if (!pxtest::PythonHas({"numpy"})) GTEST_SKIP() << "no numpy";
    // Random pairs plus the extremes, where 32-bit products of 65535 x 65535
    // would overflow a signed int.
    const std::vector<uint8_t> noise = pxtest::PseudoRandomBytes(4 * 4096, 71);
    std::vector<WORD> a(4096), b(4096);
    for (int i = 0; i < 4096; ++i) {
        // Four noise bytes make one pair, low byte first, two for the bottom sample and two for
        // the top.
        a[i] = static_cast<WORD>(noise[4 * i] | noise[4 * i + 1] << 8);
        b[i] = static_cast<WORD>(noise[4 * i + 2] | noise[4 * i + 3] << 8);
    }
    // The last two pairs sit at the threshold of 100. A top sample of exactly 100 is neither above
    // nor below it, so modes 9 and 10 must both keep the bottom 101.
    const WORD extremes[][2] = {{65535, 65535}, {0, 0}, {65535, 0}, {0, 65535}, {100, 101}, {101, 100}};
    // The extremes replace the first six random pairs, so the count stays at 4096, which the 64 by
    // 64 layout below needs.
    for (size_t k = 0; k < std::size(extremes); ++k) {
        a[k] = extremes[k][0];
        b[k] = extremes[k][1];
    }
    pxtest::TempDir dir;
    WriteSamples(dir.File("a"), a);
    WriteSamples(dir.File("b"), b);
    ASSERT_EQ(pxtest::RunPython(kModel, {dir.Path(), "16"}), 0);
    for (UINT32 mode = 0; mode <= 19; ++mode) {
        std::vector<WORD> out = a;
        // 64 rows of 64 samples as 16 pixels of 4 channels.
        ASSERT_TRUE(_PX3OverlayImage16(out.data(), 16, 64, 4, 64, b.data(), 16, 64, 64, 0, 0, ModeOpacity(mode),
                                       mode));
        EXPECT_EQ(out, ReadSamples<WORD>(dir.File("numpy" + std::to_string(mode)))) << "mode " << mode;
    }
}

TEST(OverlayImage, SingleSampleCases) {
    struct Case {
        UINT32 mode;
        double opacity;
        BYTE a, b, expected;
    };
    // The rows with a fraction or a negative value pin how opacity is converted. A threshold of
    // 1.7 becomes 1, so in mode 9 a top of 2 replaces the bottom while a top of 1 does not. In
    // mode 10, -3.9 has to stay negative: wrapped to a large unsigned number, it would let the top
    // 0 replace the 7.
    const Case cases[] = {
        {0, 0.5, 255, 0, 127},    // takeInt[0] + keepInt[255] = 0 + 127
        {1, 0.5, 255, 0, 127},    // trunc(127.5)
        {1, 1.7, 9, 200, 200},    // clamped to 1: the top is copied
        {9, 1.7, 9, 2, 2},        // threshold 1: every top sample above 1
        {9, 1.7, 9, 1, 9},
        {9, 0.0, 9, 1, 1},        // opacity 0 still runs mode 9
        {15, 128.0, 10, 10, 0},   // 10 + 10 - 128 limited to 0
        {16, 0.0, 5, 200, 0},     // 5 + 0 - 200 limited to 0
        {13, 2.0, 255, 200, 255}, // 400 limited to 255
        {13, -1.0, 255, 200, 0},
        {10, -3.9, 7, 0, 7},      // threshold -3: nothing below it
    };
    for (const Case &c : cases) {
        BYTE bottom = c.a, top = c.b;
        EXPECT_TRUE(_PX3OverlayImage(&bottom, 1, 1, 1, 1, &top, 1, 1, 1, 0, 0, c.opacity, c.mode));
        EXPECT_EQ(bottom, c.expected) << "mode " << c.mode << " opacity " << c.opacity;
    }
}

TEST(OverlayImage, PlacementStridesAndWholeRows) {
    // A 3-channel top of 2 x 2 at (-1, 1) on a 3 x 3 bottom with padded rows:
    // only top column 1 lands, on bottom column 0 of rows 1 and 2.
    std::vector<BYTE> bottom(3 * 11, 1);
    // Each top row is 6 pixel bytes followed by 2 padding bytes of 99, so a 99 in the result means
    // the row was read past its pixels.
    const BYTE top[2 * 8] = {10, 11, 12, 13, 14, 15, 99, 99, 20, 21, 22, 23, 24, 25, 99, 99};
    ASSERT_TRUE(_PX3OverlayImage(bottom.data(), 3, 3, 3, 11, top, 2, 2, 8, -1, 1, 1.0, 0));
    std::vector<BYTE> expected(3 * 11, 1);
    // Top column 1 starts 3 bytes into its row. Top row 0 lands on bottom row 1 at byte 11, and
    // top row 1, which begins at byte 8, lands on bottom row 2 at byte 22.
    std::memcpy(&expected[11], top + 3, 3);
    std::memcpy(&expected[22], top + 11, 3);
    EXPECT_EQ(bottom, expected);

    // A 16-bit XOR over a row of 7 samples changes all 7.
    WORD b16[7] = {1, 2, 3, 4, 5, 6, 7}, t16[7] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    // Opacity is 0 here, yet the XOR still has to run: the early exit for opacity 0 tested further
    // down is for mode 0.
    ASSERT_TRUE(_PX3OverlayImage16(b16, 7, 1, 1, 7, t16, 7, 1, 7, 0, 0, 0.0, 4));
    // The operator ~ works on int, so ~1 is -2; the cast brings it back to 0xFFFE, which is what 1
    // XOR 0xFFFF leaves in a WORD.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(b16[i], static_cast<WORD>(~(i + 1))) << i;
}

TEST(OverlayImage, ErrorsProgressAndCancel) {
    BYTE bottom[16] = {}, top[16] = {};
    struct Bad {
        const char *name;
        CallOutcome outcome;
    };
    // Initializers in braces are evaluated in order, so each Outcome reads the error of its own
    // call before the next call can replace it. The bad mode is placed at (3, 3), where one sample
    // overlaps.
    const Bad bad[] = {
        {"null bottom", Outcome(_PX3OverlayImage(nullptr, 4, 4, 1, 4, top, 4, 4, 4, 0, 0, 0.5, 0))},
        {"null top", Outcome(_PX3OverlayImage(bottom, 4, 4, 1, 4, nullptr, 4, 4, 4, 0, 0, 0.5, 0))},
        {"same buffer", Outcome(_PX3OverlayImage(bottom, 4, 4, 1, 4, bottom, 4, 4, 4, 0, 0, 0.5, 0))},
        {"short stride", Outcome(_PX3OverlayImage(bottom, 4, 4, 1, 3, top, 4, 4, 4, 0, 0, 0.5, 0))},
        {"short top stride", Outcome(_PX3OverlayImage(bottom, 4, 4, 1, 4, top, 4, 4, 2, 0, 0, 0.5, 2))},
        {"mode 20 overlapping", Outcome(_PX3OverlayImage(bottom, 4, 4, 1, 4, top, 4, 4, 4, 3, 3, 0.5, 20))},
        {"16-bit null", Outcome(_PX3OverlayImage16(nullptr, 4, 4, 1, 4, nullptr, 4, 4, 4, 0, 0, 0.5, 0))},
    };
    for (const Bad &b : bad) {
        EXPECT_FALSE(b.outcome.result) << b.name;
        EXPECT_EQ(b.outcome.error, 5) << b.name;
    }
    // Mode 20 with nothing covered succeeds.
    EXPECT_TRUE(_PX3OverlayImage(bottom, 4, 4, 1, 4, top, 4, 4, 4, 4, 0, 0.5, 20));
    // The failing calls above left error 5, so this also shows that a successful call resets the
    // error to 0.
    EXPECT_EQ(_PX3GetLastError(), 0);

    {
        ProgressProbe probe;
        BYTE b[16], t[16];
        std::memset(b, 200, 16);
        std::memset(t, 100, 16);
        EXPECT_TRUE(_PX3OverlayImage(b, 4, 4, 1, 4, t, 4, 4, 4, 0, 0, 0.0, 0));
        EXPECT_TRUE(probe.calls.empty());  // opacity 0: nothing to do
        EXPECT_EQ(b[0], 200);
        // The top is 2 wide and 3 high at row 1. Progress counts the 3 covered rows from 0, not
        // the 4 rows of the bottom image.
        EXPECT_TRUE(_PX3OverlayImage(b, 4, 4, 1, 4, t, 2, 3, 4, 0, 1, 0.5, 7));
        EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
    }
    {
        ProgressProbe probe(2);
        BYTE b[16] = {}, t[16];
        std::memset(t, 9, 16);
        EXPECT_FALSE(_PX3OverlayImage(b, 4, 4, 1, 4, t, 4, 4, 4, 0, 0, 1.0, 1));
        // A cancelled call returns FALSE with error 14 and does not roll back: b[4] opens row 1,
        // already written, and b[8] opens row 2, not reached.
        EXPECT_EQ(_PX3GetLastError(), 14);
        EXPECT_EQ(b[4], 9);  // the rows done stay changed
        EXPECT_EQ(b[8], 0);
    }
}

}  // namespace
