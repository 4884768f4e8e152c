/* Pexilar 3.0 public interface: GDI interop. Include pexilar30.h. */
#ifndef PEXILAR30_GDI_H
#define PEXILAR30_GDI_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/*
 * DIBs to image buffers. Output buffers belong to the caller: width x
 * |height| x 3 bytes (RGB) or x 4 (RGBA), rows packed, top row first.
 * BI_RLE8 and BI_RLE4 DIBs are decoded (pixels the data leave out take
 * colour-table entry 0; RGBA output of an RLE DIB has alpha 255); their data
 * end at biSizeImage, or at the end of the GlobalAlloc block holding the DIB
 * when it is 0. 32-bit DIBs keep their own fourth bytes as alpha.
 * Errors: 5 a null pointer, a biSize other than 40, a negative width, a DIB
 * block shorter than its header says; 7 an unsupported compression; 1 an
 * output above 0x7FFDEFFE bytes.
 */
PX3_API BOOL PX_STDCALL _PX3DIBToRGB(const PXDIB *dib, BYTE *rgbOut);
PX3_API BOOL PX_STDCALL _PX3DIBToRGBA(const PXDIB *dib, BYTE alpha, BYTE *rgbaOut);
/* The same from a header, its colour table and the bits apart; a BI_BITFIELDS
 * header must be followed by its three masks. */
PX3_API BOOL PX_STDCALL _PX3DIBPartsToRGB(const BYTE *bits, const BITMAPINFOHEADER *header,
                                          const RGBQUAD *colourTable, BYTE *rgbOut);
/* A DIB of 1 to 8 bits to one index a byte (outBits 8; width bytes a row) or
 * to packed rows of (width + 7) / 8 bytes (outBits 1, 1-bit DIBs), top row
 * first, with its colour table (at most 256 entries) and their count.
 * Errors: 28 outBits not 1 or 8, a DIB depth not 1 to 8 or above outBits, an
 * unknown compression; 5; 7 and 1 for RLE data. */
PX3_API BOOL PX_STDCALL _PX3DIBToColormapped(const PXDIB *dib, INT32 outBits, INT32 *colours, RGBQUAD *palette,
                                             BYTE *out);

/* A packed DIB (GlobalAlloc; free with GlobalFree) of a bitmap, read through
 * the palette (null: the default palette). Errors: 25 a bad bitmap or a
 * failed GetDIBits; 1. */
PX3_API PXDIB *PX_STDCALL _PX3HBITMAPToDIB(HBITMAP bitmap, HPALETTE palette);
/* A bitmap as image rows; the DC must have RC_DI_BITMAP (error 26). On a
 * palette device without a palette the system palette is used. A 32-bit
 * device bitmap takes `alpha`; a DIB section keeps its own fourth bytes. */
PX3_API BOOL PX_STDCALL _PX3HBITMAPToRGB(HBITMAP bitmap, HDC dc, HPALETTE palette, BYTE *rgbOut);
PX3_API BOOL PX_STDCALL _PX3HBITMAPToRGBA(HBITMAP bitmap, HDC dc, HPALETTE palette, BYTE alpha, BYTE *rgbaOut);
/* A bitmap (the caller deletes it) of a DIB or of R, G, B rows, for the DC
 * (null: the screen): a DIB section when the thread's method is 1, else a
 * device bitmap. Errors: 5, 26 no RC_DI_BITMAP (device bitmaps only), 1,
 * 35 creation failed, 40 a DIB section without bits. */
PX3_API HBITMAP PX_STDCALL _PX3DIBToHBITMAP(const PXDIB *dib, HPALETTE palette, HDC dc);
PX3_API HBITMAP PX_STDCALL _PX3RGBToHBITMAP(const BYTE *rgb, INT32 width, INT32 height, HPALETTE palette, HDC dc);
/* Width and height of a bitmap. Errors: 5 null bitmap, 17 not a bitmap;
 * success leaves the last error as it was. */
PX3_API BOOL PX_STDCALL _PX3GetHBITMAPDimensions(HBITMAP bitmap, INT32 *width, INT32 *height);
/* 1: HBITMAPs are made as DIB sections; any other value: device bitmaps
 * (the default). Per thread; nonzero when the thread has a state. */
PX3_API BOOL PX_STDCALL _PX3SetHBITMAPCreateMethod(INT32 method);

#endif
