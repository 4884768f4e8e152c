// The bilinear resizers of 8-bit, 16-bit, palette and one-bit images.
#ifndef PX_IMAGING_RESIZE_BILINEAR_RESIZE_H
#define PX_IMAGING_RESIZE_BILINEAR_RESIZE_H

#include "core/workers.h"
#include "pexilar_win.h"

// Strides of the 16-bit forms count samples.
BOOL ResizeImage(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                 UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel);
// Returns TRUE exactly when w.error ends as kErrNone.
BOOL ResizeImage16(PointWorker &w, const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride, WORD *target,
                   UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels);
// Interpolates the palette's colours, not the indices, then stores the nearest entry for each
// pixel. Source and target must be distinct buffers.
BOOL Resize8Bit(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 paletteColors, const RGBQUAD *palette);
// A nonzero flags value writes B, G, R instead of R, G, B. targetStride must cover 3 x newWidth
// bytes.
BOOL ResizeImage8To24(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                      BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, const RGBQUAD *palette,
                      UINT32 flags);
// A target bit is set where the interpolated 0/1 value is above one half, so an exact half gives
// 0.
BOOL Resize1Bit(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride, BYTE *target,
                UINT32 newWidth, UINT32 newHeight, UINT32 targetStride);
// Bit 0 of flags makes set bits white; without it they come out black.
BOOL ResizeOneTo8Gray(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                      BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 flags);

#endif
