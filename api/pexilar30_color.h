/* Pexilar 3.0 public interface: color. Include pexilar30.h. */
#ifndef PEXILAR30_COLOR_H
#define PEXILAR30_COLOR_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* ---- colour matching ----
 * Colours as one 32-bit word are 0x00BBGGRR (red in the low byte). */

/* A colour matcher: a GlobalAlloc block that holds the matcher. Free it with
 * _PX3DestroyColorMatcher, never with GlobalFree. */
typedef HGLOBAL HPX3COLORMATCHER;

/* Makes a matcher over the first `count` palette entries (at most 256 are
 * used; larger counts are clamped). A null palette gives a matcher that
 * answers 0 for every colour. Null with error 1 when memory runs out. */
PX3_API HPX3COLORMATCHER PX_STDCALL _PX3CreateColorMatcher(const RGBQUAD *palette, UINT32 count);
/* The index of the palette entry nearest to the colour (squared Euclidean
 * distance, the lowest index on ties); only the low 8 bits of each channel
 * count. -1 with error 5 for a null handle. A matcher caches its answers and
 * must not be used by two threads at once. */
PX3_API INT32 PX_STDCALL _PX3FindClosestColor(HPX3COLORMATCHER matcher, INT32 red, INT32 green, INT32 blue);
/* Frees the matcher and its handle; FALSE with error 5 for a null handle. */
PX3_API BOOL PX_STDCALL _PX3DestroyColorMatcher(HPX3COLORMATCHER matcher);
/* TRUE when the two words are equal (all 32 bits), or when tolerance is not 0
 * and (R1-R2)^2 + (G1-G2)^2 + (B1-B2)^2 <= tolerance. */
PX3_API BOOL PX_STDCALL _PX3ColorCompare(DWORD colour1, DWORD colour2, UINT32 tolerance);

/* ---- channel and colour conversions ----
 * Every function returns TRUE, or FALSE with the thread's last error: 5 for
 * the bad arguments named, 14 when the progress callback cancelled (rows done
 * stay converted, the rest keep their contents). Nothing is allocated for the
 * caller. Strides are added to a row's start to reach the next row; 8-bit
 * strides count bytes, and the 16-bit functions count in 16-bit samples
 * except where said. 3-byte pixels are R, G, B (flags bit 0: B, G, R), 4-byte
 * pixels the same plus alpha; 16-bit samples are little-endian. A colour word
 * is 0x00BBGGRR. "Progress" marks the functions that call the progress
 * callback once per row. Height or width 0 does nothing and succeeds. */

/* In place: the three colour bytes of each pixel := (306 R + 601 G + 117 B)
 * >> 10; alpha kept. Error 5: image null, bytesPerPixel not 3 or 4. Progress. */
PX3_API BOOL PX_STDCALL _PX3ImageToGrayScale(BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                             INT32 rowStride, UINT flags);
/* The same for 16-bit samples with trunc(0.299 R + 0.587 G + 0.114 B) in
 * double precision. Error 5: image null, channels not 3 or 4. Progress. */
PX3_API BOOL PX_STDCALL _PX3ImageToGrayScale16(WORD *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                               UINT flags);
/* The 8-bit grey of each pixel as one byte of out. Error 5: image or out null,
 * bytesPerPixel not 3 or 4. Progress. */
PX3_API BOOL PX_STDCALL _PX3ImageToGrayScale8Bit(const BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                                 INT32 rowStride, BYTE *out, INT32 outStride, UINT flags);

/* In place: channels 0 and 2 of every pixel exchanged. Error 5: image null. */
PX3_API BOOL PX_STDCALL _PX3RGBToBGR(BYTE *image, UINT width, UINT height, INT32 rowStride);
PX3_API BOOL PX_STDCALL _PX3RGBAToBGRA(BYTE *image, UINT width, UINT height, INT32 rowStride);
PX3_API BOOL PX_STDCALL _PX3RGBToBGR16(WORD *image, UINT width, UINT height, INT32 rowStride);
PX3_API BOOL PX_STDCALL _PX3RGBAToBGRA16(WORD *image, UINT width, UINT height, INT32 rowStride);

/* out pixel := the three rgb bytes, then alpha. Error 5: rgb or out null.
 * Progress. */
PX3_API BOOL PX_STDCALL _PX3RGBToRGBA(const BYTE *rgb, UINT width, UINT height, INT32 rgbStride, BYTE *out,
                                      INT32 outStride, BYTE alpha);

/* Channel c of each pixel to channelBuffers[c] (one sample a pixel; a null
 * buffer skips its channel), and back (a null buffer leaves its channel of out
 * untouched). Error 5: image, out or channelBuffers null, channels 0. */
PX3_API BOOL PX_STDCALL _PX3SplitImage(const BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                       BYTE **channelBuffers, INT32 bufferStride);
PX3_API BOOL PX_STDCALL _PX3SplitImage16(const WORD *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                         WORD **channelBuffers, INT32 bufferStride);
PX3_API BOOL PX_STDCALL _PX3CombineImageChannels(BYTE **channelBuffers, UINT width, UINT height, UINT channels,
                                                 INT32 bufferStride, BYTE *out, INT32 outStride);
PX3_API BOOL PX_STDCALL _PX3CombineImageChannels16(WORD **channelBuffers, UINT width, UINT height, UINT channels,
                                                   INT32 bufferStride, WORD *out, INT32 outStride);

/* 4-channel pixels to 3-channel rows plus one alpha sample a pixel; either
 * output may be null. Error 5: rgba null, both outputs null. */
PX3_API BOOL PX_STDCALL _PX3SplitRGBAToRGBPlusA(const BYTE *rgba, UINT width, UINT height, INT32 rgbaStride,
                                                BYTE *rgbOut, INT32 rgbStride, BYTE *alphaOut, INT32 alphaStride);
PX3_API BOOL PX_STDCALL _PX3SplitRGBAToRGBPlusA16(const WORD *rgba, UINT width, UINT height, INT32 rgbaStride,
                                                  WORD *rgbOut, INT32 rgbStride, WORD *alphaOut, INT32 alphaStride);
/* out pixel := the three rgb samples, then the alpha buffer's sample, or
 * defaultAlpha without one (the 16-bit form takes its low 8 bits: 0..255).
 * Error 5: rgb or out null. */
PX3_API BOOL PX_STDCALL _PX3CombineRGBAndAToRGBA(const BYTE *rgb, UINT width, UINT height, INT32 rgbStride,
                                                 const BYTE *alpha, INT32 alphaStride, BYTE *out, INT32 outStride,
                                                 BYTE defaultAlpha);
PX3_API BOOL PX_STDCALL _PX3CombineRGBAndAToRGBA16(const WORD *rgb, UINT width, UINT height, INT32 rgbStride,
                                                   const WORD *alpha, INT32 alphaStride, WORD *out, INT32 outStride,
                                                   UINT defaultAlpha);

/* Byte j (j < orderCount) of each result pixel := byte order[j] of the input
 * pixel; the other bytes of out are not written. out null (or out equal to
 * image with the same stride) works in place. Error 5: image or order null,
 * orderCount 0 or above bytesPerPixel, an order entry >= bytesPerPixel. */
PX3_API BOOL PX_STDCALL _PX3ReorderChannels(BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                            INT32 rowStride, BYTE *out, INT32 outStride, const BYTE *order,
                                            UINT orderCount);

/* out pixel := palette[index] as R, G, B (flags bit 0: B, G, R); the RGBA
 * form adds the entry's reserved byte as alpha. The palette must hold an
 * entry for every index that occurs. `unused` is ignored. Error 5: image8,
 * out or palette null. Progress. */
PX3_API BOOL PX_STDCALL _PX38BitToRGB(const BYTE *image8, UINT width, UINT height, INT32 inStride, BYTE *out,
                                      INT32 outStride, UINT32 unused, const RGBQUAD *palette, UINT flags);
PX3_API BOOL PX_STDCALL _PX38BitToRGBA(const BYTE *image8, UINT width, UINT height, INT32 inStride, BYTE *out,
                                       INT32 outStride, UINT32 unused, const RGBQUAD *palette, UINT flags);

/* Every sample v := v * 257 (input stride in bytes, output stride in
 * samples). Error 5: in or out null, in equal to out. */
PX3_API BOOL PX_STDCALL _PX3Convert8bpcTo16bpc(const BYTE *in, UINT width, UINT height, UINT channels,
                                               INT32 inStride, WORD *out, INT32 outStride, UINT32 unused);
/* Every sample := its high byte h, or h + 1 when its low byte exceeds h by
 * more than 128 (input stride in samples, output stride in bytes). Error 5:
 * in or out null, in equal to out. */
PX3_API BOOL PX_STDCALL _PX3Convert16bpcTo8bpc(const WORD *in, UINT width, UINT height, UINT channels,
                                               INT32 inStride, BYTE *out, INT32 outStride, UINT32 unused);
/* The two bytes of every sample exchanged in place. Error 5: image null. */
PX3_API BOOL PX_STDCALL _PX3SwapByteOrderIn16bpcImage(WORD *image, UINT width, UINT height, UINT channels,
                                                      INT32 rowStride, UINT32 unused);
/* Packed 3-byte rows to packed 16-bit pixels: 5-6-5, or with fiveFiveFive
 * 5-5-5 (topBit sets bit 15). Error 5: rgb or out null. Progress. */
PX3_API BOOL PX_STDCALL _PX3RGB24ToRGB16(const BYTE *rgb, UINT width, UINT height, WORD *out, BOOL fiveFiveFive,
                                         BOOL topBit);

/* The low `bits` bits of every source byte, most significant bit first with
 * no gaps. Without rowAligned the image is one stream from dst (dstStride
 * unused; progress); with it each row is a stream of its own at
 * dst + y * dstStride. A last partial byte has its low bits 0. Error 5: src or
 * dst null, bits 0 or above 8. */
PX3_API BOOL PX_STDCALL _PX3Pack8BitBuffer(const BYTE *src, UINT width, UINT height, INT32 srcStride, BYTE *dst,
                                           UINT bits, BOOL rowAligned, INT32 dstStride);
/* width * height values of `bits` bits from one continuous stream into one
 * byte each (dst packed, width * height bytes). Error 5: src or dst null, bits
 * 0 or above 8. */
PX3_API BOOL PX_STDCALL _PX3UnpackBufferTo8Bit(const BYTE *src, UINT width, UINT height, UINT bits, BYTE *dst);

/* Replaces oldColour by newColour. 1 byte per pixel: equal indices (low
 * bytes). 3 or 4 bytes: pixels within tolerance of oldColour (see
 * _PX3ColorCompare; alpha plays no part); flags bit 0: B, G, R pixels; flags
 * value 2: 4-byte matches also take newColour's top byte as alpha; flags
 * value 4: 4-byte pixels compared and replaced as whole little-endian words.
 * Error 5: image null, bytesPerPixel not 1, 3 or 4. Progress. */
PX3_API BOOL PX_STDCALL _PX3ColorReplaceImage(BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                              INT32 rowStride, UINT oldColour, UINT newColour, UINT tolerance,
                                              UINT flags);
/* mask byte := maskValue where the pixel lies within tolerance of colour;
 * other mask bytes untouched. Error 5: image or mask null, bytesPerPixel not
 * 3 or 4. Progress. */
PX3_API BOOL PX_STDCALL _PX3Create8BitMaskFromColor(const BYTE *image, UINT width, UINT height, UINT bytesPerPixel,
                                                    INT32 rowStride, BYTE *mask, INT32 maskStride, UINT colour,
                                                    UINT tolerance, BYTE maskValue, UINT flags);
/* dst pixel (x, y): channels whose bit is set in channelMask come from the
 * source pixel (x - dx, y - dy), or are `fill` where that lies outside; the
 * other channels come from (x, y). src and dst may overlap. Without a shift
 * the image is copied as a block (strides must then be equal). Error 5: src
 * or dst null, channels above 8, no shift with unequal strides. Progress. */
PX3_API BOOL PX_STDCALL _PX3ShiftImageChannels(const BYTE *src, INT32 width, INT32 height, UINT channels,
                                               INT32 srcStride, BYTE *dst, INT32 dstStride, INT32 dx, INT32 dy,
                                               BYTE fill, UINT channelMask);

#endif
