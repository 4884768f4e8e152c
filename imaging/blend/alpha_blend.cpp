// Alpha blends of placed images, masks and colours into caller buffers: two
// table reads and one addition per byte.
#include "imaging/blend/alpha_blend.h"

#include "core/errors.h"
#include "core/workers.h"
#include "imaging/blend/alpha_table.h"
#include "imaging/blend/placed_rows.h"
#include "imaging/color_match/color_match.h"

#include <cstring>

namespace {

// Blends n bytes of dst towards src at weight a.
inline void BlendBytes(BYTE *dst, const BYTE *src, unsigned a, int n) {
    // Both products are truncated, so the sum cannot pass 255 but may end a little under the exact
    // blend: a = 128, dst 200 and src 100 give 99 + 50 = 149, where the exact value is about
    // 149.8. The weight must be at most 255, or 255 - a wraps and leaves the table.
    const BYTE *keep = AlphaTable[255 - a];
    const BYTE *take = AlphaTable[a];
    for (int k = 0; k < n; ++k) dst[k] = static_cast<BYTE>(keep[dst[k]] + take[src[k]]);
}

// Most significant bit first: column 10 lies in byte 1 and is shifted right by 7 - 2 = 5. The
// column counts from the mask's own left edge and must not be negative.
inline bool MaskBit(const BYTE *maskRow, int column) { return (maskRow[column >> 3] >> (7 - (column & 7))) & 1; }

// The colour bytes of a mask colour pair entry in pixel order: R, G, B, or
// B, G, R when the pixel order flag is set; the fourth byte is the weight.
struct PixelColour {
    BYTE c[4];
};

// Only red and blue change places. The weight from rgbReserved stays in c[3] for both orders, so
// the blends can read it there without knowing the flag.
inline PixelColour InPixelOrder(const RGBQUAD &q, bool bgr) {
    return bgr ? PixelColour{{q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved}}
               : PixelColour{{q.rgbRed, q.rgbGreen, q.rgbBlue, q.rgbReserved}};
}

}  // namespace

// Takes each pixel's weight from a separate plane of one byte per pixel and applies it to all
// three colour bytes. The plane has no stride parameter: its rows must follow each other every
// topWidth bytes, without padding, even when the rows of top are padded.
BOOL AlphaBlendRGB(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                   UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, const BYTE *alpha, INT32 x, INT32 y) {
    CallDepthGuard depth;
    // Cleared before the checks, so that an error left in the worker by an earlier call is not
    // taken for this one's.
    w.error = kErrNone;
    if (!bottom || !top || !alpha || bottom == top) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    return ForEachCoveredRow(w.error, width, height, topWidth, topHeight, x, y, [&](const CoveredRect &r, int j) {
        BYTE *d = RowStart(bottom, rowStride, j) + static_cast<ptrdiff_t>(r.x0) * 3;
        const ptrdiff_t tj = j - r.y;
        // r.x0 - r.x is the first covered column counted inside the placed image. With r.x = -2
        // and r.x0 = 0 the source starts at its column 2, byte 6 of the row, and the alpha plane
        // at byte 2.
        const BYTE *s = RowStart(top, topRowStride, tj) + static_cast<ptrdiff_t>(r.x0 - r.x) * 3;
        const BYTE *a = RowStart(alpha, static_cast<ptrdiff_t>(topWidth), tj) + (r.x0 - r.x);
        for (int i = r.x0; i < r.x1; ++i, d += 3, s += 3) BlendBytes(d, s, *a++, 3);
    });
}

// The weight is the fourth byte of each top pixel. Only three bytes of a bottom pixel are written,
// so a 4-byte bottom keeps its own fourth byte whatever the weight is.
BOOL AlphaBlendRGBA(PointWorker &w, BYTE *bottom, UINT32 bottomPixelBytes, UINT32 width, UINT32 height,
                    UINT32 rowStride, const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x,
                    INT32 y) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!bottom || !top || bottom == top || (bottomPixelBytes != 3 && bottomPixelBytes != 4)) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // Signed and as wide as a pointer difference, so r.x0 * step is not computed in 32-bit
    // unsigned arithmetic.
    const ptrdiff_t step = bottomPixelBytes;
    return ForEachCoveredRow(w.error, width, height, topWidth, topHeight, x, y, [&](const CoveredRect &r, int j) {
        BYTE *d = RowStart(bottom, rowStride, j) + r.x0 * step;
        const BYTE *s = RowStart(top, topRowStride, j - r.y) + static_cast<ptrdiff_t>(r.x0 - r.x) * 4;
        for (int i = r.x0; i < r.x1; ++i, d += step, s += 4) {
            // Weights 0 and 255 give the destination and the source exactly
            // (T[255][v] = v, T[0][v] = 0), so they skip the lookups.
            const unsigned a = s[3];
            if (a == 0) continue;
            if (a == 255) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                continue;
            }
            BlendBytes(d, s, a, 3);
        }
    });
}

// The top image holds pairs of grey value and weight. With flag value 1 the bottom is made of
// pairs too, and the step of 2 passes over their second byte, which stays as it was.
BOOL AlphaBlend8BitGray(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                        UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!bottom || !top || bottom == top) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const ptrdiff_t step = (flags & 1) ? 2 : 1;
    return ForEachCoveredRow(w.error, width, height, topWidth, topHeight, x, y, [&](const CoveredRect &r, int j) {
        BYTE *d = RowStart(bottom, rowStride, j) + r.x0 * step;
        const BYTE *s = RowStart(top, topRowStride, j - r.y) + static_cast<ptrdiff_t>(r.x0 - r.x) * 2;
        for (int i = r.x0; i < r.x1; ++i, d += step, s += 2) *d = AlphaBlendByte(s[1], *d, s[0]);
    });
}

// Each pixel's own fourth byte is the weight of the colour: at 0 the pixel keeps its colour, at
// 255 it takes the given one. The fourth byte itself is not changed, so a second call blends with
// the same weights again.
BOOL AlphaBlendSolidColor(PointWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 colour,
                          UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    const BYTE red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    // The colour carries red in its lowest byte: 0x112233 gives 0x33, 0x22, 0x11 in R, G, B order,
    // and 0x11, 0x22, 0x33 with flag value 1. The top byte is ignored here.
    const BYTE c[3] = {(flags & 1) ? blue : red, green, (flags & 1) ? red : blue};
    StepProgress progress;
    for (UINT32 j = 0; j < height; ++j) {
        BYTE *p = RowStart(image, rowStride, j);
        for (UINT32 i = 0; i < width; ++i, p += 4) BlendBytes(p, c, p[3], 3);
        // Asked after the row is written, so a cancelled call leaves rows 0 to j blended and the
        // rest untouched; nothing is rolled back.
        if (!progress.Done(static_cast<int>(j), static_cast<int>(height))) {
            w.error = kErrCancelled;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL AlphaBlendColor(PointWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel, UINT32 rowStride,
                     const BYTE *mask, UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride, UINT32 colour,
                     INT32 x, INT32 y, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    if (!image || !mask) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // Other pixel sizes are not an error here: the call succeeds and leaves the image as it was.
    // AlphaBlendRGBA, in contrast, refuses them.
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return TRUE;
    const BYTE red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    const BYTE c[4] = {(flags & 1) ? blue : red, green, (flags & 1) ? red : blue, static_cast<BYTE>(colour >> 24)};
    // With a fourth channel the image's alpha is blended towards the colour's top byte by the same
    // mask weight: alpha 100, top byte 200 and mask 128 give 49 + 100 = 149. Otherwise the fourth
    // byte is left alone.
    const int channels = (bytesPerPixel == 4 && (flags & 2)) ? 4 : 3;
    const ptrdiff_t step = bytesPerPixel;
    return ForEachCoveredRow(w.error, width, height, maskWidth, maskHeight, x, y, [&](const CoveredRect &r, int j) {
        BYTE *d = RowStart(image, rowStride, j) + r.x0 * step;
        // The mask has one byte per pixel, so its column offset needs no scaling.
        const BYTE *m = RowStart(mask, maskRowStride, j - r.y) + (r.x0 - r.x);
        for (int i = r.x0; i < r.x1; ++i, d += step) BlendBytes(d, c, *m++, channels);
    });
}

// The pixels of a 3- or 4-byte image under a placed one-bit mask: pixel(d,
// bit, entry) gets each covered pixel, its mask bit and the colour the bit
// chooses, in pixel order.
template <class Pixel>
BOOL BlendMaskPixels(int &error, BYTE *image, ptrdiff_t pixelBytes, UINT32 width, UINT32 height, UINT32 rowStride,
                     const BYTE *mask, UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride,
                     const RGBQUAD *colours, INT32 x, INT32 y, UINT32 flags, Pixel &&pixel) {
    if (!image || !mask || !colours || image == mask) {
        error = kErrBadArgument;
        return FALSE;
    }
    // Both entries are put in pixel order once, before the rows, and then indexed by the mask bit:
    // entry 0 for clear bits, entry 1 for set ones.
    const PixelColour entry[2] = {InPixelOrder(colours[0], flags & 1), InPixelOrder(colours[1], flags & 1)};
    return ForEachCoveredRow(error, width, height, maskWidth, maskHeight, x, y, [&](const CoveredRect &r, int j) {
        BYTE *d = RowStart(image, rowStride, j) + r.x0 * pixelBytes;
        // The pointer stays at the start of the mask row, because a covered column may begin in
        // the middle of a byte; MaskBit finds the bit from i - r.x.
        const BYTE *m = RowStart(mask, maskRowStride, j - r.y);
        for (int i = r.x0; i < r.x1; ++i, d += pixelBytes) {
            const bool bit = MaskBit(m, i - r.x);
            pixel(d, bit, entry[bit]);
        }
    });
}

// Clear bits are blended as well as set ones. To leave the background unchanged, give colours[0]
// an rgbReserved of 0, since weight 0 keeps the destination bytes exactly.
BOOL BlendMaskColorsRGB(PointWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *mask,
                        UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride, const RGBQUAD *colours, INT32 x,
                        INT32 y, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    return BlendMaskPixels(w.error, image, 3, width, height, rowStride, mask, maskWidth, maskHeight, maskRowStride,
                           colours, x, y, flags,
                           [](BYTE *d, bool, const PixelColour &e) { BlendBytes(d, e.c, e.c[3], 3); });
}

BOOL BlendMaskColorsRGBA(PointWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *mask,
                         UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride, const RGBQUAD *colours, INT32 x,
                         INT32 y, UINT32 flags) {
    CallDepthGuard depth;
    w.error = kErrNone;
    return BlendMaskPixels(w.error, image, 4, width, height, rowStride, mask, maskWidth, maskHeight, maskRowStride,
                           colours, x, y, flags, [flags](BYTE *d, bool bit, const PixelColour &e) {
                               // The flags are tested in this order, so value 2 overrides 8 and
                               // 16, and 8 overrides 16. Value 4 has an effect only together with
                               // 2.
                               if (flags & 2) {
                                   // Colours untouched; with bit value 4 the set bits take entry 1's weight as alpha.
                                   if ((flags & 4) && bit) d[3] = e.c[3];
                               } else if (flags & 8) {
                                   // Replaces the pixel without blending; the entry's weight is
                                   // stored as the new alpha.
                                   std::memcpy(d, e.c, 4);
                               } else if (flags & 16) {
                                   // Blends the colours and keeps the pixel's alpha.
                                   BlendBytes(d, e.c, e.c[3], 3);
                               } else {
                                   // The colours are blended by the weight, which then replaces
                                   // the alpha: weight 128 over an opaque pixel leaves alpha 128,
                                   // not 255.
                                   BlendBytes(d, e.c, e.c[3], 3);
                                   d[3] = e.c[3];
                               }
                           });
}

// Blends in RGB rather than on indices: the pixel's palette colour is mixed with the entry the
// mask bit chooses, and the result goes back to an index through the matcher.
BOOL BlendMaskColors8Bit(PointWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *mask,
                         UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride, INT32 x, INT32 y,
                         UINT32 paletteColours, const RGBQUAD *palette, const RGBQUAD *colours) {
    CallDepthGuard depth;
    w.error = kErrNone;
    // The palette colour of every covered pixel is read: no palette (or an
    // empty one) cannot be blended.
    if (!image || !mask || image == mask || !palette || !colours || paletteColours == 0) {
        w.error = kErrBadArgument;
        return FALSE;
    }
    // The same capped count limits the matcher and the index test below, so no palette entry past
    // the cap is read.
    const UINT32 count = paletteColours > CPXColorMatch::kMaxPaletteEntries ? CPXColorMatch::kMaxPaletteEntries
                                                                             : paletteColours;
    CPXColorMatch matcher;
    // Must come before the rows, which all search this one palette.
    matcher.SetPalette(palette, count);
    return ForEachCoveredRow(w.error, width, height, maskWidth, maskHeight, x, y, [&](const CoveredRect &r, int j) {
        BYTE *d = RowStart(image, rowStride, j) + r.x0;
        const BYTE *m = RowStart(mask, maskRowStride, j - r.y);
        for (int i = r.x0; i < r.x1; ++i, ++d) {
            // An index past the palette names no colour: such a pixel stays.
            if (*d >= count) continue;
            // The channels are read by name, so no pixel order flag is needed here. Even at weight
            // 0 the pixel goes through the search, and its index becomes whatever FindClosest
            // returns for its own colour.
            const RGBQUAD &e = colours[MaskBit(m, i - r.x)];
            const RGBQUAD &p = palette[*d];
            const unsigned a = e.rgbReserved;
            *d = matcher.FindClosest(AlphaBlendByte(a, p.rgbRed, e.rgbRed), AlphaBlendByte(a, p.rgbGreen, e.rgbGreen),
                                     AlphaBlendByte(a, p.rgbBlue, e.rgbBlue));
        }
    });
}
