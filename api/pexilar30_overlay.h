/* Pexilar 3.0 public interface: overlays. Include pexilar30.h. */
#ifndef PEXILAR30_OVERLAY_H
#define PEXILAR30_OVERLAY_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/*
 * A top image laid on a bottom image: the top's pixel (0, 0) lands on (x, y)
 * of the bottom (either may be negative); only the covered part changes
 * (nothing covered: TRUE). Progress: the thread's callback gets (row, covered
 * rows) after each row; 0 cancels with error 14, the rows done stay changed.
 */

/*
 * Sample by sample, every channel alike (alpha too), a = bottom sample, b =
 * top sample, M = 255 (8-bit) or 65535 (16-bit). o = opacity limited to 0..1,
 * t = opacity truncated toward zero.
 *  0 trunc(o b) + trunc((1 - o) a)    1 trunc(o b + (1 - o) a)
 *  2 a & b   3 a | b   4 a ^ b   5 max(a, b)   6 min(a, b)
 *  7 min(a + b, M)   8 max(a - b, 0)   9 b where b > t, else a
 * 10 b where b < t, else a   11 |a - b|   12 trunc(a b / M)
 * 13 trunc((a / M) b opacity), opacity as given, result limited to 0..M
 * 14 M - trunc((M - b)(M - a) / M)   15 a + b - t   16 a + t - b (both
 *    limited to 0..M)   17 ~(a & b)   18 ~(a | b)   19 ~(a ^ b)
 * Modes 0 and 1 at o = 0 change nothing (no progress call); at o = 1 they copy
 * the top. Strides: bytes for the 8-bit form, samples for the 16-bit form,
 * each at least a row of its image. Errors: 5 bottom or top null or equal, no
 * channels, a stride shorter than its row, a mode above 19 (only when
 * something is covered); 1 no memory for the opacity tables; 14 cancelled.
 */
PX3_API BOOL PX_STDCALL _PX3OverlayImage(BYTE *bottom, UINT32 width, UINT32 height, UINT32 channels,
                                         UINT32 rowStride, const BYTE *top, UINT32 topWidth, UINT32 topHeight,
                                         UINT32 topRowStride, INT32 x, INT32 y, double opacity, UINT32 mode);
PX3_API BOOL PX_STDCALL _PX3OverlayImage16(WORD *bottom, UINT32 width, UINT32 height, UINT32 channels,
                                           UINT32 rowStride, const WORD *top, UINT32 topWidth, UINT32 topHeight,
                                           UINT32 topRowStride, INT32 x, INT32 y, double opacity, UINT32 mode);

/*
 * Opacity blends per byte: the double form trunc(o top + (1 - o) bottom), the
 * byte form trunc(o top) + trunc((1 - o) bottom). Where the opacity is
 * "limited" it is taken within 0..1; where it is "as given" a result outside
 * a byte is limited to 0..255. Palettes are RGBQUAD tables (blue, green, red,
 * alpha); an index beyond paletteColours reads as black. Strides in bytes
 * (in doubles for _PX3OverlayImageDouble), each at least a row. Errors: 5
 * for null or equal images, a missing palette, a short stride; 14 cancelled.
 */
/* RGB top onto 4-byte pixels, double form, opacity as given; the bottom's
 * fourth byte stays. */
PX3_API BOOL PX_STDCALL _PX3OverlayRGBOnRGBA(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                             const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                             INT32 x, INT32 y, double opacity);
/* 3-byte top onto 3-byte bottom, opacity limited. A top pixel whose word
 * byte0 + byte1 * 256 + byte2 * 65536 equals transparentColour (or, with a
 * tolerance, lies within that squared distance) is skipped. flags: 1 byte
 * form (else double form), 2 pixels are B, G, R (transparentColour stays
 * 0x00BBGGRR). */
PX3_API BOOL PX_STDCALL _PX3OverlayRGBTrans(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                            const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                            INT32 x, INT32 y, double opacity, UINT32 transparentColour,
                                            UINT32 tolerance, UINT32 flags);
/* Indices onto indices. With a bottom palette the two colours (the top's
 * through topPalette, or bottomPalette when that is null) are blended in the
 * byte form at the limited opacity and the nearest bottom palette index
 * stored; without one the top indices are copied. flags 1: top pixels of
 * transparentIndex are skipped. */
PX3_API BOOL PX_STDCALL _PX3Overlay8Bit(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                        UINT32 paletteColours, const RGBQUAD *bottomPalette, const BYTE *top,
                                        UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                        const RGBQUAD *topPalette, INT32 x, INT32 y, double opacity,
                                        UINT32 transparentIndex, UINT32 flags);
/* Indices onto indices of one palette, the top colour alpha-blended at its
 * palette entry's fourth byte; the nearest palette index is stored. */
PX3_API BOOL PX_STDCALL _PX3OverlayImage8BitAlpha(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                                  const BYTE *top, UINT32 topWidth, UINT32 topHeight,
                                                  UINT32 topRowStride, INT32 x, INT32 y, UINT32 paletteColours,
                                                  const RGBQUAD *palette);
/* Indices (topPalette of 256 entries) onto 3-byte pixels at the limited
 * opacity. flags: 1 byte form (else double form), 2 the bottom is B, G, R
 * (else R, G, B). */
PX3_API BOOL PX_STDCALL _PX3Overlay8BitToRGB(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                             const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                             const RGBQUAD *topPalette, INT32 x, INT32 y, double opacity,
                                             UINT32 flags);
/* Indices onto 3-byte pixels, alpha-blended at the palette entry's fourth
 * byte. flags 1: the bottom is B, G, R. */
PX3_API BOOL PX_STDCALL _PX3OverlayImage8BitAlphaOnRGB(BYTE *bottom, UINT32 width, UINT32 height,
                                                       UINT32 rowStride, const BYTE *top, UINT32 topWidth,
                                                       UINT32 topHeight, UINT32 topRowStride,
                                                       const RGBQUAD *topPalette, INT32 x, INT32 y, UINT32 flags);
/* Copies valuesPerPixel doubles a pixel; the last argument is not used. */
PX3_API BOOL PX_STDCALL _PX3OverlayImageDouble(double *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                               const double *top, UINT32 topWidth, UINT32 topHeight,
                                               UINT32 topRowStride, INT32 x, INT32 y, UINT32 valuesPerPixel,
                                               UINT32 ignored);
/* Shades rect (right and bottom exclusive, cut to the image) of 3- or 4-byte
 * pixels towards colour (0x00BBGGRR, alpha in the top byte) in the double
 * form, opacity as given. flags: 1 swaps red and blue; 2 keeps the fourth
 * byte (else it is blended towards the colour's alpha). Progress (row,
 * height). */
PX3_API BOOL PX_STDCALL _PX3FillTransparentRectOnImage(BYTE *image, UINT32 width, UINT32 height,
                                                       UINT32 bytesPerPixel, UINT32 rowStride, const RECT *rect,
                                                       UINT32 colour, double opacity, UINT32 flags);
/* width x height bytes (no padding): 255 inside, falling linearly to 0 at the
 * edges over n = trunc(height x fraction) pixels on every side (value
 * trunc(d x 255 / n) at distance d); on an image narrower than 2 n the side
 * bands narrow to width / 2. Error 5: a null mask, fraction not in (0, 0.5). */
PX3_API BOOL PX_STDCALL _PX3MakeRectFadeMask(BYTE *mask, UINT32 width, UINT32 height, double fraction);

/*
 * A packed DIB (see the DIB section) drawn into another in place, in the
 * bottom's format. x counts from the left, y from the top of the bottom image
 * (the top's upper-left pixel lands on (x, y)); both DIBs bottom-up.
 * - 1-bit onto 1-bit: the bits are copied.
 * - 1-, 4- or 8-bit onto 8-bit: each pixel becomes the bottom palette index
 *   nearest to the top's palette colour (no blending).
 * - 1, 4, 8, 16 (5-5-5 or BI_BITFIELDS), 24 or 32 bits onto 24 or 32 bits:
 *   blue, green and red blended at the opacity as given (results limited to
 *   0..255); a 32-bit top is copied, or with flags 1 blended by its own alpha.
 *   The fourth byte of a 32-bit bottom never changes.
 * Top indices beyond the top's colour table read as black. The sixth argument
 * is not used. Errors: 5 null or equal DIBs, biSize not 40, a negative width
 * or height, an unsupported top depth; 28 a combination not listed or a
 * compressed DIB; 14 cancelled (progress per covered row).
 */
PX3_API BOOL PX_STDCALL _PX3OverlayDIBOnDIB(PXDIB *bottom, const PXDIB *top, INT32 x, INT32 y, UINT32 flags,
                                            UINT32 ignored, double opacity);

#endif
