/*
 * Tests solid rectangles and one-pixel-wide lines on byte-pixel and 1-bit images against results
 * worked out separately. The rectangle tests paint the wanted pixels into a copy of a noise image
 * and compare whole buffers. For lines, LineModel walks every step and ModelLine paints its points
 * and their blended neighbours; the library, which jumps over invisible steps, has to give the
 * same bytes, and Pillow serves as a second reference. Lines too long to walk, and the wide
 * arithmetic behind the jump, have tests of their own.
 */
#include "imaging/draw/line_walk.h"
#include "imaging/call_outcome.h"
#include "imaging/progress_probe.h"
#include "pexilar30.h"
#include "support/oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// A noise image with a chosen number of padding bytes per row. At takes 64-bit coordinates because
// the line model yields them, and it checks no bounds, so callers have to do that first.
struct Image {
    int w, h, bpp, stride;
    std::vector<BYTE> pixels;
    Image(int width, int height, int bytes, int padding, uint32_t seed)
        : w(width),
          h(height),
          bpp(bytes),
          stride(width * bytes + padding),
          pixels(pxtest::PseudoRandomBytes(static_cast<size_t>(stride) * height, seed)) {}
    BYTE *At(int64_t i, int64_t j) { return &pixels[j * stride + i * bpp]; }
};

TEST(FillSolidRect, CoversLeftToRightAndTopToBottomMinusOne) {
    // The right column is included but the bottom row is not: this rectangle covers columns 2 to 5
    // and rows 3 to 5, four by three pixels.
    const RECT rect = {2, 3, 5, 6};
    for (int bpp : {1, 3, 4}) {
        Image img(8, 8, bpp, 3, 11), expected = img;
        const BYTE pixel[4] = {0x10, 0x20, 0x30, 0x40};  // colour 0x40102030 with flag 1: B, G, R, A
        // A 1-byte pixel takes the colour's lowest byte, 0x30. Flag 1 makes no difference there,
        // as it only exchanges the first and third bytes of larger pixels.
        for (int j = 3; j <= 5; ++j)
            for (int i = 2; i <= 5; ++i)
                for (int c = 0; c < bpp; ++c) expected.At(i, j)[c] = bpp == 1 ? 0x30 : pixel[c];
        ASSERT_TRUE(_PX3FillSolidRect(img.pixels.data(), 8, 8, bpp, img.stride, &rect, 0x40102030, 1));
        EXPECT_EQ(img.pixels, expected.pixels) << bpp;
    }
    std::vector<BYTE> bits(8 * 2, 0);
    ASSERT_TRUE(_PX3FillSolidRect1Bit(bits.data(), 16, 8, 2, &rect, 1));
    for (int j = 0; j < 8; ++j) EXPECT_EQ(bits[j * 2], (j >= 3 && j <= 5) ? 0x3C : 0) << j;
}

TEST(FillSolidRect, ClippingAndEmptyRectangles) {
    // Both ends of the expected ranges are included, unlike the rectangle's bottom: {3, 1, 100,
    // 100} on the 6 x 5 image gives columns 3 to 5 and rows 1 to 4. Drawing nothing still counts
    // as success.
    struct Case {
        RECT rect;
        int firstColumn, lastColumn, firstRow, lastRow;  // -1: nothing drawn
    };
    const Case cases[] = {
        {{6, 0, 9, 2}, -1, -1, -1, -1},   // starts at x = width
        {{-1, 0, 3, 2}, -1, -1, -1, -1},  // a negative left lies past the image
        {{0, -2, 3, 2}, -1, -1, -1, -1},
        {{4, 1, 2, 3}, -1, -1, -1, -1},              // inverted
        {{1, 2, 1, 2}, -1, -1, -1, -1},              // no rows
        {{3, 1, 100, 100}, 3, 5, 1, 4},              // cut to the image
        {{0, 0, INT32_MAX, INT32_MAX}, 0, 5, 0, 4},  // 64-bit sizes, no overflow
    };
    for (const Case &c : cases) {
        Image img(6, 5, 3, 2, 5), expected = img;
        if (c.firstColumn >= 0)
            for (int j = c.firstRow; j <= c.lastRow; ++j)
                for (int i = c.firstColumn; i <= c.lastColumn; ++i)
                    for (int k = 0; k < 3; ++k) expected.At(i, j)[k] = 7;
        EXPECT_TRUE(_PX3FillSolidRect(img.pixels.data(), 6, 5, 3, img.stride, &c.rect, 0x070707, 0));
        EXPECT_EQ(img.pixels, expected.pixels) << c.rect.left << "," << c.rect.top;
    }
}

TEST(FillSolidRect, WholeImageWritesOnlyInsideTheRows) {
    // Padded rows: the padding stays. Unpadded rows: one block, and the
    // buffer ends with the last pixel (the sanitizer build checks the bounds).
    for (int padding : {0, 5}) {
        Image img(7, 4, 3, padding, 3), expected = img;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 7; ++i)
                for (int k = 0; k < 3; ++k) expected.At(i, j)[k] = 0x80;
        const RECT all = {0, 0, 6, 4};
        // Only the last row loses its padding. With 5 padding bytes that leaves 3 * 26 + 21 = 99
        // bytes, the least that holds every pixel.
        std::vector<BYTE> exact(img.pixels.begin(), img.pixels.end() - padding);
        ProgressProbe probe;
        ASSERT_TRUE(_PX3FillSolidRect(exact.data(), 7, 4, 3, img.stride, &all, 0x808080, 0));
        EXPECT_EQ(exact, std::vector<BYTE>(expected.pixels.begin(), expected.pixels.end() - padding));
        // One report per row is expected for both paddings, also when the rows are written as one
        // block.
        EXPECT_EQ(probe.calls.size(), 4u);
    }
}

TEST(FillSolidRect, SingleChannelOneBitAndErrors) {
    Image img(5, 3, 4, 1, 8), expected = img;
    // Channels are counted from 1, so the channel argument 2 below stands for byte 1 of each
    // pixel.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i) expected.At(i, j)[1] = 0xAB;
    const RECT all = {0, 0, 4, 3};
    {
        // The braces end the probe's life before the later calls. This fill reports once in all,
        // not once for each of its three rows.
        ProgressProbe probe;
        ASSERT_TRUE(_PX3FillSolidRectSingleChannel(img.pixels.data(), 5, 3, 4, img.stride, &all, 0xAB, 2));
        EXPECT_EQ(probe.calls, (std::vector<std::pair<int, int>>{{1, 4}}));
    }
    EXPECT_EQ(img.pixels, expected.pixels);
    // A 1-bit row from column 3 to 12.
    std::vector<BYTE> bits(3, 0);
    const RECT span = {3, 0, 12, 1};
    ASSERT_TRUE(_PX3FillSolidRect1Bit(bits.data(), 24, 1, 3, &span, 1));
    EXPECT_EQ(bits, (std::vector<BYTE>{0x1F, 0xF8, 0x00}));

    const CallOutcome results[] = {
        Outcome(_PX3FillSolidRectSingleChannel(img.pixels.data(), 5, 3, 9, img.stride, &all, 1, 1)),
        Outcome(_PX3FillSolidRect(img.pixels.data(), 5, 3, 2, img.stride, &all, 0, 0)),
        Outcome(_PX3FillSolidRect(nullptr, 5, 3, 3, img.stride, &all, 0, 0)),
        Outcome(_PX3FillSolidRect(img.pixels.data(), 5, 3, 3, img.stride, nullptr, 0, 0)),
        Outcome(_PX3FillSolidRect1Bit(nullptr, 5, 3, 1, &all, 1)),
        Outcome(_PX3FillSolidRectSingleChannel(img.pixels.data(), 5, 3, 4, img.stride, nullptr, 1, 1)),
    };
    for (const CallOutcome &r : results) {
        EXPECT_FALSE(r.result);
        EXPECT_EQ(r.error, 5);
    }
    EXPECT_EQ(img.pixels, expected.pixels);

    // The cancel comes at the second report, when row 1 has been painted. That row is not rolled
    // back and starts with 4, the colour's lowest byte, while row 2 keeps its earlier bytes.
    ProgressProbe cancel(2);
    EXPECT_FALSE(_PX3FillSolidRect(img.pixels.data(), 5, 3, 4, img.stride, &all, 0x01020304, 0));
    EXPECT_EQ(_PX3GetLastError(), 14);
    EXPECT_EQ(img.At(0, 1)[0], 4);
    EXPECT_EQ(img.At(0, 2)[0], expected.At(0, 2)[0]);
}

// Bresenham as stated: plot the start, then step the major axis; the minor
// one moves when e >= 0. Every step is walked.
std::vector<std::pair<int64_t, int64_t>> LineModel(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    std::vector<std::pair<int64_t, int64_t>> points{{x0, y0}};
    // Differences are taken in 64 bits, as two 32-bit coordinates can lie 2^32 - 1 apart. Equal
    // ends give 0 for both, neither loop runs, and the start is the only point.
    const int64_t adx = std::llabs(x1 - x0), ady = std::llabs(y1 - y0);
    const int64_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    int64_t x = x0, y = y0;
    // An exact diagonal goes to the second branch. There e starts at adx and each step adds 0, so
    // both axes move every time.
    if (ady < adx) {
        // From (0, 0) to (4, 2), e starts at 2 * 2 - 4 = 0. Step 1 moves y and lowers e to -4,
        // step 2 keeps y and raises e to 0, and steps 3 and 4 repeat this. The points are (0, 0),
        // (1, 1), (2, 1), (3, 2), (4, 2).
        int64_t e = 2 * ady - adx;
        while (x != x1) {
            x += sx;
            if (e < 0) {
                e += 2 * ady;
            } else {
                e += 2 * ady - 2 * adx;
                y += sy;
            }
            points.emplace_back(x, y);
        }
    } else {
        int64_t e = 2 * adx - ady;
        while (y != y1) {
            if (e < 0) {
                e += 2 * adx;
            } else {
                e += 2 * adx - 2 * ady;
                x += sx;
            }
            y += sy;
            points.emplace_back(x, y);
        }
    }
    return points;
}

// Paints the points in walking order and, with antiAlias, blends one neighbour in the same row
// after each. The order matters: a blend reads what earlier points left there, and a later point
// can paint over a blended pixel.
void ModelLine(Image &img, POINT a, POINT b, const BYTE *pixel, bool antiAlias) {
    const auto points = LineModel(a.x, a.y, b.x, b.y);
    const double slope = a.x == b.x ? 0 : static_cast<double>(b.y - a.y) / (b.x - a.x);
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < img.w && y < img.h; };
    for (size_t k = 0; k < points.size(); ++k) {
        const auto [x, y] = points[k];
        if (inside(x, y))
            for (int c = 0; c < img.bpp; ++c) img.At(x, y)[c] = pixel[c];
        // Horizontal and vertical lines have to leave here, because their slope is 0 and the next
        // line divides by it. The start point would give t = 0 anyway.
        if (!antiAlias || k == 0 || a.x == b.x || a.y == b.y) continue;
        // xi is where the exact line meets row y, and t is how far that is from the painted pixel.
        // From (0, 0) to (5, 3) the second point is (1, 1) and xi = 1 / 0.6 = 1.67, so pixel (2,
        // 1) takes two thirds of the colour.
        const double xi = a.x + (y - a.y) / slope, t = std::fabs(xi - x);
        const int64_t nx = xi > x ? x + 1 : x - 1;
        // On flat lines the exact crossing can be more than one column away, and then nothing is
        // blended; a t of exactly 1 still is. The neighbour needs its own bounds check, as it can
        // be inside the image when the painted point is not.
        if (t == 0 || t > 1 || !inside(nx, y)) continue;
        BYTE *p = img.At(nx, y);
        for (int c = 0; c < 3; ++c) p[c] = static_cast<BYTE>((1 - t) * p[c] + t * pixel[c]);
        // Alpha is drawn towards 255, not towards the fourth byte of the line's colour.
        if (img.bpp == 4) p[3] = static_cast<BYTE>((1 - t) * p[3] + t * 255);
    }
}

TEST(DrawLine, StatedCourse) {
    Image img(5, 3, 1, 0, 0);
    std::fill(img.pixels.begin(), img.pixels.end(), 0);
    const POINT a = {0, 0}, b = {4, 2};
    ASSERT_TRUE(_PX3DrawLineOnImage(img.pixels.data(), 5, 3, 1, 5, 9, &a, &b, 0));
    EXPECT_EQ(img.pixels, (std::vector<BYTE>{9, 0, 0, 0, 0, 0, 9, 9, 0, 0, 0, 0, 0, 9, 9}));
}

TEST(DrawLine, RandomLinesMatchTheModel) {
    const BYTE pixelFor[5][4] = {{}, {0x11}, {0x11, 0x22}, {0x11, 0x22, 0x33}, {0x11, 0x22, 0x33, 0x44}};
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        auto r = pxtest::PseudoRandomBytes(8, seed);
        const int bpp = 1 + r[0] % 4;
        // Near ends, and now and then far ones that the walk has to jump to.
        const int spread = (r[1] % 4 == 0) ? 20000 : 30;
        auto coord = [&](int k, int size) {
            // The remainder spreads coordinates from -spread to spread + size - 1, for example -30
            // to 48 for a near end and the width of 19.
            const uint32_t v = (r[2 + k] << 8 | r[(3 + k) % 8]) % (2 * spread + size);
            return static_cast<LONG>(static_cast<int>(v) - spread);
        };
        Image img(19, 14, bpp, 2, seed);
        const POINT a = {coord(0, 19), coord(1, 14)};
        // Far lines pass through the image: b mirrors a about a point inside.
        const POINT b =
            spread > 30 ? POINT{18 - a.x + r[6] % 5, 13 - a.y + r[7] % 3} : POINT{coord(2, 19), coord(3, 14)};
        for (UINT32 flags : {0u, 1u, 2u, 3u}) {
            if ((flags & 2) && bpp < 3) continue;
            // Flag 1 exchanges red and blue of 3- and 4-byte pixels only.
            BYTE pixel[4];
            std::copy(pixelFor[bpp], pixelFor[bpp] + 4, pixel);
            if ((flags & 1) && bpp >= 3) std::swap(pixel[0], pixel[2]);
            // Each flag set starts again from the untouched image, since a blend depends on what
            // lies underneath.
            Image expected = img, got = img;
            ModelLine(expected, a, b, pixel, flags & 2);
            ASSERT_TRUE(_PX3DrawLineOnImage(got.pixels.data(), 19, 14, bpp, got.stride, 0x44332211, &a, &b, flags));
            ASSERT_EQ(got.pixels, expected.pixels) << seed << ": " << a.x << "," << a.y << " to " << b.x << "," << b.y;
        }
        // The one-bit walker takes the same course.
        std::vector<BYTE> bits(3 * 14, 0), expectedBits = bits;
        for (const auto &[x, y] : LineModel(a.x, a.y, b.x, b.y))
            if (x >= 0 && y >= 0 && x < 19 && y < 14) expectedBits[y * 3 + x / 8] |= 0x80 >> (x % 8);
        ASSERT_TRUE(_PX3DrawLineOn1Bit(bits.data(), 19, 14, 3, 1, &a, &b, 0));
        ASSERT_EQ(bits, expectedBits) << seed;
    }
}

// Pillow's ImageDraw.line of width 1 takes the same Bresenham course, also for
// ends outside the image.
TEST(DrawLine, AgreesWithPillowImageDraw) {
    if (!pxtest::PythonHas({"PIL"})) GTEST_SKIP() << "Pillow missing";
    const int side = 31, lines = 120;
    std::vector<POINT> ends;
    const std::vector<BYTE> r = pxtest::PseudoRandomBytes(4 * lines, 77);
    std::string coords;
    for (int k = 0; k < 2 * lines; ++k) {
        ends.push_back(POINT{static_cast<LONG>(r[2 * k] % 111) - 40, static_cast<LONG>(r[2 * k + 1] % 111) - 40});
        coords += std::to_string(ends.back().x) + "," + std::to_string(ends.back().y) + " ";
    }
    const char *script = R"(
import sys
from PIL import Image, ImageDraw
v = [tuple(int(c) for c in p.split(",")) for p in sys.argv[1].split()]
for k in range(0, len(v), 2):
    im = Image.new("L", (31, 31))
    ImageDraw.Draw(im).line([v[k], v[k + 1]], fill=1)
    sys.stdout.write(im.tobytes().hex() + "\n")
)";
    std::string out;
    ASSERT_EQ(pxtest::RunPython(script, {coords}, &out), 0);
    for (int k = 0; k < lines; ++k) {
        std::vector<BYTE> image(side * side, 0);
        ASSERT_TRUE(_PX3DrawLineOnImage(image.data(), side, side, 1, side, 1, &ends[2 * k], &ends[2 * k + 1], 0));
        std::string hex;
        for (BYTE b : image) hex += b ? "01" : "00";
        // Each image is one text line of 2 * 31 * 31 = 1922 digits and a newline, so the text of
        // line k starts at character 1923 * k.
        ASSERT_EQ(hex, out.substr(static_cast<size_t>(k) * (2 * side * side + 1), 2 * side * side)) << "line " << k;
    }
}

// The jump over invisible steps needs floor((a b + c) / d) beyond 64 bits;
// 32-bit builds use the portable form.
TEST(DrawLine, PortableMulAddDivMatchesWideArithmetic) {
    const std::vector<BYTE> r = pxtest::PseudoRandomBytes(8 * 3 * 500, 12);
    auto take = [&](size_t k, int bits) {
        uint64_t v = 0;
        for (int b = 0; b < 8; ++b) v = (v << 8) | r[8 * k + b];
        return v >> (64 - bits);
    };
    // As the walk calls it: (2 db, K, da, 2 da) with db <= da and K <= da < 2^33.
    for (size_t k = 0; k < 500; ++k) {
        // Setting the lowest bit keeps da, and with it the divisor 2 da, from being 0.
        const uint64_t da = take(3 * k, 33) | 1, db = take(3 * k + 1, 33) % (da + 1),
                       K = take(3 * k + 2, 33) % (da + 1);
        // The quotient is db * K / da rounded to the nearest integer, halves upwards: the
        // minor-axis moves after K steps. For da = 5, db = 2, K = 3 it is (12 + 5) / 10 = 1. The
        // product 2 db * K can come close to 2^67.
        EXPECT_EQ(linewalk::MulAddDivPortable(2 * db, K, da, 2 * da), linewalk::MulAddDiv(2 * db, K, da, 2 * da))
            << da << " " << db << " " << K;
    }
}

TEST(DrawLine, EndsAtTheLimitsOfTheCoordinates) {
    // 2^32 steps long: only the visible steps are walked.
    struct Case {
        POINT a, b;
        // The expected pixels are listed by hand, because LineModel would store a point for every
        // step.
        std::vector<std::pair<int, int>> lit;
    };
    const Case cases[] = {
        {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {{INT32_MIN, 2}, {INT32_MAX, 2}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}},
        {{1, INT32_MAX}, {1, INT32_MIN}, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}},
    };
    for (const Case &c : cases) {
        std::vector<BYTE> image(5 * 4, 0), expected = image;
        for (auto [x, y] : c.lit) expected[y * 5 + x] = 1;
        ASSERT_TRUE(_PX3DrawLineOnImage(image.data(), 5, 4, 1, 5, 1, &c.a, &c.b, 0));
        EXPECT_EQ(image, expected);
    }
}

TEST(DrawLine, AntiAliasingRulesAndErrors) {
    // Horizontal and vertical lines blend nothing.
    Image img(6, 6, 3, 0, 4), expected = img;
    const BYTE pixel[3] = {1, 2, 3};
    const POINT h0 = {0, 2}, h1 = {5, 2}, v0 = {3, 0}, v1 = {3, 5};
    for (int i = 0; i < 6; ++i)
        std::copy(pixel, pixel + 3, expected.At(i, 2)), std::copy(pixel, pixel + 3, expected.At(3, i));
    ASSERT_TRUE(_PX3DrawLineOnImage(img.pixels.data(), 6, 6, 3, 18, 0x030201, &h0, &h1, 2));
    ASSERT_TRUE(_PX3DrawLineOnImage(img.pixels.data(), 6, 6, 3, 18, 0x030201, &v0, &v1, 2));
    EXPECT_EQ(img.pixels, expected.pixels);

    // Blending on 1-byte pixels, 5-byte pixels, a null image and a null end are refused. The
    // comparison after the loop shows that these calls leave the image unchanged.
    const CallOutcome results[] = {
        Outcome(_PX3DrawLineOnImage(img.pixels.data(), 6, 6, 1, 6, 0, &h0, &h1, 2)),
        Outcome(_PX3DrawLineOnImage(img.pixels.data(), 6, 6, 5, 30, 0, &h0, &h1, 0)),
        Outcome(_PX3DrawLineOnImage(nullptr, 6, 6, 3, 18, 0, &h0, &h1, 0)),
        Outcome(_PX3DrawLineOnImage(img.pixels.data(), 6, 6, 3, 18, 0, nullptr, &h1, 0)),
        Outcome(_PX3DrawLineOn1Bit(img.pixels.data(), 6, 6, 1, 1, &h0, nullptr, 0)),
        Outcome(_PX3DrawLineOn1Bit(nullptr, 6, 6, 1, 1, &h0, &h1, 0)),
    };
    for (const CallOutcome &r : results) {
        EXPECT_FALSE(r.result);
        EXPECT_EQ(r.error, 5);
    }
    EXPECT_EQ(img.pixels, expected.pixels);
}

}  // namespace
