// Nearest-neighbour resampling of 8-bit and 16-bit samples.
#ifndef PX_IMAGING_RESIZE_NEAREST_RESIZE_H
#define PX_IMAGING_RESIZE_NEAREST_RESIZE_H

#include "core/workers.h"
#include "pexilar_win.h"

// Strides of the 16-bit form count samples.
BOOL SimpleResampleImage(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                         BYTE *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 bytesPerPixel);
BOOL SimpleResampleImage16(PointWorker &w, const WORD *source, UINT32 width, UINT32 height, UINT32 sourceStride,
                           WORD *target, UINT32 newWidth, UINT32 newHeight, UINT32 targetStride, UINT32 channels);

#endif
