// Flood fills from a seed point, and the masks of the area a fill would reach.
#ifndef PX_IMAGING_DRAW_FLOOD_FILL_H
#define PX_IMAGING_DRAW_FLOOD_FILL_H

#include "core/workers.h"
#include "pexilar_win.h"

// Flood fills and colour-match masks.
BOOL FloodFillImage(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                    const POINT *seed, UINT32 colour, int mode, UINT32 tolerance, UINT32 flags);
BOOL FloodFill8Bit(ImageWorker &w, BYTE *image, UINT32 width, UINT32 height, int rowStride, const POINT *seed,
                   UINT32 value, int mode, UINT32 tolerance);
BOOL ColorMatchMask(ImageWorker &w, const BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                    BYTE *mask, int maskRowStride, const POINT *seed, UINT32 colour, int mode, UINT32 tolerance,
                    UINT32 flags);
BOOL ColorMatchMask8Bit(ImageWorker &w, const BYTE *image, UINT32 width, UINT32 height, int rowStride, BYTE *mask,
                        int maskRowStride, const POINT *seed, UINT32 value, int mode, UINT32 tolerance, UINT32 flags);

#endif
