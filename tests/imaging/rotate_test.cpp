/*
 * Checks the rotation of 8, 24 and 32-bit images and of 1-bit images against loops that apply the
 * formulas one pixel at a time. A test asks for the rotated size, allocates a target with random
 * contents, copies it, then rotates into one and runs the model on the other. The shared starting
 * contents matter, because target pixels outside the source keep their value, and those at its
 * edge blend with it. The remaining tests pin sizes and overflow, exact copies, refused arguments,
 * and cancelling through the progress callback.
 */
#include "geometry_fixture.h"
#include "imaging/resize/bicubic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using pxtest::Img;

namespace {

// The free rotation's formulas as plain loops.
struct Geometry {
    // Sine and cosine of the angle, and the top left corner of the box around the rotated image,
    // which is added to a target pixel to get its rotated coordinates.
    double s, c, x0, y0;
    long rw, rh;
};

Geometry ModelGeometry(double a, long w, long h) {
    double s = std::sin(a), c = std::cos(a);
    double xs[4] = {0, w * c, w * c - h * s, -h * s}, ys[4] = {0, w * s, h * c, w * s + h * c};
    double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    return {s, c, std::trunc(minX), std::trunc(minY), long(maxX - minX + 0.5), long(maxY - minY + 0.5)};
}

// A floor with a tolerance: -0.5 gives -1, but a value less than about 1e-13 below a whole number
// counts as that number. Rounding noise from sine and cosine thus does not push column 0 outside
// the image.
double Fl(double v) { return v < 0 ? std::trunc(v - 0.9999999999999) : std::trunc(v); }

// Best starts at -1, meaning nothing found yet. On equal distances the lower index stays, and an
// empty palette gives 0.
int Nearest(const std::vector<RGBQUAD> &pal, int r, int g, int b) {
    long best = -1;
    int index = 0;
    for (size_t i = 0; i < pal.size(); ++i) {
        long d = (pal[i].rgbRed - r) * (pal[i].rgbRed - r) + (pal[i].rgbGreen - g) * (pal[i].rgbGreen - g) +
                 (pal[i].rgbBlue - b) * (pal[i].rgbBlue - b);
        if (best < 0 || d < best) best = d, index = int(i);
    }
    return index;
}

// Walks the target and turns each pixel back into the source, so no target pixel is missed or
// written twice. The target must arrive with its original contents, which serve as the background.
void ModelRotate(Img &src, Img &dst, double angle, int sampling, const std::vector<RGBQUAD> &pal) {
    Geometry g = ModelGeometry(angle, src.width, src.height);
    const long w = src.width, h = src.height, n = src.bpp;
    auto in = [&](long x, long y) { return x >= 0 && y >= 0 && x < w && y < h; };
    for (long j = 0; j < g.rh; ++j)
        for (long i = 0; i < g.rw; ++i) {
            double X = i + g.x0, Y = j + g.y0;
            // The inverse rotation: at a quarter turn K is Y and L is -X.
            double K = X * g.c + Y * g.s, L = Y * g.c - X * g.s;
            uint8_t *out = dst.Px(uint32_t(i), uint32_t(j));
            if (sampling == 0) {
                if (in(long(Fl(K)), long(Fl(L))) && Fl(K) >= 0 && Fl(L) >= 0)
                    std::memcpy(out, src.Px(uint32_t(Fl(K)), uint32_t(Fl(L))), n);
            } else if (sampling == 1) {
                // Positions up to one pixel left of or above the source still count, since their
                // right or lower neighbour may lie inside and blend with the background.
                if (!(K >= -1 && Fl(K) < w && L >= -1 && Fl(L) < h)) continue;
                // At K = -0.5 the columns are -1 and 0, each with weight 0.5. Plain truncation
                // suffices for x1 because K + 1 is not negative here.
                long x0 = long(Fl(K)), x1 = long(K + 1), y0 = long(Fl(L)), y1 = long(L + 1);
                double wx0 = 1 - (K - x0), fx = 1 - wx0, wy0 = 1 - (L - y0), fy = 1 - wy0;
                // A neighbour outside the source takes the target's present value. With one byte
                // per pixel that value is a palette index, and it is the colours that are blended.
                auto v = [&](long x, long y, int c) -> double {
                    if (n == 1) {
                        const RGBQUAD &q = pal[in(x, y) ? *src.Px(uint32_t(x), uint32_t(y)) : *out];
                        return c == 0 ? q.rgbRed : c == 1 ? q.rgbGreen : q.rgbBlue;
                    }
                    return in(x, y) ? src.Px(uint32_t(x), uint32_t(y))[c] : out[c];
                };
                // The components are collected before anything is stored, because v still reads
                // the target pixel.
                int m[4];
                for (int c = 0; c < (n == 1 ? 3 : n); ++c)
                    m[c] = int((fx * v(x1, y1, c) + wx0 * v(x0, y1, c)) * fy + (fx * v(x1, y0, c) + wx0 * v(x0, y0, c)) * wy0);
                if (n == 1)
                    *out = uint8_t(Nearest(pal, m[0], m[1], m[2]));
                else
                    for (int c = 0; c < n; ++c) out[c] = uint8_t(m[c]);
            } else {
                if (!(K >= -3 && Fl(K) < w && L >= -3 && Fl(L) < h)) continue;
                long fk = long(Fl(K)), fl = long(Fl(L));
                // The range check above is wider than the reach of the 4 x 4 block: at K = -3 its
                // columns are -4 to -1, all outside. Such pixels stay as they are.
                bool any = false;
                for (int t = 0; t < 16; ++t) any |= in(fk - 1 + t % 4, fl - 1 + t / 4);
                if (!any) continue;
                for (int c = 0; c < n; ++c) {
                    // The block is filled row by row and separately for each component, with the
                    // background standing in for places outside the source.
                    uint8_t block[16];
                    for (int t = 0; t < 16; ++t) {
                        long x = fk - 1 + t % 4, y = fl - 1 + t / 4;
                        block[t] = in(x, y) ? src.Px(uint32_t(x), uint32_t(y))[c] : out[c];
                    }
                    out[c] = uint8_t(SampleBicubic4x4(K - fk, L - fl, block));
                }
            }
        }
}

// The leftmost pixel is the highest bit: x = 10 is byte 1, shifted down by 5. SetBit uses the same
// order and leaves the other seven bits alone.
int Bit(const std::vector<uint8_t> &b, long stride, long x, long y) { return (b[y * stride + x / 8] >> (7 - x % 8)) & 1; }
void SetBit(std::vector<uint8_t> &b, long stride, long x, long y, bool v) {
    uint8_t &byte = b[y * stride + x / 8];
    byte = v ? uint8_t(byte | 0x80 >> (x % 8)) : uint8_t(byte & ~(0x80 >> (x % 8)));
}

void ModelRotate1(const std::vector<uint8_t> &src, long w, long h, long ss, std::vector<uint8_t> &dst, long ds,
                  double angle, bool nearest) {
    Geometry g = ModelGeometry(angle, w, h);
    for (long j = 0; j < g.rh; ++j)
        for (long i = 0; i < g.rw; ++i) {
            double X = i + g.x0, Y = j + g.y0;
            double K = X * g.c + Y * g.s, L = Y * g.c - X * g.s;
            // Truncation goes toward zero here, unlike Fl: K = -0.5 becomes 0 and takes column 0,
            // whereas the byte-per-pixel nearest branch leaves that pixel out.
            if (nearest) {
                if (std::trunc(K) >= 0 && std::trunc(K) < w && std::trunc(L) >= 0 && std::trunc(L) < h)
                    SetBit(dst, ds, i, j, Bit(src, ss, long(K), long(L)));
                continue;
            }
            if (!(K >= 0 && std::trunc(K) < w && L >= 0 && std::trunc(L) < h)) continue;
            long x0 = long(K), y0 = long(L);
            double fx = K - x0, fy = L - y0;
            // The target bit is read before it is replaced, as it stands in for neighbours past
            // the right or lower edge. Negative ones cannot occur, because K and L are at least 0
            // here.
            int own = Bit(dst, ds, i, j);
            auto b = [&](long x, long y) { return x < w && y < h ? Bit(src, ss, x, y) : own; };
            double v = b(x0, y0) * (1 - fx) * (1 - fy) + b(x0 + 1, y0) * fx * (1 - fy) + b(x0, y0 + 1) * (1 - fx) * fy +
                       b(x0 + 1, y0 + 1) * fx * fy;
            SetBit(dst, ds, i, j, v > 0.5);
        }
}

}  // namespace

TEST(Rotate, MatchesModelForEverySampling) {
    std::vector<RGBQUAD> pal(40);
    auto pb = pxtest::PseudoRandomBytes(160, 3);
    for (int i = 0; i < 40; ++i) pal[i] = RGBQUAD{pb[4 * i], pb[4 * i + 1], pb[4 * i + 2], 0};
    const double angles[] = {0.3, -1.1, 2.5, 4.0, M_PI / 2, -0.02};
    struct Case { uint32_t w, h, bpp; };
    uint32_t seed = 20;
    for (const Case c : {Case{13, 9, 3}, Case{7, 11, 4}, Case{10, 6, 1}, Case{1, 1, 3}})
        for (double a : angles)
            for (int sampling : {0, 1, 2}) {
                // Cubic sampling of palette images is refused, as the refusal test below checks.
                if (c.bpp == 1 && sampling == 2) continue;
                SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bpp << " angle " << a << " s " << sampling);
                Img src(c.w, c.h, c.bpp, 2, seed++);
                // Indices are kept below the 40 palette entries.
                if (c.bpp == 1)
                    for (auto &v : src.bytes) v %= 40;
                UINT32 rw = 0, rh = 0;
                ASSERT_TRUE(_PX3GetRotatedPixelSize(a, c.w, c.h, &rw, &rh));
                Img dst(rw, rh, c.bpp, 1, seed++);
                // The target needs the same limit, because its pixels are looked up in the palette
                // when a neighbour lies outside the source.
                if (c.bpp == 1)
                    for (auto &v : dst.bytes) v %= 40;
                Img expect = dst;
                ASSERT_TRUE(_PX3RotateImage(src.bytes.data(), c.w, c.h, c.bpp, src.stride, dst.bytes.data(), dst.stride,
                                            0, pal.data(), 40, a, UINT32(sampling)));
                ModelRotate(src, expect, a, sampling, pal);
                ASSERT_EQ(dst.bytes, expect.bytes);
            }
}

TEST(Rotate, OneBitMatchesModel) {
    for (double a : {0.0, 0.4, -2.2, 3.3, M_PI / 4})
        for (bool nearest : {true, false}) {
            SCOPED_TRACE(testing::Message() << a << " nearest " << nearest);
            const long w = 19, h = 12, ss = 4;
            auto src = pxtest::PseudoRandomBytes(ss * h, 31);
            UINT32 rw = 0, rh = 0;
            ASSERT_TRUE(_PX3GetRotatedPixelSize(a, w, h, &rw, &rh));
            // One spare byte per row, whose random contents must survive, as must the unused bits
            // of the last pixel byte.
            const long ds = (rw + 7) / 8 + 1;
            auto dst = pxtest::PseudoRandomBytes(ds * rh, 32), expect = dst;
            ASSERT_TRUE(_PX3RotateOneBitImage(src.data(), w, h, ss, dst.data(), ds, 0, a, nearest ? 1 : 0));
            ModelRotate1(src, w, h, ss, expect, ds, a, nearest);
            ASSERT_EQ(dst, expect);
        }
}

TEST(Rotate, SizesAndExactCopies) {
    UINT32 rw = 0, rh = 0;
    ASSERT_TRUE(_PX3GetRotatedPixelSize(0, 100, 50, &rw, &rh));
    EXPECT_EQ(rw, 100u);
    EXPECT_EQ(rh, 50u);
    ASSERT_TRUE(_PX3GetRotatedPixelSize(M_PI / 2, 100, 50, &rw, &rh));
    EXPECT_EQ(rw, 50u);
    EXPECT_EQ(rh, 100u);
    EXPECT_EQ(_PX3GetRotatedBufSize(M_PI / 2, 100, 50, 3), 15000u);
    // Sizes beyond 32 bits are refused instead of wrapping.
    EXPECT_EQ(_PX3GetRotatedBufSize(0, 65536, 65536, 4), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3GetRotatedBufSize(0, 0xFFFFFFFF, 2, 1), 0u);
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_EQ(_PX3GetRotatedBufSize(0, 65535, 65535, 1), 65535u * 65535u);
    // At 45 degrees the box is about 1.41 times as wide as a side, so the size itself no longer
    // fits 32 bits.
    EXPECT_FALSE(_PX3GetRotatedPixelSize(M_PI / 4, 0xFFFFFFFF, 0xFFFFFFFF, &rw, &rh));
    EXPECT_EQ(_PX3GetLastError(), 5);
    EXPECT_FALSE(_PX3GetRotatedPixelSize(0, 3, 3, nullptr, &rh));

    // Angle 0 with nearest sampling copies the image.
    Img src(9, 7, 3, 3, 40), dst(9, 7, 3, 0, 41);
    ASSERT_TRUE(_PX3RotateImage(src.bytes.data(), 9, 7, 3, src.stride, dst.bytes.data(), 27, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(dst.bytes, src.Packed());
}

TEST(Rotate, RefusalsAndProgress) {
    std::vector<uint8_t> a(400, 1), b(400, 0);
    std::vector<RGBQUAD> pal(2);
    struct Bad { const uint8_t *s; uint8_t *d; uint32_t bpp, sstride, dstride; const RGBQUAD *pal; uint32_t flags; int error; };
    // The rows are 10 pixels wide: 3 bytes per pixel need a stride of 30, so 29 fails on either
    // side. The others test null buffers, 2 bytes per pixel, cubic sampling with a palette image,
    // and blending without a palette.
    const Bad bad[] = {{nullptr, b.data(), 3, 30, 30, nullptr, 0, 5}, {a.data(), nullptr, 3, 30, 30, nullptr, 0, 5},
                       {a.data(), b.data(), 2, 30, 30, nullptr, 0, 5}, {a.data(), b.data(), 1, 10, 10, pal.data(), 2, 5},
                       {a.data(), b.data(), 1, 10, 10, nullptr, 1, 5}, {a.data(), b.data(), 3, 29, 30, nullptr, 0, 5},
                       {a.data(), b.data(), 3, 30, 29, nullptr, 0, 5}};
    for (const Bad &c : bad) {
        EXPECT_FALSE(_PX3RotateImage(c.s, 10, 10, c.bpp, c.sstride, c.d, c.dstride, 0, c.pal, 2, 0, c.flags));
        EXPECT_EQ(_PX3GetLastError(), c.error);
    }
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; }));
    // A rotated width of 0 leaves empty column tables: error 1.
    EXPECT_FALSE(_PX3RotateImage(a.data(), 0, 10, 3, 30, b.data(), 30, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(_PX3GetLastError(), 1);
    EXPECT_FALSE(_PX3RotateOneBitImage(a.data(), 10, 10, 1, b.data(), 2, 0, 0, 1));  // rows need 2 bytes
    EXPECT_EQ(_PX3GetLastError(), 5);

    pxtest::ProgressLog log;
    // Row 1 is reported after it has been written, so the stop leaves two finished rows and the
    // log ends with the row that cancelled.
    log.cancelAt = 1;
    EXPECT_FALSE(_PX3RotateImage(a.data(), 10, 10, 3, 30, b.data(), 30, 0, nullptr, 0, 0, 2));
    EXPECT_EQ(_PX3GetLastError(), 14);
    EXPECT_EQ(log.rows, (std::vector<int>{0, 1}));
    EXPECT_EQ(log.total, 10);
    EXPECT_EQ(b[30], 1);  // row 1 is written, row 2 is not
    EXPECT_EQ(b[60], 0);
}
