/*
 * Copies an image and then warps the surroundings of the destination point so that the content at
 * the source point appears there. PushImage clips a square around the destination point to the
 * image, splits it at that point into four quadrants and has WarpQuadrant redraw each. Sampling
 * reads the source buffer, never the output, so the quadrants do not influence one another. With
 * one byte per pixel, the matcher must have its palette before the first quadrant is drawn,
 * because mixed colours are turned back into indices through it.
 */
#include "core/checked_convert.h"
#include "core/errors.h"
#include "imaging/geometry/crop.h"
#include "imaging/geometry/palette_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

struct PointD {
    double x, y;
};

// What the four quadrants share. It owns nothing: the pointers have to outlive the PushImage call
// that builds it. Both buffers have the same size and stride, and palette is null at 3 bytes per
// pixel.
struct PushContext {
    const BYTE *source;
    BYTE *destination;
    int64_t width, height;
    UINT32 bytesPerPixel, rowStride;
    const PaletteTable *palette;  // for 1 byte per pixel
    CPXColorMatch *matcher;
};

// Redraws the destination rectangle [x0, x1) x [y0, y1) from the source
// quadrilateral tl, tr, bl, br: each column walks from the top edge's point
// to the bottom edge's point, sampling two neighbouring source pixels.
void WarpQuadrant(const PushContext &c, int64_t x0, int64_t x1, int64_t y0, int64_t y1, PointD tl, PointD tr,
                  PointD bl, PointD br) {
    // Quadrants are empty when the destination point lies on or beyond an image edge. Leaving here
    // also keeps the divisions below from dividing by zero.
    if (x1 <= x0 || y1 <= y0) return;
    const double columns = double(x1 - x0), rows = double(y1 - y0);
    const double maxX = double(c.width - 1), maxY = double(c.height - 1);
    for (int64_t i = 0; i < x1 - x0; ++i) {
        // Runs from 0 to just under 1, in keeping with the exclusive right edge: 4 columns give 0,
        // 0.25, 0.5 and 0.75.
        const double u = double(i) / columns;
        const PointD top{tl.x + u * (tr.x - tl.x), tl.y + u * (tr.y - tl.y)};
        const PointD bottom{bl.x + u * (br.x - bl.x), bl.y + u * (br.y - bl.y)};
        const double stepX = (bottom.x - top.x) / rows, stepY = (bottom.y - top.y) / rows;
        double sx = top.x, sy = top.y;
        for (int64_t n = 0; n < y1 - y0; ++n, sx += stepX, sy += stepY) {
            // The walk continues from the clamped position.
            sx = sx < 0 ? 0 : sx > maxX ? maxX : sx;
            sy = sy < 0 ? 0 : sy > maxY ? maxY : sy;
            // Blends horizontally only; the row is simply truncated. sx = 2.25 mixes pixel 2 at
            // weight 0.75 with pixel 3 at 0.25, and in the last column both samples are the same
            // pixel.
            const int64_t xl = int64_t(sx), xr = std::min(int64_t(sx + 1), c.width - 1), row = int64_t(sy);
            const double wl = 1 - (sx - double(xl)), wr = 1 - wl;
            const BYTE *line = c.source + ptrdiff_t(row) * c.rowStride;
            BYTE *out = c.destination + ptrdiff_t(y0 + n) * c.rowStride + size_t(x0 + i) * c.bytesPerPixel;
            auto mix = [&](double a, double b) { return int(wl * a + wr * b); };
            if (c.bytesPerPixel == 3) {
                const BYTE *l = line + xl * 3, *r = line + xr * 3;
                for (int k = 0; k < 3; ++k) out[k] = BYTE(mix(l[k], r[k]));
            } else {
                // Mixes the colours behind the indices, since the average of two palette indices
                // need not be a related colour.
                const RGBQUAD &l = c.palette->entry[line[xl]], &r = c.palette->entry[line[xr]];
                *out = c.matcher->FindClosest(mix(l.rgbRed, r.rgbRed), mix(l.rgbGreen, r.rgbGreen),
                                              mix(l.rgbBlue, r.rgbBlue));
            }
        }
    }
}

}  // namespace

BOOL PushImageWorker::PushImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                UINT32 rowStride, BYTE *destination, const RGBQUAD *palette, UINT32 paletteColours,
                                const POINT *destinationPoint, const POINT *sourcePoint) {
    error = kErrNone;
    if (!source || !destination || source == destination || !destinationPoint || !sourcePoint ||
        (bytesPerPixel != 1 && bytesPerPixel != 3) || uint64_t(width) * bytesPerPixel > rowStride) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Every row with the padding between rows, but not the padding after the
    // last row, which the caller's buffers need not hold.
    if (height) std::memcpy(destination, source, (size_t(height) - 1) * rowStride + size_t(width) * bytesPerPixel);
    const int64_t ox = destinationPoint->x, oy = destinationPoint->y;
    const int64_t tx = sourcePoint->x, ty = sourcePoint->y;
    // With equal points nothing moves, and the plain copy is the result.
    if (ox == tx && oy == ty) return TRUE;
    const double dx = double(tx - ox), dy = double(ty - oy);
    // Half the side of the square: twice the whole part of the distance between the points. From
    // (10, 10) to (13, 14) the distance is 5 and r is 10.
    const int64_t r = 2 * TruncToInt64(std::sqrt(dy * dy + dx * dx));
    if (r == 0 || width == 0 || height == 0) return TRUE;
    std::unique_ptr<PaletteTable> table;
    if (bytesPerPixel == 1) {
        // The palette is checked after the copy, so the destination already holds the unwarped
        // image when this fails.
        if (!palette || paletteColours == 0) {
            error = kErrBadArgument;
            return FALSE;
        }
        matcher.SetPalette(palette, paletteColours);
        table = std::make_unique<PaletteTable>(palette, paletteColours);
    }
    const PushContext c{source, destination, width, height, bytesPerPixel, rowStride, table.get(), &matcher};
    const int64_t w = width, h = height;
    // The square cut to the image, right and down exclusive: ox = 3, r = 10 and a width of 100
    // give columns 0 to 12.
    const int64_t left = std::max<int64_t>(ox - r, 0), right = std::min(ox + r, w);
    const int64_t up = std::max<int64_t>(oy - r, 0), down = std::min(oy + r, h);
    // midX1 ends the left quadrants and midX0 starts the right ones. Inside the image both equal
    // ox and the halves meet; at ox = -2 they are -2 and 0, which leaves the left quadrants empty.
    const int64_t midX0 = std::max<int64_t>(ox, 0), midX1 = std::min(ox, w);
    const int64_t midY0 = std::max<int64_t>(oy, 0), midY1 = std::min(oy, h);
    const PointD t{double(tx), double(ty)};
    auto p = [](int64_t x, int64_t y) { return PointD{double(x), double(y)}; };
    // Each quadrant's source is its own rectangle with the corner at the
    // destination point moved to the source point.
    WarpQuadrant(c, left, midX1, up, midY1, p(left, up), p(midX1, up), p(left, midY1), t);
    // The source point takes the corner that touches the destination point, here the bottom left.
    // The outer corners map to themselves, so the square's border joins the unchanged pixels
    // around it.
    WarpQuadrant(c, midX0, right, up, midY1, p(midX0, up), p(right, up), t, p(right, midY1));
    WarpQuadrant(c, left, midX1, midY0, down, p(left, midY0), t, p(left, down), p(midX1, down));
    WarpQuadrant(c, midX0, right, midY0, down, t, p(right, midY0), p(midX0, down), p(right, down));
    return TRUE;
}
