/* Pexilar 3.0 public interface: bilinear and nearest-neighbour resizing.
 * Include pexilar30.h. */
#ifndef PEXILAR30_RESIZE_H
#define PEXILAR30_RESIZE_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/*
 * Every resizer writes into the caller's target, which must hold newHeight
 * rows of targetStride (only the pixels of each row are written). Rows run
 * top to bottom. Results are truncated, never rounded. Each returns TRUE, or
 * FALSE with the last error: 5 bad argument (a null buffer, a zero size, a
 * stride shorter than a row), 1 out of memory, 14 cancelled by the progress
 * callback (the rows written so far stay). Progress is reported once per
 * target row (once per channel for the nearest-neighbour forms).
 *
 * Bilinear rule, per axis of s source and t target pixels: ratio s / t, or
 * (s - s / t) / t when enlarging; target i samples the source at i x ratio
 * between its two neighbours.
 */

/* Bilinear, any number of 8-bit channels (bytesPerPixel); strides in bytes.
 * Equal sizes with equal strides copy the image. */
PX3_API BOOL PX_STDCALL _PX3ResizeImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                        BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                        UINT32 bytesPerPixel);
/* As _PX3ResizeImage with 16-bit samples; strides count samples. */
PX3_API BOOL PX_STDCALL _PX3ResizeImage16(const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                          WORD *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                          UINT32 channels);
/* Nearest neighbour: target (i, j) takes source (i x width / newWidth,
 * j x height / newHeight), in integers. */
PX3_API BOOL PX_STDCALL _PX3SimpleResampleImage(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                                BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                                UINT32 bytesPerPixel);
PX3_API BOOL PX_STDCALL _PX3SimpleResampleImage16(const WORD *source, UINT32 width, UINT32 height,
                                                  UINT32 sourceStride, WORD *target, UINT32 newWidth,
                                                  UINT32 newHeight, UINT32 targetStride, UINT32 channels);
/* 8-bit palette image to 8-bit: the palette colours of the neighbours are
 * interpolated and each target pixel takes the nearest of the first
 * paletteColors entries (at most 256 are used). The palette must hold an
 * entry for every index in the source; source and target must differ.
 * Equal sizes with equal strides copy the indices. */
PX3_API BOOL PX_STDCALL _PX3Resize8Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                       BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                       UINT32 paletteColors, const RGBQUAD *palette);
/* 8-bit palette image to 24-bit colour: the palette colours are interpolated;
 * written R, G, B, or B, G, R when flags is nonzero. The palette must hold an
 * entry for every index in the source; source and target must differ;
 * targetStride is at least 3 x newWidth. */
PX3_API BOOL PX_STDCALL _PX3ResizeImage8To24(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                             BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                             const RGBQUAD *palette, UINT32 flags);
/* 1-bit to 1-bit (leftmost pixel in the high bit): a target bit is set where
 * more than half of its neighbourhood is set; the other bits of the target's
 * bytes keep their values. Strides must cover (width + 7) / 8 bytes. */
PX3_API BOOL PX_STDCALL _PX3Resize1Bit(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                       BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride);
/* 1-bit to 8-bit grey: clear bits are 255 and set bits 0, or the reverse when
 * bit 0 of flags is set. */
PX3_API BOOL PX_STDCALL _PX3ResizeOneTo8Gray(const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                                             BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride,
                                             UINT32 flags);
/* Packed RGB (rows of 3 x width bytes, no padding) resized bilinearly, except
 * where a neighbour has the mask colour (0x00BBGGRR; 0xFFFFFFFF for none):
 * there the nearer neighbour is copied. No progress is reported. */
PX3_API BOOL PX_STDCALL _PX3ResizeRGBMasked(const BYTE *source, UINT32 width, UINT32 height, BYTE *target,
                                            UINT32 newWidth, UINT32 newHeight, DWORD maskColor);

#endif
