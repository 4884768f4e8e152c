// The quadrilateral warp: every destination pixel is mapped back into the
// source by the projective map of the destination corners onto the source
// corners, and sampled there (nearest, bilinear or bicubic).
#include "imaging/geometry/quad_warp.h"

#include "core/checked_convert.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/workers.h"
#include "imaging/color_match/color_match.h"
#include "imaging/geometry/quad_map.h"
#include "imaging/resize/bicubic.h"

#include <algorithm>
#include <cmath>

namespace {

// The low two bits of flags. kNoDrawing still runs the argument checks and the progress reports
// but writes no pixel.
enum Sampling : UINT32 { kNearest = 0, kBilinear = 1, kBicubic = 2, kNoDrawing = 3 };

bool CornerInside(const POINT *p, UINT32 width, UINT32 height) {
    // The sign tests come first, so the casts see no negative value. A corner at x = width is
    // refused: corners are pixel positions, up to width - 1.
    return p->x >= 0 && p->y >= 0 && static_cast<uint64_t>(p->x) < width && static_cast<uint64_t>(p->y) < height;
}

// A read-only view of the source, with stride and pixel in bytes. At does no range check, so a
// position must pass Inside or an equivalent test before it is used.
struct Image {
    const BYTE *base;
    UINT32 width, height;
    ptrdiff_t stride, pixel;
    const BYTE *At(int64_t x, int64_t y) const {
        return base + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * pixel;
    }
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

}  // namespace

// Checks the arguments, then both corner lists, then builds the map, and writes to the destination
// after all three have passed. The loop covers the whole destination, not just the quad d, so
// source pixels outside s appear wherever the map reaches them. Destination corners may lie
// outside the image; source corners may not.
BOOL PolygonWarpImage(BasicWorker &w, const BYTE *source, UINT32 sourceWidth, UINT32 sourceHeight,
                      UINT32 sourceRowStride, BYTE *destination, UINT32 destinationWidth, UINT32 destinationHeight,
                      UINT32 destinationRowStride, const POINT *const s[4], const POINT *const d[4],
                      UINT32 bitsPerPixel, const RGBQUAD *palette, UINT32 paletteColours, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    const UINT32 sampling = flags & 3;
    const ptrdiff_t pixel = bitsPerPixel / 8;
    bool ok = source && destination && (bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 32) &&
              static_cast<uint64_t>(sourceRowStride) >= uint64_t{sourceWidth} * pixel &&
              static_cast<uint64_t>(destinationRowStride) >= uint64_t{destinationWidth} * pixel;
    // ok in the loop condition stops at the first failure, so neither the corner arrays nor a null
    // corner is read further once something is wrong.
    for (int i = 0; ok && i < 4; ++i) ok = s[i] && d[i] && CornerInside(s[i], sourceWidth, sourceHeight);
    // 8-bit pixels are indices: bilinear needs their colours, and bicubic has
    // no palette form.
    if (ok && bitsPerPixel == 8) ok = sampling != kBicubic && (sampling != kBilinear || palette);
    if (!ok) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const POINT sc[4] = {*s[0], *s[1], *s[2], *s[3]}, dc[4] = {*d[0], *d[1], *d[2], *d[3]};
    if (!IsConvexVertexList(sc, 4) || !IsConvexVertexList(dc, 4)) {
        w.error = kErrPolygonNotConvex;
        return FALSE;
    }
    // Takes destination coordinates to source coordinates, so each destination pixel is computed
    // once and no holes appear.
    Matrix3 map;
    if (!ComputeQuadToQuad(sc, dc, map)) {
        w.error = kErrPolygonMapping;
        return FALSE;
    }
    // An empty destination still has its arguments and corners checked before it succeeds.
    if (destinationHeight == 0) return TRUE;
    // Palette entries past the limit are not used; colourOf gives black for any index from count
    // on. It is called for 8-bit bilinear sampling, where a palette has been required above.
    const UINT32 count = std::min(paletteColours, CPXColorMatch::kMaxPaletteEntries);
    CPXColorMatch match;
    if (bitsPerPixel == 8 && palette) match.SetPalette(palette, count);
    auto colourOf = [&](BYTE index) {
        return index < count ? palette[index] : RGBQUAD{0, 0, 0, 0};
    };
    const Image src{source, sourceWidth, sourceHeight, static_cast<ptrdiff_t>(sourceRowStride), pixel};
    const double width = sourceWidth, height = sourceHeight;
    StepProgress progress;
    for (UINT32 y = 0; y < destinationHeight; ++y) {
        BYTE *row = destination + static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(destinationRowStride);
        for (UINT32 x = 0; sampling != kNoDrawing && x < destinationWidth; ++x) {
            double p[3];
            TransformPoint3(map, x, y, p);
            // W = 0 is a point at infinity with no source position; the pixel keeps its value.
            if (p[2] == 0) continue;
            const double sx = p[0] / p[2], sy = p[1] / p[2];
            BYTE *out = row + static_cast<ptrdiff_t>(x) * pixel;
            if (sampling == kNearest) {
                // Truncation toward zero: positions in (-1, 0) take column or
                // row 0. NaN and far positions fail the range test.
                if (!(sx > -1 && sx < width && sy > -1 && sy < height)) continue;
                // The range test must come before these casts, since converting NaN or a double
                // beyond int64_t is undefined.
                std::copy_n(src.At(static_cast<int64_t>(sx), static_cast<int64_t>(sy)), pixel, out);
                continue;
            }
            const double fx = std::floor(sx), fy = std::floor(sy);
            if (sampling == kBilinear) {
                // Floor -1 is let in because the right-hand neighbour is then column 0. Written as
                // a negated conjunction, so that NaN is skipped too.
                if (!(fx >= -1 && fx <= width && fy >= -1 && fy <= height)) continue;
                const int64_t x0 = static_cast<int64_t>(fx), y0 = static_cast<int64_t>(fy);
                // sx + 1 is not negative here, so truncation equals floor: sx = -0.25 gives x0 =
                // -1 and x1 = 0.
                const int64_t x1 = static_cast<int64_t>(sx + 1), y1 = static_cast<int64_t>(sy + 1);
                const double wx0 = 1 - (sx - x0), wx1 = 1 - wx0, wy0 = 1 - (sy - y0), wy1 = 1 - wy0;
                // A neighbour outside the source takes the pixel's current value.
                const BYTE *v00 = src.Inside(x0, y0) ? src.At(x0, y0) : out;
                const BYTE *v10 = src.Inside(x1, y0) ? src.At(x1, y0) : out;
                const BYTE *v01 = src.Inside(x0, y1) ? src.At(x0, y1) : out;
                const BYTE *v11 = src.Inside(x1, y1) ? src.At(x1, y1) : out;
                // Blends along x, then along y. At sx = 2.25 the weights are wx0 = 0.75 and wx1 =
                // 0.25, so 100 and 200 on a whole row give 125.
                auto mix = [&](int a00, int a10, int a01, int a11) {
                    return TruncateToByte((wx1 * a11 + wx0 * a01) * wy1 + (wx1 * a10 + wx0 * a00) * wy0);
                };
                if (pixel == 1) {
                    // Indices cannot be averaged, so each becomes a colour, the channels are
                    // mixed, and the nearest palette entry is stored. A neighbour replaced by out
                    // is looked up in the same palette.
                    const RGBQUAD q00 = colourOf(*v00), q10 = colourOf(*v10), q01 = colourOf(*v01),
                                  q11 = colourOf(*v11);
                    *out = match.FindClosest(mix(q00.rgbRed, q10.rgbRed, q01.rgbRed, q11.rgbRed),
                                             mix(q00.rgbGreen, q10.rgbGreen, q01.rgbGreen, q11.rgbGreen),
                                             mix(q00.rgbBlue, q10.rgbBlue, q01.rgbBlue, q11.rgbBlue));
                    continue;
                }
                BYTE mixed[4];
                for (ptrdiff_t k = 0; k < pixel; ++k) mixed[k] = mix(v00[k], v10[k], v01[k], v11[k]);
                std::copy_n(mixed, pixel, out);
                continue;
            }
            // Bicubic: a 4 x 4 neighbourhood from (floor - 1, floor - 1).
            if (!(fx >= -3 && fx <= width + 1 && fy >= -3 && fy <= height + 1)) continue;
            // The taps run from floor - 1 to floor + 2: sx = 5.5 reads columns 4 to 7.
            const int64_t bx = static_cast<int64_t>(fx) - 1, by = static_cast<int64_t>(fy) - 1;
            const BYTE *taps[16];
            bool any = false;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    const bool in = src.Inside(bx + c, by + r);
                    any |= in;
                    taps[4 * r + c] = in ? src.At(bx + c, by + r) : nullptr;
                }
            // With no tap inside the source the pixel is left alone, not filtered from 16 copies
            // of itself.
            if (!any) continue;
            BYTE sampled[4];
            for (ptrdiff_t k = 0; k < pixel; ++k) {
                BYTE block[16];
                // Outside taps use the destination's own channel value, so the image edge fades
                // into what was there.
                for (int t = 0; t < 16; ++t) block[t] = taps[t] ? taps[t][k] : out[k];
                sampled[k] = static_cast<BYTE>(SampleBicubic4x4(sx - fx, sy - fy, block));
            }
            std::copy_n(sampled, pixel, out);
        }
        // Asked after the row is written, so a cancel leaves rows 0 to y finished and the later
        // ones untouched.
        if (!progress.Done(static_cast<int>(y), static_cast<int>(destinationHeight))) {
            w.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL PolygonIsConvex(BasicWorker &w, const POINT *points, UINT32 count) {
    CallDepthGuard depth;
    w.error = kErrNone;
    // Null is refused even with a count of 0, while a valid pointer with a count of 0 passes as
    // convex.
    if (!points) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // Reverse order: the hull's own order passes.
    if (IsConvexVertexList(points, count, true)) return TRUE;
    w.error = kErrPolygonNotConvex;
    return FALSE;
}

BOOL QuadrilateralIsConvex(BasicWorker &w, const POINT *p1, const POINT *p2, const POINT *p3, const POINT *p4) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!p1 || !p2 || !p3 || !p4) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // Tested in the order given, as the warp does with its corners. PolygonIsConvex walks
    // backwards, so a quad that turns passes one of the two functions in a given order and fails
    // the other.
    const POINT q[4] = {*p1, *p2, *p3, *p4};
    if (IsConvexVertexList(q, 4)) return TRUE;
    w.error = kErrPolygonNotConvex;
    return FALSE;
}
