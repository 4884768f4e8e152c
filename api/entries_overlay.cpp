// Exported entries of the overlays: each runs its worker in the frame.
#include "core/worker_frame.h"
#include "core/workers.h"
#include "pexilar30.h"

BOOL PX_STDCALL _PX3OverlayImage(BYTE *bottom, UINT32 width, UINT32 height, UINT32 channels, UINT32 rowStride,
                                 const BYTE *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x,
                                 INT32 y, double opacity, UINT32 mode) {
    return WorkerFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return w.OverlayImage(bottom, width, height, channels, rowStride, top, topWidth, topHeight, topRowStride, x,
                              y, opacity, mode);
    });
}

BOOL PX_STDCALL _PX3OverlayImage16(WORD *bottom, UINT32 width, UINT32 height, UINT32 channels, UINT32 rowStride,
                                   const WORD *top, UINT32 topWidth, UINT32 topHeight, UINT32 topRowStride, INT32 x,
                                   INT32 y, double opacity, UINT32 mode) {
    return WorkerFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return w.OverlayImage16(bottom, width, height, channels, rowStride, top, topWidth, topHeight, topRowStride,
                                x, y, opacity, mode);
    });
}
