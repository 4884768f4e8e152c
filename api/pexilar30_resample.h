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

#endif
