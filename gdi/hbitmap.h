// GDI bitmaps to packed DIBs and image buffers, and packed DIBs and RGB
// buffers to HBITMAPs: device bitmaps made with CreateDIBitmap, or DIB
// sections when the calling thread chose them (its HBITMAP creation method).
#ifndef PX_GDI_HBITMAP_H
#define PX_GDI_HBITMAP_H

#include "core/workers.h"
#include "pexilar_win.h"

// The thread's method: 1 makes DIB sections, anything else device bitmaps.
int HBitmapCreateMethod();

// A new packed DIB (GlobalAlloc; the caller frees it) of the bitmap, read
// through the palette (null: the default palette) on the screen DC.
// Errors: 25 a bitmap GetObject does not describe, or GetDIBits failing; 1.
void *HBITMAPToDIB(ImageWorker &w, HBITMAP bitmap, HPALETTE palette);
// The bitmap as packed R, G, B (R, G, B, A) rows, top row first, into the
// caller's buffer. The DC must have RC_DI_BITMAP (else 26). A 32-bit device
// bitmap takes the given alpha; a DIB section keeps its own fourth bytes.
BOOL HBITMAPToRGB(ImageWorker &w, HBITMAP bitmap, HDC dc, HPALETTE palette, BYTE *out);
BOOL HBITMAPToRGBA(ImageWorker &w, HBITMAP bitmap, HDC dc, HPALETTE palette, BYTE alpha, BYTE *out);
// A bitmap of the DIB for the DC (null: the screen). Errors: 5, 26 (device
// bitmaps on a DC without RC_DI_BITMAP), 1, 35 creation failed, 40 a section
// without bits.
HBITMAP DIBToHBITMAP(ImageWorker &w, const void *dib, HPALETTE palette, HDC dc);
// Packed R, G, B rows to a bitmap by the thread's method. Errors: 5, those of
// DIBToHBITMAP, 40 from CreateDIBSectionFromRGB.
HBITMAP RGBToHBITMAP(ImageWorker &w, const BYTE *rgb, UINT32 width, UINT32 height, HPALETTE palette, HDC dc);
// A 24-bit DIB section of packed R, G, B rows. Errors: 40 the section could
// not be made, 5 a zero width or height.
HBITMAP CreateDIBSectionFromRGB(ImageWorker &w, const BYTE *rgb, UINT32 width, UINT32 height, HPALETTE palette,
                                HDC dc);

// A palette of the n entries of a DIB header's colour table (n = biClrUsed,
// or 2^biBitCount when 0) for a 40-byte header of up to 8 bits; null and n 0
// otherwise, or when CreatePalette fails. `tableEntries` bounds n when the
// table is known to be shorter.
HPALETTE PaletteFromDIBHeader(const void *header, UINT32 *count, UINT32 tableEntries = 0xFFFFFFFFu);

// A HPALETTE of `count` (at most 256) RGBQUAD entries (flags 0), or null.
HPALETTE PaletteFromQuads(const RGBQUAD *quads, UINT32 count);

#endif
