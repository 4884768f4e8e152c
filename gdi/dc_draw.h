// Drawing images on device contexts: bitmaps copied with BitBlt through a
// memory DC, packed DIBs handed to StretchDIBits, transparent drawing
// through monochrome masks, RGBA images blended over what the DC shows; and
// the DC capture, palettes and resource bitmaps they build on.
#ifndef PX_GDI_DC_DRAW_H
#define PX_GDI_DC_DRAW_H

#include "core/workers.h"
#include "pexilar_win.h"

// One rectangle of an image: left, top, width, height (checked as 64-bit
// sums against the image).
struct CropRect {
    INT32 x, y, width, height;
};

BOOL DrawHBITMAPCropped(ImageWorker &w, HDC dc, HBITMAP bitmap, INT32 x, INT32 y, INT32 srcX, INT32 srcY,
                        INT32 width, INT32 height, HPALETTE palette);
BOOL DrawRGB(ImageWorker &w, HDC dc, const BYTE *rgb, INT32 imageWidth, INT32 imageHeight, INT32 x, INT32 y,
             INT32 width, INT32 height, HPALETTE palette);
BOOL DrawRGBCrop(ImageWorker &w, HDC dc, const BYTE *rgb, INT32 imageWidth, INT32 imageHeight, INT32 x, INT32 y,
                 CropRect crop, HPALETTE palette);
BOOL DrawRGBA(ImageWorker &w, HDC dc, const BYTE *rgba, INT32 imageWidth, INT32 imageHeight, INT32 x, INT32 y,
              INT32 width, INT32 height, HPALETTE palette);
// bits 8: image8 is one index a byte with a 256-entry palette; bits 1: packed
// rows with a 2-entry palette.
BOOL DrawIndexed(ImageWorker &w, HDC dc, const BYTE *image, UINT32 bits, INT32 imageWidth, INT32 imageHeight,
                 const RGBQUAD *quads, INT32 x, INT32 y, INT32 width, INT32 height, HPALETTE palette);
BOOL Draw8BitCrop(ImageWorker &w, HDC dc, const BYTE *image8, INT32 imageWidth, INT32 imageHeight,
                  const RGBQUAD *quads, INT32 x, INT32 y, CropRect crop, HPALETTE palette);

// Stretched drawing: bits 24 (RGB, no palette), 8 or 1.
BOOL StretchDrawImage(ImageWorker &w, HDC dc, const BYTE *image, UINT32 bits, INT32 width, INT32 height,
                      const RGBQUAD *quads, INT32 xDest, INT32 yDest, INT32 destWidth, INT32 destHeight);
// The crop of an RGB (bits 24) or 8-bit image drawn stretched at its own size.
BOOL StretchDrawCropped(ImageWorker &w, HDC dc, const BYTE *image, UINT32 bits, INT32 width, INT32 height,
                        const RGBQUAD *quads, INT32 xDest, INT32 yDest, CropRect crop);
BOOL StretchDrawDIB(ImageWorker &w, HDC dc, const void *dib, INT32 xDest, INT32 yDest, INT32 destWidth,
                    INT32 destHeight);

BOOL DrawTransparentBitmap(ImageWorker &w, HDC dc, HBITMAP bitmap, INT32 x, INT32 y, COLORREF transparent);
BOOL DrawTransparentRGB(ImageWorker &w, HDC dc, const BYTE *rgb, INT32 width, INT32 height, INT32 x, INT32 y,
                        COLORREF transparent);

// width x height pixels of the DC at (x, y) as R, G, B rows, top row first.
BOOL DCToRGB(ImageWorker &w, HDC dc, INT32 x, INT32 y, INT32 width, INT32 height, BYTE *out);
// A palette of `count` (at most 256, else 5) entries; null when GDI refuses it.
HPALETTE RGBQUADToHPALETTE(ImageWorker &w, const RGBQUAD *palette, UINT32 count);
// An RT_BITMAP resource as a device bitmap for the screen. Error 13 when it
// is not found or shorter than its header says.
HBITMAP LoadResourceBitmap(ImageWorker &w, HINSTANCE module, const char *name, HPALETTE palette);

#endif
