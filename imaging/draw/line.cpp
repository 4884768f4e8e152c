// Straight lines on colour images (optionally anti-aliased) and on one-bit
// images.
#include "imaging/draw/line.h"

#include "core/checked_convert.h"
#include "core/errors.h"
#include "core/workers.h"
#include "imaging/draw/line_walk.h"
#include "imaging/draw/polygon_fill.h"

#include <cmath>
#include <cstring>

namespace {

// Each line is traced by linewalk::Walk, whose callback tests every point against the image before
// writing it. The colour form packs the colour into memory-order bytes once, copies them at each
// step and may then blend one horizontal neighbour. The one-bit form hands each point to
// SetBitSpan as a span of a single column.
constexpr UINT32 kSwapRedBlue = 1;
constexpr UINT32 kAntiAlias = 2;

// Walk reports the start point unconditionally and limits only the major coordinate, so every
// point still needs this test. The sizes are widened to signed 64 bits so that negative
// coordinates compare correctly.
inline bool Inside(int64_t x, int64_t y, UINT32 width, UINT32 height) {
    return x >= 0 && y >= 0 && x < static_cast<int64_t>(width) && y < static_cast<int64_t>(height);
}

}  // namespace

BOOL DrawLine(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride, UINT32 colour,
              POINT from, POINT to, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    const bool antiAlias = (flags & kAntiAlias) != 0;
    if (!image || bytesPerPixel < 1 || bytesPerPixel > 4 || (antiAlias && bytesPerPixel < 3)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // The pixel in memory order: 1 byte the low byte, 2 bytes the low 16 bits
    // (little-endian), 3 bytes R, G, B (or B, G, R), 4 bytes those and alpha.
    const BYTE red = colour & 0xFF, blue = (colour >> 16) & 0xFF;
    BYTE pixel[4] = {static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour >> 16),
                     static_cast<BYTE>(colour >> 24)};
    if (bytesPerPixel >= 3) {
        pixel[0] = (flags & kSwapRedBlue) ? blue : red;
        pixel[2] = (flags & kSwapRedBlue) ? red : blue;
    }
    const ptrdiff_t bpp = bytesPerPixel;
    auto at = [&](int64_t x, int64_t y) {
        return image + static_cast<ptrdiff_t>(y) * rowStride + static_cast<ptrdiff_t>(x) * bpp;
    };
    const int64_t x0 = from.x, y0 = from.y, x1 = to.x, y1 = to.y;
    // Horizontal and vertical lines run exactly through pixel positions and need no blending;
    // leaving them out also keeps the division by slope below away from zero.
    const bool blendEdges = antiAlias && x0 != x1 && y0 != y1;
    const double slope = x1 == x0 ? 0.0 : static_cast<double>(y1 - y0) / static_cast<double>(x1 - x0);
    // The blended neighbour may lie one column outside the walked window.
    linewalk::Walk(x0, y0, x1, y1, -1, static_cast<int64_t>(width), 0, static_cast<int64_t>(height) - 1,
                   [&](int64_t x, int64_t y, bool first) {
                       if (Inside(x, y, width, height)) std::memcpy(at(x, y), pixel, static_cast<size_t>(bpp));
                       if (first || !blendEdges) return;
                       // xi is where the ideal line crosses row y, and the neighbour on that side
                       // of x takes the colour with weight t. From (0, 0) to (2, 4) the slope is
                       // 2: the first step plots (1, 1), xi is 0.5, so the pixel at x = 0 is
                       // blended half and half.
                       const double xi = x0 + static_cast<double>(y - y0) / slope;
                       const double t = std::fabs(xi - static_cast<double>(x));
                       if (t == 0 || t > 1) return;
                       const int64_t nx = xi > x ? x + 1 : x - 1;
                       if (!Inside(nx, y, width, height)) return;
                       BYTE *p = at(nx, y);
                       for (int c = 0; c < 3; ++c) p[c] = TruncateToByte((1 - t) * p[c] + t * pixel[c]);
                       if (bytesPerPixel == 4) p[3] = TruncateToByte((1 - t) * p[3] + t * 255);
                   });
    return TRUE;
}

BOOL DrawLine1Bit(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit, POINT from,
                  POINT to) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // No neighbour is touched here, so the window is exactly the image.
    linewalk::Walk(from.x, from.y, to.x, to.y, 0, static_cast<int64_t>(width) - 1, 0, static_cast<int64_t>(height) - 1,
                   [&](int64_t x, int64_t y, bool) {
                       if (Inside(x, y, width, height)) SetBitSpan(w, image, rowStride, y, x, x, bit);
                   });
    return TRUE;
}
