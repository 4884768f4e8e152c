// Exported entries of histograms, lookup tables, equalization, stretching and
// the tone and colour adjustments: each runs its worker in the frame.
#include "core/worker_frame.h"
#include "core/workers.h"
#include "imaging/tone/hsv_hsl.h"
#include "imaging/tone/lut.h"
#include "pexilar30.h"

BOOL PX_STDCALL _PX3GetBrightnessHistogram(const BYTE *image, UINT width, UINT height, UINT, INT32 rowStride,
                                           UINT *histogram, UINT flags) {
    return WorkerFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return GetBrightnessHistogram(w, image, width, height, rowStride, histogram, flags);
    });
}

BOOL PX_STDCALL _PX3GetBrightnessHistogram16(const WORD *image, UINT width, UINT height, UINT, INT32 rowStride,
                                             UINT *histogram, UINT flags) {
    return WorkerFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return GetBrightnessHistogram(w, image, width, height, rowStride, histogram, flags);
    });
}

BOOL PX_STDCALL _PX3GetImageChannelHistograms(const BYTE *image, UINT width, UINT height, UINT channels,
                                              INT32 rowStride, UINT **histograms) {
    return WorkerFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return GetImageChannelHistograms(w, image, width, height, channels, rowStride, histograms);
    });
}

BOOL PX_STDCALL _PX3GetImageChannelHistograms16(const WORD *image, UINT width, UINT height, UINT channels,
                                                INT32 rowStride, UINT **histograms) {
    return WorkerFrame<PointWorker>(FALSE, [&](PointWorker &w) {
        return GetImageChannelHistograms(w, image, width, height, channels, rowStride, histograms);
    });
}

BOOL PX_STDCALL _PX3GetOneBitHistogram(const BYTE *image, UINT width, UINT height, INT32 rowStride, UINT *counts,
                                       UINT) {
    return WorkerFrame<PointWorker>(
        FALSE, [&](PointWorker &w) { return GetOneBitHistogram(w, image, width, height, rowStride, counts); });
}

BOOL PX_STDCALL _PX3ApplyLUTsToImage(BYTE *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                     BYTE **luts) {
    return WorkerFrame<PointWorker>(
        FALSE, [&](PointWorker &w) { return ApplyLUTsToImage(w, image, width, height, channels, rowStride, luts); });
}

BOOL PX_STDCALL _PX3ApplyLUTsToImage16(WORD *image, UINT width, UINT height, UINT channels, INT32 rowStride,
                                       WORD **luts) {
    return WorkerFrame<PointWorker>(
        FALSE, [&](PointWorker &w) { return ApplyLUTsToImage(w, image, width, height, channels, rowStride, luts); });
}

BOOL PX_STDCALL _PX3RGBToHSV(const BYTE *rgb, UINT width, UINT height, INT32 rgbStride, double *hsvOut) {
    return WorkerFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return RgbToHsv(w, rgb, width, height, rgbStride, hsvOut); });
}

BOOL PX_STDCALL _PX3HSVToRGB(double *hsv, UINT width, UINT height, INT32 rgbStride, BYTE *rgbOut) {
    return WorkerFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return HsvToRgb(w, hsv, width, height, rgbStride, rgbOut); });
}

BOOL PX_STDCALL _PX3RGBToHSL(const BYTE *rgb, UINT width, UINT height, INT32 rgbStride, double *hslOut) {
    return WorkerFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return RgbToHsl(w, rgb, width, height, rgbStride, hslOut); });
}

BOOL PX_STDCALL _PX3HSLToRGB(const double *hsl, UINT width, UINT height, INT32 rgbStride, BYTE *rgbOut) {
    return WorkerFrame<ImageWorker>(
        FALSE, [&](ImageWorker &w) { return HslToRgb(w, hsl, width, height, rgbStride, rgbOut); });
}
