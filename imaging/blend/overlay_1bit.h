// One-bit images laid onto images.
#ifndef PX_IMAGING_BLEND_OVERLAY_1BIT_H
#define PX_IMAGING_BLEND_OVERLAY_1BIT_H

#include "core/workers.h"
#include "pexilar_win.h"

// One-bit overlays.
BOOL Overlay1Bit(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                 UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, UINT32 flags);
// Takes the same parameter list as Overlay1Bit, so a call can switch between the two by name
// alone; x and y are signed, so a position may be negative.
BOOL Overlay1BitEx(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                   UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x, INT32 y, UINT32 flags);
// Adds a mask that comes with its own row stride but no size or position arguments.
BOOL Overlay1BitMasked(PointWorker &w, BYTE *bottom, UINT32 width, UINT32 height, UINT32 rowStride, const BYTE *top,
                       UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, const BYTE *mask, UINT32 maskRowStride,
                       INT32 x, INT32 y, UINT32 flags);

#endif
