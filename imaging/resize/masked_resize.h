// Resizing RGB images whose pixels of one colour stay out of the average.
#ifndef PX_IMAGING_RESIZE_MASKED_RESIZE_H
#define PX_IMAGING_RESIZE_MASKED_RESIZE_H

#include "core/workers.h"
#include "pexilar_win.h"

BOOL ResizeRGBMasked(PointWorker &w, const BYTE *source, UINT32 width, UINT32 height, BYTE *target, UINT32 newWidth,
                     UINT32 newHeight, DWORD maskColor);

#endif
