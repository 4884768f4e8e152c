/* Pexilar 3.0 public interface: geometry. Include pexilar30.h. */
#ifndef PEXILAR30_GEOMETRY_H
#define PEXILAR30_GEOMETRY_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* Unless a function says otherwise, images are caller buffers with rows top
 * to bottom, `rowStride` bytes from one row's start to the next; one-bit
 * images hold pixel x of a row in bit 7 - (x % 8) of byte x / 8. Every
 * function returns TRUE, or FALSE with the thread's last error set; error 5
 * means a null buffer or an argument out of range (nothing is written then),
 * 1 no memory for a temporary block, 14 a cancel by the progress callback
 * (the rows done so far stay done). Progress is reported once per row. */

/* ---- bicubic resizing ---- */

/* Resizes `source` (width x height pixels of `bytesPerPixel` 8-bit samples)
 * into `target` (newWidth x newHeight) by cubic convolution. Source and
 * target must be different buffers and the strides must cover a row. */
PX3_API BOOL PX_STDCALL _PX3ResizeImageBicubic(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                               BYTE *target, UINT32 newWidth, UINT32 newHeight,
                                               UINT32 targetStride, UINT32 bytesPerPixel);
/* The same for `channels` 16-bit samples per pixel; strides in samples. */
PX3_API BOOL PX_STDCALL _PX3ResizeImageBicubic16(const WORD *source, UINT32 width, UINT32 height,
                                                 UINT32 sourceStride, WORD *target, UINT32 newWidth,
                                                 UINT32 newHeight, UINT32 targetStride, UINT32 channels);

/* ---- flips and turns ----
 * Turn types: 0 a quarter turn clockwise (as displayed), 1 a half turn, 2 a
 * quarter turn counter-clockwise. A quarter turn of a w x h image gives an
 * h x w image. */

/* Exchanges the rows of the image top for bottom (rowStride bytes each). */
PX3_API BOOL PX_STDCALL _PX3VerticalFlipImage(BYTE *image, UINT32 rowStride, UINT32 height);
/* Mirrors every row left for right. */
PX3_API BOOL PX_STDCALL _PX3HorizontalFlipImage(BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                                UINT32 rowStride);
/* Mirrors a one-bit image left for right; rows still start at bit 7. */
PX3_API BOOL PX_STDCALL _PX3FlipHorizontal1Bit(BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride);
/* Turns an image with packed rows (width x bytesPerPixel bytes) in place. A
 * cancelled quarter turn leaves the image unchanged. */
PX3_API BOOL PX_STDCALL _PX3QuickRotateImageInPlace(BYTE *image, UINT32 width, UINT32 height, UINT32 type,
                                                    UINT32 bytesPerPixel);
/* Turns `source` into `destination` (a different buffer). */
PX3_API BOOL PX_STDCALL _PX3QuickRotateImage(const BYTE *source, UINT32 width, UINT32 height,
                                             UINT32 sourceRowStride, BYTE *destination,
                                             UINT32 destinationRowStride, UINT32 type, UINT32 bytesPerPixel);
/* Turns a one-bit image. flags bits 0-1: the type (3: FALSE with error 0);
 * bit 3: only set source bits are written (clear the destination first). */
PX3_API BOOL PX_STDCALL _PX3QuickRotate1Bit(const BYTE *source, UINT32 width, UINT32 height,
                                            UINT32 sourceRowStride, BYTE *destination, UINT32 destinationRowStride,
                                            UINT32 flags);

/* ---- rotation by any angle ----
 * Angles in radians, clockwise on screen for positive angles. The
 * destination holds the rotated size that _PX3GetRotatedPixelSize gives
 * (rows of destinationRowStride bytes); it is never filled: pixels no source
 * reaches keep their value, and edge samples blend with it, so fill it with
 * the background first. */

/* bytesPerPixel 1 (palette indices), 3 or 4; flags bits 0-1: 0 or 3
 * nearest, 1 bilinear (1 byte per pixel: needs the palette), 2 bicubic (not
 * for 1 byte per pixel). Error 1 also when the rotated width is 0. */
PX3_API BOOL PX_STDCALL _PX3RotateImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                        UINT32 sourceRowStride, BYTE *destination, UINT32 destinationRowStride,
                                        UINT32 reserved, const RGBQUAD *palette, UINT32 paletteColours,
                                        double angle, UINT32 flags);
/* One-bit rotation; flags bit 0: nearest, otherwise weighted (a bit is set
 * when more than half of its neighbourhood is set). */
PX3_API BOOL PX_STDCALL _PX3RotateOneBitImage(const BYTE *source, UINT32 width, UINT32 height,
                                              UINT32 sourceRowStride, BYTE *destination,
                                              UINT32 destinationRowStride, UINT32 reserved, double angle,
                                              UINT32 flags);
/* Stores the rotated size in pixels. FALSE with error 5 for a null pointer
 * or a size that does not fit in 32 bits. */
PX3_API BOOL PX_STDCALL _PX3GetRotatedPixelSize(double angle, UINT32 width, UINT32 height, UINT32 *rotatedWidth,
                                                UINT32 *rotatedHeight);
/* rotatedWidth x bytesPerPixel x rotatedHeight (packed rows); 0 with error 5
 * when that does not fit in 32 bits. */
PX3_API UINT32 PX_STDCALL _PX3GetRotatedBufSize(double angle, UINT32 width, UINT32 height, UINT32 bytesPerPixel);

/* ---- copy, crop, border and push ---- */

/* Copies `rows` rows of min(sourceRowStride, destinationRowStride) bytes. */
PX3_API BOOL PX_STDCALL _PX3CopyBuffer(const BYTE *source, UINT32 sourceRowStride, UINT32 rows,
                                       UINT32 destinationRowStride, BYTE *destination);
/* Copies the rectangle (right and bottom exclusive, inside the image) into
 * the packed-at-stride destination (a different buffer). */
PX3_API BOOL PX_STDCALL _PX3CropImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
                                      BYTE *destination, UINT32 destinationRowStride, const RECT *rect,
                                      UINT32 bytesPerPixel);
/* The same for one-bit images; each destination row starts at bit 7, and its
 * bits beyond the rectangle's width keep their values. */
PX3_API BOOL PX_STDCALL _PX3Crop1Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceRowStride,
                                     BYTE *destination, UINT32 destinationRowStride, const RECT *rect);
/* The bounding rectangle of the content that differs from the background
 * (right and bottom exclusive). bitsPerPixel 1 (background bit: 1 when
 * background is 1), 8 (needs a 256-entry palette) or 24 (R, G, B bytes).
 * flags bit 0: the background is `background` (a colour 0x00BBGGRR for 24
 * bits, bit 1 exchanging its red and blue; a palette index for 8 bits);
 * otherwise it is the corner colour that two other corners match within
 * `tolerance` (squared RGB distance; 0 exact), and error 5 when no corner
 * qualifies, with {0, 0, width - 1, height - 1} stored. An image without
 * content gives {width - 1, height - 1, width, height}. */
PX3_API BOOL PX_STDCALL _PX3GetBorder(const BYTE *image, UINT32 width, UINT32 height, UINT32 bitsPerPixel,
                                      UINT32 rowStride, const RGBQUAD *palette, UINT32 tolerance,
                                      UINT32 background, RECT *result, UINT32 flags);
/* Copies the image (1 or 3 bytes per pixel; the palette for 1) into the
 * destination (a different buffer), then stretches the square around
 * destinationPoint so that it shows what lies at sourcePoint. */
PX3_API BOOL PX_STDCALL _PX3PushImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                      UINT32 rowStride, BYTE *destination, const RGBQUAD *palette,
                                      UINT32 paletteColours, const POINT *destinationPoint,
                                      const POINT *sourcePoint, UINT32 reserved);

#endif
