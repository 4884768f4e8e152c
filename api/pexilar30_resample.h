/* Pexilar 3.0 public interface: filtered resampling, decimation and DIB
 * resizing. Include pexilar30.h. */
#ifndef PEXILAR30_RESAMPLE_H
#define PEXILAR30_RESAMPLE_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/*
 * The resizers write into the caller's target, which must hold newHeight
 * rows of targetStride bytes; rows run top to bottom and a negative stride
 * walks upwards from the first row given. Each returns TRUE, or FALSE with
 * the last error: 5 bad argument (a null buffer, a zero size, a stride
 * shorter than its row in magnitude), 1 out of memory, 14 cancelled by the
 * progress callback (the work done so far stays).
 */

/* ---- filtered resampling ----
 * filter: 0 box, 1 triangle, 2 Hamming, 3 Gaussian, 4 bell, 5 and 7 cubic
 * B-spline, 6 and 11 Hermite, 8 Lanczos3, 9 Mitchell, 10 sinc, 12 Hanning,
 * 13 Catmull-Rom; other codes are error 5. Target pixel i samples the source
 * at i x width / newWidth (no half-pixel offset); the kernel's weights are
 * not normalised, so Gaussian, Hamming and the other kernels whose weights
 * do not sum to 1 change the level of detail, while a flat area is copied
 * exactly. Error 68: newWidth or newHeight below the kernel's reach (1 for
 * box, triangle, Hamming, Hermite and Hanning; 3 for Lanczos3; 4 for sinc;
 * 2 for the others). Progress is reported once per target column; a cancel
 * leaves the columns before the current one complete. */

/* Any number of 8-bit channels (bytesPerPixel). */
PX3_API BOOL PX_STDCALL _PX3ResizeFilterImage(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                              BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                              UINT32 bytesPerPixel, UINT32 filter);
/* 1-bit source (leftmost pixel in the high bit) to 8-bit grey: set bits are
 * black (0) and clear bits white (255), or the reverse with bit 0 of flags. */
PX3_API BOOL PX_STDCALL _PX3ResizeFilterImageOneTo8Gray(const BYTE *source, UINT32 width, UINT32 height,
                                                        INT32 sourceStride, BYTE *target, UINT32 newWidth,
                                                        UINT32 newHeight, INT32 targetStride, UINT32 filter,
                                                        UINT32 flags);
/* 8-bit palette indices to 24-bit colour, written R, G, B, or B, G, R with
 * bit 0 of flags. The palette must hold an entry for every index used; a
 * null palette is error 5. */
PX3_API BOOL PX_STDCALL _PX3ResizeFilterImage8To24(const BYTE *source, UINT32 width, UINT32 height,
                                                   INT32 sourceStride, BYTE *target, UINT32 newWidth,
                                                   UINT32 newHeight, INT32 targetStride, UINT32 filter,
                                                   UINT32 flags, const RGBQUAD *palette);

/* ---- decimation ----
 * Shrinking only: newWidth <= width and newHeight <= height, else error 5.
 * Progress is reported once per target row.
 *
 * Area-weighted (bit 0 of flags for the first two): target i along an axis
 * of ratio r = size / new size covers source [i r, i r + r); the pixels it
 * covers in part weigh the covered fraction; the result is the weighted
 * mean, truncated. Box (without it): the l x l block at
 * (trunc(j x width / newWidth), trunc(i x height / newHeight)), l the lesser
 * of the two whole ratios, its integer mean rounded down; error 5 when the
 * product of the ratios is above 16,843,009 (65,537 for 16-bit samples).
 * Equal sizes copy the pixels of each row. */
PX3_API BOOL PX_STDCALL _PX3DecimateImage(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                          BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                          UINT32 bytesPerPixel, UINT32 flags);
/* 16-bit samples; strides count samples. */
PX3_API BOOL PX_STDCALL _PX3DecimateImage16(const WORD *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                            WORD *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                            UINT32 channels, UINT32 flags);
/* Palette indices, area-weighted over the entries' colours; each target
 * pixel is the nearest of the first paletteColors entries (at most 256). The
 * palette must hold an entry for every index used. The last argument is
 * ignored. */
PX3_API BOOL PX_STDCALL _PX3Decimate8Bit(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                         BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                         const RGBQUAD *palette, UINT32 paletteColors, UINT32 unused);
/* The same written as colour, R, G, B, or B, G, R with bit 0 of flags. */
PX3_API BOOL PX_STDCALL _PX3Decimate8BitTo24(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                             BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                             const RGBQUAD *palette, UINT32 unused, UINT32 flags);
/* 1-bit to 1-bit, area-weighted with set bits worth 255: a target bit is set
 * when its truncated mean is above threshold; the other bits of the target
 * bytes keep their values. */
PX3_API BOOL PX_STDCALL _PX3Decimate1BitImage(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                              BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                              UINT32 threshold, UINT32 unused);
/* 1-bit to 8-bit grey, set bits black (white with bit 0 of flags). At
 * exactly half size a 2 x 2 block with n set bits gives 255, 192, 128, 64, 0
 * (0, 64, 128, 192, 255); at quarter size 255 - 16 n (16 n), 0 (255) for 16;
 * 8, 16 or 32 times narrower with a whole number f of rows per target row,
 * 255 - v (v) with v = 255 c / (bits x f) for c set bits; otherwise the
 * area-weighted mean, truncated. */
PX3_API BOOL PX_STDCALL _PX3Decimate1BitTo8Gray(const BYTE *source, UINT32 width, UINT32 height, INT32 sourceStride,
                                                BYTE *target, UINT32 newWidth, UINT32 newHeight, INT32 targetStride,
                                                UINT32 flags);

/* ---- DIB resizing ----
 * Resizes a packed DIB (BI_RGB, bottom-up, 1, 4, 8, 24 or 32 bits) into a
 * new packed DIB of the same depth and colour table (biClrUsed above 256 is
 * cut to 256), stored through *newDib; the caller frees it with GlobalFree.
 * method, for 24 and 32 bits: 0..13 filtered resampling with that filter
 * code, 15 bicubic, 16 box and 17 area-weighted decimation when both sides
 * shrink (else bilinear), 18 nearest neighbour, any other bilinear. For 8
 * bits (and 4 bits, through one byte a pixel): 16 and 17 palette decimation
 * when both sides shrink, 18 nearest neighbour, any other the palette
 * resizer of _PX3Resize8Bit. For 1 bit: 16 and 17 the threshold decimation
 * at 128 when both sides shrink, any other _PX3Resize1Bit. TRUE on success;
 * FALSE with null stored and the last error: 5 (a null DIB or out pointer, a
 * header other than 40 bytes, a compressed or top-down DIB, another depth, a
 * zero size), 1, or the worker's own error (68 a filter's reach, 14 a
 * cancel), after which nothing is left allocated. The last argument is
 * ignored. */
PX3_API BOOL PX_STDCALL _PX3ResizeDIB(const BITMAPINFOHEADER *dib, UINT32 newWidth, UINT32 newHeight,
                                      HGLOBAL *newDib, INT32 method, UINT32 unused);

#endif
