// Exported entries of histograms, lookup tables, equalization, stretching and
// the tone and colour adjustments: each runs its worker in the frame.
#include "core/frame.h"
#include "core/workers.h"
#include "imaging/tone/lut.h"
#include "pexilar30.h"

BOOL PX_STDCALL _PX3GetBrightnessHistogram(const BYTE *image, UINT width, UINT height, UINT, INT32 rowStride,
                                           UINT *histogram, UINT flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return GetBrightnessHistogram(w, image, width, height, rowStride, histogram, flags);
    });
}

BOOL PX_STDCALL _PX3GetBrightnessHistogram16(const WORD *image, UINT width, UINT height, UINT, INT32 rowStride,
                                             UINT *histogram, UINT flags) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return GetBrightnessHistogram(w, image, width, height, rowStride, histogram, flags);
    });
}

BOOL PX_STDCALL _PX3GetImageChannelHistograms(const BYTE *image, UINT width, UINT height, UINT channels,
                                              INT32 rowStride, UINT **histograms) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return GetImageChannelHistograms(w, image, width, height, channels, rowStride, histograms);
    });
}

BOOL PX_STDCALL _PX3GetImageChannelHistograms16(const WORD *image, UINT width, UINT height, UINT channels,
                                                INT32 rowStride, UINT **histograms) {
    return RunFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return GetImageChannelHistograms(w, image, width, height, channels, rowStride, histograms);
    });
}

BOOL PX_STDCALL _PX3GetOneBitHistogram(const BYTE *image, UINT width, UINT height, INT32 rowStride, UINT *counts,
                                       UINT) {
    return RunFrame<PointWorker>(
        FALSE, [&](PointWorker &w) { return GetOneBitHistogram(w, image, width, height, rowStride, counts); });
}

BOOL PX_STDCALL _PX3ApplyLUTsToImage(BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                     BYTE **luts) {
    return RunFrame<PointWorker>(
        FALSE, [&](PointWorker &w) { return ApplyLUTsToImage(w, image, width, height, channels, rowStride, luts); });
}

BOOL PX_STDCALL _PX3ApplyLUTsToImage16(WORD *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                       WORD **luts) {
    return RunFrame<PointWorker>(
        FALSE, [&](PointWorker &w) { return ApplyLUTsToImage(w, image, width, height, channels, rowStride, luts); });
}
