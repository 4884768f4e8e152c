// Alpha blends of images, solid colours and masks onto images.
#ifndef PX_IMAGING_BLEND_ALPHA_BLEND_H
#define PX_IMAGING_BLEND_ALPHA_BLEND_H

#include "core/workers.h"
#include "pexilar_win.h"

// Alpha blends and mask blends.
BOOL AlphaBlendRGB(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                   UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, const BYTE *alpha, INT32 x, INT32 y);
// bottomPixelBytes must be 3 or 4, or the call fails with kErrBadArgument; top has 4 bytes per
// pixel in either case.
BOOL AlphaBlendRGBA(PointWorker &w, BYTE *bottom, UINT32 bottomPixelBytes, UINT32 width, UINT32 height,
                    UINT32 rowStride, const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x,
                    INT32 y);
// Both strides count bytes, not pixels, and top needs two bytes for each pixel of topWidth.
BOOL AlphaBlend8BitGray(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                        UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, UINT32 flags);
// The image must have 4 bytes per pixel; a height of 0 succeeds without drawing.
BOOL AlphaBlendSolidColor(PointWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, UINT32 colour,
                          UINT32 flags);
// Flag value 1 is for B, G, R images; value 2 matters only when bytesPerPixel is 4.
BOOL AlphaBlendColor(PointWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 bytesPerPixel, UINT32 rowStride,
                     const BYTE *mask, UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride, UINT32 colour,
                     INT32 x, INT32 y, UINT32 flags);
// colours must point to two entries, each with its blend weight in rgbReserved.
BOOL BlendMaskColorsRGB(PointWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *mask,
                        UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride, const RGBQUAD *colours, INT32 x,
                        INT32 y, UINT32 flags);
// Without flag values 2, 8 and 16, the covered pixels' alpha is overwritten by the chosen entry's
// weight.
BOOL BlendMaskColorsRGBA(PointWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *mask,
                         UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride, const RGBQUAD *colours, INT32 x,
                         INT32 y, UINT32 flags);
// Pixels whose index is not below paletteColours are left unchanged, and an empty palette is
// refused with kErrBadArgument.
BOOL BlendMaskColors8Bit(PointWorker &w, BYTE *image, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *mask,
                         UINT32 maskWidth, UINT32 maskHeight, UINT32 maskRowStride, INT32 x, INT32 y,
                         UINT32 paletteColours, const RGBQUAD *palette, const RGBQUAD *colours);

#endif
