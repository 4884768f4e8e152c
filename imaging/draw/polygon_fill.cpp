// Polygon fills of colour images (solid, blended or patterned) and of one-bit
// images, over the spans of PolygonScanConverter; the one-bit span setter.
#include "imaging/draw/polygon_fill.h"

#include "core/checked_convert.h"
#include "core/errors.h"
#include "core/progress.h"
#include "core/workers.h"
#include "imaging/blend/alpha_table.h"
#include "imaging/color_match/color_match.h"
#include "imaging/draw/pixel_run.h"
#include "imaging/draw/polygon_scan.h"

#include <climits>
#include <cstring>
#include <utility>

namespace {

// Polygons are turned into horizontal spans by PolygonScanConverter, and each span is then painted
// whole. PolygonFillImage settles the colour bytes, opacity tables and palette matcher before the
// first span, then copies a pattern, writes a solid run, or blends through the palette or channel
// by channel. PolygonFill1Bit collects its spans first and passes them to SetBitSpan, which can
// also be called for single pixels.
constexpr UINT32 kBlend = 1;
// The line functions use bit 1 for this swap, so flag words cannot be shared between the two.
constexpr UINT32 kSwapRedBlue = 2;

inline BYTE *Row(BYTE *image, int rowStride, int64_t row) { return image + static_cast<ptrdiff_t>(row) * rowStride; }

// d + c, limited to a byte: with an opacity outside 0..1 the two table
// entries can sum past 255.
inline BYTE Sum(BYTE d, BYTE c) { return static_cast<BYTE>(d + c > 255 ? 255 : d + c); }

}  // namespace

// Both ends are inclusive and nothing is clipped, so the caller must keep the span inside the row;
// last < first writes nothing. Single bits are set up to a byte boundary, whole bytes by memset,
// then the remaining bits. For columns 5 to 18, 5..7 go singly, wholeEnd is 16 so byte 1 is filled
// at once, and 16..18 go singly.
void SetBitSpan(ImageWorker &w, BYTE *image, INT32 rowStride, int64_t row, int64_t first, int64_t last, int bit) {
    BYTE *r = Row(image, rowStride, row);
    auto one = [&](int64_t c) {
        const BYTE m = w.bitMask[7 - (c & 7)];
        if (bit)
            r[c >> 3] |= m;
        else
            r[c >> 3] &= static_cast<BYTE>(~m);
    };
    int64_t c = first;
    for (; c <= last && (c & 7); ++c) one(c);
    const int64_t wholeEnd = (last + 1) & ~int64_t{7};
    if (c < wholeEnd) {
        std::memset(r + (c >> 3), bit ? 0xFF : 0x00, static_cast<size_t>((wholeEnd - c) >> 3));
        c = wholeEnd;
    }
    for (; c <= last; ++c) one(c);
}

BOOL PolygonFillImage(ImageWorker &w, BYTE *image, int width, int height, int bytesPerPixel, int rowStride,
                      const double *points, UINT32 count, const BYTE *pattern, int patternWidth, int patternHeight,
                      int patternRowStride, UINT32 colour, double opacity, const RGBQUAD *palette, int paletteColours,
                      UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    const bool blend = (flags & kBlend) != 0;
    const BYTE index = colour & 0xFF;
    // Blending into palette pixels reads palette entries: of the colour and of
    // every covered pixel.
    const bool needPalette = blend && bytesPerPixel == 1;
    // A pattern cannot be combined with blending. The colour's index is checked against the
    // palette here because its entry is read below without a further test.
    if (!image || !points || count < 3 || (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4) ||
        (pattern && (blend || patternWidth <= 0 || patternHeight <= 0)) ||
        (needPalette && (!palette || paletteColours <= 0 || index >= paletteColours))) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // A polygon with a non-finite coordinate has no scanlines to offer.
    const PolygonScanConverter converter(points, count);
    if (!converter.Valid()) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // Pattern columns are counted from the polygon's left side, not from the image edge, so the
    // pattern moves with the polygon.
    const int origin = TruncateToInt(converter.MinX(), 0, width > 0 ? width - 1 : 0);

    BYTE c[4] = {static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour >> 16),
                 static_cast<BYTE>(colour >> 24)};
    if (needPalette) {
        c[0] = palette[index].rgbRed;
        c[1] = palette[index].rgbGreen;
        c[2] = palette[index].rgbBlue;
    }
    if (flags & kSwapRedBlue) std::swap(c[0], c[2]);
    // Blending a channel is then two byte lookups and a sum, destPart of the old value plus
    // colourPart of the new one, with no floating point per pixel.
    double take[256], keep[256];
    BYTE colourPart[256], destPart[256];
    BuildOpacityTables(opacity, take, keep, colourPart, destPart, 256);
    // A byte pixel can name at most 256 entries; pixels at or above this count are left unchanged
    // by the palette blend.
    const int count8 = paletteColours > 256 ? 256 : paletteColours;
    CPXColorMatch matcher;
    if (needPalette) matcher.SetPalette(palette, static_cast<UINT32>(count8));

    const ptrdiff_t bpp = bytesPerPixel;
    // INT_MIN makes the first span count as a new row. Spans that share a row share its pattern
    // row; with patternHeight 3 the rows run 1, 2, 0, 1.
    int patternRow = 0, previousY = INT_MIN;
    converter.ForEachSpan(width, height, [&](const PolygonSpan &s) {
        BYTE *p = Row(image, rowStride, s.y) + s.left * bpp;
        const int64_t n = static_cast<int64_t>(s.right) - s.left + 1;
        if (pattern) {
            // The row counter moves on with each new row before it is used, so
            // the polygon's first row takes pattern row 1.
            if (s.y != previousY) patternRow = (patternRow + 1) % patternHeight;
            previousY = s.y;
            const BYTE *pr = pattern + static_cast<ptrdiff_t>(patternRow) * patternRowStride;
            for (int64_t k = 0; k < n; ++k, p += bpp) {
                // A span may start left of origin, and % keeps the sign of a negative difference.
                // With left 2, origin 5 and patternWidth 4, -3 becomes column 1.
                int64_t column = (s.left + k - origin) % patternWidth;
                if (column < 0) column += patternWidth;
                std::memcpy(p, pr + column * bpp, static_cast<size_t>(bpp));
            }
        } else if (!blend) {
            // One-byte pixels take index rather than c, since the red and blue swap may have put
            // another byte in c[0].
            FillPixelRun(p, bytesPerPixel == 1 ? &index : c, bytesPerPixel, n);
        } else if (bytesPerPixel == 1) {
            for (int64_t k = 0; k < n; ++k, ++p) {
                if (*p >= count8) continue;  // no palette colour to blend
                const RGBQUAD &e = palette[*p];
                *p = matcher.FindClosest(Sum(destPart[e.rgbRed], colourPart[c[0]]),
                                         Sum(destPart[e.rgbGreen], colourPart[c[1]]),
                                         Sum(destPart[e.rgbBlue], colourPart[c[2]]));
            }
        } else {
            for (int64_t k = 0; k < n; ++k, p += bpp)
                for (int ch = 0; ch < bytesPerPixel; ++ch) p[ch] = Sum(destPart[p[ch]], colourPart[c[ch]]);
        }
    });
    return TRUE;
}

BOOL PolygonFill1Bit(ImageWorker &w, BYTE *image, int width, int height, int rowStride, const double *points,
                     UINT32 count, int bit) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image || !points || count < 3) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const PolygonScanConverter converter(points, count);
    if (!converter.Valid()) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // Progress counts spans, so they are all found first.
    const std::vector<PolygonSpan> spans = converter.Spans(width, height);
    StepProgress progress;
    const int total = static_cast<int>(spans.size());
    for (int k = 0; k < total; ++k) {
        SetBitSpan(w, image, rowStride, spans[k].y, spans[k].left, spans[k].right, bit);
        // Cancelling keeps the spans already painted; the image is not restored.
        if (!progress.Done(k, total)) {
            w.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}
