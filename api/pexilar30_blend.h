/* Pexilar 3.0 public interface: blend. Include pexilar30.h. */
#ifndef PEXILAR30_BLEND_H
#define PEXILAR30_BLEND_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/*
 * Alpha blending. Every blend of a byte is T[255 - a][dst] + T[a][src] with
 * T[a][v] = trunc(v * (a * (1.0 / 255))): weight 0 keeps the destination,
 * 255 takes the source. A placed image (top, mask) has its pixel (0, 0) at
 * (x, y) of the destination; x and y may be negative or past the edges, and
 * only the covered part is processed (nothing covered: TRUE). Strides are in
 * bytes. Progress: the thread's callback gets (row, covered rows) after each
 * row; 0 cancels with error 14, leaving the rows done changed. Bad argument
 * (a null buffer, a source equal to its destination): error 5.
 */

/* RGB top with one alpha byte per top pixel (alpha rows are topWidth bytes,
 * no padding) onto a 3-byte bottom. */
PX3_API BOOL PX_STDCALL _PX3AlphaBlendRGB(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                          const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                          const BYTE *alpha, INT32 x, INT32 y);
/* RGBA top (alpha last) onto a 3-byte bottom. */
PX3_API BOOL PX_STDCALL _PX3AlphaBlendRGBA(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                           const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                           INT32 x, INT32 y);
/* RGBA top onto a 4-byte bottom; the bottom's alpha bytes stay. */
PX3_API BOOL PX_STDCALL _PX3AlphaBlendRGBAToRGBA(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                                 const BYTE *top, UINT32 topWidth, UINT32 topHeight,
                                                 UINT32 topRowStride, INT32 x, INT32 y);
/* One colour (0x00BBGGRR, alpha in the top byte) through a placed mask of one
 * weight byte per pixel, into 3- or 4-byte pixels (other sizes: TRUE, no
 * change). flags: 1 swaps red and blue; 2 (4-byte pixels) also blends the
 * alpha byte towards the colour's alpha. */
PX3_API BOOL PX_STDCALL _PX3AlphaBlendColor(BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                            UINT32 rowStride, const BYTE *mask, UINT32 maskWidth,
                                            UINT32 maskHeight, UINT32 maskRowStride, UINT32 colour, INT32 x,
                                            INT32 y, UINT32 flags);
/* Grey-alpha pairs onto grey bytes; flags 1: the bottom has two bytes a
 * pixel, of which only the first (grey) changes. */
PX3_API BOOL PX_STDCALL _PX3AlphaBlend8BitGray(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                               const BYTE *top, UINT32 topWidth, UINT32 topHeight,
                                               UINT32 topRowStride, INT32 x, INT32 y, UINT32 flags);
/* Every 4-byte pixel blended towards the colour (0x00BBGGRR) at the pixel's
 * own alpha byte, which stays; flags 1: pixels are B, G, R, A. */
PX3_API BOOL PX_STDCALL _PX3AlphaBlendSolidColor(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                                 UINT32 colour, UINT32 flags);

/*
 * One-bit overlays: rows of packed bits, leftmost pixel in the most
 * significant bit, each image with its own stride. Placement and progress as
 * above. Error 5: bottom or top null or equal (or the mask null).
 * _PX3Overlay1Bit flags: 1 transparent (only top bits of one value are
 * written), 2 that value (set: 1 bits set bottom bits; clear: 0 bits clear
 * them), 8 top rows in reverse order.
 * _PX3Overlay1BitEx flags: 8 reverse rows; the rest the operation 0 AND, 1 OR,
 * 2 XOR, 3 NAND, 4 NOR, 5 XNOR of bottom and top bits (others: error 5).
 * _PX3Overlay1BitMasked: as _PX3Overlay1Bit (flags 1 and 2) only where the
 * mask (one bit per top pixel, its own stride) is 1.
 */
PX3_API BOOL PX_STDCALL _PX3Overlay1Bit(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                        const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                        INT32 x, INT32 y, UINT32 flags);
PX3_API BOOL PX_STDCALL _PX3Overlay1BitEx(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                          const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                          INT32 x, INT32 y, UINT32 flags);
PX3_API BOOL PX_STDCALL _PX3Overlay1BitMasked(BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                              const BYTE *top, UINT32 topWidth, UINT32 topHeight,
                                              UINT32 topRowStride, const BYTE *mask, UINT32 maskRowStride, INT32 x,
                                              INT32 y, UINT32 flags);

/*
 * Polygon fill: count (at least 3) points as x, y pairs of doubles, closed
 * from the last to the first; pixels whose centres lie inside by the
 * even-odd rule are filled, clipped to the image. Non-finite coordinates,
 * a null image or point array, fewer than 3 points: error 5.
 * _PX3PolygonFillImage, 1, 3 or 4 bytes a pixel: colour 0x00BBGGRR with alpha
 * in the top byte (4-byte pixels), or its low byte as the palette index
 * (1-byte pixels). flags 1: blend the colour at `opacity` (0..1) instead of
 * writing it (1-byte pixels then need the palette, and the colour index must
 * lie in it); 2: swap red and blue. A pattern (the image's depth, tiled from
 * the polygon's leftmost column; the first row filled takes pattern row 1)
 * fills instead of the colour; with flag 1, or a pattern of width or height
 * 0, error 5.
 * _PX3PolygonFill1Bit sets (bit non-zero) or clears the bits; progress after
 * each span (index, spans); the last argument is not used.
 */
PX3_API BOOL PX_STDCALL _PX3PolygonFillImage(BYTE *image, int width, int height, int bytesPerPixel, int rowStride,
                                             const double *points, UINT32 count, const BYTE *pattern,
                                             int patternWidth, int patternHeight, int patternRowStride,
                                             UINT32 colour, double opacity, const RGBQUAD *palette,
                                             int paletteColours, UINT32 flags);
PX3_API BOOL PX_STDCALL _PX3PolygonFill1Bit(BYTE *image, int width, int height, int rowStride, const double *points,
                                            UINT32 count, int bit, UINT32 reserved);

/*
 * Solid rectangles: a RECT covers columns left..right inclusive and rows
 * top..bottom - 1; a negative left or top lies past the image (nothing
 * drawn), the rest is cut to the image. Progress after each row (for the
 * single-channel fill, after each channel). Null image or rect: error 5.
 * _PX3FillSolidRect: 1, 3 or 4 bytes a pixel (else error 5); colour
 * 0x00BBGGRR with alpha in the top byte, low byte for 1-byte pixels; flags 1
 * writes B, G, R. _PX3FillSolidRectSingleChannel writes `value` into each
 * channel i whose bit 2^i is set in the mask, of an image of up to 8
 * channels (more: error 5). _PX3FillSolidRect1Bit sets (bit non-zero) or
 * clears bits.
 */
PX3_API BOOL PX_STDCALL _PX3FillSolidRect(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel,
                                          int rowStride, const RECT *rect, UINT32 colour, UINT32 flags);
PX3_API BOOL PX_STDCALL _PX3FillSolidRectSingleChannel(BYTE *image, UINT32 width, UINT32 height, int channels,
                                                       int rowStride, const RECT *rect, BYTE value,
                                                       UINT32 channelMask);
PX3_API BOOL PX_STDCALL _PX3FillSolidRect1Bit(BYTE *image, UINT32 width, UINT32 height, int rowStride,
                                              const RECT *rect, int bit);

/*
 * Lines by Bresenham's algorithm from `from` to `to`, both ends included;
 * only the pixels inside the image are written. _PX3DrawLineOnImage: 1 to 4
 * bytes a pixel (1: the colour's low byte, 2: its low 16 bits, 3: R, G, B,
 * 4: R, G, B, A of 0x00BBGGRR with alpha on top); flags 1 writes B, G, R;
 * 2 anti-aliases (3 or 4 bytes a pixel, else error 5) by blending the
 * horizontal neighbour towards the colour. _PX3DrawLineOn1Bit sets (bit
 * non-zero) or clears bits; its last argument is not used. Null image or
 * point: error 5.
 */
PX3_API BOOL PX_STDCALL _PX3DrawLineOnImage(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel,
                                            int rowStride, UINT32 colour, const POINT *from, const POINT *to,
                                            UINT32 flags);
PX3_API BOOL PX_STDCALL _PX3DrawLineOn1Bit(BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit,
                                           const POINT *from, const POINT *to, UINT32 reserved);

#endif
