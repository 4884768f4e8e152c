// Solid rectangles in images of every depth.
#ifndef PX_IMAGING_DRAW_RECT_FILL_H
#define PX_IMAGING_DRAW_RECT_FILL_H

#include "core/workers.h"
#include "pexilar_win.h"

#include <cstdint>

// Rectangles of (x, y, w, h): all channels, one 8-bit sample, chosen channels,
// one-bit pixels.
BOOL FillSolidRect(ImageWorker &worker, BYTE *image, UINT32 width, UINT32 height, int bytesPerPixel, int rowStride,
                   UINT32 x, UINT32 y, int64_t w, int64_t h, UINT32 colour, UINT32 flags);
BOOL FillSolidRect8Bit(ImageWorker &worker, BYTE *image, UINT32 width, UINT32 height, int rowStride, UINT32 x, UINT32 y,
                       int64_t w, int64_t h, BYTE value);
BOOL FillSolidRectSingleChannel(ImageWorker &worker, BYTE *image, UINT32 width, UINT32 height, int channels,
                                int rowStride, UINT32 x, UINT32 y, int64_t w, int64_t h, BYTE value,
                                UINT32 channelMask);
BOOL FillSolidRect1Bit(ImageWorker &worker, BYTE *image, UINT32 width, UINT32 height, int rowStride, UINT32 x, UINT32 y,
                       int64_t w, int64_t h, int bit);

#endif
