// Axis-aligned ellipses traced by the two-region midpoint algorithm in 64-bit
// integers: outlines point by point, filled forms one span per row from a
// table of half-widths.
#include "core/errors.h"
#include "core/progress.h"
#include "core/workers.h"
#include "imaging/blend/alpha_table.h"
#include "imaging/color_match/color_match.h"
#include "imaging/draw/ellipse.h"
#include "imaging/draw/polygon_fill.h"

#include <algorithm>
#include <cstring>

namespace {

// Draws outlined and filled ellipses into images of 1 to 4 bytes per pixel or 1 bit per pixel.
// TraceEllipse walks one quadrant and reports offsets from the centre. The outline functions
// mirror each offset into four points and clip them one by one. The fill functions first collect
// the offsets into a table of half-widths, then FillSpans mirrors and clips whole rows, so that no
// pixel is visited twice and blending stays even. Only the fills report progress and can be
// cancelled, which leaves the rows already drawn in place.
constexpr UINT32 kBlendFlag = 1;
constexpr UINT32 kKeepFourthByte = 2;
// Shares its value with kBlendFlag: DrawEllipse reads this bit as a byte swap, FillEllipse reads
// it as a request to blend.
constexpr UINT32 kSwapRedBlue = 1;

// Bounds checks of radii and depth shared by the four forms.
bool RadiiUsable(int rx, int ry) { return rx >= 0 && ry >= 0 && rx <= kMaxEllipseRadius && ry <= kMaxEllipseRadius; }

bool Inside(int64_t x, int64_t y, UINT32 width, UINT32 height) {
    // The unsigned limits widen to int64_t, so these comparisons stay signed and negative
    // coordinates are rejected properly.
    return x >= 0 && y >= 0 && x < width && y < height;
}

// The four mirror images of every traced offset.
template <class Plot>
void TraceOutline(POINT centre, int rx, int ry, Plot &plot) {
    // On the axes (k or y zero) mirror images coincide and a point is plotted twice. That is
    // harmless while plot stores a fixed value, but a blending plot would apply the colour twice
    // there.
    TraceEllipse(rx, ry, [&](int64_t k, int64_t y) {
        plot(centre.x + k, centre.y + y);
        plot(centre.x + k, centre.y - y);
        plot(centre.x - k, centre.y + y);
        plot(centre.x - k, centre.y - y);
    });
}

}  // namespace

void TraceEllipse(int rx, int ry, const EllipseStep &step) {
    // Widened before multiplying, since the square of a radius above 46340 does not fit in an int.
    const int64_t a2 = int64_t{rx} * rx, b2 = int64_t{ry} * ry;
    int64_t k = 0, y = ry;
    // i is the decision value, kept equal to 2*b2*k*k + 2*a2*(y*y - ry*ry) + (1 - 2*ry)*a2 by
    // additions alone: g and h are its next changes for a step in k and in y. With rx 3 and ry 2
    // it starts at -27; k = 1 gives -19 and the row stays, k = 2 gives 5, so y drops to 1 and i
    // becomes -49.
    int64_t i = (1 - 2 * int64_t{ry}) * a2, g = 2 * b2, h = (2 - 4 * int64_t{ry}) * a2;
    double f = 0, d = 2.0 * static_cast<double>(a2) * ry;
    step(0, y);
    // A zero radius makes d zero, and the trace ends after its single step at (0, ry).
    if (d == 0) return;
    // Flat part of the arc: f is 2*b2*k and d is 2*a2*y, so k advances on each pass until the
    // slope reaches one, while y drops only when i turns positive.
    while (f <= d) {
        ++k;
        i += g;
        g += 4 * b2;
        f += 2.0 * static_cast<double>(b2);
        if (i > 0) {
            --y;
            i += h;
            h += 4 * a2;
            d -= 2.0 * static_cast<double>(a2);
        }
        step(k, y);
    }
    if (y <= 0) return;
    // Steep part: the roles change, y drops on each pass and k grows only when i is negative. The
    // value of i carries over, so only the increments are set up again, from the k and y reached.
    int64_t j = (4 * k + 2) * b2, kk = (2 - 4 * y) * a2;
    do {
        i += kk;
        kk += 4 * a2;
        --y;
        if (i < 0) {
            ++k;
            i += j;
            j += 4 * b2;
        }
        step(k, y);
    } while (y > 0);
}

std::vector<EllipseHalfWidth> EllipseHalfWidths(int rx, int ry) {
    std::vector<EllipseHalfWidth> table(static_cast<size_t>(ry) + 1);
    // Each step leaves the largest x offset reached on its row.
    TraceEllipse(rx, ry, [&](int64_t k, int64_t y) { table[static_cast<size_t>(y)] = {k, y, true}; });
    return table;
}

namespace {

// The pixel writer of one call: bytes to store (outline, filled) or a blend.
struct EllipsePen {
    int bpp;
    BYTE bytes[4];
    bool blend = false, keepFourth = false;
    BYTE takeByte[256], keepByte[256];
    // A non-null palette switches Put to palette mode, where count and match must be set too. Both
    // pointers are borrowed and must outlive the pen.
    const RGBQUAD *palette = nullptr;
    UINT32 count = 0;
    CPXColorMatch *match = nullptr;

    void Put(BYTE *p) const {
        if (palette) {
            // An index at or beyond count is mixed as black instead of reading past the palette.
            const RGBQUAD q = *p < count ? palette[*p] : RGBQUAD{0, 0, 0, 0};
            // bytes[] hold the colour as blue (0), green (1), red (2).
            *p = match->FindClosest(Mix(bytes[2], q.rgbRed), Mix(bytes[1], q.rgbGreen), Mix(bytes[0], q.rgbBlue));
            return;
        }
        // With keepFourth the last byte of a 4-byte pixel is neither stored nor blended.
        const int n = keepFourth ? 3 : bpp;
        if (!blend) {
            std::memcpy(p, bytes, static_cast<size_t>(n));
            return;
        }
        for (int c = 0; c < n; ++c) p[c] = Mix(bytes[c], p[c]);
    }
    // Two table bytes can add up to 510, so the sum is capped before the cast: 200 + 100 gives
    // 255, where a bare cast would wrap to 44.
    BYTE Mix(unsigned colour, unsigned v) const { return static_cast<BYTE>(std::min(255, keepByte[v] + takeByte[colour])); }
};

}  // namespace

BOOL DrawEllipse(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                 UINT32 colour, POINT centre, int rx, int ry, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image || bytesPerPixel < 1 || bytesPerPixel > 4 || !RadiiUsable(rx, ry)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    BYTE bytes[4] = {static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour >> 16),
                     static_cast<BYTE>(colour >> 24)};
    if (bytesPerPixel == 3 && (flags & kSwapRedBlue)) std::swap(bytes[0], bytes[2]);
    auto plot = [&](int64_t x, int64_t y) {
        if (!Inside(x, y, width, height)) return;
        std::memcpy(image + static_cast<ptrdiff_t>(y) * rowStride + static_cast<ptrdiff_t>(x) * bytesPerPixel, bytes,
                    static_cast<size_t>(bytesPerPixel));
    };
    TraceOutline(centre, rx, ry, plot);
    return TRUE;
}

BOOL DrawEllipse1Bit(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit, POINT centre,
                     int rx, int ry) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image || !RadiiUsable(rx, ry)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    auto plot = [&](int64_t x, int64_t y) {
        if (Inside(x, y, width, height)) SetBitSpan(w, image, rowStride, y, x, x, bit);
    };
    TraceOutline(centre, rx, ry, plot);
    return TRUE;
}

namespace {

// Walks the set entries of the table: span(row, first, last) cut to the image,
// each row once, progress after each entry.
template <class Span>
bool FillSpans(int &error, const std::vector<EllipseHalfWidth> &table, POINT centre, UINT32 width, UINT32 height,
               Span &&span) {
    size_t n = 0;
    for (const EllipseHalfWidth &e : table) n += e.set;
    StepProgress progress;
    for (size_t index = 0; index < n; ++index) {
        const EllipseHalfWidth &e = table[index];
        if (e.set) {
            const int64_t first = std::max<int64_t>(int64_t{centre.x} - e.k, 0);
            // Centre 2, half-width 5 and width 6 give the span 0..5. A span wholly outside the
            // image, or a width of 0, leaves first > last and is skipped.
            const int64_t last = std::min<int64_t>(int64_t{centre.x} + e.k, int64_t{width} - 1);
            const int64_t rows[2] = {int64_t{centre.y} - e.y, int64_t{centre.y} + e.y};
            // The centre row is its own mirror image; drawing it twice would blend it twice.
            for (int r = 0; r < (e.y == 0 ? 1 : 2); ++r)
                if (first <= last && rows[r] >= 0 && rows[r] < height) span(rows[r], first, last);
        }
        if (!progress.Done(static_cast<int>(index), static_cast<int>(n))) {
            error = kErrCancelled;
            return false;
        }
    }
    return true;
}

}  // namespace

BOOL FillEllipse(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                 UINT32 colour, POINT centre, int rx, int ry, double opacity, const RGBQUAD *palette,
                 int paletteColours, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image || bytesPerPixel < 1 || bytesPerPixel > 4 || !RadiiUsable(rx, ry)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    EllipsePen pen;
    pen.bpp = bytesPerPixel;
    const BYTE b0 = static_cast<BYTE>(colour), b1 = static_cast<BYTE>(colour >> 8), b2 = static_cast<BYTE>(colour >> 16),
               b3 = static_cast<BYTE>(colour >> 24);
    // Declared at function level because pen.match points to it while the spans are drawn.
    CPXColorMatch match;
    double take[256], keep[256];
    BuildOpacityTables(opacity, take, keep, pen.takeByte, pen.keepByte, 256);
    if (bytesPerPixel >= 3) {
        // The colour's byte 0 is blue, 1 green, 2 red: pixels get 2, 1, 0 (and 3).
        const BYTE order[4] = {b2, b1, b0, b3};
        std::memcpy(pen.bytes, order, 4);
        // Pixels of 3 or 4 bytes ignore the opacity unless this flag is set; palette pixels are
        // mixed regardless, and the remaining forms store the colour as it is.
        pen.blend = flags & kBlendFlag;
        pen.keepFourth = bytesPerPixel == 4 && (flags & kKeepFourthByte);
    } else if (bytesPerPixel == 2) {
        pen.bytes[0] = b0;
        pen.bytes[1] = b1;
    } else if (palette) {
        pen.bytes[0] = b0;
        pen.bytes[1] = b1;
        pen.bytes[2] = b2;
        // A negative count becomes 0, so each index then mixes as black.
        pen.count = std::min<UINT32>(paletteColours < 0 ? 0u : static_cast<UINT32>(paletteColours),
                                     CPXColorMatch::kMaxPaletteEntries);
        pen.palette = palette;
        match.SetPalette(palette, pen.count);
        pen.match = &match;
    } else {
        pen.bytes[0] = b0;
    }
    const std::vector<EllipseHalfWidth> table = EllipseHalfWidths(rx, ry);
    return FillSpans(w.error, table, centre, width, height, [&](int64_t row, int64_t first, int64_t last) {
        BYTE *p = image + static_cast<ptrdiff_t>(row) * rowStride + static_cast<ptrdiff_t>(first) * bytesPerPixel;
        for (int64_t x = first; x <= last; ++x, p += bytesPerPixel) pen.Put(p);
    });
}

BOOL FillEllipse1Bit(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit, POINT centre,
                     int rx, int ry) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image || !RadiiUsable(rx, ry)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const std::vector<EllipseHalfWidth> table = EllipseHalfWidths(rx, ry);
    // A row's whole span goes to SetBitSpan in one call, with both ends included.
    return FillSpans(w.error, table, centre, width, height, [&](int64_t row, int64_t first, int64_t last) {
        SetBitSpan(w, image, rowStride, row, first, last, bit);
    });
}
