/*
 * Tests polygon filling of byte-pixel and 1-bit images by working out the wanted pixels a second
 * way. InsideModel decides for one pixel whether its centre is inside; the tests built on it copy
 * the canvas, paint the copy by that model with the colour rule under test (solid, blend, palette
 * or pattern), fill the other one through the library and demand equal bytes. The copy has to be
 * taken before the fill, since it also carries the bytes that must stay. Known shapes, extreme
 * coordinates, refused arguments and a cancelled run are checked directly.
 */
#include "core/workers.h"
#include "imaging/call_outcome.h"
#include "imaging/draw/polygon_fill.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Pixel (i, j) is filled when its centre lies inside by the even-odd rule:
// an odd number of edge crossings at or left of the centre, counting an edge
// for centre heights from its lower end (inclusive) to its upper end.
bool InsideModel(const std::vector<double> &pts, int i, int j) {
    const double xc = i + 0.5, yc = j + 0.5;
    const size_t n = pts.size() / 2;
    int crossings = 0;
    for (size_t k = 0; k < n; ++k) {
        double px = pts[2 * k], py = pts[2 * k + 1];
        double qx = pts[2 * ((k + 1) % n)], qy = pts[2 * ((k + 1) % n) + 1];
        if (py > qy) std::swap(px, qx), std::swap(py, qy);
        // Leaving out the upper end makes a centre height that runs exactly through a vertex
        // between two descending edges count one crossing, not two. A horizontal edge has py equal
        // to qy and never passes this line, which keeps the division below from a zero height.
        if (!(py <= yc && yc < qy)) continue;
        // For the square from (0, 0) to (4, 4) the crossings in row 0 are at x = 0 and x = 4.
        // Centre 3.5 has one of them at its left and is inside; centre 4.5 has both and is
        // outside.
        if (px + (yc - py) * (qx - px) / (qy - py) <= xc) ++crossings;
    }
    return crossings % 2 == 1;
}

// Gives 3 to 12 vertices lying from 5 units outside the image to a little over 5 beyond its far
// sides, so edges can cross the borders and each other. The small terms in k keep vertices apart
// even when their random bytes are equal.
std::vector<double> RandomPolygon(uint32_t seed, int w, int h) {
    auto r = pxtest::PseudoRandomBytes(64, seed);
    const int n = 3 + r[0] % 10;
    std::vector<double> pts;
    for (int k = 0; k < n; ++k) {
        pts.push_back((r[1 + 2 * k] / 255.0) * (w + 10) - 5 + 0.013 * k);
        pts.push_back((r[2 + 2 * k] / 255.0) * (h + 10) - 5 + 0.017 * k);
    }
    return pts;
}

// An image of noise whose rows are 3 bytes longer than their pixels. The padding is noise too, so
// comparing the whole vector also shows a write past the end of a row.
struct Canvas {
    // stride has to stay declared before pixels: members are initialised in this order, and the
    // size of pixels is computed from stride.
    int w, h, bpp, stride;
    std::vector<BYTE> pixels;
    Canvas(int width, int height, int bytes, uint32_t seed)
        : w(width),
          h(height),
          bpp(bytes),
          stride(width * bytes + 3),
          pixels(pxtest::PseudoRandomBytes(static_cast<size_t>(stride) * height, seed)) {}
    BYTE *At(int i, int j) { return &pixels[j * stride + i * bpp]; }
};

// Passes a canvas and a flat x, y list to the library, with half the list's length as the point
// count. The result goes back unchecked because some tests expect a refusal.
BOOL Fill(Canvas &c, const std::vector<double> &pts, UINT32 colour, UINT32 flags = 0, double opacity = 1,
          const BYTE *pattern = nullptr, int pw = 0, int ph = 0, int ps = 0, const RGBQUAD *palette = nullptr,
          int colours = 0) {
    return _PX3PolygonFillImage(c.pixels.data(), c.w, c.h, c.bpp, c.stride, pts.data(),
                                static_cast<UINT32>(pts.size() / 2), pattern, pw, ph, ps, colour, opacity, palette,
                                colours, flags);
}

TEST(PolygonFill, RandomPolygonsFillThePixelsWhoseCentresLieInside) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        Canvas c(23, 17, 1, seed);
        const std::vector<double> pts = RandomPolygon(seed, c.w, c.h);
        Canvas expected = c;
        for (int j = 0; j < c.h; ++j)
            for (int i = 0; i < c.w; ++i)
                if (InsideModel(pts, i, j)) *expected.At(i, j) = 0xEE;
        ASSERT_TRUE(Fill(c, pts, 0xEE));
        ASSERT_EQ(c.pixels, expected.pixels) << "seed " << seed;
    }
}

TEST(PolygonFill, StatedShapes) {
    Canvas square(6, 6, 1, 0);
    std::fill(square.pixels.begin(), square.pixels.end(), 0);
    ASSERT_TRUE(Fill(square, {0, 0, 4, 0, 4, 4, 0, 4}, 1));
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(*square.At(i, j), (i < 4 && j < 4) ? 1 : 0) << i << "," << j;

    // All three points have y = 2.5, exactly the centre height of row 2. A polygon without height
    // fills nothing, yet the call has to succeed.
    Canvas flat(6, 6, 1, 3);
    const std::vector<BYTE> before = flat.pixels;
    EXPECT_TRUE(Fill(flat, {0.5, 2.5, 3, 2.5, 5, 2.5}, 9));
    EXPECT_EQ(flat.pixels, before);

    // A five-pointed star: the pentagon in the middle is crossed twice.
    Canvas star(41, 41, 1, 0);
    std::fill(star.pixels.begin(), star.pixels.end(), 0);
    std::vector<double> pts;
    for (int k = 0; k < 5; ++k) {
        // Each step turns by 144 degrees, so the outline joins every second tip and crosses
        // itself. The first tip points up, at (20.5, 1.5), since y grows downwards.
        const double angle = -kPi / 2 + k * 4 * kPi / 5;
        pts.push_back(20.5 + 19 * std::cos(angle));
        pts.push_back(20.5 + 19 * std::sin(angle));
    }
    ASSERT_TRUE(Fill(star, pts, 1));
    // Pixel (20, 20) has its centre at the middle of the star, with an even number of crossings at
    // its left. Pixel (20, 4) lies 3 units below the top tip, inside a single arm.
    EXPECT_EQ(*star.At(20, 20), 0);
    EXPECT_EQ(*star.At(20, 4), 1);

    // Coordinates far past every edge fill exactly the image, quickly.
    Canvas huge(9, 5, 3, 4);
    ASSERT_TRUE(Fill(huge, {-1e300, -1e300, 1e300, -1e300, 1e300, 1e300, -1e300, 1e300}, 0x00030201));
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(std::vector<BYTE>(huge.At(i, j), huge.At(i, j) + 3), (std::vector<BYTE>{1, 2, 3}));
}

// A polygon reaching above the image fills the visible rows exactly as the
// same polygon lying wholly inside a taller image: each edge's x is the same
// sum of the same per-row steps from the polygon's first scanline.
TEST(PolygonFill, RowsAboveTheImageKeepTheSameSums) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        auto r = pxtest::PseudoRandomBytes(32, seed + 1000);
        // Heights run from 0 to 63.5, so the tall image of 104 rows holds the whole polygon.
        // Lifting by 40 makes row j of the cut image correspond to row j + 40 of the tall one.
        const int n = 3 + r[0] % 8, lift = 40;
        std::vector<double> inside, lifted;
        for (int k = 0; k < n; ++k) {
            // Eighths: shifting by whole rows stays exact, and many edges cross
            // pixel centres exactly.
            const double x = (r[1 + 2 * k] % 160) / 8.0, y = (r[2 + 2 * k] % 255) / 4.0;
            inside.insert(inside.end(), {x, y});
            lifted.insert(lifted.end(), {x, y - lift});
        }
        Canvas tall(20, 64 + lift, 1, 0), cut(20, 64, 1, 0);
        std::fill(tall.pixels.begin(), tall.pixels.end(), 0);
        std::fill(cut.pixels.begin(), cut.pixels.end(), 0);
        ASSERT_TRUE(Fill(tall, inside, 1));
        ASSERT_TRUE(Fill(cut, lifted, 1));
        ASSERT_EQ(cut.pixels, std::vector<BYTE>(tall.pixels.begin() + lift * tall.stride, tall.pixels.end())) << seed;
    }
}

// Extreme but finite coordinates: edges of almost no height (dx overflows),
// spans far outside, a start far above. Only pixels of the image change, and
// the call returns at once.
TEST(PolygonFill, HostileCoordinatesStayInsideTheImage) {
    const double big = 1.7e308, tiny = 1e-300;
    const std::vector<std::vector<double>> polygons = {
        {-big, 0.5, big, 0.5 + tiny, 3, 7.2},
        {0, -big, 5, big, -5, 0.0},
        {2, -1e12, 9, 3.3, 1, 4.1, 30, -5e11},
        {-big, -big, big, -big, big, big, -big, big, 0, 0},
        {4, 4, 4, 4, 4, 4},
    };
    for (const auto &pts : polygons) {
        Canvas c(9, 7, 3, 6);
        const std::vector<BYTE> before = c.pixels;
        ASSERT_TRUE(Fill(c, pts, 0x010203));
        for (int j = 0; j < c.h; ++j)
            for (int k = c.w * 3; k < c.stride; ++k) EXPECT_EQ(c.pixels[j * c.stride + k], before[j * c.stride + k]);
        std::vector<BYTE> bits(2 * 7, 0);
        ASSERT_TRUE(_PX3PolygonFill1Bit(bits.data(), 9, 7, 2, pts.data(), static_cast<UINT32>(pts.size() / 2), 1, 0));
        // Nine columns use one whole byte and the top bit of the next. The mask picks the seven
        // bits past the width, which have to stay 0.
        for (int j = 0; j < 7; ++j) EXPECT_EQ(bits[j * 2 + 1] & 0x7F, 0);
    }
}

TEST(PolygonFill, BlendsThroughTheOpacityTables) {
    const std::vector<double> pts = {1.2, 0.7, 11.6, 2.1, 8.3, 9.8, 0.4, 7.7};
    // Opacities outside 0 to 1 are tested as well. At 2.0 the old byte's term is negative and
    // counts as 0; at -0.5 the colour's term does, and 1.5 times the old byte is cut at 255.
    for (int bpp : {3, 4})
        for (double opacity : {0.0, 0.3, 1.0, 2.0, -0.5})
            for (UINT32 flags : {1u, 3u}) {
                Canvas c(13, 11, bpp, 7), expected = c;
                const int colour[4] = {flags & 2 ? 0x30 : 0x10, 0x20, flags & 2 ? 0x10 : 0x30, 0x40};
                for (int j = 0; j < c.h; ++j)
                    for (int i = 0; i < c.w; ++i) {
                        if (!InsideModel(pts, i, j)) continue;
                        for (int ch = 0; ch < bpp; ++ch) {
                            BYTE &v = expected.At(i, j)[ch];
                            // Each term truncated on its own (and kept within a byte).
                            const double keep = (1 - opacity) * v, take = opacity * colour[ch];
                            // Truncating twice differs from truncating the sum. With opacity 0.3,
                            // an old byte of 101 and a colour byte of 16 the terms are 70.7 and
                            // 4.8, giving 70 + 4 = 74, where the plain sum of 75.5 would give 75.
                            const int sum = (keep < 0 ? 0 : static_cast<int>(keep)) +
                                            (take < 0 ? 0 : std::min(255, static_cast<int>(take)));
                            v = static_cast<BYTE>(std::min(255, sum));
                        }
                    }
                ASSERT_TRUE(Fill(c, pts, 0x40302010, flags, opacity));
                ASSERT_EQ(c.pixels, expected.pixels) << bpp << " " << opacity << " " << flags;
            }
    // Opacity 0 leaves the image, opacity 1 writes the colour.
    Canvas keep(13, 11, 3, 8);
    const std::vector<BYTE> before = keep.pixels;
    ASSERT_TRUE(Fill(keep, pts, 0x123456, 1, 0.0));
    EXPECT_EQ(keep.pixels, before);
}

TEST(PolygonFill, PaletteBlendStoresTheNearestIndex) {
    std::vector<RGBQUAD> palette(16);
    for (int k = 0; k < 16; ++k)
        palette[k] = RGBQUAD{static_cast<BYTE>(k * 16), static_cast<BYTE>(255 - k * 16), static_cast<BYTE>(k * 7), 0};
    const std::vector<double> pts = {0.2, 0.3, 9.7, 1.1, 6.5, 8.8};
    Canvas c(10, 9, 1, 2);
    for (BYTE &v : c.pixels) v %= 20;  // indices past the palette stay as they are
    Canvas expected = c;
    const RGBQUAD &k = palette[5];
    for (int j = 0; j < c.h; ++j)
        for (int i = 0; i < c.w; ++i) {
            BYTE &v = *expected.At(i, j);
            if (!InsideModel(pts, i, j) || v >= 16) continue;
            auto mix = [](int d, int s) { return static_cast<int>((1 - 0.5) * d) + static_cast<int>(0.5 * s); };
            // Take old index 3, with red, green, blue 21, 207, 48, and entry 5 with 35, 175, 80.
            // The truncated halves add up to 27, 190, 64. Entry 4 is 28, 191, 64, a squared
            // distance of 2, so 4 is stored.
            const int r = mix(palette[v].rgbRed, k.rgbRed), g = mix(palette[v].rgbGreen, k.rgbGreen),
                      b = mix(palette[v].rgbBlue, k.rgbBlue);
            int best = 0, bestD = -1;
            for (int e = 0; e < 16; ++e) {
                const int d = (palette[e].rgbRed - r) * (palette[e].rgbRed - r) +
                              (palette[e].rgbGreen - g) * (palette[e].rgbGreen - g) +
                              (palette[e].rgbBlue - b) * (palette[e].rgbBlue - b);
                // The strict comparison keeps the lower index when two entries are equally near;
                // bestD of -1 marks that none has been taken yet.
                if (bestD < 0 || d < bestD) best = e, bestD = d;
            }
            v = static_cast<BYTE>(best);
        }
    ASSERT_TRUE(Fill(c, pts, 5, 1, 0.5, nullptr, 0, 0, 0, palette.data(), 16));
    EXPECT_EQ(c.pixels, expected.pixels);
}

TEST(PolygonFill, PatternStartsAtItsSecondRow) {
    // Pattern 3 x 2 of 1-byte pixels: row 0 = 1 2 3, row 1 = 4 5 6.
    const BYTE pattern[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    Canvas c(8, 4, 1, 0);
    std::fill(c.pixels.begin(), c.pixels.end(), 0);
    ASSERT_TRUE(Fill(c, {2.2, 0, 7, 0, 7, 3, 2.2, 3}, 0, 0, 1, pattern, 3, 2, 4));
    // Origin column trunc(2.2) = 2; first filled column ceil(1.7) = 2.
    const BYTE rows[3][5] = {{4, 5, 6, 4, 5}, {1, 2, 3, 1, 2}, {4, 5, 6, 4, 5}};
    for (int j = 0; j < 3; ++j)
        for (int i = 2; i < 7; ++i) EXPECT_EQ(*c.At(i, j), rows[j][i - 2]) << i << "," << j;
    EXPECT_EQ(*c.At(1, 0), 0);
    EXPECT_EQ(*c.At(2, 3), 0);
}

// Colour and pattern fills of 3- and 4-byte pixels write every byte of each
// pixel: R, G, B (flag 2: B, G, R) and, for 4 bytes, the alpha; a pattern
// pixel is copied whole, tiled across and down from its padded rows.
TEST(PolygonFill, SolidAndPatternFillsWriteWholePixels) {
    const std::vector<double> pts = {0.9, 1.2, 10.4, 0.6, 7.9, 8.3, 1.5, 6.1};
    // One pattern buffer serves both pixel sizes. A row has 17 bytes, of which three pixels use 9
    // or 12, so stepping by anything but ps would misread the second row.
    const int pw = 3, ph = 2, ps = 4 * pw + 5;
    const std::vector<BYTE> pattern = pxtest::PseudoRandomBytes(ps * ph, 21);
    const int origin = 0;  // trunc of the smallest x, 0.9
    for (int bpp : {3, 4})
        for (UINT32 flags : {0u, 2u})
            for (bool patterned : {false, true}) {
                Canvas c(12, 9, bpp, 30 + bpp), expected = c;
                const BYTE colour[4] = {BYTE(flags ? 0x30 : 0x10), 0x20, BYTE(flags ? 0x10 : 0x30), 0x40};
                // Advancing before the first use makes the first filled row take pattern row 1.
                // Image row 0 has its centre at 0.5, above the highest vertex at 0.6, so row 1
                // takes pattern row 1, row 2 takes row 0, and so on in turn.
                int patternRow = 0, previous = -1;
                for (int j = 0; j < c.h; ++j)
                    for (int i = 0; i < c.w; ++i) {
                        if (!InsideModel(pts, i, j)) continue;
                        if (j != previous) patternRow = (patternRow + 1) % ph, previous = j;
                        const BYTE *src = patterned ? &pattern[patternRow * ps + ((i - origin) % pw) * bpp] : colour;
                        std::copy(src, src + bpp, expected.At(i, j));
                    }
                // The pattern's sizes are passed even with a null pattern, so the null pointer
                // alone has to select the solid colour.
                ASSERT_TRUE(Fill(c, pts, 0x40302010, flags, 1, patterned ? pattern.data() : nullptr, pw, ph, ps));
                ASSERT_EQ(c.pixels, expected.pixels) << bpp << " " << flags << " " << patterned;
            }
}

TEST(PolygonFill, BadArguments) {
    Canvas c(4, 4, 3, 1);
    const BYTE pattern[12] = {};
    const RGBQUAD pal[2] = {};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> tri = {0, 0, 3, 0, 0, 3};
    Canvas gray(4, 4, 1, 1);
    // The refused cases are too few points, a null image or point list, 2-byte pixels, a pattern
    // combined with flag 1, a pattern without width or height, a 1-byte blend without a palette or
    // with index 2 of a two-entry palette, and a NaN coordinate.
    const CallOutcome results[] = {
        Outcome(Fill(c, {0, 0, 3, 0}, 1)),
        Outcome(_PX3PolygonFillImage(nullptr, 4, 4, 3, 12, tri.data(), 3, nullptr, 0, 0, 0, 0, 1, nullptr, 0, 0)),
        Outcome(
            _PX3PolygonFillImage(c.pixels.data(), 4, 4, 3, 12, nullptr, 3, nullptr, 0, 0, 0, 0, 1, nullptr, 0, 0)),
        Outcome(_PX3PolygonFillImage(c.pixels.data(), 4, 2, 2, 12, tri.data(), 3, nullptr, 0, 0, 0, 0, 1, nullptr, 0, 0)),
        Outcome(Fill(c, tri, 1, 1, 0.5, pattern, 1, 1, 3)),
        Outcome(Fill(c, tri, 1, 0, 1, pattern, 0, 1, 3)),
        Outcome(Fill(c, tri, 1, 0, 1, pattern, 1, 0, 3)),
        Outcome(Fill(gray, tri, 1, 1, 0.5)),
        Outcome(Fill(gray, tri, 2, 1, 0.5, nullptr, 0, 0, 0, pal, 2)),
        Outcome(Fill(c, {0, 0, nan, 0, 0, 3}, 1)),
        Outcome(_PX3PolygonFill1Bit(gray.pixels.data(), 4, 4, 1, tri.data(), 2, 1, 0)),
        Outcome(_PX3PolygonFill1Bit(gray.pixels.data(), 4, 4, 1, nullptr, 3, 1, 0)),
    };
    for (const CallOutcome &r : results) {
        EXPECT_FALSE(r.result);
        EXPECT_EQ(r.error, 5);
    }
}

TEST(PolygonFill, OneBitFillSetsAndClearsTheSamePixels) {
    ImageWorker worker;
    std::vector<BYTE> row(3, 0);
    SetBitSpan(worker, row.data(), 3, 0, 3, 12, 1);
    EXPECT_EQ(row, (std::vector<BYTE>{0x1F, 0xF8, 0x00}));
    // Equal ends still mean one pixel, as the last column is included. Column 5 is bit 0x04, and
    // 0x1F without it is 0x1B.
    SetBitSpan(worker, row.data(), 3, 0, 5, 5, 0);
    EXPECT_EQ(row, (std::vector<BYTE>{0x1B, 0xF8, 0x00}));

    for (uint32_t seed = 1; seed <= 60; ++seed) {
        // 37 columns leave 3 bits of the fifth byte unused, and the stride adds a sixth byte. Both
        // hold noise and are compared, so the fill has to preserve them.
        const int w = 37, h = 13, stride = 6;
        const std::vector<double> pts = RandomPolygon(seed, w, h);
        for (int bit : {1, 0}) {
            std::vector<BYTE> image = pxtest::PseudoRandomBytes(stride * h, seed), expected = image;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    if (InsideModel(pts, i, j)) {
                        BYTE &b = expected[j * stride + i / 8];
                        b = static_cast<BYTE>(bit ? b | (0x80 >> (i % 8)) : b & ~(0x80 >> (i % 8)));
                    }
            ASSERT_TRUE(_PX3PolygonFill1Bit(image.data(), w, h, stride, pts.data(), static_cast<UINT32>(pts.size() / 2),
                                            bit, 0));
            ASSERT_EQ(image, expected) << seed;
        }
    }
    // Progress counts spans; a cancel stops after the span it reports.
    std::vector<BYTE> image(8 * 4, 0);
    const std::vector<double> square = {0, 0, 16, 0, 16, 4, 0, 4};
    // The probe is not an argument of the call, so it must exist before the call starts. It
    // cancels at the second report: row 1, from byte 8, is already painted and stays so, while row
    // 2, from byte 16, is still 0.
    ProgressProbe probe(2);
    EXPECT_FALSE(_PX3PolygonFill1Bit(image.data(), 16, 4, 8, square.data(), 4, 1, 0));
    EXPECT_EQ(_PX3GetLastError(), 14);
    EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}}));
    EXPECT_EQ(image[16], 0);
    EXPECT_EQ(image[8], 0xFF);
}

}  // namespace
