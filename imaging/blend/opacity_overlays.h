// Overlays with opacity, a transparent colour or palettes.
#ifndef PX_IMAGING_BLEND_OPACITY_OVERLAYS_H
#define PX_IMAGING_BLEND_OPACITY_OVERLAYS_H

#include "core/workers.h"
#include "pexilar_win.h"

// Opacity, transparency and palette overlays, the shaded rectangle and
// the fade mask.
BOOL OverlayRGBOnRGBA(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                      UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, double opacity);
// Flag 1 selects the byte tables, flag 2 says the pixels are B, G, R. The transparent colour is
// given with red in the low byte either way.
BOOL OverlayRGBTrans(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                     UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, double opacity,
                     UINT32 transparentColour, UINT32 tolerance, UINT32 flags);
// transparentIndex counts only when flag 1 is set. Either palette may be null; paletteColours is
// the length of the bottom's.
BOOL Overlay8Bit(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 paletteColours,
                 const RGBQUAD *bottomPalette, const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                 const RGBQUAD *topPalette, INT32 x, INT32 y, double opacity, UINT32 transparentIndex, UINT32 flags);
// The palette is required, and paletteColours limits both images' indices.
BOOL OverlayImage8BitAlpha(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                           UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                           UINT32 paletteColours, const RGBQUAD *palette);
// The palette is required and has no length argument, so it must cover every top index used.
BOOL Overlay8BitToRGB(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                      UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, const RGBQUAD *topPalette, INT32 x,
                      INT32 y, double opacity, UINT32 flags);
// Flag 1 means a B, G, R bottom; opacity comes from each palette entry's fourth byte.
BOOL OverlayImage8BitAlphaOnRGB(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                                const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride,
                                const RGBQUAD *topPalette, INT32 x, INT32 y, UINT32 flags);
// Strides are checked in doubles, not bytes; the last argument has no effect.
BOOL OverlayImageDouble(PointWorker &w, double *bottom, UINT32 width, UINT32 height, UINT32 rowStride,
                        const double *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                        UINT32 valuesPerPixel, UINT32 ignored);
// The rectangle's right and bottom edges are excluded. Flag 1 swaps red and blue, flag 2 keeps the
// fourth byte.
BOOL FillTransparentRectOnImage(PointWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel,
                                UINT32 rowStride, const RECT *rect, UINT32 colour, double opacity, UINT32 flags);
// The mask holds width * height bytes, its rows following each other without padding; fraction
// must lie strictly between 0 and 0.5.
BOOL MakeRectFadeMask(PointWorker &w, BYTE *mask, UINT32 width, UINT32 height, double fraction);

#endif
