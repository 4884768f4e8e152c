// Packed DIBs laid onto packed DIBs.
#ifndef PX_IMAGING_BLEND_DIB_OVERLAY_H
#define PX_IMAGING_BLEND_DIB_OVERLAY_H

#include "core/workers.h"
#include "pexilar_win.h"

// Packed DIB onto packed DIB; the two
// forms it dispatches to take headers it has checked.
BOOL OverlayDIBOnDIB(PointWorker &w, BYTE *bottom, const BYTE *top, INT32 x, INT32 y, UINT32 flags, UINT32 ignored,
                     double opacity);
BOOL OverlayDIB1BitOn1Bit(PointWorker &w, BYTE *bottom, const BYTE *top, INT32 x, INT32 y);
BOOL OverlayDIBPaletteOn8Bit(PointWorker &w, BYTE *bottom, const BYTE *top, INT32 x, INT32 y);

#endif
