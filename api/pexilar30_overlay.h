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

#endif
