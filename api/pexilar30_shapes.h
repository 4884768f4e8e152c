/* Pexilar 3.0 public interface: warps, hulls, shears, deskew, fills and
 * ellipses. Include pexilar30.h. */
#ifndef PEXILAR30_SHAPES_H
#define PEXILAR30_SHAPES_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/*
 * Convexity. Vertices in order, rows growing downward: a list that turns
 * clockwise on screen, such as (0,0), (1,0), (1,1), (0,1), is convex;
 * collinear vertices pass. FALSE with error 61 when not convex.
 * _PX3PolygonIsConvex walks the list from its last point (so the order
 * _PX3GetConvexHull returns passes); an empty list passes; null: error 5.
 */
PX3_API BOOL PX_STDCALL _PX3PolygonIsConvex(const POINT *points, UINT32 count);
PX3_API BOOL PX_STDCALL _PX3QuadrilateralIsConvex(const POINT *p1, const POINT *p2, const POINT *p3,
                                                  const POINT *p4);

/*
 * Maps the source quadrilateral s1..s4 onto the destination quadrilateral
 * d1..d4 (corner i onto corner i) by a projective map: every destination
 * pixel is mapped back into the source and sampled there; pixels that map
 * outside the source are left. Pixels of 8 (palette indices), 24 or 32 bits;
 * strides in bytes. flags & 3: 0 nearest, 1 bilinear (8 bits: the palette
 * colours interpolated, the nearest index stored), 2 bicubic (not for 8
 * bits), 3 nothing drawn. Source corners must lie inside the source.
 * Errors: 5 a null buffer or corner, a source corner outside, a depth not
 * listed, a short stride, 8 bits with bicubic or with bilinear and no
 * palette; 61 corners not convex (each list in its given order); 62 no map;
 * 14 cancelled (progress (row, destinationHeight)).
 */
PX3_API BOOL PX_STDCALL _PX3PolygonWarpImage(const BYTE *source, UINT32 sourceWidth, UINT32 sourceHeight,
                                             UINT32 sourceRowStride, BYTE *destination, UINT32 destinationWidth,
                                             UINT32 destinationHeight, UINT32 destinationRowStride,
                                             const POINT *s1, const POINT *s2, const POINT *s3, const POINT *s4,
                                             const POINT *d1, const POINT *d2, const POINT *d3, const POINT *d4,
                                             UINT32 bitsPerPixel, const RGBQUAD *palette, UINT32 paletteColours,
                                             UINT32 flags);

/*
 * The convex hull of count points (gift wrapping from the point of least y),
 * in a new GlobalAlloc block of *hullCount POINTs that the caller frees with
 * GlobalFree. Errors: 5 a null argument or count below 3; 61 fewer than 3
 * hull points (collinear points); 1 no memory. On failure *hull is null and
 * *hullCount 0.
 */
PX3_API BOOL PX_STDCALL _PX3GetConvexHull(const POINT *points, UINT32 count, POINT **hull, UINT32 *hullCount);

/*
 * Shears. X: the destination is width + |shift| pixels wide and height rows;
 * the top row moves right by max(shift, 0) and each lower row by shift /
 * height less. Y: the destination is width pixels wide and height + |shift|
 * rows; columns move down likewise, by shift / width per column. The
 * destination is first filled with fill (0x00BBGGRR, alpha in the top byte
 * for 4 bytes; an index for 1 byte). flags 0: two-tap interpolation (1 byte:
 * palette colours interpolated, nearest index stored; a palette is needed,
 * else error 5 after the fill); other flags: whole pixels. Pixels of 1, 3 or
 * 4 bytes; the destination stride must hold its row. Errors: 5, 14.
 */
PX3_API BOOL PX_STDCALL _PX3ShearImageX(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                        UINT32 sourceRowStride, BYTE *destination, INT32 shift,
                                        UINT32 destinationRowStride, UINT32 fill, UINT32 flags,
                                        const RGBQUAD *palette, UINT32 paletteColours);
PX3_API BOOL PX_STDCALL _PX3ShearImageY(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                        UINT32 sourceRowStride, BYTE *destination, INT32 shift,
                                        UINT32 destinationRowStride, UINT32 fill, UINT32 flags,
                                        const RGBQUAD *palette, UINT32 paletteColours);

/*
 * The skew of a scanned one-bit page (set bits dark), in degrees, to
 * 1 / stepsPerDegree, within +-maxAngle (above 89: 90): every set pixel
 * votes for the lines through it; the strongest line gives the angle. A page
 * whose lines fall to the right (y growing with x) gives a positive angle; to
 * straighten it, rotate by minus the angle (the rotations turn clockwise for
 * positive angles). *angle is 0 for a blank page and after a failure. The
 * last argument is not used. Errors: 5 a null image or angle, a stride
 * shorter than a row; 1 no memory for the accumulator (also for steps or
 * maxAngle 0); 14 cancelled (progress per image row).
 */
PX3_API BOOL PX_STDCALL _PX3FindDeskewAngleOneBit(const BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride,
                                                  double *angle, UINT32 stepsPerDegree, UINT32 maxAngle,
                                                  UINT32 ignored);

/*
 * Flood fill of the 4-connected region around seed, in images of 1 byte a
 * pixel (values; colour's low byte) or 3 and 4 bytes (colour 0x00BBGGRR;
 * pixels R, G, B, or B, G, R with flags 1; a fourth byte is untouched).
 * mode 1: the region of pixels matching the seed's colour (equal, or for
 * colours a squared R, G, B distance at most tolerance, for values value -
 * seed value below tolerance). mode 0: the region bounded by the fill colour
 * as painted: every connected pixel that does not match it (for values:
 * |value - colour| above tolerance). Errors: 5 a null image or seed, a seed
 * outside, 2 or more than 4 bytes a pixel, a short stride, another mode;
 * 1 no memory.
 */
PX3_API BOOL PX_STDCALL _PX3FloodFillImage(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel,
                                           int rowStride, const POINT *seed, UINT32 colour, int mode,
                                           UINT32 tolerance, UINT32 flags);
/* The same region as a mask of one byte a pixel (1 in the region, 0 outside;
 * with flags 2: 255 and 0) instead of painting it; mode 1 matches the seed,
 * any other mode takes the pixels not matching colour. Errors: as above (a
 * null mask or a mask stride below width: 5), 14. */
PX3_API BOOL PX_STDCALL _PX3GetColorMatchMaskFromImage(const BYTE *image, UINT32 width, UINT32 height,
                                                       int bytesPerPixel, int rowStride, BYTE *mask,
                                                       int maskRowStride, const POINT *seed, UINT32 colour,
                                                       int mode, UINT32 tolerance, UINT32 flags);

/*
 * Axis-aligned ellipses around centre with radii rx, ry (0 to 524288),
 * outlines or filled, cut to the image. Outline colours: 1 byte the low byte,
 * 2 bytes the low 16 bits, 3 bytes R, G, B = colour bytes 0, 1, 2 (flags 1:
 * B, G, R), 4 bytes the colour's four bytes. Filled colours: colour byte 0 is
 * blue, 1 green, 2 red: pixels get bytes 2, 1, 0 (4 bytes: and 3); flags 1
 * blends trunc(v (1 - opacity)) + trunc(c opacity) instead; flags 2 keeps
 * the fourth byte; 2 bytes the low 16 bits; 1 byte the low byte, or with a
 * palette the pixel's colour blended at the opacity and the nearest index.
 * The traced ellipse reaches one column beyond rx for most radii. Errors: 5
 * a null image or centre, a depth outside 1-4, a negative or too large
 * radius; 14 cancelled (filled forms: progress per row pair).
 */
PX3_API BOOL PX_STDCALL _PX3DrawEllipseOnImage(BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel,
                                               int rowStride, UINT32 colour, const POINT *centre, int rx, int ry,
                                               BOOL filled, double opacity, const RGBQUAD *palette,
                                               int paletteColours, UINT32 flags);
/* One-bit images: bits set (bit 1) or cleared (bit 0); the last argument is
 * not used. */
PX3_API BOOL PX_STDCALL _PX3DrawEllipseOn1Bit(BYTE *image, UINT32 width, UINT32 height, int rowStride, int bit,
                                              const POINT *centre, int rx, int ry, BOOL filled, UINT32 unused);

#endif
