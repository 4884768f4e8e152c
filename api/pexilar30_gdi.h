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

/*
 * Drawing on a DC (logical units). Images are top-down rows: RGB width x 3
 * bytes, RGBA width x 4, 8-bit width, 1-bit (width + 7) / 8 bytes a row,
 * leftmost pixel in the high bit; 8-bit palettes hold 256 entries, 1-bit
 * palettes 2. The Draw forms copy a bitmap with BitBlt (a null HPALETTE
 * selects the default palette), the StretchDraw forms hand a DIB to
 * StretchDIBits, which must report every source line (else FALSE, error 0).
 * Errors: 5 null image, palette or DC, a crop outside the image; 26 a device
 * without RC_BITBLT (Draw) or RC_STRETCHDIB (StretchDraw); 10 no memory DC;
 * 37 (26 without RC_BITMAP64) bitmap not selectable; 29 BitBlt failed.
 */
PX3_API BOOL PX_STDCALL _PX3DrawHBITMAP(HDC dc, HBITMAP bitmap, INT32 x, INT32 y, INT32 width, INT32 height,
                                        HPALETTE palette);
PX3_API BOOL PX_STDCALL _PX3DrawHBITMAPCropped(HDC dc, HBITMAP bitmap, INT32 x, INT32 y, INT32 srcX, INT32 srcY,
                                               INT32 width, INT32 height, HPALETTE palette);
PX3_API BOOL PX_STDCALL _PX3DrawRGB(HDC dc, const BYTE *rgb, INT32 imageWidth, INT32 imageHeight, INT32 x, INT32 y,
                                    INT32 width, INT32 height, HPALETTE palette);
/* Draws the part of the crop rectangle inside the image at (x, y). */
PX3_API BOOL PX_STDCALL _PX3DrawRGBCrop(HDC dc, const BYTE *rgb, INT32 imageWidth, INT32 imageHeight, INT32 x,
                                        INT32 y, INT32 cropX, INT32 cropY, INT32 cropWidth, INT32 cropHeight,
                                        HPALETTE palette);
PX3_API BOOL PX_STDCALL _PX3StretchDrawRGB(HDC dc, const BYTE *rgb, INT32 width, INT32 height, INT32 xDest,
                                           INT32 yDest, INT32 destWidth, INT32 destHeight);
PX3_API BOOL PX_STDCALL _PX3StretchDrawRGBCropped(HDC dc, const BYTE *rgb, INT32 width, INT32 height, INT32 xDest,
                                                  INT32 yDest, INT32 cropX, INT32 cropY, INT32 cropWidth,
                                                  INT32 cropHeight);
/* Blends the RGBA image over what the DC shows at (x, y) and draws the
 * result (RC_BITBLT and RC_BITMAP64 needed). */
PX3_API BOOL PX_STDCALL _PX3DrawRGBA(HDC dc, const BYTE *rgba, INT32 imageWidth, INT32 imageHeight, INT32 x,
                                     INT32 y, INT32 width, INT32 height, HPALETTE palette);
PX3_API BOOL PX_STDCALL _PX3Draw8Bit(HDC dc, const BYTE *image8, INT32 imageWidth, INT32 imageHeight,
                                     const RGBQUAD *palette256, INT32 x, INT32 y, INT32 width, INT32 height,
                                     HPALETTE palette);
PX3_API BOOL PX_STDCALL _PX3Draw8BitCrop(HDC dc, const BYTE *image8, INT32 imageWidth, INT32 imageHeight,
                                         const RGBQUAD *palette256, INT32 x, INT32 y, INT32 cropX, INT32 cropY,
                                         INT32 cropWidth, INT32 cropHeight, HPALETTE palette);
PX3_API BOOL PX_STDCALL _PX3StretchDraw8Bit(HDC dc, const BYTE *image8, INT32 width, INT32 height,
                                            const RGBQUAD *palette256, INT32 xDest, INT32 yDest, INT32 destWidth,
                                            INT32 destHeight);
PX3_API BOOL PX_STDCALL _PX3StretchDraw8BitCropped(HDC dc, const BYTE *image8, INT32 width, INT32 height,
                                                   const RGBQUAD *palette256, INT32 xDest, INT32 yDest, INT32 cropX,
                                                   INT32 cropY, INT32 cropWidth, INT32 cropHeight);
PX3_API BOOL PX_STDCALL _PX3Draw1Bit(HDC dc, const BYTE *image1, INT32 imageWidth, INT32 imageHeight,
                                     const RGBQUAD *palette2, INT32 x, INT32 y, INT32 width, INT32 height,
                                     HPALETTE palette);
PX3_API BOOL PX_STDCALL _PX3StretchDraw1Bit(HDC dc, const BYTE *image1, INT32 width, INT32 height,
                                            const RGBQUAD *palette2, INT32 xDest, INT32 yDest, INT32 destWidth,
                                            INT32 destHeight);
/* Draws the bitmap at (x, y), leaving the DC's pixels where the bitmap has
 * the transparent colour. Errors: 26, 10 (DCs, bitmaps, the bitmap's
 * description), 37 a selection refused. The bitmap is left unchanged. */
PX3_API BOOL PX_STDCALL _PX3DrawTransparentBitmap(HDC dc, HBITMAP bitmap, INT32 x, INT32 y, COLORREF transparent);
PX3_API BOOL PX_STDCALL _PX3DrawTransparentRGB(HDC dc, const BYTE *rgb, INT32 width, INT32 height, INT32 x, INT32 y,
                                               COLORREF transparent);
/* StretchDIBits of a whole packed DIB; TRUE when the lines reported equal
 * biHeight (so FALSE, with the DIB drawn, for a top-down DIB). */
PX3_API BOOL PX_STDCALL _PX3StretchDrawDIB(HDC dc, const PXDIB *dib, INT32 xDest, INT32 yDest, INT32 destWidth,
                                           INT32 destHeight);

/* A palette (the caller deletes it) of `count` RGBQUAD entries, red, green
 * and blue taken, flags 0. Errors: 5 null palette or more than 256 entries;
 * 1. */
PX3_API HPALETTE PX_STDCALL _PX3RGBQUADToHPALETTE(const RGBQUAD *palette, UINT32 count);
/* Copies width x height pixels of the DC at (x, y) into R, G, B rows (width x
 * height x 3 bytes, top row first). Errors: 5 null DC or output, zero size;
 * 26 no RC_BITBLT or RC_BITMAP64; 10, 23, 37, 29 a GDI step failed; those of
 * _PX3HBITMAPToRGB. */
PX3_API BOOL PX_STDCALL _PX3DCToRGB(HDC dc, INT32 x, INT32 y, INT32 width, INT32 height, BYTE *rgbOut);
/* A bitmap (the caller deletes it) of an RT_BITMAP resource of the module
 * (by name, "#n" or MAKEINTRESOURCE(n)), realized with the palette given or
 * the resource's own colour table. Errors: 13 not found or shorter than its
 * header says; a failed creation returns null with error 0. */
PX3_API HBITMAP PX_STDCALL _PX3LoadResourceBitmap(HINSTANCE module, const char *name, HPALETTE palette);

#endif
