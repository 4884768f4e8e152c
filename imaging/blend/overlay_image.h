// Images laid onto images in one of twenty overlay modes.
#ifndef PX_IMAGING_BLEND_OVERLAY_IMAGE_H
#define PX_IMAGING_BLEND_OVERLAY_IMAGE_H

#include "core/workers.h"
#include "pexilar_win.h"

// The twenty overlay modes; the 16-bit
// form counts its strides in samples.
BOOL OverlayImage(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 channels, UINT32 rowStride,
                  const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                  double opacity, UINT32 mode);
BOOL OverlayImage16(PointWorker &w, WORD *bottom, UINT32 width, UINT32 height, UINT32 channels, UINT32 rowStride,
                    const WORD *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y,
                    double opacity, UINT32 mode);

#endif
