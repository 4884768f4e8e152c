// Exported entries of the convolution and neighbourhood filters.
#include "core/frame.h"
#include "imaging/filter/filters.h"
#include "pexilar30.h"

BOOL PX_STDCALL _PX3SharpenImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels, INT32 srcStride,
                                 BYTE *dst, INT32 dstStride, INT32 level, UINT32 channelMask) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return SharpenImage(w, src, width, height, channels, srcStride, dst, dstStride, level, channelMask);
    });
}

BOOL PX_STDCALL _PX3SharpenImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels, INT32 srcStride,
                                   WORD *dst, INT32 dstStride, INT32 level, UINT32 channelMask) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return SharpenImage(w, src, width, height, channels, srcStride, dst, dstStride, level, channelMask);
    });
}

BOOL PX_STDCALL _PX3BlurImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels, INT32 srcStride,
                              BYTE *dst, INT32 dstStride, INT32 level, UINT32 channelMask) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return BlurImage(w, src, width, height, channels, srcStride, dst, dstStride, level, channelMask);
    });
}

BOOL PX_STDCALL _PX3BlurImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels, INT32 srcStride,
                                WORD *dst, INT32 dstStride, INT32 level, UINT32 channelMask) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return BlurImage(w, src, width, height, channels, srcStride, dst, dstStride, level, channelMask);
    });
}

BOOL PX_STDCALL _PX3MedianFilterImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                      INT32 srcStride, BYTE *dst, INT32 dstStride, UINT32 channelMask) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return MedianFilterImage(w, src, width, height, channels, srcStride, dst, dstStride, channelMask);
    });
}

BOOL PX_STDCALL _PX3MedianCutImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels, INT32 srcStride,
                                   BYTE *dst, INT32 dstStride, UINT32 channelMask) {
    return _PX3MedianFilterImage(src, width, height, channels, srcStride, dst, dstStride, channelMask);
}

BOOL PX_STDCALL _PX3MedianFilterImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels,
                                        INT32 srcStride, WORD *dst, INT32 dstStride, UINT32 channelMask) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return MedianFilterImage(w, src, width, height, channels, srcStride, dst, dstStride, channelMask);
    });
}

BOOL PX_STDCALL _PX3ApplyMatrixToImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                       INT32 srcStride, BYTE *dst, INT32 dstStride, BOOL blend, double factor,
                                       const double *matrix, UINT32 channelMask) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return ApplyMatrixToImage(w, src, width, height, channels, srcStride, dst, dstStride, blend, factor, matrix,
                                  channelMask);
    });
}

BOOL PX_STDCALL _PX3ApplyConvolutionFilterToImage(const BYTE *src, INT32 width, INT32 height, UINT32 channels,
                                                  INT32 srcStride, BYTE *dst, INT32 dstStride, UINT32 kernelWidth,
                                                  UINT32 kernelHeight, const double *kernel, double scale,
                                                  UINT32 flags) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return ApplyConvolutionFilter(w, src, width, height, channels, srcStride, dst, dstStride, kernelWidth,
                                      kernelHeight, kernel, scale, flags);
    });
}

BOOL PX_STDCALL _PX3ApplyConvolutionFilterToImage16(const WORD *src, INT32 width, INT32 height, UINT32 channels,
                                                    INT32 srcStride, WORD *dst, INT32 dstStride,
                                                    UINT32 kernelWidth, UINT32 kernelHeight, const double *kernel,
                                                    double scale, UINT32 flags) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return ApplyConvolutionFilter(w, src, width, height, channels, srcStride, dst, dstStride, kernelWidth,
                                      kernelHeight, kernel, scale, flags);
    });
}

BOOL PX_STDCALL _PX3GaussianBlurImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                      INT32 srcStride, BYTE *dst, INT32 dstStride, double sigma,
                                      UINT32 channelMask) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return GaussianBlurImage(w, src, width, height, channels, srcStride, dst, dstStride, sigma, channelMask);
    });
}

BOOL PX_STDCALL _PX3GaussianBlurImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels,
                                        INT32 srcStride, WORD *dst, INT32 dstStride, double sigma,
                                        UINT32 channelMask) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return GaussianBlurImage(w, src, width, height, channels, srcStride, dst, dstStride, sigma, channelMask);
    });
}

BOOL PX_STDCALL _PX3UnsharpMaskImage(const BYTE *src, UINT32 width, UINT32 height, UINT32 channels,
                                     INT32 srcStride, BYTE *dst, INT32 dstStride, UINT32 threshold, double amount,
                                     double sigma, UINT32 channelMask) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return UnsharpMaskImage(w, src, width, height, channels, srcStride, dst, dstStride, threshold, amount,
                                sigma, channelMask);
    });
}

BOOL PX_STDCALL _PX3UnsharpMaskImage16(const WORD *src, UINT32 width, UINT32 height, UINT32 channels,
                                       INT32 srcStride, WORD *dst, INT32 dstStride, UINT32 threshold,
                                       double amount, double sigma, UINT32 channelMask) {
    return RunFrame<ImageWorker>(FALSE, [&](ImageWorker &w) {
        return UnsharpMaskImage(w, src, width, height, channels, srcStride, dst, dstStride, threshold, amount,
                                sigma, channelMask);
    });
}
