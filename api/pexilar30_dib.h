/* Pexilar 3.0 public interface: packed DIBs. Include pexilar30.h. */
#ifndef PEXILAR30_DIB_H
#define PEXILAR30_DIB_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* The one export whose caller removes its arguments (cdecl on 32-bit
 * Windows, the platform's default elsewhere). */
#if defined(_WIN32)
#define PX_CDECL __cdecl
#else
#define PX_CDECL
#endif

/*
 * A packed DIB is one memory block: a 40-byte BITMAPINFOHEADER, the colour
 * table (RGBQUAD entries, for 1 to 8 bits per pixel) or three 32-bit colour
 * masks (16 and 32 bits with BI_BITFIELDS), then the rows, bottom-up when
 * biHeight is positive, each padded to a multiple of 4 bytes. A PXDIB pointer
 * addresses its first byte. DIBs the library allocates are fixed GlobalAlloc
 * blocks (the pointer is the HGLOBAL); the caller frees them with GlobalFree.
 * Functions given a DIB whose biSize is not 40 fail with error 5.
 */
typedef struct PXDIB PXDIB;

/* biWidth, biHeight (negative for a top-down DIB) and biBitCount. On error
 * (a null pointer, biSize not 40: error 5) the output, when given, is set to
 * 0 and FALSE returned. */
PX3_API BOOL PX_STDCALL _PX3DIBWidth(const PXDIB *dib, INT32 *width);
PX3_API BOOL PX_STDCALL _PX3DIBHeight(const PXDIB *dib, INT32 *height);
PX3_API BOOL PX_STDCALL _PX3DIBBitCount(const PXDIB *dib, INT32 *bitCount);
/* The first pixel row: after the colour table (biClrUsed entries, or
 * 2^biBitCount when 0) for 1 to 8 bits, after the masks for BI_BITFIELDS,
 * else right after the header. Null with error 5 on a bad DIB. */
PX3_API BYTE *PX_STDCALL _PX3DIBPixelStart(PXDIB *dib);
/* The colour table (at offset 40) of a DIB of up to 8 bits per pixel, with
 * its entry count (biClrUsed, or 2^biBitCount when 0); *count is 0 on
 * failure. Error 28 above 8 bits, 5 for a null pointer or a bad DIB; success
 * leaves the last error as it was. */
PX3_API RGBQUAD *PX_STDCALL _PX3GetDIBPalette(PXDIB *dib, INT32 *count);
/* Bytes in one DIB row: ((width x bitsPerPixel + 31) / 32) x 4; 0 with
 * error 1 when that does not fit in 32 bits. */
PX3_API UINT32 PX_STDCALL _PX3GetDIBRowStride(UINT32 width, UINT32 bitsPerPixel);
/* Bytes of a packed DIB: header, table and rows. 1 bit: rows + 48 (a
 * two-entry table); 4 and 8 bits: rows + 4 x colours + 40; 24 and 32 bits:
 * rows + 40. Other depths (16 included): 0 with error 5; a size above
 * 0x7FFDEFFE bytes: 0 with error 1. */
PX3_API UINT32 PX_CDECL _PX3GetPXDIBSize(UINT32 width, UINT32 height, UINT32 bitsPerPixel, UINT32 colours);

/*
 * Builders: each turns a packed image (rows top to bottom, no padding) into a
 * bottom-up DIB. With `out` null they return a new block, else they write
 * into `out`, which must hold _PX3GetPXDIBSize bytes, and return it. Errors:
 * 5 (a null image or palette, a zero width or height, or one above
 * 0x7FFFFFFF), 1 (no memory, or a DIB above 0x7FFDEFFE bytes).
 */
/* 24-bit DIB from R, G, B pixels. */
PX3_API PXDIB *PX_STDCALL _PX3RGBToDIB(const BYTE *rgb, UINT32 width, UINT32 height, PXDIB *out);
/* 32-bit DIB from R, G, B, A pixels. */
PX3_API PXDIB *PX_STDCALL _PX3RGBAToDIB(const BYTE *rgba, UINT32 width, UINT32 height, PXDIB *out);
/* Indexed DIB of bitsPerPixel (1, 4 or 8) from one index a byte, keeping the
 * low bits of each index, with `colours` (1 to 256, else error 5) palette
 * entries. */
PX3_API PXDIB *PX_STDCALL _PX38BitToDIB(const BYTE *image8, UINT32 width, UINT32 height, UINT32 colours,
                                         UINT32 bitsPerPixel, const RGBQUAD *palette, PXDIB *out);
/* 1-bit DIB from rows of (width + 7) / 8 bytes, leftmost pixel in the high
 * bit, with a two-entry palette. */
PX3_API PXDIB *PX_STDCALL _PX31BitToDIB(const BYTE *image1, UINT32 width, UINT32 height, const RGBQUAD *palette,
                                         PXDIB *out);

#endif
