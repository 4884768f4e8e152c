// Placed images blended at a constant opacity, with a transparent colour or
// index, through palettes (by opacity or by the alpha kept in the palette's
// fourth byte); the copy of an image of doubles; a shaded rectangle; and the
// rectangular fade mask.
#include "imaging/blend/opacity_overlays.h"

#include "core/checked_convert.h"
#include "core/checked_size.h"
#include "core/errors.h"
#include "core/workers.h"
#include "imaging/blend/alpha_table.h"
#include "imaging/blend/placed_rows.h"
#include "imaging/color_match/color_match.h"

#include <algorithm>
#include <cstring>

namespace {

// The opacity tables of one call and the two blend forms built on them. An
// opacity used as given (outside 0..1) can push a double sum past a byte; the
// result is limited to 0..255 rather than wrapped.
struct Opacity {
    // The top value indexes take and takeByte, the bottom value keep and keepByte, so a blend
    // costs two lookups and one sum. The double pair holds fractions until the sum; the byte pair
    // is whole numbers already.
    double take[256], keep[256];
    BYTE takeByte[256], keepByte[256];
    // Fills all 256 entries of each table, so a byte value can index them without a check. The
    // opacity is not limited here; callers that want 0..1 pass it through ClampOpacity first.
    explicit Opacity(double opacity) { BuildOpacityTables(opacity, take, keep, takeByte, keepByte, 256); }
    BYTE Double(unsigned top, unsigned bottom) const { return TruncateToByte(take[top] + keep[bottom]); }
    BYTE Byte(unsigned top, unsigned bottom) const {
        // The two bytes add as int, so the sum can reach 510 before it is limited: 200 + 100 gives
        // 255, where a plain byte would wrap to 44.
        return static_cast<BYTE>(std::min(255, takeByte[top] + keepByte[bottom]));
    }
    BYTE Blend(bool byteForm, unsigned top, unsigned bottom) const {
        return byteForm ? Byte(top, bottom) : Double(top, bottom);
    }
};

// Opacity limited to 0..1; NaN counts as 0.
double ClampOpacity(double o) { return o > 1 ? 1.0 : (o > 0 ? o : 0.0); }

// A palette entry, or black for an index beyond the table.
RGBQUAD Entry(const RGBQUAD *palette, UINT32 count, unsigned index) {
    // The black entry also has 0 in its fourth byte, which OverlayImage8BitAlpha reads as the
    // alpha of such a top pixel.
    return index < count ? palette[index] : RGBQUAD{0, 0, 0, 0};
}

// Pixels are single bytes, so entries past the limit could not be indexed anyway.
UINT32 PaletteCount(UINT32 colours) { return std::min(colours, CPXColorMatch::kMaxPaletteEntries); }

// Both images present and distinct, strides holding their rows; else error 5.
bool GoodPair(int &error, const void *bottom, const void *top, UINT32 width, UINT32 rowStride,
              UINT32 bottomPixel, UINT32 topWidth, UINT32 topRowStride, UINT32 topPixel) {
    // Strides and pixel sizes are counted in the same unit, bytes for the byte images and doubles
    // in OverlayImageDouble. The distinctness test compares the start addresses only.
    if (bottom && top && bottom != top && StrideHoldsRow(rowStride, width, bottomPixel) &&
        StrideHoldsRow(topRowStride, topWidth, topPixel))
        return true;
    error = kErrBadArgument;
    return false;
}

// Calls pixel(bottomPixel, topPixel) for every covered pixel.
template <class Bottom, class Top, class PixelFn>
BOOL ForEachCoveredPixel(int &error, Bottom *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                         ptrdiff_t bottomStep, const Top *top, UINT32 topWidth, UINT32 topHeight,
                         UINT32 topRowStride, ptrdiff_t topStep, INT32 x, INT32 y, PixelFn &&pixel) {
    // The rectangle r is already clipped to both images: x0 and x1 bound the columns in bottom
    // coordinates, while r.x and r.y are where the top's corner was placed and may be negative.
    return ForEachCoveredRow(error, width, height, topWidth, topHeight, x, y, [&](const CoveredRect &r, int j) {
        Bottom *d = RowStart(bottom, static_cast<ptrdiff_t>(rowStride), j) + r.x0 * bottomStep;
        // Bottom row j shows top row j - r.y, and column x0 shows top column x0 - r.x: placed at x
        // = -3, the top starts at its column 3. The operands are widened before the subtraction,
        // because 0 minus the lowest int would overflow an int.
        const Top *s = RowStart(top, static_cast<ptrdiff_t>(topRowStride), static_cast<ptrdiff_t>(j) - r.y) +
                       (static_cast<ptrdiff_t>(r.x0) - r.x) * topStep;
        for (int i = r.x0; i < r.x1; ++i, d += bottomStep, s += topStep) pixel(d, s);
    });
}

// The three colour bytes of a palette entry in pixel order.
void InOrder(const RGBQUAD &q, bool bgr, BYTE c[3]) {
    // Only the outer two bytes trade places; green is in the middle in both orders. The fourth
    // byte of the entry is not passed on.
    c[0] = bgr ? q.rgbBlue : q.rgbRed;
    c[1] = q.rgbGreen;
    c[2] = bgr ? q.rgbRed : q.rgbBlue;
}

}  // namespace

BOOL OverlayRGBOnRGBA(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                      UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, double opacity) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!GoodPair(w.error, bottom, top, width, rowStride, 4, topWidth, topRowStride, 3)) return FALSE;
    const Opacity o(opacity);
    // The steps differ, 4 bytes in the bottom and 3 in the top, and the loop over three channels
    // leaves the bottom's fourth byte as it was.
    return ForEachCoveredPixel(w.error, bottom, width, height, rowStride, 4, top, topWidth, topHeight, topRowStride, 3,
                               x, y, [&](BYTE *d, const BYTE *s) {
                                   for (int k = 0; k < 3; ++k) d[k] = o.Double(s[k], d[k]);
                               });
}

// Each top pixel is first compared with the transparent colour; those that match leave the bottom
// untouched, the others are blended at the limited opacity.
BOOL OverlayRGBTrans(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                     UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, double opacity,
                     UINT32 transparentColour, UINT32 tolerance, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!GoodPair(w.error, bottom, top, width, rowStride, 3, topWidth, topRowStride, 3)) return FALSE;
    const Opacity o(ClampOpacity(opacity));
    // Bit 0 of the flags selects the byte tables instead of the double ones; the choice holds for
    // the whole call.
    const bool byteForm = flags & 1;
    // For B, G, R pixels the word read from a pixel has blue low, so the
    // transparent colour is turned the same way.
    if (flags & 2)
        transparentColour = (transparentColour & 0xFF00FF00u) | ((transparentColour & 0xFF) << 16) |
                            ((transparentColour >> 16) & 0xFF);
    return ForEachCoveredPixel(w.error, bottom, width, height, rowStride, 3, top, topWidth, topHeight, topRowStride, 3,
                               x, y, [&](BYTE *d, const BYTE *s) {
                                   // Byte 0 of the pixel lands in the low eight bits and the top
                                   // eight stay 0. With flag 2, a colour of 0x0000FF has been
                                   // turned to 0xFF0000 above and so is compared with pixels whose
                                   // third byte is 255.
                                   const DWORD word = s[0] | (s[1] << 8) | (static_cast<DWORD>(s[2]) << 16);
                                   if (ColorsMatch(word, transparentColour, tolerance)) return;
                                   for (int k = 0; k < 3; ++k) d[k] = o.Blend(byteForm, s[k], d[k]);
                               });
}

// With a bottom palette, both indices are turned into colours, blended, and the result is matched
// back to an index of that palette. Without one, indices are moved as they are, and the opacity
// and the top palette have no effect.
BOOL Overlay8Bit(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 paletteColours,
                 const RGBQUAD *bottomPalette, const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                 const RGBQUAD *topPalette, INT32 x, INT32 y, double opacity, UINT32 transparentIndex, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!GoodPair(w.error, bottom, top, width, rowStride, 1, topWidth, topRowStride, 1)) return FALSE;
    const bool transparent = flags & 1;
    if (!bottomPalette) {
        // No palette to blend through: the top indices are copied.
        return ForEachCoveredRow(w.error, width, height, topWidth, topHeight, x, y, [&](const CoveredRect &r, int j) {
            BYTE *d = RowStart(bottom, static_cast<ptrdiff_t>(rowStride), j) + r.x0;
            const BYTE *s =
                RowStart(top, static_cast<ptrdiff_t>(topRowStride), static_cast<ptrdiff_t>(j) - r.y) + (r.x0 - r.x);
            const size_t n = static_cast<size_t>(r.x1 - r.x0);
            // Without a transparent index the whole run can be copied at once; otherwise each
            // index has to be tested.
            if (!transparent) {
                std::memcpy(d, s, n);
                return;
            }
            for (size_t i = 0; i < n; ++i)
                if (s[i] != transparentIndex) d[i] = s[i];
        });
    }
    const UINT32 count = PaletteCount(paletteColours);
    CPXColorMatch match;
    // The search runs over the bottom's palette because the index it returns is stored in the
    // bottom image, even when the top's colours come from a palette of its own.
    match.SetPalette(bottomPalette, count);
    const Opacity o(ClampOpacity(opacity));
    return ForEachCoveredPixel(w.error, bottom, width, height, rowStride, 1, top, topWidth, topHeight, topRowStride, 1,
                               x, y, [&](BYTE *d, const BYTE *s) {
                                   // Returning here keeps the bottom index exactly as stored;
                                   // going through FindClosest could replace it by another index.
                                   if (transparent && *s == transparentIndex) return;
                                   // The caller's top palette comes without a count and is indexed
                                   // directly, so it needs an entry for every index in the covered
                                   // part of the top. The fallback to the bottom's palette is
                                   // checked against count.
                                   const RGBQUAD t = topPalette ? topPalette[*s] : Entry(bottomPalette, count, *s);
                                   const RGBQUAD b = Entry(bottomPalette, count, *d);
                                   *d = match.FindClosest(o.Byte(t.rgbRed, b.rgbRed), o.Byte(t.rgbGreen, b.rgbGreen),
                                                          o.Byte(t.rgbBlue, b.rgbBlue));
                               });
}

// Both images share one palette. The fourth byte of the top pixel's entry is its alpha, so the
// strength of the blend varies by index and there is no overall opacity.
BOOL OverlayImage8BitAlpha(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                           UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                           UINT32 paletteColours, const RGBQUAD *palette) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!GoodPair(w.error, bottom, top, width, rowStride, 1, topWidth, topRowStride, 1)) return FALSE;
    // Unlike Overlay8Bit, there is no plain copy to fall back on: the alpha exists only in the
    // palette.
    if (!palette) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const UINT32 count = PaletteCount(paletteColours);
    CPXColorMatch match;
    match.SetPalette(palette, count);
    return ForEachCoveredPixel(w.error, bottom, width, height, rowStride, 1, top, topWidth, topHeight, topRowStride, 1,
                               x, y, [&](BYTE *d, const BYTE *s) {
                                   // Both entries are fetched before *d is overwritten, since the
                                   // bottom's old index is needed for all three channels.
                                   const RGBQUAD t = Entry(palette, count, *s), b = Entry(palette, count, *d);
                                   // The alpha comes from the top's entry alone; the fourth byte
                                   // of the bottom's entry plays no part.
                                   const unsigned a = t.rgbReserved;
                                   *d = match.FindClosest(AlphaBlendByte(a, b.rgbRed, t.rgbRed),
                                                          AlphaBlendByte(a, b.rgbGreen, t.rgbGreen),
                                                          AlphaBlendByte(a, b.rgbBlue, t.rgbBlue));
                               });
}

BOOL Overlay8BitToRGB(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                      UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, const RGBQUAD *topPalette, INT32 x,
                      INT32 y, double opacity, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!GoodPair(w.error, bottom, top, width, rowStride, 3, topWidth, topRowStride, 1)) return FALSE;
    if (!topPalette) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const Opacity o(ClampOpacity(opacity));
    // Bit 1 describes the byte order of the bottom pixels. It only affects how the palette colour
    // is laid out, as the bottom's bytes are blended in place.
    const bool byteForm = flags & 1, bgr = flags & 2;
    return ForEachCoveredPixel(w.error, bottom, width, height, rowStride, 3, top, topWidth, topHeight, topRowStride, 1,
                               x, y, [&](BYTE *d, const BYTE *s) {
                                   BYTE c[3];
                                   // Once c is in the bottom's order, channel k of both sides is
                                   // the same colour and one loop serves both layouts.
                                   InOrder(topPalette[*s], bgr, c);
                                   for (int k = 0; k < 3; ++k) d[k] = o.Blend(byteForm, c[k], d[k]);
                               });
}

BOOL OverlayImage8BitAlphaOnRGB(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                const RGBQUAD *topPalette, INT32 x, INT32 y, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!GoodPair(w.error, bottom, top, width, rowStride, 3, topWidth, topRowStride, 1)) return FALSE;
    if (!topPalette) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // The byte order is bit 0 here, not bit 1 as in Overlay8BitToRGB, so flags cannot be passed
    // from one to the other unchanged.
    const bool bgr = flags & 1;
    return ForEachCoveredPixel(w.error, bottom, width, height, rowStride, 3, top, topWidth, topHeight, topRowStride, 1,
                               x, y, [&](BYTE *d, const BYTE *s) {
                                   const RGBQUAD &q = topPalette[*s];
                                   BYTE c[3];
                                   InOrder(q, bgr, c);
                                   for (int k = 0; k < 3; ++k) d[k] = AlphaBlendByte(q.rgbReserved, d[k], c[k]);
                               });
}

BOOL OverlayImageDouble(PointWorker &w, double *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                        const double *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                        UINT32 valuesPerPixel, UINT32 /*ignored*/) {
    CallDepthGuard depth;
    w.error = kErrNone;
    // The same number of values per pixel is used for both images, so their layouts have to agree.
    if (!GoodPair(w.error, bottom, top, width, rowStride, valuesPerPixel, topWidth, topRowStride, valuesPerPixel))
        return FALSE;
    const ptrdiff_t step = valuesPerPixel;
    return ForEachCoveredRow(w.error, width, height, topWidth, topHeight, x, y, [&](const CoveredRect &r, int j) {
        double *d = RowStart(bottom, static_cast<ptrdiff_t>(rowStride), j) + r.x0 * step;
        const double *s = RowStart(top, static_cast<ptrdiff_t>(topRowStride), static_cast<ptrdiff_t>(j) - r.y) +
                          (static_cast<ptrdiff_t>(r.x0) - r.x) * step;
        // Values are copied bit for bit, without blending or limiting, one covered run per row;
        // padding beyond the run is not touched.
        std::memcpy(d, s, static_cast<size_t>(r.x1 - r.x0) * valuesPerPixel * sizeof(double));
    });
}

BOOL FillTransparentRectOnImage(PointWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                UINT32 rowStride, const RECT *rect, UINT32 colour, double opacity, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image || !rect || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
        !StrideHoldsRow(rowStride, width, bytesPerPixel)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // The colour is packed with red lowest and alpha highest: 0x80FF4020 gives red 0x20, green
    // 0x40, blue 0xFF and alpha 0x80.
    BYTE red = colour & 0xFF, blue = (colour >> 16) & 0xFF;
    const BYTE green = (colour >> 8) & 0xFF, alpha = colour >> 24;
    if (flags & 1) std::swap(red, blue);
    const BYTE c[3] = {red, green, blue};
    const Opacity o(opacity);
    // The fourth byte is blended toward the colour's alpha unless flag 2 asks to keep it;
    // three-byte pixels have none.
    const bool blendAlpha = bytesPerPixel == 4 && !(flags & 2);
    // Limiting the edges keeps the loops inside the image: on a width of 300, left -20 becomes 0
    // and right 500 becomes 300. An inverted or fully outside rectangle leaves nothing to loop
    // over, and the call still succeeds.
    auto clamp = [](LONG v, UINT32 hi) { return static_cast<int64_t>(std::clamp<int64_t>(v, 0, hi)); };
    const int64_t left = clamp(rect->left, width), right = clamp(rect->right, width);
    const int64_t top = clamp(rect->top, height), bottom = clamp(rect->bottom, height);
    StepProgress progress;
    for (int64_t j = top; j < bottom; ++j) {
        BYTE *p = RowStart(image, static_cast<ptrdiff_t>(rowStride), static_cast<ptrdiff_t>(j)) + left * bytesPerPixel;
        for (int64_t i = left; i < right; ++i, p += bytesPerPixel) {
            for (int k = 0; k < 3; ++k) p[k] = o.Double(c[k], p[k]);
            if (blendAlpha) p[3] = o.Double(alpha, p[3]);
        }
        // The row is finished before progress is asked, so after a cancel the rows down to j stay
        // shaded.
        if (!progress.Done(static_cast<int>(j), static_cast<int>(height))) {
            w.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL MakeRectFadeMask(PointWorker &w, BYTE *mask, UINT32 width, UINT32 height, double fraction) {
    CallDepthGuard depth;
    w.error = kErrNone;
    const auto size = CheckedSize({width, height});
    // Written as a negated range so that a NaN fraction, which fails both comparisons, is refused
    // too. Below 0.5 the top and bottom bands cannot overlap.
    if (!mask || !(fraction > 0 && fraction < 0.5) || !size) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // Everything starts at full value; the loops below then lower only the pixels inside the band.
    std::memset(mask, 255, *size);
    // The band is n pixels on every side, n taken from the height; on a page
    // narrower than 2 n the side bands narrow to width / 2 so that they stay
    // inside the row.
    const UINT32 n = static_cast<UINT32>(height * fraction);
    // A short page or small fraction can truncate to no band, as height 20 at 0.04 does (0.8).
    // Leaving here also avoids the division by n below.
    if (n == 0) return TRUE;
    const UINT32 side = std::min(n, width / 2);
    // Spreads the ramp over n steps: height 100 at 0.1 gives n = 10 and step 25.5, so distances 0,
    // 3 and 9 become 0, 76 and 229, and distance 10 keeps 255.
    const double step = 255.0 / n;
    for (UINT32 row = 0; row < height; ++row) {
        BYTE *p = mask + static_cast<size_t>(row) * width;
        const UINT32 i = std::min(row, height - 1 - row);
        for (UINT32 col = 0; col < width; ++col) {
            const UINT32 j = std::min(col, width - 1 - col);
            // d is the distance to the nearest edge, capped at n. Taking the smaller of the row
            // and column distances makes the ramps meet along the diagonals in the corners.
            UINT32 d = i < n ? i : n;
            if (j < side) d = std::min(d, j);
            if (d < n) p[col] = static_cast<BYTE>(d * step);
        }
    }
    return TRUE;
}
