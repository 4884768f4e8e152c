/*
 * Rotates images by an arbitrary angle, going over the destination and fetching each pixel from
 * the source. ComputeRotatedBounds finds the box around the turned image; a RotationGrid takes
 * that box, checks sizes and tabulates the column products; RotationLoop then walks the rows and
 * hands each source position to a sampling lambda. Prepare must succeed before the loop runs,
 * because the loop reads the tables. Pixels whose position misses the source are not written, so
 * the caller's background stays visible there.
 */
#include "core/checked_convert.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/workers.h"
#include "imaging/color_match/color_match.h"
#include "imaging/geometry/palette_table.h"
#include "imaging/geometry/rotate_worker.h"
#include "imaging/geometry/scratch.h"
#include "imaging/resize/bicubic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

// Turns the corners of a width by height rectangle about the origin, with the angle in radians,
// and measures the box around them. A quarter turn of a 4 by 2 image has x from -2 to 0 and y from
// 0 to 4, so the result is 2 wide and 4 high.
RotatedBounds ComputeRotatedBounds(double angle, UINT32 width, UINT32 height) {
    RotatedBounds b{};
    b.s = std::sin(angle);
    b.c = std::cos(angle);
    const double w = width, h = height;
    // xs and ys list the corners in different orders. That is harmless while just the minimum and
    // maximum are taken, but the entries must not be paired by index.
    const double xs[4] = {0, w * b.c, w * b.c - h * b.s, -h * b.s};
    const double ys[4] = {0, w * b.s, h * b.c, w * b.s + h * b.c};
    b.minX = *std::min_element(xs, xs + 4);
    b.maxX = *std::max_element(xs, xs + 4);
    b.minY = *std::min_element(ys, ys + 4);
    b.maxY = *std::max_element(ys, ys + 4);
    // The spans are not negative, so adding 0.5 and truncating rounds to nearest: 2.4 gives 2, 2.5
    // gives 3.
    b.width = std::trunc(b.maxX - b.minX + 0.5);
    b.height = std::trunc(b.maxY - b.minY + 0.5);
    // Decided on the doubles, before they are narrowed; the two 32-bit sizes are meaningful when
    // fits is true, and Prepare refuses the rest.
    b.fits = b.width >= 0 && b.width <= 4294967295.0 && b.height >= 0 && b.height <= 4294967295.0;
    b.rotatedWidth = TruncToUInt32(b.width);
    b.rotatedHeight = TruncToUInt32(b.height);
    return b;
}

namespace {

// Floor for sampling positions: a negative value less 0.9999999999999,
// truncated; so values just below 0 (within 1e-13) still give 0.
double FloorStar(double v) { return v < 0 ? std::trunc(v - 0.9999999999999) : std::trunc(v); }

// The destination pixel (i, j) stands for the point (i + trunc(minX),
// j + trunc(minY)) of the rotated plane; its source position is
// K = X c + Y s, L = Y c - X s, with X c and X s tabulated per column.
struct RotationGrid {
    RotatedBounds bounds;
    // One entry per destination column, which saves two multiplications per pixel in the loop.
    std::unique_ptr<double[]> xc, xs;
    bool Build() {
        const UINT32 n = bounds.rotatedWidth;
        if (n == 0) return false;  // empty column tables
        // On a 32-bit target n doubles can exceed the address space, so the byte count is tested
        // before the allocation.
        if (!CheckedSize({n, sizeof(double)})) return false;
        xc.reset(new (std::nothrow) double[n]);
        xs.reset(new (std::nothrow) double[n]);
        if (!xc || !xs) return false;
        // Truncation goes toward zero, so minX = -2.7 makes column 0 stand for x = -2. RowY treats
        // minY alike, and the two must agree.
        const double x0 = std::trunc(bounds.minX);
        for (UINT32 i = 0; i < n; ++i) {
            const double x = double(i) + x0;
            xc[i] = x * bounds.c;
            xs[i] = x * bounds.s;
        }
        return true;
    }
    // The checks shared by both rotations: the caller's arguments (`ok`),
    // a size that fits, rows of the source and of the rotated image that fit
    // their strides. Then the tables. Returns the error code.
    int Prepare(bool ok, UINT32 width, UINT32 sourceRowStride, UINT32 destinationRowStride, uint64_t bitsPerPixel) {
        // Whole bytes per row, rounded up in 64 bits: 9 one-bit pixels need 2 bytes.
        auto rowBytes = [&](uint64_t pixels) { return (pixels * bitsPerPixel + 7) / 8; };
        if (!ok || !bounds.fits || rowBytes(width) > sourceRowStride ||
            rowBytes(bounds.rotatedWidth) > destinationRowStride)
            return kErrBadArgument;
        // Build also fails for a rotated width of 0, so an empty result is reported as
        // kErrNoMemory.
        return Build() ? kErrNone : kErrNoMemory;
    }
    double RowY(UINT32 j) const { return double(j) + std::trunc(bounds.minY); }
};

// Walks the destination rows; sample(i, K, L, out) handles one pixel.
template <class Sample>
int RotationLoop(const RotationGrid &grid, BYTE *destination, UINT32 destinationRowStride, Sample &&sample) {
    CallDepthGuard depth;
    const RotatedBounds &b = grid.bounds;
    for (UINT32 j = 0; j < b.rotatedHeight; ++j) {
        const double y = grid.RowY(j);
        const double ys = y * b.s, yc = y * b.c;
        BYTE *row = destination + ptrdiff_t(j) * destinationRowStride;
        // This is the inverse of the turn in ComputeRotatedBounds. For the quarter turn of a 4 by
        // 2 image, column 1 of row 3 has X = -1 and Y = 3, giving K = 3 and L = 1, the source's
        // last pixel.
        for (UINT32 i = 0; i < b.rotatedWidth; ++i) sample(i, grid.xc[i] + ys, yc - grid.xs[i], row);
        if (!ReportProgress(int(j), int(b.rotatedHeight))) return kErrCancelled;
    }
    return kErrNone;
}

BYTE ClampByte(double v) {
    // The fraction is dropped before clamping: 254.9 gives 254 and -0.5 gives 0.
    const int q = TruncToInt32(v);
    return BYTE(q < 0 ? 0 : q > 255 ? 255 : q);
}

}  // namespace

BOOL RotateWorker::RotateImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                               UINT32 sourceRowStride, BYTE *destination, UINT32 destinationRowStride,
                               const RGBQUAD *palette, UINT32 paletteColours, double angle, UINT32 flags) {
    error = kErrNone;
    const UINT32 sampling = flags & 3;
    RotationGrid grid{ComputeRotatedBounds(angle, width, height), nullptr, nullptr};
    // An indexed bilinear rotation mixes palette colours: it needs the palette.
    const bool ok = source && destination && (bytesPerPixel == 1 || bytesPerPixel == 3 || bytesPerPixel == 4) &&
                    !(bytesPerPixel == 1 && sampling == 2) && !(bytesPerPixel == 1 && sampling == 1 && !palette);
    // Bounds need just numbers, so they are computed first; the pointers are judged here, before
    // anything reads through them.
    error = grid.Prepare(ok, width, sourceRowStride, destinationRowStride, uint64_t(bytesPerPixel) * 8);
    if (error) return FALSE;
    const double w = width, h = height;
    const size_t n = bytesPerPixel;
    auto at = [&](int64_t x, int64_t y) { return source + ptrdiff_t(y) * sourceRowStride + size_t(x) * n; };
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < int64_t(width) && y < int64_t(height); };

    if (sampling == 0 || sampling == 3) {
        error = RotationLoop(grid, destination, destinationRowStride, [&](UINT32 i, double k, double l, BYTE *row) {
            // Sine and cosine are inexact, so a position meant to be 0 can come out as -1e-16.
            // FloorStar keeps it in column 0, while -0.5 goes to -1 and is skipped.
            const double x = FloorStar(k), y = FloorStar(l);
            if (x >= 0 && x < w && y >= 0 && y < h) std::memcpy(row + i * n, at(int64_t(x), int64_t(y)), n);
        });
        return error == kErrNone;
    }

    if (sampling == 1) {
        std::unique_ptr<CPXColorMatch> matcher;
        std::unique_ptr<PaletteTable> table;
        // Needed for indexed pixels alone: the table turns indices into colours and the matcher
        // turns a mixed colour back into an index.
        if (n == 1) {
            matcher = std::make_unique<CPXColorMatch>();
            matcher->SetPalette(palette, paletteColours);
            table = std::make_unique<PaletteTable>(palette, paletteColours);
        }
        error = RotationLoop(grid, destination, destinationRowStride, [&](UINT32 i, double k, double l, BYTE *row) {
            // Positions from -1 to 0 are let in because their right or lower neighbour is column
            // or row 0.
            if (!(k >= -1 && FloorStar(k) < w && l >= -1 && FloorStar(l) < h)) return;
            // k + 1 is not negative, so truncation is its floor. For k = -1e-14 both x0 and x1 are
            // 0, and the weights still add up to 1.
            const int64_t x0 = int64_t(FloorStar(k)), x1 = int64_t(k + 1);
            const int64_t y0 = int64_t(FloorStar(l)), y1 = int64_t(l + 1);
            // At k = 2.25, column 2 weighs 0.75 and column 3 weighs 0.25.
            const double wx0 = 1 - (k - double(x0)), fx = 1 - wx0;
            const double wy0 = 1 - (l - double(y0)), fy = 1 - wy0;
            BYTE *out = row + i * n;
            // A neighbour outside the source is the destination's own value,
            // so the edges blend into the caller's background.
            const BYTE *p00 = inside(x0, y0) ? at(x0, y0) : out, *p10 = inside(x1, y0) ? at(x1, y0) : out;
            const BYTE *p01 = inside(x0, y1) ? at(x0, y1) : out, *p11 = inside(x1, y1) ? at(x1, y1) : out;
            auto mix = [&](double v00, double v10, double v01, double v11) {
                return ClampByte((fx * v11 + wx0 * v01) * fy + (fx * v10 + wx0 * v00) * wy0);
            };
            if (n == 1) {
                const RGBQUAD &q00 = table->entry[*p00], &q10 = table->entry[*p10];
                const RGBQUAD &q01 = table->entry[*p01], &q11 = table->entry[*p11];
                *out = matcher->FindClosest(mix(q00.rgbRed, q10.rgbRed, q01.rgbRed, q11.rgbRed),
                                            mix(q00.rgbGreen, q10.rgbGreen, q01.rgbGreen, q11.rgbGreen),
                                            mix(q00.rgbBlue, q10.rgbBlue, q01.rgbBlue, q11.rgbBlue));
                return;
            }
            // Writing straight into out works even when a neighbour is out itself, because each
            // channel is read before it is replaced and no later channel uses it.
            for (size_t c = 0; c < n; ++c) out[c] = mix(p00[c], p10[c], p01[c], p11[c]);
        });
        return error == kErrNone;
    }

    error = RotationLoop(grid, destination, destinationRowStride, [&](UINT32 i, double k, double l, BYTE *row) {
        // A coarse test that also keeps the casts below in range. It admits some positions that
        // touch no source pixel, which the any flag sorts out.
        if (!(k >= -3 && FloorStar(k) < w && l >= -3 && FloorStar(l) < h)) return;
        const int64_t fk = int64_t(FloorStar(k)), fl = int64_t(FloorStar(l));
        BYTE *out = row + i * n;
        const BYTE *taps[16];
        bool any = false;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                // The neighbourhood starts one before the floor: k = 5.5 covers columns 4 to 7 and
                // leaves fx = 0.5.
                const int64_t x = fk - 1 + c, y = fl - 1 + r;
                const bool in = inside(x, y);
                any |= in;
                taps[4 * r + c] = in ? at(x, y) : nullptr;
            }
        if (!any) return;
        const double fx = k - double(fk), fy = l - double(fl);
        for (size_t ch = 0; ch < n; ++ch) {
            BYTE block[16];
            // A null tap stands for a place outside the source and takes the destination's current
            // channel value, read before out[ch] is overwritten.
            for (int t = 0; t < 16; ++t) block[t] = taps[t] ? taps[t][ch] : out[ch];
            out[ch] = BYTE(SampleBicubic4x4(fx, fy, block));
        }
    });
    return error == kErrNone;
}

// Bit 0 of flags picks the nearest pixel; without it four bits are blended and compared with one
// half. Both paths change single bits, so the neighbours in a destination byte survive.
BOOL RotateWorker::RotateOneBitImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
                                     BYTE *destination, UINT32 destinationRowStride, double angle, UINT32 flags) {
    error = kErrNone;
    RotationGrid grid{ComputeRotatedBounds(angle, width, height), nullptr, nullptr};
    error = grid.Prepare(source && destination, width, sourceRowStride, destinationRowStride, 1);
    if (error) return FALSE;
    const double w = width, h = height;
    auto bit = [&](int64_t x, int64_t y) {
        // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5. Neither
        // coordinate is checked here.
        return (source[ptrdiff_t(y) * sourceRowStride + (x >> 3)] >> (7 - (x & 7))) & 1;
    };
    auto put = [&](BYTE *row, UINT32 i, bool set) {
        BYTE &cell = row[i >> 3];
        const int shift = 7 - int(i & 7);
        cell = set ? BYTE(cell | bitMask[shift]) : BYTE(cell & bitClear[shift]);
    };
    if (flags & 1) {
        error = RotationLoop(grid, destination, destinationRowStride, [&](UINT32 i, double k, double l, BYTE *row) {
            // Plain truncation: positions in (-1, 0) take column or row 0.
            const double x = std::trunc(k), y = std::trunc(l);
            if (x >= 0 && x < w && y >= 0 && y < h) put(row, i, bit(int64_t(x), int64_t(y)));
        });
        return error == kErrNone;
    }
    error = RotationLoop(grid, destination, destinationRowStride, [&](UINT32 i, double k, double l, BYTE *row) {
        // Unlike the bilinear path of RotateImage, this one starts at 0, so (x0, y0) is inside the
        // source and b00 needs no test. Blending with the background happens at the right and
        // bottom edges.
        if (!(k >= 0 && std::trunc(k) < w && l >= 0 && std::trunc(l) < h)) return;
        const int64_t x0 = int64_t(k), x1 = x0 + 1, y0 = int64_t(l), y1 = y0 + 1;
        const double fx = k - double(x0), fy = l - double(y0);
        // Must be read before put changes this bit, as it stands in for neighbours past the edge.
        const int own = (row[i >> 3] >> (7 - (i & 7))) & 1;
        const int b00 = bit(x0, y0);
        const int b10 = x1 < int64_t(width) ? bit(x1, y0) : own;
        const int b01 = y1 < int64_t(height) ? bit(x0, y1) : own;
        const int b11 = x1 < int64_t(width) && y1 < int64_t(height) ? bit(x1, y1) : own;
        // The four weights add up to 1. With b00 = 1, b10 = 0 and fy = 0, fx = 0.25 gives 0.75 and
        // sets the bit, while fx = 0.5 gives 0.5 and clears it.
        const double value = b00 * (1 - fx) * (1 - fy) + b10 * fx * (1 - fy) + b01 * (1 - fx) * fy + b11 * fx * fy;
        // Exactly half clears the bit.
        put(row, i, value > 0.5);
    });
    return error == kErrNone;
}
